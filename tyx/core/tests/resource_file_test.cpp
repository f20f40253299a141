// The framework resource file reader: fixtures written in both byte orders
// read back field for field; missing and foreign files traced; malformed
// tables (directories claimed over and over among them) refused like a
// wrong magic, malformed records giving null.

#include "tyx/TyxFileResource.h"

#include "RbWriter.h"
#include "TraceFixture.h"
#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::RbChild;
using tyx::testing::RbRecord;
using tyx::testing::RbSlot;
using tyx::testing::RbWriter;
using tyx::testing::tracesOf;

namespace {

// The ids serve as attribute kinds too: an attribute whose kind is kFont holds a nested Font
// record, so type ids and built-in kinds share one range of numbers.
enum : int32_t { kWindow = 10, kButton = 11, kFont = 12, kUnused = 13, kForward = 14, kLater = 15 };

// The slots follow the order in which the fixture declares Window's attributes; text, x and y
// therefore land at positions 0, 1 and 2.
RbRecord window(const std::string& text, int32_t x, int32_t y) {
    return RbRecord{{RbSlot::String(text), RbSlot::Long(x), RbSlot::Long(y)}, {}};
}

// Window (text, x, y); Button derives Window (id, image, font); Font (face,
// size); Unused has no group; Forward names a later parent.
RbWriter fixture(bool bigEndian) {
    RbWriter w(bigEndian);
    // Order matters here. Font and Window come before Button, which refers to both, while Later
    // comes after Forward on purpose, so Forward's parent id is still unknown when its entry is
    // read.
    w.Type(kWindow, "Window", 0, {{kKindString, "text"}, {kKindLong, "x"}, {kKindLong, "y"}})
        .Type(kFont, "Font", 0, {{kKindString, "face"}, {kKindShort, "size"}})
        .Type(kButton, "Button", kWindow, {{kKindLong, "id"}, {kKindBinary, "image"}, {kFont, "font"}})
        .Type(kUnused, "Unused", 0, {})
        .Type(kForward, "Forward", kLater, {{kKindLong, "v"}})
        .Type(kLater, "Later", 0, {});
    // The size attribute is declared short, yet its value goes into an ordinary Long slot.
    RbRecord font{{RbSlot::String("Arial"), RbSlot::Long(9)}, {}};
    // A derived record carries its inherited slots first: positions 0 to 2 are Window's text, x
    // and y, then id is 3, image 4 and font 5. The blob is built with an explicit length of 4
    // because it starts with a zero byte, which would otherwise end it at once.
    RbRecord button{{RbSlot::String(""), RbSlot::Long(1), RbSlot::Long(2), RbSlot::Long(7),
                     RbSlot::Blob(std::string("\0\1BM", 4)), RbSlot::Record(font)},
                    {}};
    RbRecord main = window("Main", 10, -20);
    main.children = {RbChild{kButton, "", button}, RbChild{kWindow, "inner", window("in", 3, 4)}};
    // Two windows share the name "dup" so that the lookup has to choose one. The button's name is
    // the decimal text "12", which lets a lookup by number reach it.
    w.Resource(kWindow, "main", main)
        .Resource(kWindow, "dup", window("first", 0, 0))
        .Resource(kWindow, "dup", window("second", 0, 0))
        .Resource(kButton, "12", RbRecord{{RbSlot::String("twelve"), RbSlot::Long(5), RbSlot::Long(6), RbSlot::Long(12),
                                            RbSlot::Blob(""), RbSlot::Record(RbRecord{{RbSlot::String(""), RbSlot::Long(0)}, {}})},
                                           {}})
        .Resource(kForward, "f", RbRecord{{RbSlot::Long(1)}, {}});
    return w;
}

// The caller owns the template that FindTemplate returns, so it goes straight into a unique_ptr. A
// null result becomes an empty pointer that tests as false.
std::unique_ptr<TyxResourceTemplate> find(TyxFileResource& file, const char* type, const char* name) {
    return std::unique_ptr<TyxResourceTemplate>(static_cast<TyxResourceTemplate*>(file.FindTemplate(type, name)));
}

} // namespace

TEST(TyxFileResource, FixturesReadBackFieldForFieldInBothByteOrders) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        // Declared before the reader, so the reader is destroyed first at the end of each round.
        helioscribe::testing::TempFolder temp;
        temp.write("app.rb", fixture(bigEndian).Bytes());
        TyxFileResource file(temp.file("app.rb").c_str());
        ASSERT_NE(file.GetFile(), nullptr);

        // main has to outlive the checks below: button, font and image are plain pointers into its
        // tree.
        auto main = find(file, "Window", "main");
        ASSERT_TRUE(main);
        EXPECT_STREQ(main->GetName(), "main");
        EXPECT_STREQ(main->GetString(0), "Main");
        EXPECT_EQ(main->values[1], 10);
        EXPECT_EQ(main->values[2], -20);
        ASSERT_EQ(main->children.size(), 2u);

        const TyxResourceTemplate* button = main->children[0];
        EXPECT_STREQ(button->GetTypeName(), "Button");
        EXPECT_STREQ(button->GetName(), "");
        EXPECT_STREQ(button->GetString(0), "");  // inherited text first
        EXPECT_EQ(button->values[3], 7);
        ASSERT_NE(button->GetBinary(4), nullptr);
        // The comparison goes by size, since the data begins with a zero byte and can't be read as
        // a C string.
        EXPECT_EQ(std::string(button->GetBinary(4)->data, size_t(button->GetBinary(4)->size)), std::string("\0\1BM", 4));
        const TyxResourceTemplate* font = button->GetNested(5);
        ASSERT_NE(font, nullptr);
        EXPECT_STREQ(font->GetString(0), "Arial");
        EXPECT_EQ(font->values[1], 9);
        EXPECT_TRUE(button->children.empty());
        EXPECT_STREQ(main->children[1]->GetName(), "inner");
        EXPECT_EQ(main->children[1]->values[2], 4);

        // This calls the overload that takes a number, which find() does not cover; 12u has to
        // match the resource named "12".
        auto twelve = std::unique_ptr<TyxResourceTemplate>(
            static_cast<TyxResourceTemplate*>(file.FindTemplate("Button", 12u)));
        ASSERT_TRUE(twelve);
        EXPECT_STREQ(twelve->GetString(0), "twelve");
        // An empty blob still gives a binary object, with size 0, rather than null.
        EXPECT_EQ(twelve->GetBinary(4)->size, 0);
        // Of two resources with the same type and name the first one written wins. The temporary
        // unique_ptr lives until the end of the statement, so the string is still valid while it
        // is compared.
        EXPECT_STREQ(find(file, "Window", "dup")->GetString(0), "first");

        // A known type without any resources and a name that is absent are ordinary misses: they
        // give null and leave no trace.
        std::vector<std::string> quiet = tracesOf([&] {
            EXPECT_FALSE(find(file, "Unused", "x"));
            EXPECT_FALSE(find(file, "Window", "absent"));
        });
        EXPECT_TRUE(quiet.empty());
        EXPECT_EQ(file.GetParentTypeName("Forward"), nullptr);  // parent came later: none
        EXPECT_STREQ(file.GetParentTypeName("Button"), "Window");
        EXPECT_STREQ(file.GetKind(), "TYX");

        // A detached blob belongs to whoever took it.
        const ResourceBinary* image = main->children[0]->GetBinary(4);
        // The pointer is saved before the call because detaching sets the binary's data to null.
        // From then on the template no longer frees the bytes, and the delete[] below has to.
        char* taken = image->data;
        EXPECT_EQ(main->children[0]->DetachBinary(4)->data, nullptr);
        delete[] taken;
    }
}

TEST(TyxFileResource, MissingAndForeignFilesAreTraced) {
    helioscribe::testing::TempFolder temp;
    std::string missing = temp.file("missing.rb");
    // A file that can't be opened does not throw; the object exists and GetFile() is null.
    // Comparing the whole vector also proves that exactly one warning was traced.
    std::vector<std::string> traces = tracesOf([&] { EXPECT_EQ(TyxFileResource(missing.c_str()).GetFile(), nullptr); });
    EXPECT_EQ(traces, std::vector<std::string>{"TyxFileResource : warning : can't open file " + missing + "\n"});

    temp.write("foreign.rb", "BMP\1\0\0\0\0");
    std::string foreign = temp.file("foreign.rb");
    traces = tracesOf([&] { EXPECT_EQ(TyxFileResource(foreign.c_str()).GetFile(), nullptr); });
    EXPECT_EQ(traces, std::vector<std::string>{"TyxFileResource : warning : file " + foreign + " is not a TYX Resource File\n"});
}

namespace {

// Copies the four bytes as the machine stores them, which is little-endian on x86: le(1) gives 01
// 00 00 00.
std::string le(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

} // namespace

TEST(TyxFileResource, MalformedTablesAreRefusedLikeAWrongMagic) {
    std::string good = fixture(false).Bytes();
    // 511 groups that each claim the whole 8 KB file as their directory:
    // reading them all would cost the file's size for every group.
    std::string claiming = "TRC\1" + le(0) + le(511);
    // Each group is 16 bytes: type id, entry count, directory offset and directory size. With the
    // 12 bytes before them the groups end at 12 + 511 * 16 = 8188, so the resize adds only 4 bytes
    // and the claimed range 0 to 8192 lies exactly within the file. Reading every claim would cost
    // 511 * 8192 bytes, about 4 MB.
    for (int group = 0; group < 511; ++group)
        claiming += le(50) + le(0) + le(0) + le(8192);
    claiming.resize(8192, '\0');
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"header only", "TRC\1"},
        {"type count beyond the file", "TRC\1" + le(0x7FFFFFFF)},
        {"negative type count", "TRC\1" + le(-1)},
        {"name longer than the file", "TRC\1" + le(1) + le(50) + le(1000)},
        {"truncated type table", good.substr(0, 40)},
        {"duplicate type id", RbWriter(false).Type(50, "A", 0, {}).Type(50, "B", 0, {}).Bytes()},
        {"type named like a built-in kind", RbWriter(false).Type(50, "long", 0, {}).Bytes()},
        {"directory outside the file",
         "TRC\1" + le(1) + le(50) + le(1) + "A\0\0\0" + le(0) + le(0) + le(1) + le(50) + le(1) + le(4000) + le(8)},
        {"directory entry running past its block",
         "TRC\1" + le(1) + le(50) + le(1) + "A\0\0\0" + le(0) + le(0) + le(1) + le(50) + le(2) + le(48) + le(8) +
             "ab\0\0" + le(0)},
        {"groups claiming the same block over and over", claiming},
    };
    helioscribe::testing::TempFolder temp;
    for (const Case& c : cases) {
        temp.write("bad.rb", c.bytes);
        std::string path = temp.file("bad.rb");
        // Declared outside the lambda so that the reader can still be queried after the traces are
        // collected, and inside the loop so that it is gone before the next round overwrites
        // bad.rb.
        std::unique_ptr<TyxFileResource> file;
        std::vector<std::string> traces = tracesOf([&] { file = std::make_unique<TyxFileResource>(path.c_str()); });
        EXPECT_EQ(file->GetFile(), nullptr) << c.what;
        EXPECT_EQ(traces, std::vector<std::string>{"TyxFileResource : warning : file " + path + " is not a TYX Resource File\n"})
            << c.what;
        // A refused reader can still be asked for resources; it answers null.
        EXPECT_EQ(file->FindTemplate("A", "ab"), nullptr) << c.what;
    }
}

// Unlike a malformed table, a malformed record does not stop the file from opening. The damage
// shows only when that record is looked up.
TEST(TyxFileResource, MalformedRecordsGiveNull) {
    // Loop (20): a nested record of its own type. Odd (21): a nested type
    // that does not exist. Text (22): a string.
    auto build = [](int32_t loopSlot, int32_t textSlot, int32_t childType) {
        RbWriter w(false);
        w.Type(20, "Loop", 0, {{20, "self"}})
            .Type(21, "Odd", 0, {{77, "nested"}})
            .Type(22, "Text", 0, {{kKindString, "text"}})
            .Resource(20, "loop", RbRecord{{RbSlot::Long(loopSlot)}, {}})
            .Resource(21, "odd", RbRecord{{RbSlot::Long(0)}, {}})
            .Resource(22, "far", RbRecord{{RbSlot::Long(textSlot)}, {}})
            .Resource(22, "child", RbRecord{{RbSlot::String("t")}, {RbChild{childType, "c", RbRecord{{RbSlot::String("u")}, {}}}}});
        return w;
    };
    // The loop record has to contain its own offset, which is known only once the file is laid
    // out. A first build with zeros yields the offset and a second one fills it in; the slots keep
    // their width, so no record moves between the two. Bytes() is called here just to perform that
    // layout.
    RbWriter probe = build(0, 0, 99);
    probe.Bytes();
    int32_t loopOffset = probe.RecordOffsets()[0];
    // The nested slot now points back at its own record, which would recurse without end if the
    // reader set no bound. 0x7FFFFFF0 lies far beyond the end of this small file.
    std::string bytes = build(loopOffset, 0x7FFFFFF0, 99).Bytes();

    helioscribe::testing::TempFolder temp;
    temp.write("records.rb", bytes);
    TyxFileResource file(temp.file("records.rb").c_str());
    ASSERT_NE(file.GetFile(), nullptr);
    struct Case {
        const char* type;
        const char* name;
    } cases[] = {
        {"Loop", "loop"},    // nests itself: bounded, refused
        {"Odd", "odd"},      // nested type unknown
        {"Text", "far"},     // string offset beyond the file
        {"Text", "child"},   // child type unknown
    };
    for (const Case& c : cases) {
        // The returned traces are dropped: this test fixes the null result and leaves the wording
        // of warnings open.
        tracesOf([&] { EXPECT_EQ(file.FindTemplate(c.type, c.name), nullptr) << c.name; });
    }
}

TEST(TyxFileResource, ALookupCopiesAtMostAFewTimesTheFile) {
    // Many (30) has 300 binary slots; Pair (31) two; Holder (32) one, with
    // a 4 KB blob that the other records' slots all point at.
    auto build = [](int32_t blobOffset) {
        // All 300 attributes share one name, which does no harm here because none is looked up by
        // name.
        std::vector<RbWriter::Attribute> many(300, {kKindBinary, "b"});
        RbWriter w(false);
        w.Type(30, "Many", 0, many)
            .Type(31, "Pair", 0, {{kKindBinary, "a"}, {kKindBinary, "b"}})
            .Type(32, "Holder", 0, {{kKindBinary, "blob"}})
            .Resource(32, "holder", RbRecord{{RbSlot::Blob(std::string(4096, 'x'))}, {}})
            .Resource(30, "bomb", RbRecord{std::vector<RbSlot>(300, RbSlot::Long(blobOffset)), {}})
            .Resource(31, "twice", RbRecord{{RbSlot::Long(blobOffset), RbSlot::Long(blobOffset)}, {}});
        return w;
    };
    // Two passes again: the blob's offset follows from the holder's record, whose place is known
    // only after a first layout. The holder is added first, hence index 0 below.
    RbWriter probe = build(0);
    probe.Bytes();
    // The holder's record: its one slot and the end of its children, then
    // the blob.
    std::string bytes = build(probe.RecordOffsets()[0] + 8).Bytes();
    // Loading "bomb" would copy 300 * 4096 = 1,228,800 bytes. This makes sure the file is smaller
    // than a quarter of that, so the record really asks for more than four times the file.
    ASSERT_LT(bytes.size(), 300u * 4096 / 4);

    helioscribe::testing::TempFolder temp;
    temp.write("shared.rb", bytes);
    TyxFileResource file(temp.file("shared.rb").c_str());
    ASSERT_NE(file.GetFile(), nullptr);
    // Two copies of the blob come to 8192 bytes, at most twice the file, since the file itself
    // contains the 4096-byte blob.
    auto twice = find(file, "Pair", "twice");
    ASSERT_TRUE(twice);  // a blob shared by a few slots is fine
    ASSERT_NE(twice->GetBinary(1), nullptr);
    EXPECT_EQ(twice->GetBinary(1)->size, 4096);
    EXPECT_TRUE(find(file, "Holder", "holder"));
    EXPECT_FALSE(find(file, "Many", "bomb"));  // 300 copies of it are not
}
