// The "TYX" factories over a resource file written by the test writer:
// windows through their creators (and who owns a creator afterwards),
// dialog templates read back through the template parser, strings, bitmaps
// of both header kinds and blobs too short, not BMP at all or with their
// pixels out of place, frames with
// their clients, icons and menus; then the same factories reached through
// the application once its resource file opened.

#include "tyx/Application.h"
#include "tyx/Dialog.h"
#include "tyx/DialogTemplate.h"
#include "tyx/Dib.h"
#include "tyx/DibContext.h"
#include "tyx/FrameCreator.h"
#include "tyx/TyxFileResource.h"
#include "tyx/TyxResourceFactoryRegistry.h"

#include "ApplicationFixture.h"
#include "RbWriter.h"
#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::RbChild;
using tyx::testing::RbRecord;
using tyx::testing::RbSlot;
using tyx::testing::RbWriter;

namespace {

enum : int32_t { kWindow = 10, kDialog, kControl, kOther, kMyWindow, kEdit, kString, kBitmap, kFrame, kReference };

// text, x, y, cx, cy, style, extended style, an unused long; then the
// type's own values.
RbRecord windowRecord(const std::string& text, int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t style,
                      int32_t exStyle, std::vector<RbSlot> own = {}) {
    RbRecord record{{RbSlot::String(text), RbSlot::Long(x), RbSlot::Long(y), RbSlot::Long(cx), RbSlot::Long(cy),
                     RbSlot::Long(style), RbSlot::Long(exStyle), RbSlot::Long(0)},
                    {}};
    for (RbSlot& slot : own) record.slots.push_back(std::move(slot));
    return record;
}

RbRecord dialogRecord(const std::string& caption, int32_t style, const std::string& face) {
    return windowRecord(caption, 1, 2, 100, 50, style, 0x100,
                        {RbSlot::String(face), RbSlot::Long(9), RbSlot::Long(700), RbSlot::Long(0x0201)});
}

RbChild control(const std::string& name, const std::string& title, const std::string& className) {
    return RbChild{kControl, name, windowRecord(title, 5, 6, 40, 12, BS_PUSHBUTTON, 0x4, {RbSlot::String(className)})};
}

std::string le16(uint32_t v) { return {char(v), char(v >> 8)}; }
std::string le32(uint32_t v) { return le16(v) + le16(v >> 16); }

// 3 x 2 pixels of 4 bits: 16 colours of 3 bytes (i, i + 1, i + 2), rows of
// 4 bytes; cut drops bytes off the end.
std::string coreBitmap(uint32_t planes = 1, size_t cut = 0) {
    std::string file = "BM" + le32(0) + le32(0) + le32(26 + 48);
    file += le32(12) + le16(3) + le16(2) + le16(planes) + le16(4);
    for (int i = 0; i < 16; ++i) file += {char(i), char(i + 1), char(i + 2)};
    file += std::string("\x12\x34\x50\x00\x67\x89\xA0\x00", 8);
    return file.substr(0, file.size() - cut);
}

// 2 x height pixels of 24 bits, image size field 0: rows of 8 bytes. The
// bytes after the header (colour table, masks, pixels) are 16 of 0x7F
// unless told otherwise.
std::string infoBitmap(int32_t height, size_t cut = 0, uint32_t width = 2, uint32_t bits = 24,
                       uint32_t compression = BI_RGB, uint32_t colours = 0, size_t after = 16) {
    std::string file = "BM" + le32(0) + le32(0) + le32(54);
    file += le32(40) + le32(width) + le32(uint32_t(height)) + le16(1) + le16(bits) + le32(compression) + le32(0) +
            le32(0) + le32(0) + le32(colours) + le32(0);
    file += std::string(after, '\x7F');
    return file.substr(0, file.size() - cut);
}

// The file with its pixel offset (bfOffBits) replaced.
std::string withPixelOffset(std::string file, uint32_t offset) {
    file.replace(10, 4, le32(offset));
    return file;
}

std::string fixtureBytes() {
    RbWriter w(false);
    w.Type(kWindow, "Window", 0,
           {{kKindString, "text"}, {kKindLong, "x"}, {kKindLong, "y"}, {kKindLong, "cx"}, {kKindLong, "cy"},
            {kKindLong, "style"}, {kKindLong, "exStyle"}, {kKindLong, "unused"}})
        .Type(kDialog, "Dialog", kWindow,
              {{kKindString, "face"}, {kKindLong, "size"}, {kKindLong, "weight"}, {kKindLong, "italicCharset"}})
        .Type(kControl, "Control", kWindow, {{kKindString, "className"}})
        .Type(kOther, "Other", kWindow, {})
        .Type(kMyWindow, "MyWindow", kWindow, {})
        .Type(kEdit, "Edit", kWindow, {})
        .Type(kString, "String", 0, {{kKindString, "text"}})
        .Type(kBitmap, "Bitmap", 0, {{kKindBinary, "file"}})
        .Type(kFrame, "FrameWindow", kWindow,
              {{kKindString, "unused8"}, {kKindString, "menu"}, {kKindLong, "unused10"}, {kKindString, "icon"},
               {kKindLong, "flag"}})
        .Type(kReference, "TReference", 0, {{kKindString, "name"}, {kKindString, "type"}});

    RbRecord plain = dialogRecord("Hey", WS_POPUP, "");
    plain.children = {control("1001", "OK", "Button"), RbChild{kOther, "9", windowRecord("skipped", 0, 0, 0, 0, 0, 0)},
                      control("70000", "", "Edit")};
    RbRecord panel = dialogRecord("", WS_CHILD, "");
    panel.children = {control("1001", "OK", "Button"), control("70000", "", "Edit")};
    w.Resource(kDialog, "plain", plain)
        .Resource(kDialog, "panel", panel)
        .Resource(kDialog, "font", dialogRecord("Fonted", WS_POPUP, "Tahoma"))
        .Resource(kMyWindow, "main", windowRecord("Main", 10, 20, 300, 200, WS_OVERLAPPEDWINDOW, WS_EX_CLIENTEDGE))
        .Resource(kMyWindow, "pane", windowRecord("Pane", 0, 0, 50, 40, WS_CHILD, 0))
        .Resource(kEdit, "e", windowRecord("", 0, 0, 0, 0, 0, 0))
        .Resource(kString, "7", RbRecord{{RbSlot::String("seven")}, {}})
        .Resource(kString, "hello", RbRecord{{RbSlot::String("h\xC3\xA9llo")}, {}});
    struct Blob {
        const char* name;
        std::string bytes;
    } blobs[] = {
        {"core", coreBitmap()},
        {"info", infoBitmap(2)},
        {"topdown", infoBitmap(-2)},
        {"notbmp", "XY" + coreBitmap().substr(2)},
        {"planes", coreBitmap(2)},
        {"coreshort", coreBitmap(1, 1)},
        {"infoshort", infoBitmap(2, 1)},
        {"headershort", infoBitmap(2).substr(0, 30)},
        {"tiny", "BM"},
        // 2^31 rows of 2^33 bytes: a size that wraps to 0 in 64 bits.
        {"huge", infoBitmap(INT32_MIN, 0, 0x40000000, 64)},
        // A colour table of 2^27 entries claimed by a 24-bit file.
        {"manycolours", infoBitmap(2, 0, 2, 24, BI_RGB, 1u << 27)},
        // 2048 x 2048 bit fields, image size 0: only the three masks follow.
        {"bitfields", infoBitmap(2048, 0, 2048, 32, BI_BITFIELDS, 0, 12)},
        // Whole: a two-entry table before one 8-bit row, three masks before
        // one 16-bit row.
        {"twocolours", infoBitmap(1, 0, 2, 8, BI_RGB, 2, 8 + 4)},
        {"fields", infoBitmap(1, 0, 2, 16, BI_BITFIELDS, 0, 12 + 4)},
        // Pixels claimed far past the end of the file, or inside the headers.
        {"farpixels", withPixelOffset(infoBitmap(2), 0x7FFFFFF0)},
        {"corefarpixels", withPixelOffset(coreBitmap(), 0x7FFFFFF0)},
        {"pixelsinheader", withPixelOffset(infoBitmap(2), 20)},
    };
    // Icon 1 and menu 2 are among the test program's Win32 resources.
    auto frame = [](std::vector<RbChild> children) {
        RbRecord record = windowRecord("Frame", 10, 10, 320, 240, WS_OVERLAPPEDWINDOW, 0,
                                       {RbSlot::String(""), RbSlot::String("2"), RbSlot::Long(0), RbSlot::String("1"),
                                        RbSlot::Long(0)});
        record.children = std::move(children);
        return record;
    };
    w.Resource(kFrame, "referenced",
               frame({RbChild{kReference, "", RbRecord{{RbSlot::String("pane"), RbSlot::String("MyWindow")}, {}}}}))
        .Resource(kFrame, "inline", frame({RbChild{kMyWindow, "", windowRecord("Pane", 0, 0, 50, 40, WS_CHILD, 0)}}))
        .Resource(kFrame, "dialogclient",
                  frame({RbChild{kReference, "", RbRecord{{RbSlot::String("panel"), RbSlot::String("Dialog")}, {}}}}))
        .Resource(kFrame, "bare", frame({}))
        .Resource(kFrame, "textclient", frame({RbChild{kString, "", RbRecord{{RbSlot::String("no window")}, {}}}}));
    for (const Blob& blob : blobs) w.Resource(kBitmap, blob.name, RbRecord{{RbSlot::Blob(blob.bytes)}, {}});
    return w.Bytes();
}

// Counts the windows alive.
struct CountedWindow : Window {
    static inline int alive = 0;
    CountedWindow(const char* text, DWORD style, DWORD exStyle, int x, int y, int cx, int cy)
        : Window(nullptr, text, style, exStyle, x, y, cx, cy) {
        ++alive;
    }
    ~CountedWindow() override { --alive; }
};

// Counts the creators alive, records what its window was made with.
struct RecordingCreator : WindowCreator {
    static inline int alive = 0;
    bool makes = true;
    std::string text = "(none)";
    DWORD style = 0;
    std::string dialogTemplate;

    RecordingCreator() { ++alive; }
    ~RecordingCreator() override { --alive; }
    Window* Create(const char* t, Window*, int, DWORD s, DWORD e, int px, int py, int pcx, int pcy, HMENU,
                   const void* dialog) override {
        text = t ? t : "(null)";
        style = s;
        if (dialog) dialogTemplate.assign(static_cast<const char*>(dialog), 64);
        return makes ? new CountedWindow(t, s, e, px, py, pcx, pcy) : nullptr;
    }
    WindowCreator* Clone() const override { return new RecordingCreator; }
};

// The fixture file in a registry with the "TYX" factories.
class TyxFactoriesTest : public ::testing::Test {
protected:
    TyxFactoriesTest() : path_(Write(temp_)), file_(path_.c_str()) {
        registry.AddFactoryRegistry(&factories);
        registry.AddContainer(&file_);
    }

    template <typename T>
    std::unique_ptr<T> Make(const char* type, const char* name, void* context = nullptr) {
        return std::unique_ptr<T>(static_cast<T*>(registry.Create(type, name, context)));
    }
    // A malloc'ed template block.
    std::unique_ptr<unsigned char, decltype(&std::free)> Template(const char* name, void* context = nullptr) {
        return {static_cast<unsigned char*>(registry.Create("Dialog", name, context)), &std::free};
    }

    TyxResourceFactoryRegistry factories;
    ResourceRegistry registry;

private:
    static std::string Write(const helioscribe::testing::TempFolder& temp) {
        temp.write("app.rb", fixtureBytes());
        return temp.file("app.rb");
    }

    helioscribe::testing::TempFolder temp_;
    std::string path_;
    TyxFileResource file_;
};

} // namespace

TEST_F(TyxFactoriesTest, WindowsComeFromTheCreatorThatIsDeletedOnlyWithAWindow) {
    // "MyWindow" has no factory of its own: its parent "Window" builds it.
    auto* creator = new RecordingCreator;
    auto window = Make<Window>("MyWindow", "main", creator);
    ASSERT_TRUE(window);
    EXPECT_STREQ(window->GetText(), "Main");
    const WindowAttributes& a = window->Attributes();
    EXPECT_EQ(a.style, DWORD(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(a.exStyle, DWORD(WS_EX_CLIENTEDGE));
    EXPECT_EQ((std::vector<int>{a.x, a.y, a.width, a.height}), (std::vector<int>{10, 20, 300, 200}));
    EXPECT_EQ(RecordingCreator::alive, 0);

    // A creator that makes nothing stays with the caller.
    RecordingCreator refusing;
    refusing.makes = false;
    EXPECT_FALSE(Make<Window>("MyWindow", "main", &refusing));
    EXPECT_EQ(refusing.text, "Main");
    EXPECT_EQ(RecordingCreator::alive, 1);
    EXPECT_FALSE(Make<Window>("MyWindow", "main", nullptr));
}

TEST_F(TyxFactoriesTest, DialogRecordsBecomeExtendedTemplates) {
    auto block = Template("plain");
    ASSERT_TRUE(block);
    DialogTemplateHeader header;
    DialogTemplateParser::ReadHeader(block.get(), header);
    EXPECT_EQ(header.version, 1u);
    EXPECT_TRUE(DialogTemplateParser::IsExtended(block.get()));
    EXPECT_EQ(header.helpId, 0u);
    EXPECT_EQ(header.exStyle, uint32_t(0x100 | WS_EX_DLGMODALFRAME));
    EXPECT_EQ(header.style, uint32_t(WS_POPUP));  // no face: no DS_SETFONT
    EXPECT_EQ(header.itemCount, 2u);               // the "Other" child is no item
    EXPECT_EQ((std::vector<int>{header.x, header.y, header.cx, header.cy}), (std::vector<int>{1, 2, 100, 50}));
    EXPECT_STREQ(header.caption.CStr(), "Hey");
    // No font block: the first item at the next multiple of 4 after the
    // caption's 38 bytes.
    EXPECT_EQ(DialogTemplateParser::GetHeaderSize(block.get()), 38u);
    EXPECT_EQ(static_cast<const unsigned char*>(DialogTemplateParser::GetFirstItem(block.get())) - block.get(), 40);

    std::vector<CountedRef<DialogItem>> items;
    DialogTemplateParser::ReadItems(block.get(), items);
    ASSERT_EQ(items.size(), 2u);
    const DialogItem& ok = *items[0];
    EXPECT_EQ(ok.exStyle, 0x4u);
    EXPECT_EQ(ok.style, uint32_t(BS_PUSHBUTTON | WS_CHILD | WS_VISIBLE));
    EXPECT_EQ((std::vector<int>{ok.x, ok.y, ok.cx, ok.cy}), (std::vector<int>{5, 6, 40, 12}));
    EXPECT_EQ(ok.id, 1001u);
    EXPECT_STREQ(ok.className.CStr(), "Button");
    EXPECT_STREQ(ok.title.CStr(), "OK");
    EXPECT_EQ(items[1]->id, 4464u);  // 70000 kept to 16 bits
    EXPECT_STREQ(items[1]->className.CStr(), "Edit");
    EXPECT_STREQ(items[1]->title.CStr(), "");

    auto fonted = Template("font");
    ASSERT_TRUE(fonted);
    DialogTemplateParser::ReadHeader(fonted.get(), header);
    EXPECT_EQ(header.style, uint32_t(WS_POPUP | DS_SETFONT));
    EXPECT_EQ(header.itemCount, 0u);
    EXPECT_STREQ(header.caption.CStr(), "Fonted");
    EXPECT_EQ((std::vector<int>{header.pointSize, header.weight, header.italicAndCharset}),
              (std::vector<int>{9, 700, 0x0201}));
    EXPECT_STREQ(header.faceName.CStr(), "Tahoma");
}

TEST_F(TyxFactoriesTest, ADialogCreatorGetsTheTemplateAndIsTakenWithItsWindow) {
    auto* creator = new RecordingCreator;
    auto window = Make<Window>("Dialog", "plain", creator);
    ASSERT_TRUE(window);
    EXPECT_EQ(RecordingCreator::alive, 0);

    RecordingCreator refusing;
    refusing.makes = false;
    EXPECT_FALSE(Make<Window>("Dialog", "plain", &refusing));
    EXPECT_EQ(refusing.text, "(null)");
    EXPECT_EQ(refusing.style, 0u);
    ASSERT_EQ(refusing.dialogTemplate.size(), 64u);
    EXPECT_EQ(refusing.dialogTemplate.substr(0, 4), std::string("\1\0\xFF\xFF", 4));
    EXPECT_EQ(refusing.dialogTemplate.substr(30, 6), std::string("H\0e\0y\0", 6));
}

TEST_F(TyxFactoriesTest, StringRecordsBecomeStrings) {
    EXPECT_STREQ(Make<String>("String", "hello")->CStr(), "h\xC3\xA9llo");
    auto seven = std::unique_ptr<String>(static_cast<String*>(registry.Create("String", 7u, nullptr)));
    ASSERT_TRUE(seven);
    EXPECT_STREQ(seven->CStr(), "seven");
    EXPECT_FALSE(Make<String>("String", "absent"));
}

TEST_F(TyxFactoriesTest, CoreHeaderBitmapsAreConverted) {
    auto dib = Make<DibContext>("Bitmap", "core");
    ASSERT_TRUE(dib);
    EXPECT_NE(dynamic_cast<TrcDibContext*>(dib.get()), nullptr);
    const BITMAPINFOHEADER* h = dib->Data();
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ((std::vector<LONG>{h->biWidth, h->biHeight}), (std::vector<LONG>{3, 2}));
    EXPECT_EQ(h->biPlanes, 1);
    EXPECT_EQ(h->biBitCount, 4);
    EXPECT_EQ(h->biCompression, DWORD(BI_RGB));
    EXPECT_EQ(h->biSizeImage, 8u);
    EXPECT_EQ(h->biClrUsed, 16u);
    EXPECT_EQ(dib->Size(), 40u + 64 + 8);
    auto* table = reinterpret_cast<const unsigned char*>(h) + 40;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(table + 4 * i), 4),
                  (std::string{char(i), char(i + 1), char(i + 2), 0}))
            << i;
    // The pixels from file offset 26 + 3 x 16.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(table + 64), 8), coreBitmap().substr(26 + 48));
}

TEST_F(TyxFactoriesTest, InformationHeaderBitmapsAreTakenWhole) {
    for (const char* name : {"info", "topdown"}) {
        SCOPED_TRACE(name);
        auto dib = Make<DibContext>("Bitmap", name);
        ASSERT_TRUE(dib);
        EXPECT_NE(dynamic_cast<TrcResourceDibContext*>(dib.get()), nullptr);
        EXPECT_EQ(dib->Size(), infoBitmap(2).size() - 14);
        EXPECT_EQ(dib->Data()->biSize, 40u);
        EXPECT_EQ(dib->Data()->biBitCount, 24);
        // Set from the rows for an uncompressed file; a top-down one has as
        // many rows as a bottom-up one.
        EXPECT_EQ(dib->Data()->biSizeImage, 16u);
    }
}

TEST_F(TyxFactoriesTest, BlobsThatAreNoWholeBitmapGiveNull) {
    for (const char* name : {"notbmp", "planes", "coreshort", "infoshort", "headershort", "tiny", "huge",
                             "manycolours", "bitfields", "farpixels", "corefarpixels", "pixelsinheader"})
        EXPECT_FALSE(Make<DibContext>("Bitmap", name)) << name;
    // A table of biClrUsed entries and the masks of bit fields are counted
    // as they are, not as 2^bits entries.
    for (const char* name : {"twocolours", "fields"})
        EXPECT_TRUE(Make<DibContext>("Bitmap", name)) << name;
}

namespace {

// Makes a plain window where a frame is wanted.
struct PlainFrameCreator : FrameCreator {
    PlainFrameCreator() : FrameCreator(nullptr) {}
    Window* Create(const char* text, Window*, int, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, HMENU,
                   const void*) override {
        return new CountedWindow(text, style, exStyle, x, y, cx, cy);
    }
    WindowCreator* Clone() const override { return new PlainFrameCreator; }
};

} // namespace

TEST_F(TyxFactoriesTest, FramesGetTheirClientIconAndMenuAndTakeTheirCreators) {
    for (const char* name : {"referenced", "inline"}) {
        SCOPED_TRACE(name);
        FrameCreatorPair pair{new FrameCreatorExT<FrameWindow>(nullptr), new RecordingCreator};
        auto frame = Make<FrameWindow>("FrameWindow", name, &pair);
        ASSERT_TRUE(frame);
        EXPECT_EQ(RecordingCreator::alive, 0);  // the pair's creator and the client's copy
        ASSERT_NE(frame->Window::GetHandle(), nullptr);
        Window* client = frame->GetClient();
        ASSERT_NE(client, nullptr);
        EXPECT_STREQ(client->GetText(), "Pane");
        EXPECT_EQ(client->GetParent(), frame.get());
        // Shown although its record is not (the frame itself stays hidden).
        EXPECT_TRUE(GetWindowLongW(client->Window::GetHandle(), GWL_STYLE) & WS_VISIBLE);
        EXPECT_NE(frame->GetLargeIcon(), nullptr);
        ASSERT_NE(frame->GetMenuDescr(), nullptr);
        EXPECT_NE(GetMenu(frame->Window::GetHandle()), nullptr);
        frame->Destroy();
    }

    // No child, or one whose factory makes no window: no client.
    for (const char* name : {"bare", "textclient"}) {
        SCOPED_TRACE(name);
        FrameCreatorPair pair{new FrameCreatorExT<FrameWindow>(nullptr), new RecordingCreator};
        auto frame = Make<FrameWindow>("FrameWindow", name, &pair);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->GetClient(), nullptr);
        EXPECT_EQ(RecordingCreator::alive, 0);
        frame->Destroy();
    }
}

TEST_F(TyxFactoriesTest, FrameClientsWithoutACreatorGetOneForTheFactoryOfTheirType) {
    // "MyWindow" is built by the "Window" factory: a Window client.
    FrameCreatorPair windowPair{new FrameCreatorExT<FrameWindow>(nullptr), nullptr};
    auto frame = Make<FrameWindow>("FrameWindow", "inline", &windowPair);
    ASSERT_TRUE(frame);
    ASSERT_NE(frame->GetClient(), nullptr);
    EXPECT_STREQ(frame->GetClient()->GetText(), "Pane");
    frame->Destroy();

    // A reference to a "Dialog": a Dialog client, its items made by Win32
    // from the built template.
    FrameCreatorPair dialogPair{new FrameCreatorExT<FrameWindow>(nullptr), nullptr};
    frame = Make<FrameWindow>("FrameWindow", "dialogclient", &dialogPair);
    ASSERT_TRUE(frame);
    auto* dialog = dynamic_cast<Dialog*>(frame->GetClient());
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->Window::GetHandle(), nullptr);
    EXPECT_NE(GetDlgItem(dialog->Window::GetHandle(), 1001), nullptr);
    EXPECT_NE(GetDlgItem(dialog->Window::GetHandle(), 4464), nullptr);
    frame->Destroy();
}

TEST_F(TyxFactoriesTest, AFrameCreatorThatMakesNoFrameLeavesNothingBehind) {
    int windows = CountedWindow::alive;
    PlainFrameCreator plain;
    RecordingCreator clients;
    FrameCreatorPair pair{&plain, &clients};
    EXPECT_FALSE(Make<FrameWindow>("FrameWindow", "referenced", &pair));
    EXPECT_EQ(CountedWindow::alive, windows);  // the window and the client went
    EXPECT_EQ(RecordingCreator::alive, 1);     // the caller's creators stay
    EXPECT_EQ(clients.text, "(none)");         // the client came from a copy
}

// --- Through the application -------------------------------------------------

namespace {

// Answers with a label: which of two factories of one name built it.
class LabelFactory : public ResourceFactory {
public:
    explicit LabelFactory(const char* label) : label_(label) {}
    void* Create(const ResourceSource&, ResourceTemplate*, void*) const override { return new String(label_); }
    const char* GetTypeName() const override { return "Edit"; }

private:
    const char* label_;
};

// The program's resource file beside it, removed at exit.
struct ProgramResourceFile {
    std::wstring path;
    explicit ProgramResourceFile(const char* programPath)
        : path(utf8ToWide(Application::ResourceFilePath(programPath).CStr())) {
        std::ofstream(path.c_str(), std::ios::binary) << fixtureBytes();
    }
    ~ProgramResourceFile() { DeleteFileW(path.c_str()); }
};

} // namespace

using TyxApplicationResources = tyx::testing::ApplicationTest;

TEST_F(TyxApplicationResources, TheResourceFileBringsTheTyxFactories) {
    EXPECT_EQ(app().GetResourceRegistry().FindFactoryRegistry("TYX"), nullptr);
    static ProgramResourceFile file(app().GetPath().CStr());
    app().LoadResourceFile();
    ASSERT_NE(app().GetResourceRegistry().FindFactoryRegistry("TYX"), nullptr);
    EXPECT_STREQ(app().LoadString(7).CStr(), "seven");
    std::unique_ptr<void, decltype(&std::free)> dialog(app().LoadDialog(L"plain"), &std::free);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(*static_cast<const uint32_t*>(dialog.get()), 0xFFFF0001u);
    Dib converted(L"core");
    EXPECT_EQ(converted.GetColorCount(), 16u);
    ASSERT_NE(converted.GetBits(), nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(converted.GetBits()), 8), coreBitmap().substr(26 + 48));
    Dib whole(L"topdown");
    ASSERT_NE(whole.GetBits(), nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(whole.GetBits()), 16), std::string(16, '\x7F'));

    // The module loaders over the file: a bitmap, and null for a record that
    // does not hold what it describes, through every loader that makes one.
    HBITMAP bitmap = app().LoadBitmap("topdown");
    ASSERT_NE(bitmap, nullptr);
    BITMAP shape{};
    GetObjectW(bitmap, sizeof shape, &shape);
    EXPECT_EQ((std::vector<LONG>{shape.bmWidth, shape.bmHeight, shape.bmBitsPixel}), (std::vector<LONG>{2, 2, 24}));
    DeleteObject(bitmap);
    for (const wchar_t* name : {L"manycolours", L"bitfields"}) {
        EXPECT_EQ(app().LoadBitmap(name), nullptr) << name;
        EXPECT_EQ(app().LoadDibBitmap(name), nullptr) << name;
    }
    std::unique_ptr<FrameWindow> frame(app().LoadFrameWindow(new FrameCreatorExT<FrameWindow>(nullptr), nullptr, "bare"));
    ASSERT_TRUE(frame);
    EXPECT_STREQ(frame->GetText(), "Frame");
    frame->Destroy();

    // The library's "Edit" factory is there: a second factory of the name
    // is refused; once it is removed, the first one added stays.
    EXPECT_FALSE(app().AddResourceFactory(new LabelFactory("refused")));
    EXPECT_TRUE(app().RemoveResourceFactory("Edit"));
    EXPECT_TRUE(app().AddResourceFactory(new LabelFactory("first")));
    EXPECT_FALSE(app().AddResourceFactory(new LabelFactory("second")));
    std::unique_ptr<String> made(static_cast<String*>(app().GetResourceRegistry().Create("Edit", "e", nullptr)));
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->CStr(), "first");
    EXPECT_TRUE(app().RemoveResourceFactory("Edit"));
}
