// hsimageio's directories, entries, save options and PFM format, through
// the plug-in loaded as the programs load it (ImageIoFixture.h).

#include "ImageIoFixture.h"
#include "helioscribe/plugin/HostNamingServices.h"
#include "helioscribe/plugin/Registry.h"

#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/FormatErrorStandIn.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/Allocator.h"
#include "hssdk/FormatError.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/ImageSaveOptions.h"
#include "hssdk/ServiceBinding.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using helioscribe::plugin::Registry;
using helioscribe::system::NamingService;
using helioscribe::system::countedHandleCount;
using helioscribe::testing::TempFolder;
using namespace hssdk;
namespace hs = helioscribe::system;

namespace {

using namespace hsimageio_testing;

// Reads the reference count behind a client's opaque handle. The cast is unchecked, so the handle
// must be that of a living counted object; taking the count adds no reference, so the number is
// what the clients and containers hold between them.
int32_t count(void* handle) { return countedHandleCount(static_cast<helioscribe::system::CountedRefBlock*>(handle)); }

// --- Loading, publishing, withdrawing -----------------------------------------

TEST_F(ImageIoTest, LoadsByPatternPublishesItsTablesAndWithdrawsThemAtExit) {
    load();
    ASSERT_EQ(registry.records().size(), 1u);
    // The single record stands for the one DLL that the pattern matched. Its object is the
    // plug-in's own instance, and the class table is passed that object back on each call, as
    // kind(object) shows.
    const auto& record = registry.records().begin()->second;
    const PlugInClass* table = record->plugInClass();
    PlugIn* object = record->handles->object;
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(table->kind(object), "class");
    EXPECT_EQ(record->initialised.size(), 1u);

    // The same three names are looked up twice: they must resolve while the DLL is loaded and be
    // null once it is unloaded, since each stands for a table inside the DLL.
    const char* names[] = {"hssdk::ImageDirectory", "hssdk::ImageDirectoryEntry", "hssdk::ImageSaveOptions"};
    for (const char* name : names) EXPECT_NE(NamingService::instance()->lookup(name), nullptr) << name;
    // These compare what the naming service hands out with the pointers the SDK clients call
    // through. If they differed, the objects made in the tests below would not be talking to the
    // loaded plug-in.
    EXPECT_EQ(lookupServices("hssdk::ImageDirectory"), imageDirectoryServices);
    EXPECT_EQ(lookupServices("hssdk::ImageDirectoryEntry"), imageDirectoryEntryServices);
    EXPECT_EQ(lookupServices("hssdk::ImageSaveOptions"), imageSaveOptionsServices);
    // These two tables go the other way: the host provides them and the plug-in uses them, so they
    // have to be published by the test itself and must still be in place after the plug-in is
    // gone.
    EXPECT_EQ(formatErrorServices, &hostFormatError);
    EXPECT_EQ(allocatorServices, &hostAllocator);

    // Unloading takes the names out of the naming service, but the clients' own pointers are
    // refreshed by bindServices further down. No client object may be made or destroyed between
    // the two calls, because it could reach into an unloaded DLL.
    registry.unloadAll();
    for (const char* name : names) EXPECT_EQ(NamingService::instance()->lookup(name), nullptr) << name;

    // Binding again clears the pointers of withdrawn names, and a directory
    // made while its table is unbound is a null client that dies quietly.
    bindServices();
    EXPECT_EQ(imageDirectoryServices, nullptr);
    EXPECT_EQ(imageSaveOptionsServices, nullptr);
    // The host's table was not withdrawn, so binding finds it again; rebinding drops just those
    // pointers whose names are gone.
    EXPECT_EQ(formatErrorServices, &hostFormatError);
    ImageDirectory unbound;
    EXPECT_EQ(unbound.handle, nullptr);
    ImageSaveOptions unboundOptions;
    EXPECT_EQ(unboundOptions.handle, nullptr);
}

// Publishing is all or nothing. The last of the three names is occupied before the load, so the
// init has to fail, take back the names it may have added by then and leave the occupant's entry
// alone.
TEST_F(ImageIoTest, ATakenNameFailsTheInitAndLeavesNoneOfItsNamesBehind) {
    // The value is never looked at: the static's address serves as a table that is certainly not
    // the plug-in's. It must not be called through while it is registered.
    static const int hostTable = 0;
    NamingService::instance()->add("hssdk::ImageSaveOptions", const_cast<int*>(&hostTable));
    load();
    // The registry keeps the record of a DLL whose object failed, with the
    // object's node cleared.
    ASSERT_EQ(registry.records().size(), 1u);
    EXPECT_EQ(registry.records().begin()->second->handles->object, nullptr);
    EXPECT_TRUE(registry.records().begin()->second->initialised.empty());
    EXPECT_EQ(NamingService::instance()->lookup("hssdk::ImageDirectory"), nullptr);
    EXPECT_EQ(NamingService::instance()->lookup("hssdk::ImageDirectoryEntry"), nullptr);
    // Cleaning up after the failed init may withdraw just what the plug-in itself added. Removing
    // by name without that distinction would throw out the host's entry here.
    EXPECT_EQ(NamingService::instance()->lookup("hssdk::ImageSaveOptions"), &hostTable);
    EXPECT_EQ(formatMessage, "hsimageio : the name 'hssdk::ImageSaveOptions' is already taken");
    // The naming service is shared by the whole process, so an entry left behind would make the
    // next load in this process fail on the same taken name.
    NamingService::instance()->remove("hssdk::ImageSaveOptions");
}

// --- Directories and entries ----------------------------------------------------

TEST_F(ImageIoTest, DirectoriesAddFindReplaceAndRemoveEntriesInTagOrder) {
    load();
    ImageDirectory directory;
    // The tags go in as 305, 256, 258, 282, so the ascending list expected below can come from the
    // directory's own ordering and not from the order of the calls.
    directory.addEntry(305, entryAscii, 1, "Helioscribe");
    directory.addEntry(256, entryLong, 1, 640);
    // The third argument says how many variadic values follow, here three. Nothing converts those
    // values: integers have to be passed as int and reals as double, which is why the resolution
    // below is written 72.0 and not 72.
    directory.addEntry(258, entryShort, 3, 16, 16, 16);
    directory.addEntry(282, entryRational, 1, 72.0);
    ASSERT_EQ(directory.getCount(), 4u);

    std::vector<uint32_t> tags;
    for (uint64_t i = 0; i < directory.getCount(); ++i) tags.push_back(directory.getEntryAt(i).getTag());
    EXPECT_EQ(tags, (std::vector<uint32_t>{256, 258, 282, 305}));

    EXPECT_EQ(directory.find(256).getInt(0), 640);
    EXPECT_EQ(directory.find(258).getCount(), 3u);
    EXPECT_EQ(directory.find(258).getInt(2), 16);
    EXPECT_EQ(directory.find(282).getDouble(0), 72.0);
    EXPECT_EQ(directory.find(305).getString(0), "Helioscribe");
    EXPECT_EQ(directory.find(305).getType(), uint32_t(entryAscii));

    // An entry of a tag already present replaces the old one.
    directory.addEntry(305, entryAscii, 1, "other");
    // Still four, because the second text for tag 305 took the place of the first; a directory
    // holds one entry for a tag.
    EXPECT_EQ(directory.getCount(), 4u);
    EXPECT_EQ(directory.find(305).getString(0), "other");

    // An entry built by hand and changed after adding is the same object.
    ImageDirectoryEntry orientation(274, entryShort, 0);
    directory.add(orientation);
    orientation.append(6);
    EXPECT_EQ(directory.find(274).getInt(0), 6);
    orientation.clear();
    // Clearing empties the entry but leaves it in the directory: find still returns an object,
    // with a count of zero, where a removed tag gives a null handle.
    EXPECT_EQ(directory.find(274).getCount(), 0u);

    EXPECT_TRUE(directory.remove(256));
    EXPECT_FALSE(directory.contains(256));
    // A missing tag is reported by a null client and a format error text, not by an exception, so
    // callers have to test the handle before using the entry.
    EXPECT_EQ(directory.find(256).handle, nullptr);
    EXPECT_EQ(formatMessage, "image directory : no entry with tag 256");
    EXPECT_FALSE(directory.remove(256));
    EXPECT_EQ(directory.getEntryAt(9).handle, nullptr);
    // Five tags were present after 274 was added (256, 258, 274, 282, 305) and 256 has been
    // removed, hence count 4 and valid indices 0 to 3.
    EXPECT_EQ(formatMessage, "image directory : index 9 out of range (count 4)");
}

// Each value goes through the variadic addEntry and comes back through both getters, which shows
// the width it was stored at and how each getter converts it.
TEST_F(ImageIoTest, AddEntryStoresEachTypeAtItsWidth) {
    load();
    // One value of one type. The given value is kept as a double for all types and cast back to
    // int where the entry type takes an integer; the last two fields are what getInt and getDouble
    // must return.
    struct Case {
        uint32_t type;
        bool real;  // the variadic value is a double
        double given;
        int32_t asInt;
        double asDouble;
    };
    // One tenth has no exact binary form, so its nearest float and nearest double differ. A float
    // entry that kept the double, or a double entry cut to float, would fail the exact comparison.
    const double tenth = 0.1;
    // Integers too wide for the type lose their high bits: 300 is 256 + 44 and leaves 44 in a
    // byte, 70000 is 65536 + 4464 and leaves 4464 in a short. The int -1 stored as an unsigned
    // long reads as 4294967295 through getDouble and as -1 through getInt.
    const Case cases[] = {
        {entryByte, false, 300, 44, 44},                // low 8 bits
        {entrySByte, false, -1, -1, -1},
        {entryUndefined, false, 0x1ff, 255, 255},
        {entryShort, false, 70000, 4464, 4464},         // low 16 bits
        {entrySShort, false, -2, -2, -2},
        {entryLong, false, -1, -1, 4294967295.0},       // unsigned, bit pattern as int
        {entrySLong, false, -5, -5, -5},
        {entryRational, true, 0.5, 0, 0.5},
        {entryRational, true, 72, 72, 72},
        {entrySRational, true, -0.25, 0, -0.25},
        {entryFloat, true, tenth, 0, double(float(tenth))}, // nearest float
        {entryDouble, true, tenth, 0, tenth},
        {entryDouble, true, -1e300, 0, -1e300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " value " + std::to_string(c.given));
        ImageDirectory directory;
        // The two calls differ in the type that lands in the variable argument list. Passing the
        // double for an integer entry, or the other way round, would make the callee read an
        // argument of the wrong type.
        if (c.real)
            directory.addEntry(700, c.type, 1, c.given);
        else
            directory.addEntry(700, c.type, 1, int(c.given));
        ImageDirectoryEntry entry = directory.find(700);
        ASSERT_NE(entry.handle, nullptr);
        EXPECT_EQ(entry.getType(), c.type);
        EXPECT_EQ(entry.getDouble(0), c.asDouble);
        // getInt truncates reals and rationals; -1e300 fits no integer.
        if (std::fabs(c.asDouble) < 1e10) {
            // The limit of 1e10 still lets the unsigned long's 4294967295 through, whose bit
            // pattern as an int is -1, and leaves out -1e300.
            EXPECT_EQ(entry.getInt(0), c.asInt);
        }
    }

    // Rationals are kept as numerator and denominator, as a file stores them.
    ImageDirectoryEntry third(33434, entryRational, 1);
    // The constructor's count of 1 already made one value, so index 0 can be set without an
    // append.
    third.setDouble(0, 1.0 / 3.0);
    // getValue copies the stored form of the type, which for a rational is two 32-bit numbers,
    // numerator first. The buffer must have room for both.
    uint32_t pair[2] = {};
    ASSERT_NE(imageDirectoryEntryServices->getValue(third.handle, 0, pair), 0);
    // The tolerance is tight enough to demand a real search for a fraction: scaling by a fixed
    // denominator such as 1000000 would give 0.333333 and miss by about 3e-7.
    EXPECT_NEAR(double(pair[0]) / pair[1], 1.0 / 3.0, 1e-15);
    EXPECT_LE(pair[1], std::numeric_limits<uint32_t>::max());
    third.setDouble(0, 72);
    ASSERT_NE(imageDirectoryEntryServices->getValue(third.handle, 0, pair), 0);
    // A whole number is stored over 1, not as some larger equal fraction such as 144/2.
    EXPECT_EQ(pair[0], 72u);
    EXPECT_EQ(pair[1], 1u);
}

// Type 13 is one the entries have no storage for. It is refused when a value has to be stored, and
// tolerated as a mere number when there is none.
TEST_F(ImageIoTest, UnsupportedTypesAndNullEntries) {
    load();
    ImageDirectory directory;
    try {
        directory.addEntry(900, 13, 1, 5);
        FAIL() << "no exception";
    } catch (const ImageDirectoryException& e) {
        EXPECT_STREQ(e.what(), "unsupported directory entry type");
    }
    // The refused call must not leave an empty entry of tag 900 behind; the addition happens as a
    // whole or not at all.
    EXPECT_EQ(directory.getCount(), 0u);

    // With no value the type is never looked at.
    directory.addEntry(900, 13, 0);
    ASSERT_EQ(directory.getCount(), 1u);
    EXPECT_EQ(directory.find(900).getCount(), 0u);
    EXPECT_EQ(directory.find(900).getType(), 13u);

    // Adding a client without an object is ignored: no exception and an unchanged count.
    ImageDirectoryEntry none(nullptr);
    directory.add(none);
    EXPECT_EQ(directory.getCount(), 1u);
}

// Each client object owns one reference and so does each container that holds the object. The
// counts are checked at every step, since a missing release leaks and a surplus one destroys an
// object that is still in use.
TEST_F(ImageIoTest, ClientsKeepTheReferenceCountsBalanced) {
    load();
    ImageDirectory directory;
    ASSERT_EQ(count(directory.handle), 1);
    {
        // A client built from a raw handle takes a reference of its own and does not adopt the
        // caller's. With the copy after it, that makes three for the one directory.
        ImageDirectory fromHandle(directory.handle);
        ImageDirectory copy = fromHandle;
        EXPECT_EQ(count(directory.handle), 3);
        // Self-assignment must leave the count as it was. An assignment that released the old
        // handle before taking the new one could destroy an object held by a single client.
        copy = copy;
        EXPECT_EQ(count(directory.handle), 3);
        ImageDirectory other;
        // The assignment gives up the directory that other was made with and takes a reference to
        // the new one, so the count rises from 3 to 4; all three inner clients give theirs back at
        // the end of the block.
        other = directory;
        EXPECT_EQ(count(directory.handle), 4);
    }
    EXPECT_EQ(count(directory.handle), 1);

    // The raw handle owns nothing. It may be used after the entry client is gone just because the
    // directory holds a reference by then.
    void* entryHandle = nullptr;
    {
        ImageDirectoryEntry entry(256, entryLong, 1);
        entryHandle = entry.handle;
        EXPECT_EQ(count(entryHandle), 1);
        directory.add(entry);
        // Adding the same entry again replaces it by itself. The count must stay at 2, one for the
        // client and one for the directory; releasing the old entry before taking the new one must
        // not destroy it.
        directory.add(entry);
        EXPECT_EQ(count(entryHandle), 2);
        ImageDirectoryEntry found = directory.find(256);
        EXPECT_EQ(found.handle, entryHandle);
        EXPECT_EQ(count(entryHandle), 3);
    }
    // The directory's own reference keeps the entry.
    EXPECT_EQ(count(entryHandle), 1);
    EXPECT_EQ(directory.find(256).getTag(), 256u);

    {
        ImageSaveOptions options;
        EXPECT_EQ(count(options.handle), 1);
        ImageSaveOptions copy(options);
        EXPECT_EQ(count(options.handle), 2);
        options.setDirectory("xmp", directory);
        // Setting the same directory under the same name twice is the same situation as with
        // entries: the options hold one reference, so the count is 2 and not 3.
        options.setDirectory("xmp", directory);
        EXPECT_EQ(count(directory.handle), 2);
        {
            ImageDirectory held = options.getDirectory("xmp");
            EXPECT_EQ(held.handle, directory.handle);
            EXPECT_EQ(count(directory.handle), 3);
        }
        EXPECT_TRUE(options.removeDirectory("xmp"));
        EXPECT_EQ(count(directory.handle), 1);
        // The directory is set once more so that the options still hold it when they go. Both
        // options clients share one object, and its last release has to give the directory back.
        options.setDirectory("xmp", directory);
    }
    // The options' destruction gave their reference back.
    EXPECT_EQ(count(directory.handle), 1);
}

// --- Save options -------------------------------------------------------------

TEST_F(ImageIoTest, SaveOptionsKeepModeFileNameAndNamedDirectories) {
    load();
    ImageSaveOptions options;
    // Fresh options are ready for a plain save: the mode defaults to writing and the file name is
    // an empty text, not a null.
    EXPECT_EQ(options.getMode(), "w");
    EXPECT_EQ(options.getFileName(), "");
    std::vector<std::string> names;
    options.getNames(names);
    EXPECT_TRUE(names.empty());

    options.setMode("w+");
    // The two escaped bytes are one UTF-8 letter. The name must come back byte for byte, without a
    // trip through the system's code page.
    const char* path = "C:\\Bilder\\H\xC3\xA4user.pfm";
    options.setFileName(path);
    // Copying the client shares the object, so later changes through either one are seen through
    // both.
    ImageSaveOptions sameObject = options;
    EXPECT_EQ(sameObject.getMode(), "w+");
    EXPECT_EQ(sameObject.getFileName(), path);
    options.setFileName("");
    EXPECT_EQ(sameObject.getFileName(), "");

    ImageDirectory xmp, iptc;
    xmp.addEntry(700, entryUndefined, 2, 'a', 'b');
    options.setDirectory("xmp", xmp);
    options.setDirectory("iptc", iptc);
    // getNames appends to the caller's list and does not clear it, so the entry already there
    // stays in front. The names follow in alphabetical order, iptc before xmp, although xmp was
    // set first.
    names = {"kept"};
    options.getNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "iptc", "xmp"}));
    // The plug-in builds the name list in memory from the host's allocator, and the client must
    // hand it back after copying. Zero live blocks shows that nothing of it was left.
    EXPECT_EQ(liveBlocks, 0);
    EXPECT_EQ(options.getDirectory("xmp").find(700).getInt(1), 'b');

    // As with entries, a missing directory gives a null client and a text that names it; removing
    // one that is gone returns false.
    EXPECT_EQ(options.getDirectory("gps").handle, nullptr);
    EXPECT_EQ(formatMessage, "save options : no directory 'gps'");
    EXPECT_TRUE(options.removeDirectory("xmp"));
    EXPECT_FALSE(options.removeDirectory("xmp"));
    names.clear();
    options.getNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"iptc"});
}

// --- Failures -----------------------------------------------------------------

TEST_F(ImageIoTest, EveryFailureLeavesTheFormatErrorTextThatTheClientThrows) {
    load();
    // Every object the cases use is made up front, so that the one call inside a case is what
    // fails. The entries have one value each, which makes index 5 out of range.
    ImageDirectoryEntry shortEntry(256, entryShort, 1);
    ImageDirectoryEntry rational(282, entryRational, 1);
    ImageDirectoryEntry unknown(900, 13, 1);
    ImageSaveOptions options;
    ImageDirectory directory;

    // A failing call with its complete text. The same text has to arrive twice: in the exception
    // the client throws and in the host's format error message.
    struct Case {
        const char* expected;
        std::function<void()> call;
        bool ioException;  // else ImageDirectoryException
    };
    const Case cases[] = {
        {"directory entry : index 5 out of range (tag 256, count 1)", [&] { shortEntry.setInt(5, 1); }, false},
        {"directory entry : can't store a text (tag 256, type 3)", [&] { shortEntry.setString(0, "x"); }, false},
        {"directory entry : can't read a text (tag 256, type 3)", [&] { shortEntry.getString(0); }, false},
        {"directory entry : negative value -1 for an unsigned rational", [&] { rational.setDouble(0, -1); }, false},
        {"directory entry : value nan is not finite",
         [&] { rational.setDouble(0, std::numeric_limits<double>::quiet_NaN()); }, false},
        {"directory entry : value 5e+09 out of range of a rational", [&] { rational.setDouble(0, 5e9); }, false},
        {"directory entry : unsupported directory entry type 13 (tag 900)", [&] { unknown.setInt(0, 1); }, false},
        {"directory entry : no value", [&] { ImageDirectoryEntry::setValue(shortEntry.handle, 0, nullptr); }, false},
        {"save options : no open mode", [&] { options.setMode(nullptr); }, true},
        {"save options : no directory name", [&] { options.setDirectory("", directory); }, true},
        {"image directory : no object", [&] { options.setDirectory("x", ImageDirectory(nullptr)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Without clearing, a call that threw but set no text could pass on a message left by an
        // earlier case.
        formatMessage.clear();
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const IoException& e) {
            EXPECT_TRUE(c.ioException);
            // The handler catches the wider IoException, so callers that handle general input and
            // output errors get these too; the cast then makes sure that the object thrown is the
            // more specific image exception.
            EXPECT_TRUE(dynamic_cast<const ImageIoException*>(&e));
            EXPECT_STREQ(e.what(), c.expected);
        } catch (const ImageDirectoryException& e) {
            EXPECT_FALSE(c.ioException);
            EXPECT_STREQ(e.what(), c.expected);
        }
        EXPECT_EQ(formatMessage, c.expected);
    }
    // A failed change leaves the value as it was.
    EXPECT_EQ(shortEntry.getInt(0), 0);
    EXPECT_EQ(rational.getDouble(0), 0.0);

    // The text belongs to the thread whose call failed.
    formatMessage = "main";
    std::string seen;
    // The second thread provokes a failure of its own while the main thread's text is in place.
    // With one text for the whole process, the last comparison would find tag 42's message here.
    std::thread other([&] {
        EXPECT_EQ(imageDirectoryServices->remove(directory.handle, 42), 0);
        seen = formatMessage;
    });
    // The join has to come first: it makes the worker's write to seen visible and ends the use of
    // the locals that the lambda captured by reference.
    other.join();
    EXPECT_EQ(seen, "image directory : no entry with tag 42");
    EXPECT_EQ(formatMessage, "main");
}

// A plug-in keeps the host tables it has looked up until it is told to look again. The services
// are withdrawn one after the other here, and each time the plug-in has to get by without the
// missing one.
TEST_F(ImageIoTest, ServicesWithdrawnFromTheHostAreSeenAfterUpdateServices) {
    load();
    ImageSaveOptions options;
    ImageDirectoryEntry entry(256, entryShort, 1);

    // The plug-in needs the allocator for the name list it hands out.
    NamingService::instance()->remove("hssdk::Allocator");
    // This makes the plug-in look its host services up anew. Removing the name alone would not
    // reach a pointer that it already holds.
    registry.updateServices();
    std::vector<std::string> names;
    EXPECT_THROW(
        {
            try {
                options.getNames(names);
            } catch (const ImageIoException& e) {
                EXPECT_STREQ(e.what(), "save options : no allocator service");
                // The text is checked first and the exception then passed on, since the
                // surrounding macro has to see it to confirm its type.
                throw;
            }
        },
        ImageIoException);

    // Without a FormatError table the plug-in still fails cleanly, and the
    // client throws its own text.
    NamingService::instance()->remove("hssdk::FormatError");
    registry.updateServices();
    // Two sides hold the FormatError table: the plug-in, refreshed by updateServices, and the SDK
    // clients in this test, refreshed here. If the clients kept their pointer, they would still
    // ask the host for a text.
    bindServices();
    formatMessage.clear();
    try {
        // The entry has one value, so index 3 fails as before, but the plug-in's detailed reason
        // has nowhere to go and the client falls back on a fixed sentence.
        entry.setInt(3, 1);
        FAIL() << "no exception";
    } catch (const ImageDirectoryException& e) {
        EXPECT_STREQ(e.what(), "can't change directory entry");
    }
    EXPECT_EQ(formatMessage, "");
}

// --- The PFM format -------------------------------------------------------------

uint32_t bitsOf(float value) {
    // Comparing bits avoids two traps of comparing floats: a NaN is unequal to itself, and -0
    // equals +0. Copying the bytes is the defined way to get at them.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}


class PfmTest : public ImageIoTest {
protected:
    void SetUp() override {
        ImageIoTest::SetUp();
        load();
        // The scan has to follow the load, since formats are found among the plug-ins loaded by
        // then. The upper-case extension in the lookup after it shows that letter case does not
        // matter.
        registry.scan();
        record = registry.findByExtension("PFM");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // record without a check of their own.
        ASSERT_NE(record, nullptr);
    }

    // Row r of the image, top first; bit patterns that a conversion through
    // anything but a copy would change.
    static std::vector<uint32_t> row(int r, int width, int channels) {
        std::vector<uint32_t> samples;
        const uint32_t specials[] = {0x7fc00001u /* NaN with payload */, 0x80000000u /* -0 */,
                                     0x7f800000u /* +inf */, 0x00000001u /* smallest denormal */};
        // Every fifth sample is one of the special patterns and the row shifts which one. In a
        // grey row of width 5, sample 4 is the NaN in row 0, -0 in row 1 and +inf in row 2. The
        // others are sevenths of row * 1000 + index, so a swapped row or column shows.
        for (int i = 0; i < width * channels; ++i)
            samples.push_back(i % 5 == 4 ? specials[(r + i) % 4] : bitsOf(float(r * 1000 + i) / 7.0f));
        return samples;
    }

    // Names in the folder of the form of a save's scratch files and marks
    // beside name ("~~helio~<n>~" + name, and ".lock" after it), sorted.
    std::vector<std::string> savesBeside(const std::string& name) const {
        std::vector<std::string> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(hs::utf8ToWide(folder.file("~~helio~*~" + name + "*")).c_str(), &found);
        // No match at all is reported as an invalid handle, which must not be passed to
        // FindNextFile or FindClose. For the tests it simply means that no save left anything
        // behind.
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            names.push_back(hs::wideToUtf8(found.cFileName));
        } while (FindNextFileW(search, &found));
        FindClose(search);
        // The order in which Windows lists a folder depends on the file system, so the names are
        // sorted before they are compared with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Within the PFM tests this hides the fixture's plug-in registry of the same name: registry
    // here means the formats, while load() in SetUp still fills the other one.
    ImageFormatRegistry registry;
    FormatRecord* record = nullptr;
};

TEST_F(PfmTest, IsPublishedUnderItsNamesAndOffersToStoreFloatImages) {
    EXPECT_TRUE(record->isValid());
    EXPECT_STREQ(record->getName(), "pfm");
    EXPECT_EQ(record->imageBased, nullptr);
    ASSERT_NE(record->getDescriptions(), nullptr);
    EXPECT_STREQ(record->getDescriptions()->name, "Portable Float Map");
    EXPECT_EQ(registry.findByExtension("pfm"), record);

    // Other formats may offer to store the same images; PFM's own answer counts.
    auto offersPfm = [&](const ImageDirectory& image) {
        for (const FormatDescription* description : registry.listWritableFormats(image))
            if (std::string(description->name) == "Portable Float Map") return true;
        return false;
    };
    // This asks the format itself. Its text is then surely the last one written, whereas the
    // listing may ask other formats after it, and these may leave messages of their own.
    auto pfmCanWrite = [&](const ImageDirectory& image) {
        return record->factory->canWrite(record->factoryObject, image.handle) != 0;
    };
    EXPECT_TRUE(offersPfm(floatImage(2, 2, 3)));
    EXPECT_TRUE(offersPfm(floatImage(2, 2, 1)));

    // Integer samples, two or four channels: not for PFM.
    ImageDirectory shorts;
    shorts.addEntry(258, entryShort, 3, 16, 16, 16);
    // Tag 339 is the sample format, where 1 stands for unsigned integers and 3 for floats.
    // Together with the 16 bits above it makes this an image that PFM has no form for.
    shorts.addEntry(339, entryShort, 3, 1, 1, 1);
    EXPECT_FALSE(offersPfm(shorts));
    EXPECT_FALSE(pfmCanWrite(shorts));
    EXPECT_EQ(formatMessage, "pfm : can store only 32-bit float samples");
    EXPECT_FALSE(offersPfm(floatImage(2, 2, 4)));
    EXPECT_FALSE(pfmCanWrite(floatImage(2, 2, 4)));
    EXPECT_EQ(formatMessage, "pfm : can store 1 or 3 channels, not 4");
}

// Each case is written, compared with the expected bytes on disk and read back. The middle step
// matters: a writer and a reader that agreed on a wrong layout would pass a mere round trip.
TEST_F(PfmTest, WritesAndReadsGreyAndRgbInBothByteOrdersBitForBit) {
    struct Case {
        int channels;
        bool bigEndian;
    };
    const Case cases[] = {{1, false}, {3, false}, {1, true}, {3, true}};
    const int width = 5, height = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + (c.bigEndian ? " channels, big-endian" : " channels, little-endian"));
        const std::string path = folder.file("picture.pfm");
        {
            SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
            proxy->open(path.c_str(), "w");
            // The image directory carries size and channels and must be set before write, which
            // makes the header from it.
            ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, "image", floatImage(width, height, c.channels).handle), 0);
            if (c.bigEndian) {
                ImageDirectory order;
                // The byte order is chosen by tag 1 in a directory called pfm: 0x4D4D is MM,
                // big-endian, and 0x4949 is II. Without that directory the file is little-endian,
                // as the other cases show.
                order.addEntry(1, entryShort, 1, 0x4D4D);
                ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, "pfm", order.handle), 0);
            }
            proxy->write(nullptr);
            // Rows are numbered from the top whatever the file's layout; turning them upside down
            // is the format's work, not the caller's.
            for (int r = 0; r < height; ++r) proxy->writeLines(row(r, width, c.channels).data(), r);
            proxy->close();
        }

        // On disk: the header, then the rows from the bottom of the image up.
        const std::string bytes = folder.read("picture.pfm");
        const std::string header = std::string(c.channels == 3 ? "PF" : "Pf") + "\n5 3\n" +
                                   (c.bigEndian ? "1.0" : "-1.0") + "\n";
        // For RGB the header takes 3 + 4 + 5 = 12 bytes and the samples 5 * 3 * 3 * 4 = 180, so
        // the file has exactly 192 bytes, with no padding at a row's end.
        ASSERT_EQ(bytes.size(), header.size() + size_t(width * height * c.channels * 4));
        EXPECT_EQ(bytes.substr(0, header.size()), header);
        std::vector<uint32_t> firstInFile(size_t(width * c.channels));
        std::memcpy(firstInFile.data(), bytes.data() + header.size(), firstInFile.size() * 4);
        // The machine is little-endian, so big-endian samples have to be turned round before they
        // can be compared with the rows that were handed in.
        if (c.bigEndian)
            for (uint32_t& v : firstInFile) v = __builtin_bswap32(v);
        EXPECT_EQ(firstInFile, row(height - 1, width, c.channels));

        SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
        proxy->open(path.c_str(), "r");
        ASSERT_NE(proxy->fileServices->check(proxy->file), 0) << formatMessage;
        proxy->read(nullptr);
        ImageDirectory image = proxy->getDirectory("image");
        ASSERT_NE(image.handle, nullptr);
        EXPECT_EQ(image.find(256).getInt(0), width);
        EXPECT_EQ(image.find(257).getInt(0), height);
        EXPECT_EQ(image.find(258).getCount(), uint64_t(c.channels));
        EXPECT_EQ(image.find(339).getCount(), uint64_t(c.channels));
        for (int ch = 0; ch < c.channels; ++ch) {
            EXPECT_EQ(image.find(258).getInt(ch), 32);
            EXPECT_EQ(image.find(339).getInt(ch), 3);
        }
        // The photometric tag follows from the channels: 2 is RGB, 1 is grey with zero as black.
        EXPECT_EQ(image.find(262).getInt(0), c.channels == 3 ? 2 : 1);
        EXPECT_EQ(proxy->getDirectory("pfm").find(1).getInt(0), c.bigEndian ? 0x4D4D : 0x4949);
        EXPECT_EQ(proxy->getDirectory("exif").handle, nullptr);
        // Reading starts at the last row, so a row has to be located by its number and not by
        // where the previous read ended.
        for (int r = height - 1; r >= 0; --r) {
            std::vector<uint32_t> got(size_t(width * c.channels));
            proxy->readLines(got.data(), r);
            EXPECT_EQ(got, row(r, width, c.channels)) << "row " << r;
        }
    }
}

// Written with Windows line ends, the header ends in two bytes; the samples
// start after both.
TEST_F(PfmTest, ReadsAHeaderWithCrLfLineEnds) {
    const float samples[2] = {1.5f, -2.0f};
    std::string bytes = "Pf\r\n2 1\r\n-1.0\r\n";
    // The header is 4 + 5 + 6 = 15 bytes long. If a single byte were skipped after the scale, the
    // samples would begin at the line feed and each float would be put together from bytes shifted
    // by one.
    bytes.append(reinterpret_cast<const char*>(samples), sizeof samples);
    folder.write("crlf.pfm", bytes);
    SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
    proxy->open(folder.file("crlf.pfm").c_str(), "r");
    ASSERT_NE(proxy->fileServices->check(proxy->file), 0) << formatMessage;
    proxy->read(nullptr);
    float got[2] = {};
    proxy->readLines(got, 0);
    EXPECT_EQ(got[0], 1.5f);
    EXPECT_EQ(got[1], -2.0f);
}

TEST_F(PfmTest, MalformedFilesFailWithAClearTextAndNoOverRead) {
    // Twelve zero bytes are one RGB pixel. A 1 x 1 case thus has all the data it claims, and its
    // refusal can come from the header alone.
    const std::string pixel(12, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected;  // a fragment of the format error text; null: valid
    };
    // Rows are counted whole: 2 x 2 RGB needs 24 bytes a row, so 40 bytes hold 1 of 2. A lone CR
    // can end the header, with a following LF as data: that file has exactly the 4 bytes of its
    // sample only if the LF counts. With CR LF and bytes to spare both readings fit, and the file
    // is refused.
    const Case cases[] = {
        {"empty", "", "is not a PFM file"},
        {"other magic", "P6\n1 1\n255\n" + pixel, "is not a PFM file"},
        {"magic run on", "PFX 1 1 -1\n" + pixel, "is not a PFM file"},
        {"letters for a size", "PF\n1 x\n-1.0\n" + pixel, "pfm : bad height 'x'"},
        {"size with a sign", "PF\n+1 1\n-1.0\n" + pixel, "pfm : bad width '+1'"},
        {"negative width", "PF\n-3 2\n-1.0\n" + pixel, "pfm : negative width -3"},
        {"zero width", "PF\n0 2\n-1.0\n" + pixel, "pfm : zero width"},
        {"zero height", "PF\n2 0\n-1.0\n", "pfm : zero height"},
        {"overflowing width", "PF\n99999999999999999999999999 1\n-1.0\n" + pixel, "is too large"},
        {"width past 32 bits", "PF\n2147483648 1\n-1.0\n" + pixel, "pfm : width 2147483648 is too large"},
        {"absurd size", "PF\n2147483647 2147483647\n-1.0\n" + pixel, "holds 0 of 2147483647 rows"},
        {"zero scale", "PF\n1 1\n0\n" + pixel, "pfm : bad scale '0'"},
        {"NaN scale", "PF\n1 1\nnan\n" + pixel, "pfm : bad scale 'nan'"},
        {"infinite scale", "PF\n1 1\n1e999\n" + pixel, "pfm : bad scale '1e999'"},
        {"scale with junk", "PF\n1 1\n-1.0x\n" + pixel, "pfm : bad scale '-1.0x'"},
        {"header cut short", "PF\n2 2", "is truncated"},
        {"no blank after the scale", "PF\n1 1\n-1.0", "is truncated"},
        {"endless header", "PF\n" + std::string(400, ' '), "is too long"},
        {"short data", "PF\n2 2\n-1.0\n" + std::string(40, '\0'), "holds 1 of 2 rows"},
        {"one-line header", "Pf 1 1 -1.0 " + std::string(4, '\0'), nullptr},
        {"trailing bytes", "Pf\n1 1\n-1.0\n" + std::string(9, '\0'), nullptr},
        {"CR LF, LF is data", "Pf\r\n1 1\r\n-1.0\r" + std::string(4, '\n'), nullptr},
        {"CR LF and trailing bytes", "Pf\r\n1 1\r\n-1.0\r\n" + std::string(9, '\0'), "ends in CR LF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("bad.pfm", c.bytes);
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
        proxy->open(folder.file("bad.pfm").c_str(), "r");
        formatMessage.clear();
        const int32_t checked = proxy->fileServices->check(proxy->file);
        if (!c.expected) {
            EXPECT_NE(checked, 0) << formatMessage;
            // The valid files are done here; the rest of the loop expects a refusal. Leaving the
            // iteration destroys the proxy, so the next case can write the same file name again.
            continue;
        }
        EXPECT_EQ(checked, 0);
        EXPECT_NE(formatMessage.find(c.expected), std::string::npos) << formatMessage;
        // read checks the same way, and no row can be read.
        try {
            // Reading must not rely on the caller having checked: it fails with the same reason on
            // its own, and a later request for a row is refused instead of using a half-read
            // header.
            proxy->read(nullptr);
            ADD_FAILURE() << "read succeeded";
        } catch (const ImageIoException& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
        float sample[3];
        EXPECT_THROW(proxy->readLines(sample, 0), ImageIoException);
    }
}

// These are calls in the wrong order or with wrong arguments on an otherwise good file. A format
// has to notice them by its own state and say which step was missing.
TEST_F(PfmTest, MisusedFilesFailWithTheirReason) {
    folder.write("one.pfm", "Pf\n1 2\n-1.0\n" + std::string(8, '\0'));
    const std::string one = folder.file("one.pfm");
    float sample[3] = {};
    // Each call gets a proxy that was just created and has no file open, so it makes every step it
    // needs itself, up to the one that fails.
    struct Case {
        const char* expected;
        std::function<void(ImageFileProxy&)> call;
    };
    // The order asked for is open, read, then readLines for loading, and open, setDirectory,
    // write, then writeLines for saving. Rows run from 0 to height - 1, so row 2 of a file of
    // height 2 is the first one outside.
    const Case cases[] = {
        {"pfm : can't open '", [](ImageFileProxy& p) { p.open("C:\\no\\such\\folder\\x.pfm", "r"); }},
        {"pfm : unsupported open mode 'a'", [&](ImageFileProxy& p) { p.open(one.c_str(), "a"); }},
        {"pfm : the file is not open", [](ImageFileProxy& p) { p.read(nullptr); }},
        {"pfm : the file was not read",
         [&](ImageFileProxy& p) {
             p.open(one.c_str(), "r");
             p.readLines(sample, 0);
         }},
        {"pfm : row 2 out of range (height 2)",
         [&](ImageFileProxy& p) {
             p.open(one.c_str(), "r");
             p.read(nullptr);
             p.readLines(sample, 2);
         }},
        {"is not open for writing",
         [&](ImageFileProxy& p) {
             p.open(one.c_str(), "r");
             p.write(nullptr);
         }},
        {"pfm : no image directory was set",
         [&](ImageFileProxy& p) {
             p.open(folder.file("new.pfm").c_str(), "w");
             p.write(nullptr);
         }},
        {"pfm : the header was not written",
         [&](ImageFileProxy& p) {
             p.open(folder.file("new.pfm").c_str(), "w");
             p.writeLines(sample, 0);
         }},
        {"pfm : can store 1 or 3 channels, not 2",
         [&](ImageFileProxy& p) {
             p.open(folder.file("new.pfm").c_str(), "w");
             p.fileServices->setDirectory(p.file, "image", floatImage(1, 1, 2).handle);
             p.write(nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
        try {
            c.call(*proxy);
            ADD_FAILURE() << "no exception";
        } catch (const ImageIoException& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

// Callers may add hint letters to a read mode (the merge program asks for
// small TIFF files with "rM", for linear samples with "L"); other letters
// stay refused.
TEST_F(PfmTest, ReadModesMayCarryHintLetters) {
    folder.write("one.pfm", "Pf\n1 2\n-1.0\n" + std::string(8, '\0'));
    const std::string one = folder.file("one.pfm");
    // A read mode starts with a lower-case r, may go on with b and then carry M and L. A hint in
    // front of the r, a capital R or an unknown letter such as x is no mode.
    const struct {
        const char* mode;
        bool accepted;
    } cases[] = {{"r", true},  {"rb", true}, {"rM", true}, {"rL", true}, {"rML", true},
                 {"rbM", true}, {"rx", false}, {"Mr", false}, {"R", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
        if (c.accepted) {
            proxy->open(one.c_str(), c.mode);
            proxy->read(nullptr);
        } else {
            // The refusal comes from open itself, so a mistyped mode is noticed before anything is
            // read.
            EXPECT_THROW(proxy->open(one.c_str(), c.mode), ImageIoException);
        }
    }
}

// A save writes beside the target and replaces it only when the new file
// is complete, so a refused or unfinished save leaves the old one intact.
TEST_F(PfmTest, ASaveReplacesAnExistingFileOnlyWhenItIsComplete) {
    // The length is given for the sample bytes, so that all four are taken whatever they hold. The
    // result is a valid 1 x 1 file of 16 bytes, easy to tell from what the saves below would
    // write.
    const std::string old = "Pf\n1 1\n-1.0\n" + std::string("\x01\x02\x03\x04", 4);
    const std::string path = folder.file("keep.pfm");
    const std::vector<uint32_t> samples = row(0, 2, 1);
    // One way for a save to end early. The flag says whether closing counts as success: it does
    // when no header was written, since nothing had been begun, and it does not when rows are
    // outstanding.
    struct Case {
        const char* name;
        std::function<void(ImageFileProxy&)> save;
        bool closes;  // close reports success
    };
    const Case cases[] = {
        {"two channels, which the format refuses",
         [&](ImageFileProxy& p) {
             p.fileServices->setDirectory(p.file, "image", floatImage(1, 1, 2).handle);
             EXPECT_THROW(p.write(nullptr), ImageIoException);
         },
         true},
        {"never written", [](ImageFileProxy&) {}, true},
        {"a row missing",
         [&](ImageFileProxy& p) {
             p.fileServices->setDirectory(p.file, "image", floatImage(2, 2, 1).handle);
             p.write(nullptr);
             // Row 1 is written twice and row 0 not at all. Two calls for two rows must not count
             // as complete; the format has to know which rows it has.
             p.writeLines(samples.data(), 1);
             p.writeLines(samples.data(), 1);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("keep.pfm", old);
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
        proxy->open(path.c_str(), "w");
        c.save(*proxy);
        // The service table is called directly because it returns the outcome as a number, where
        // the proxy's close turns a failure into an exception.
        EXPECT_EQ(proxy->fileServices->close(proxy->file) != 0, c.closes);
        EXPECT_EQ(folder.read("keep.pfm"), old);
        EXPECT_EQ(savesBeside("keep.pfm"), std::vector<std::string>{});
    }

    // Files of a save's names that are no save's (a scratch file without a
    // mark, a mark that is none) neither block the save nor are the save's
    // to overwrite or remove.
    const std::string earlier = "~~helio~2~keep.pfm.lock";
    folder.write("~~helio~1~keep.pfm", "someone else's");
    folder.write(earlier, "an earlier process's");

    SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
    proxy->open(path.c_str(), "w");
    ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, "image", floatImage(2, 1, 1).handle), 0);
    proxy->write(nullptr);
    // The header is already written at this point, yet the target still reads as the old file: the
    // new one grows under another name until it is closed.
    EXPECT_EQ(folder.read("keep.pfm"), old);
    proxy->writeLines(samples.data(), 0);
    EXPECT_NE(proxy->fileServices->close(proxy->file), 0) << formatMessage;
    const std::string header = "Pf\n2 1\n-1.0\n";
    std::string expected = header + std::string(8, '\0');
    // The default byte order of the file is that of the machine, so the sample bits can be copied
    // into the expected text as they are.
    std::memcpy(expected.data() + header.size(), samples.data(), 8);
    EXPECT_EQ(folder.read("keep.pfm"), expected);
    // The save found names 1 and 2 in use, took another one and removed just its own files
    // afterwards. The two strangers are left with their contents.
    EXPECT_EQ(savesBeside("keep.pfm"), (std::vector<std::string>{"~~helio~1~keep.pfm", earlier}));
    EXPECT_EQ(folder.read("~~helio~1~keep.pfm"), "someone else's");
    EXPECT_EQ(folder.read(earlier), "an earlier process's");
}

// Through the SDK a save succeeds only when close does: an unfinished save
// fails there with the plug-in's text, and one dropped without close is not
// saved at all. Either way the old file stays and nothing is left beside it.
TEST_F(PfmTest, OnlyASuccessfulCloseReplacesTheOldFile) {
    const std::string old = "Pf\n1 1\n-1.0\n" + std::string("\x01\x02\x03\x04", 4);
    const std::string path = folder.file("keep.pfm");
    const std::vector<uint32_t> samples = row(0, 2, 1);
    // How far a save gets before it ends. The picture has two rows, so even the complete one is
    // lost if close is not called: the destructor must not put it in place.
    struct Case {
        const char* name;
        int rows;              // of 2 written
        bool closes;           // close is called
        const char* expected;  // the close failure; null: none
    };
    const Case cases[] = {
        {"a row missing", 1, true, "pfm : '"},
        {"every row, dropped without close", 2, false, nullptr},
        {"a row missing, dropped without close", 1, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("keep.pfm", old);
        {
            // The proxy lives in an inner block, so it is gone before the folder is looked at. For
            // the cases without close, its destruction is the event under test.
            SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
            proxy->open(path.c_str(), "w");
            ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, "image", floatImage(2, 2, 1).handle), 0);
            proxy->write(nullptr);
            for (int r = 0; r < c.rows; ++r) proxy->writeLines(samples.data(), r);
            if (c.closes) {
                try {
                    proxy->close();
                    ADD_FAILURE() << "close succeeded";
                } catch (const ImageIoException& e) {
                    // Searching backwards from position 0 finds the text at the very start or
                    // nowhere, so this demands a message that begins with the format's name. The
                    // second check then looks for the number of missing rows.
                    EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
                    EXPECT_NE(std::string(e.what()).find("1 rows were not written"), std::string::npos) << e.what();
                }
            }
        }
        EXPECT_EQ(folder.read("keep.pfm"), old);
        EXPECT_EQ(savesBeside("keep.pfm"), std::vector<std::string>{});
    }
}

// A folder whose every name a save may try is taken fails the open and
// leaves those files as they were; the message names the target, not the
// save's own file.
TEST_F(PfmTest, ASaveWithNoFreeNameBesideTheTargetFailsAtOpen) {
    std::vector<std::string> taken;
    // A save tries the numbers 1 to 100 and then gives up. With 99 of these files the open would
    // find the last name free and succeed.
    for (int i = 1; i <= 100; ++i) {
        taken.push_back("~~helio~" + std::to_string(i) + "~full.pfm");
        folder.write(taken.back(), "taken");
    }
    // Text order puts 10 before 2, unlike the order of creation, and savesBeside returns its names
    // in text order.
    std::sort(taken.begin(), taken.end());
    SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
    try {
        proxy->open(folder.file("full.pfm").c_str(), "w");
        ADD_FAILURE() << "open succeeded";
    } catch (const ImageIoException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("pfm : can't open '" + folder.file("full.pfm") + "': ", 0), 0u)
            << e.what();
    }
    EXPECT_EQ(savesBeside("full.pfm"), taken);
    for (const std::string& name : taken) EXPECT_EQ(folder.read(name), "taken");
    EXPECT_FALSE(hs::fileExists(folder.file("full.pfm")));
}

// A relative name means the file in the directory current at open, even
// when the directory changes before the save is closed.
TEST_F(PfmTest, ARelativeNameIsResolvedWhenTheFileIsOpened) {
    TempFolder elsewhere;
    // The current directory belongs to the whole process, so it is put back on every way out,
    // failed assertions included. Being declared after elsewhere, this object is destroyed before
    // it, so that folder is no longer current when it is removed.
    struct Restore {
        wchar_t current[MAX_PATH * 2] = {};
        ~Restore() { SetCurrentDirectoryW(current); }
    } restore;
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH * 2, restore.current), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(hs::utf8ToWide(folder.path()).c_str()));
    const std::vector<uint32_t> samples = row(0, 1, 1);
    try {
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
        proxy->open("relative.pfm", "w");
        // The change comes right after open, while the target has not been created yet. A format
        // that kept the name as given would put the finished file into the second folder at close.
        ASSERT_TRUE(SetCurrentDirectoryW(hs::utf8ToWide(elsewhere.path()).c_str()));
        ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, "image", floatImage(1, 1, 1).handle), 0);
        proxy->write(nullptr);
        proxy->writeLines(samples.data(), 0);
        proxy->close();
    } catch (const ImageIoException& e) {
        ADD_FAILURE() << e.what();
    }
    ASSERT_TRUE(SetCurrentDirectoryW(restore.current));
    // The header's 12 bytes and one float make 16, so it is the complete file that ended up in the
    // first folder.
    EXPECT_EQ(folder.read("relative.pfm").size(), std::string("Pf\n1 1\n-1.0\n").size() + 4);
    EXPECT_EQ(savesBeside("relative.pfm"), std::vector<std::string>{});
    EXPECT_FALSE(hs::fileExists(elsewhere.file("relative.pfm")));
}

// Sizes whose byte count does not fit a file offset are refused before
// anything is written; one of them wraps to a file of a few kilobytes.
TEST_F(PfmTest, AByteCountPastTheLargestFileOffsetIsRefused) {
    // The first case is the one that wraps: 2146470725 * 716165683 * 3 channels * 4 bytes is 2^64
    // + 10484, which 64-bit arithmetic turns into 10484. The size has to be tested before or
    // during the multiplication, not after it.
    struct Case { int width, height, channels; } cases[] = {
        {2146470725, 716165683, 3},
        {2147483647, 2147483647, 3},
        {2147483647, 2147483647, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " + std::to_string(c.channels));
        // The directory is made for 1 x 1, and the two entries after it replace width and height.
        // No samples of the claimed size are ever needed.
        ImageDirectory image = floatImage(1, 1, c.channels);
        image.addEntry(256, entryLong, 1, c.width);
        image.addEntry(257, entryLong, 1, c.height);
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
        proxy->open(folder.file("huge.pfm").c_str(), "w");
        ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, "image", image.handle), 0);
        try {
            proxy->write(nullptr);
            ADD_FAILURE() << "write succeeded";
        } catch (const ImageIoException& e) {
            EXPECT_NE(std::string(e.what()).find("is too large for a file"), std::string::npos) << e.what();
        }
        float sample[3] = {};
        // After the refused write no header exists, so rows are refused too. Closing then
        // succeeds, as there is nothing to save, and leaves no file.
        EXPECT_THROW(proxy->writeLines(sample, 0), ImageIoException);
        proxy->close();
        EXPECT_FALSE(hs::fileExists(folder.file("huge.pfm")));
    }
}

} // namespace

// --- The TIFF format ------------------------------------------------------------

class TiffTest : public ImageIoTest {
protected:
    void SetUp() override {
        ImageIoTest::SetUp();
        load();
        registry.scan();
        record = registry.findByExtension("tif");
        ASSERT_NE(record, nullptr);
    }

    // Describes an image in TIFF tags: 256 and 257 are its size, 258 and 339 the bits and the
    // sample format with one value for each channel, and 262 is RGB from three channels on, else
    // grey.
    static ImageDirectory imageOf(int width, int height, int channels, int bits, int format) {
        ImageDirectory image;
        image.addEntry(256, entryLong, 1, width);
        image.addEntry(257, entryLong, 1, height);
        // The two entries start empty and grow in the loop because the number of channels is known
        // only at run time; addEntry would need all the values written out in the call.
        ImageDirectoryEntry bitsEntry(258, entryShort, 0), formats(339, entryShort, 0);
        for (int c = 0; c < channels; ++c) {
            bitsEntry.append(bits);
            formats.append(format);
        }
        image.add(bitsEntry);
        image.add(formats);
        image.addEntry(262, entryShort, 1, channels >= 3 ? 2 : 1);
        image.addEntry(305, entryAscii, 1, "Helioscribe");
        return image;
    }

    // The directory the HDR merger hands over for a TIFF without
    // float32Tiff: LogLuv, with its tags as the save options dialog writes
    // them; the rows are float RGB.
    static ImageDirectory logLuvImage(int width, int height) {
        ImageDirectory image;
        image.addEntry(256, entryShort, 1, width);
        image.addEntry(257, entryShort, 1, height);
        image.addEntry(277, entryShort, 1, 3);
        // The entries say 16-bit signed samples, yet a row handed over with this directory is
        // width * 3 floats, 12 bytes a pixel. Whoever computes row sizes from tag 258 here gets
        // half of what is needed.
        image.addEntry(258, entryShort, 3, 16, 16, 16);
        image.addEntry(339, entryShort, 3, 2, 2, 2);
        image.addEntry(65560, entryShort, 1, 2);
        image.addEntry(259, entryShort, 1, 34676);
        // 34676 above is the SGI log compression and 32845 the LogLuv colour space; the two go
        // together in such a file.
        image.addEntry(262, entryShort, 1, 32845);
        return image;
    }

    // Every row of a file of float rows.
    std::vector<float> floatRowsOf(const std::string& path) {
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
        proxy->open(path.c_str(), "r");
        proxy->read(nullptr);
        ImageDirectory image = proxy->getDirectory("image");
        const int width = image.find(256).getInt(0), height = image.find(257).getInt(0);
        // The number of values in tag 258 is the number of channels. Since readLines writes a full
        // row to the given address, the buffer is sized for four-byte samples and the file must be
        // one whose rows come back as floats.
        const size_t rowFloats = size_t(width) * image.find(258).getCount();
        std::vector<float> samples(rowFloats * size_t(height));
        for (int r = 0; r < height; ++r) proxy->readLines(samples.data() + rowFloats * size_t(r), r);
        return samples;
    }

    // Saves rows through the proxy the way the save action does.
    void save(const std::string& path, const char* mode, const ImageDirectory& image, const std::vector<uint8_t>& rows,
              int height, const ImageDirectory* exif = nullptr, const ImageDirectory* gps = nullptr) {
        // Directories go in before write and rows after it. The assertions in here end this helper
        // and not the test that called it, so a failed save shows up again in the caller's own
        // checks.
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
        proxy->open(path.c_str(), mode);
        ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, "image", image.handle), 0) << formatMessage;
        if (exif) {
            ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, "exif", exif->handle), 0);
        }
        if (gps) {
            ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, "gps", gps->handle), 0);
        }
        proxy->write(nullptr);
        // The row size is derived from the data, so rows must hold exactly height rows of equal
        // length and height must not be zero.
        const size_t rowBytes = rows.size() / size_t(height);
        for (int r = 0; r < height; ++r) proxy->writeLines(rows.data() + rowBytes * size_t(r), r);
        proxy->close();
    }

    // The files the test left in its folder (the plug-in's copy aside), sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const std::string& path : hs::listFiles(folder.path())) {
            const std::string name = hs::fileName(path);
            // The folder listing contains the two dot entries and the DLL that the fixture put
            // there; what remains is what the saves made, leftover scratch files included.
            if (name != "." && name != ".." && name != "hsimageio.dll") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    ImageFormatRegistry registry;
    FormatRecord* record = nullptr;
};

// Gives the values' bytes in the machine's order, which is the form in which rows are passed to
// writeLines and come back from readLines, whatever order the file uses. It is meant for plain
// number types.
template <typename T>
std::vector<uint8_t> bytesOf(const std::vector<T>& values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Asks the format alone what it can store. Float samples are accepted at 32 and even 24 bits but
// not at 64, and the refusal has to give that reason.
TEST_F(TiffTest, IsPublishedForTifAndTiffAndOffersToStoreWhatItCanWrite) {
    EXPECT_TRUE(record->isValid());
    EXPECT_STREQ(record->getName(), "TIFF");
    EXPECT_EQ(registry.findByExtension("TIFF"), record);
    auto tiffCanWrite = [&](const ImageDirectory& image) {
        return record->factory->canWrite(record->factoryObject, image.handle) != 0;
    };
    EXPECT_TRUE(tiffCanWrite(imageOf(4, 4, 3, 8, 1)));
    EXPECT_TRUE(tiffCanWrite(imageOf(4, 4, 4, 16, 1)));
    EXPECT_TRUE(tiffCanWrite(imageOf(4, 4, 1, 32, 3)));
    EXPECT_TRUE(tiffCanWrite(imageOf(4, 4, 3, 24, 3)));
    EXPECT_FALSE(tiffCanWrite(imageOf(4, 4, 3, 64, 3)));
    EXPECT_EQ(formatMessage, "tif : 64-bit floating-point samples cannot be written");
}

// Takes one picture through several layouts, each with the same metadata, and compares everything
// that comes back. Saved and loaded rows must be equal to the byte.
TEST_F(TiffTest, SavesAndLoadsImagesWithTheirExifAndGpsDirectories) {
    ImageDirectory exif;
    exif.addEntry(33434, entryRational, 1, 1.0 / 250);   // ExposureTime
    exif.addEntry(33437, entryRational, 1, 5.6);         // FNumber
    exif.addEntry(37380, entrySRational, 1, -1.0 / 3);   // ExposureBiasValue
    exif.addEntry(34855, entryShort, 1, 400);            // ISOSpeedRatings
    exif.addEntry(36867, entryAscii, 1, "2026:12:12 10:00:00");
    exif.addEntry(37121, entryUndefined, 4, 1, 2, 3, 0);  // ComponentsConfiguration
    ImageDirectory gps;
    gps.addEntry(0, entryByte, 4, 2, 3, 0, 0);
    gps.addEntry(1, entryAscii, 1, "N");
    gps.addEntry(2, entryRational, 3, 48.0, 8.0, 30.5);

    // How the file is to be laid out: samples, compression, predictor, strips or tiles, and the
    // mode, whose letters after the w choose the byte order (m Motorola, i Intel).
    struct Case {
        int channels, bits, format;
        int compression, predictor;
        bool tiles;
        const char* mode;
    };
    // Among the compressions, 32946 is the older number for Deflate, 32773 is PackBits and 1 means
    // none. Predictor 3 is the one for floating-point samples, 2 the horizontal one.
    const Case cases[] = {
        {3, 8, 1, 5, 2, false, "w"},    // LZW, horizontal differences, Intel order
        {4, 16, 1, 8, 2, true, "wm"},   // Deflate in tiles, Motorola order
        {1, 32, 3, 32946, 3, false, "wmb"},
        {3, 16, 3, 1, 1, true, "wi"},   // float rows stored as halves
        {2, 8, 1, 32773, 1, false, "w"},
    };
    // TIFF tiles measure multiples of 16, and 19 x 6 is none, so tiles at the edge are partly
    // filled and their padding must not turn up in the rows.
    const int width = 19, height = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.bits) + " bits, compression " +
                     std::to_string(c.compression) + ", mode " + c.mode);
        const bool floats = c.format == 3;
        // Values every layout keeps exactly, halves included.
        std::vector<float> floatRows;
        std::vector<uint16_t> shortRows;
        std::vector<uint8_t> byteRows;
        for (int i = 0; i < width * height * c.channels; ++i) {
            // These are eighths from -4 to 8: i % 97 of 0 gives -4 and of 96 gives 12 - 4 = 8. Few
            // bits are needed for them, so a half holds each one exactly and the later comparison
            // can demand equality.
            floatRows.push_back(float(i % 97) / 8.0f - 4.0f);
            shortRows.push_back(uint16_t(i * 331));
            byteRows.push_back(uint8_t(i * 7 / 3));
        }
        // Picks the rows that fit the case. Half-precision files get 32-bit float rows too;
        // narrowing them is left to the format.
        const std::vector<uint8_t> rows = floats ? bytesOf(floatRows) : c.bits == 16 ? bytesOf(shortRows) : byteRows;

        ImageDirectory image = imageOf(width, height, c.channels, c.bits, c.format);
        image.addEntry(259, entryShort, 1, c.compression);
        image.addEntry(317, entryShort, 1, c.predictor);
        image.addEntry(274, entryShort, 1, 1);
        if (c.tiles) {
            image.addEntry(322, entryShort, 1, 0);  // the writer's own tile size
            image.addEntry(323, entryShort, 1, 0);
        }
        const std::string path = folder.file("picture.tif");
        save(path, c.mode, image, rows, height, &exif, &gps);
        // The first two bytes of a TIFF name its byte order, MM or II. A plain w without a letter
        // gives Intel order.
        EXPECT_EQ(folder.read("picture.tif").substr(0, 2), std::strchr(c.mode, 'm') ? "MM" : "II");

        SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
        proxy->open(path.c_str(), "r");
        ASSERT_NE(proxy->fileServices->check(proxy->file), 0) << formatMessage;
        proxy->read(nullptr);
        ImageDirectory loaded = proxy->getDirectory("image");
        ASSERT_NE(loaded.handle, nullptr);
        EXPECT_EQ(loaded.find(256).getInt(0), width);
        EXPECT_EQ(loaded.find(257).getInt(0), height);
        ASSERT_EQ(loaded.find(258).getCount(), uint64_t(c.channels));
        ASSERT_EQ(loaded.find(339).getCount(), uint64_t(c.channels));
        for (int ch = 0; ch < c.channels; ++ch) {
            EXPECT_EQ(loaded.find(258).getInt(ch), c.bits);
            EXPECT_EQ(loaded.find(339).getInt(ch), c.format);
        }
        EXPECT_EQ(loaded.find(262).getInt(0), c.channels >= 3 ? 2 : 1);
        EXPECT_EQ(loaded.find(274).getInt(0), 1);
        EXPECT_EQ(loaded.find(305).getString(0), "Helioscribe");
        EXPECT_EQ(loaded.find(259).getInt(0), c.compression);

        ImageDirectory exifBack = proxy->getDirectory("exif");
        ASSERT_NE(exifBack.handle, nullptr);
        EXPECT_EQ(exifBack.getCount(), exif.getCount());
        // Values alone would not show a changed type, since the getters convert. A rational
        // rewritten as a float would read much the same but is a different entry in the file.
        for (uint32_t tag : {33434u, 33437u, 37380u, 34855u, 36867u, 37121u})
            EXPECT_EQ(exifBack.find(tag).getType(), exif.find(tag).getType()) << tag;
        EXPECT_DOUBLE_EQ(exifBack.find(33434).getDouble(0), 1.0 / 250);
        // Rationals come back as a quotient of two integers, so values such as 5.6 and a third are
        // compared with a small tolerance.
        EXPECT_NEAR(exifBack.find(33437).getDouble(0), 5.6, 1e-9);
        EXPECT_NEAR(exifBack.find(37380).getDouble(0), -1.0 / 3, 1e-9);
        EXPECT_EQ(exifBack.find(34855).getInt(0), 400);
        EXPECT_EQ(exifBack.find(36867).getString(0), "2026:12:12 10:00:00");
        EXPECT_EQ(exifBack.find(37121).getInt(2), 3);
        ImageDirectory gpsBack = proxy->getDirectory("gps");
        ASSERT_NE(gpsBack.handle, nullptr);
        EXPECT_EQ(gpsBack.find(0).getType(), uint32_t(entryByte));
        EXPECT_EQ(gpsBack.find(0).getInt(1), 3);
        EXPECT_EQ(gpsBack.find(1).getString(0), "N");
        ASSERT_EQ(gpsBack.find(2).getCount(), 3u);
        EXPECT_DOUBLE_EQ(gpsBack.find(2).getDouble(2), 30.5);

        // Float rows come back as 32-bit floats whatever the file stores.
        const size_t rowBytes = size_t(width * c.channels) * (floats ? 4 : size_t(c.bits / 8));
        std::vector<uint8_t> back(rowBytes * height);
        // Rows are read from the bottom up although they were written from the top, which makes
        // the reader go back to earlier strips or tiles.
        for (int r = height - 1; r >= 0; --r) proxy->readLines(back.data() + rowBytes * size_t(r), r);
        EXPECT_EQ(back, rows);
    }
}

// "rw": rows written into the named file itself and read back through the
// same open file, with the directory the file holds, as often as asked; the
// file stays where it is when closed. The directory holds what backups of
// the editor write.
TEST_F(TiffTest, UpdateModeReadsBackWhatItWroteFromTheSameFile) {
    const struct {
        int channels, bits, format;
    } cases[] = {{1, 8, 1}, {2, 16, 1}, {3, 32, 3}, {4, 8, 1}, {4, 16, 1}, {2, 32, 3}};
    // Two strips of at most 128 rows, each of 90 KB to 1.4 MB: one write
    // to the system or several.
    const int width = 700, height = 130;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.bits) + " bits");
        const size_t rowBytes = size_t(width * c.channels * c.bits / 8);
        std::vector<uint8_t> rows(rowBytes * height);
        // The added row number shifts the pattern from row to row, so a row read from the wrong
        // place does not look like the right one by chance.
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 37 / 5 + i / rowBytes);
        // The fourth byte of a little-endian float holds the sign and the upper seven exponent
        // bits. Keeping its low six bits clears the sign and limits the exponent field to 127, so
        // every value is finite and below 2.
        if (c.format == 3)  // finite floats, NaN patterns left out
            for (size_t i = 3; i < rows.size(); i += 4) rows[i] &= 0x3F;

        ImageDirectory image = imageOf(width, height, c.channels, c.bits, c.format);
        image.addEntry(277, entryShort, 1, c.channels);
        // 128 rows to a strip splits the 130 rows into one full strip and one of two rows, so the
        // short last strip is read back as well.
        image.addEntry(278, entryShort, 1, 128);
        image.addEntry(274, entryShort, 1, 1);

        // The name exists already, as an exclusively made scratch file does.
        folder.write("b_action~1", "earlier content, longer than nothing");
        const std::string path = folder.file("b_action~1");
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
        // In this mode the named file itself is opened and replaced in content, where w would
        // write a scratch file beside it and move that into place.
        proxy->open(path.c_str(), "rw");
        ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, "image", image.handle), 0) << formatMessage;
        proxy->write(nullptr);
        for (int r = 0; r < height; ++r) proxy->writeLines(rows.data() + rowBytes * size_t(r), r);

        for (int pass = 0; pass < 2; ++pass) {  // an undo state is read back again and again
            // The read follows the last writeLines with no close between them, so whatever is
            // still buffered has to reach the file and the directory must be complete by now.
            proxy->read(nullptr);
            ImageDirectory back = proxy->getDirectory("image");
            ASSERT_NE(back.handle, nullptr);
            EXPECT_EQ(back.find(256).getInt(0), width);
            EXPECT_EQ(back.find(257).getInt(0), height);
            ASSERT_EQ(back.find(339).getCount(), uint64_t(c.channels));
            EXPECT_EQ(back.find(339).getInt(0), c.format);
            EXPECT_EQ(back.find(258).getInt(c.channels - 1), c.bits);
            EXPECT_EQ(back.find(262).getInt(0), c.channels >= 3 ? 2 : 1);
            std::vector<uint8_t> read(rows.size());
            for (int r = height - 1; r >= 0; --r) proxy->readLines(read.data() + rowBytes * size_t(r), r);
            EXPECT_EQ(read, rows);
        }
        proxy->close();
        // Dropping the proxy makes sure that nothing holds the file any longer before the folder
        // is listed and the file is opened again.
        proxy.reset();
        EXPECT_EQ(files(), std::vector<std::string>{"b_action~1"});

        // What stays is a complete TIFF of the rows.
        SharedRef<ImageFileProxy> reader = createImageFileProxy(record);
        reader->open(path.c_str(), "r");
        reader->read(nullptr);
        std::vector<uint8_t> again(rows.size());
        for (int r = 0; r < height; ++r) reader->readLines(again.data() + rowBytes * size_t(r), r);
        EXPECT_EQ(again, rows);
    }
}

// Rows still missing: no read, and the file is closed as it is for its
// owner to delete.
TEST_F(TiffTest, UpdateModeReadsNothingBeforeEveryRowIsWritten) {
    const std::string path = folder.file("partial");
    SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
    proxy->open(path.c_str(), "rw");
    ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, "image", imageOf(4, 3, 1, 8, 1).handle), 0);
    proxy->write(nullptr);
    const uint8_t row[4] = {1, 2, 3, 4};
    proxy->writeLines(row, 0);
    try {
        proxy->read(nullptr);
        ADD_FAILURE() << "an incomplete file was read";
    } catch (const ImageIoException& e) {
        // The picture has three rows and one was written, hence two missing. The text is compared
        // in full, as it has to name the file too.
        EXPECT_EQ(std::string(e.what()), "tif : '" + path + "' cannot be read: 2 rows were not written");
    }
    uint8_t out[4];
    EXPECT_THROW(proxy->readLines(out, 0), ImageIoException);
    // Unlike a save with w, closing an incomplete update file is no failure: there is no old file
    // to protect, and the partial one stays under its name.
    EXPECT_NO_THROW(proxy->close());
    proxy.reset();
    EXPECT_EQ(files(), std::vector<std::string>{"partial"});
}

// A missing exif or gps directory is a null client, so a caller can tell a file without such data
// from one whose directory is empty.
TEST_F(TiffTest, AFileWithoutExifOrGpsHasNeitherDirectory) {
    const std::vector<uint8_t> rows(4 * 2, 9);
    save(folder.file("plain.tif"), "w", imageOf(4, 2, 1, 8, 1), rows, 2);
    SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
    proxy->open(folder.file("plain.tif").c_str(), "r");
    proxy->read(nullptr);
    EXPECT_NE(proxy->getDirectory("image").handle, nullptr);
    EXPECT_EQ(proxy->getDirectory("exif").handle, nullptr);
    EXPECT_EQ(proxy->getDirectory("gps").handle, nullptr);
}

// What the HDR merger hands over for a TIFF without float32Tiff.
TEST_F(TiffTest, AnHdrImageHandedOverAsLogLuvIsReadBackAsFloatRgb) {
    const int width = 9, height = 4;
    ImageDirectory image = logLuvImage(width, height);
    image.addEntry(270, entryAscii, 1, "Sequence: {a.jpg: TV=0.004000, AV=5.6, Bias=0.0} ");
    image.addEntry(282, entryRational, 1, 300.0);
    image.addEntry(283, entryRational, 1, 300.0);
    image.addEntry(296, entryShort, 1, 2);
    image.addEntry(274, entryShort, 1, 1);
    std::vector<float> rows;
    for (int i = 0; i < width * height; ++i) {
        // The levels run through 30 powers of two, from 2^-15 to 2^14, a range that integer
        // samples could not hold. The factors after it tint each pixel so that the channels
        // differ.
        const float level = std::exp2(float(i % 30) - 15.0f);
        rows.insert(rows.end(), {level * 1.3f, level, level * 0.8f});
    }
    save(folder.file("merged.tif"), "w", image, bytesOf(rows), height);

    SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
    proxy->open(folder.file("merged.tif").c_str(), "r");
    proxy->read(nullptr);
    ImageDirectory loaded = proxy->getDirectory("image");
    EXPECT_EQ(loaded.find(262).getInt(0), 32845);
    EXPECT_EQ(loaded.find(259).getInt(0), 34676);
    EXPECT_EQ(loaded.find(258).getCount(), 3u);
    // The text ends in a blank and must come back with it; trimming would change a description
    // that other programs may take apart.
    EXPECT_EQ(loaded.find(270).getString(0), "Sequence: {a.jpg: TV=0.004000, AV=5.6, Bias=0.0} ");
    EXPECT_DOUBLE_EQ(loaded.find(282).getDouble(0), 300.0);
    EXPECT_FALSE(loaded.contains(65560)) << "a setting of the plug-in, not a tag of the file";
    std::vector<float> back(size_t(width) * 3);
    for (int r = 0; r < height; ++r) {
        proxy->readLines(back.data(), r);
        for (int i = 0; i < width * 3; ++i) {
            const float expected = rows[size_t(r * width * 3 + i)];
            // The tolerance is taken from the pixel's red sample, not from the sample itself: i /
            // 3 * 3 is the index of the pixel's first value, for example 6 for sample 7. An error
            // in the shared colour part of LogLuv affects all three channels by amounts in
            // proportion to the pixel's brightness.
            const float scale = rows[size_t(r * width * 3 + i / 3 * 3)] * 1.3f;
            ASSERT_NEAR(back[size_t(i)], expected, 0.02f * scale) << "row " << r << ", sample " << i;
        }
    }
}

// LogLuv files of other programs convert their XYZ colours with sRGB's
// primaries and D65 white. A file OpenCV wrote of these colours reads back
// as OpenCV itself reads it, and our file of the same colours reads back
// the same, within LogLuv's precision: OpenCV reads it unchanged.
TEST_F(TiffTest, LogLuvColoursAreThoseOfOpenCvBothWays) {
    // A colour and what came back for it. The two differ by up to about two per cent because of
    // the coarse steps of LogLuv's colour part, so the read values, not the given ones, are what
    // the file is held to.
    struct Pixel {
        float given[3];  // what OpenCV was given (as RGB)
        float opencv[3]; // what OpenCV reads back from its file
    };
    const Pixel pixels[] = {
        {{1, 0, 0}, {0.997984f, 0.000825822f, -0.000441747f}},
        {{0, 1, 0}, {0.00557983f, 0.999038f, 0.00161248f}},
        {{0, 0, 1}, {-0.00394326f, 0.00062272f, 1.00647f}},
        {{1, 1, 1}, {1.01663f, 0.998582f, 0.983818f}},
        {{0.5f, 0.5f, 0.5f}, {0.508314f, 0.499291f, 0.491909f}},
        {{1, 0.5f, 0.1f}, {1.0105f, 0.497479f, 0.100549f}},
        {{0.1f, 0.3f, 0.9f}, {0.0920753f, 0.301692f, 0.909071f}},
        {{100, 80, 20}, {100.54f, 80.0262f, 19.4706f}},
        {{0.001f, 0.002f, 0.003f}, {0.00100866f, 0.00199566f, 0.00299257f}},
        {{0.2f, 0.5f, 4}, {0.204366f, 0.495849f, 4.03327f}},
        {{0.7f, 0.7f, 0.2f}, {0.693282f, 0.700499f, 0.209318f}},
        {{0.05f, 0.9f, 0.4f}, {0.0597748f, 0.897016f, 0.406733f}},
        {{3, 0.2f, 0.2f}, {2.9973f, 0.201292f, 0.195329f}},
        {{0.25f, 0.25f, 1}, {0.249784f, 0.250647f, 0.995568f}},
        {{10, 10, 10}, {10.1549f, 9.97465f, 9.82717f}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    const std::string source =
        slashes(helioscribe::testing::executableDirectory() + "/hsimageio-data/opencv_logluv.tif", '\\');
    ASSERT_TRUE(CopyFileW(hs::utf8ToWide(source).c_str(), hs::utf8ToWide(folder.file("opencv.tif")).c_str(), FALSE));
    std::vector<float> given;
    // Flattens the table into 16 pixels in file order, two rows of eight, which makes the 48
    // samples expected from both files.
    for (const Pixel& p : pixels) given.insert(given.end(), p.given, p.given + 3);
    save(folder.file("ours.tif"), "w", logLuvImage(8, 2), bytesOf(given), 2);

    const std::vector<float> theirs = floatRowsOf(folder.file("opencv.tif")), ours = floatRowsOf(folder.file("ours.tif"));
    ASSERT_EQ(theirs.size(), 48u);
    ASSERT_EQ(ours.size(), 48u);
    for (size_t i = 0; i < 16; ++i) {
        // The allowed error grows with the brightest channel: for 100, 80, 20 it is 0.2 against
        // the table and 1.0 between the two files. For black it is zero, so black has to come back
        // exactly.
        const float scale = std::max({pixels[i].given[0], pixels[i].given[1], pixels[i].given[2]});
        for (size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(theirs[i * 3 + c], pixels[i].opencv[c], 0.002f * scale) << "pixel " << i << ", channel " << c;
            EXPECT_NEAR(ours[i * 3 + c], theirs[i * 3 + c], 0.01f * scale) << "pixel " << i << ", channel " << c;
        }
    }
}

// The refusals are tried on a file that was first saved whole and then cut, so apart from the
// missing end the contents are right.
TEST_F(TiffTest, BrokenFilesFailWithTheFormatTextAndNoRowIsRead) {
    const std::vector<uint8_t> rows(16 * 8 * 3, 77);
    save(folder.file("good.tif"), "w", imageOf(16, 8, 3, 8, 1), rows, 8);
    const std::string good = folder.read("good.tif");
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected;
    };
    // The saved file ends in its directory and the values that directory points to. Three shorts
    // take 6 bytes and do not fit the 4-byte field of an entry, so tag 258 has a block of its own,
    // and cutting 20 bytes loses it. At 200 bytes not even the directory is left.
    const Case cases[] = {
        {"not a TIFF file", "P6\n1 1\n255\nabc", "tif : not a TIFF file"},
        {"BigTIFF", std::string("II+\0\x08\0\0\0", 8), "tif : BigTIFF files are not supported"},
        {"directory cut off", good.substr(0, good.size() - 20), "tif : the value block of tag 258 lies outside the file"},
        {"cut off before the directory", good.substr(0, 200), "tif : image directory lies outside the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("bad.tif", c.bytes);
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
        proxy->open(folder.file("bad.tif").c_str(), "r");
        formatMessage.clear();
        EXPECT_EQ(proxy->fileServices->check(proxy->file), 0);
        EXPECT_NE(formatMessage.find(c.expected), std::string::npos) << formatMessage;
        // As with PFM, reading checks for itself and fails, and no row is handed out afterwards.
        EXPECT_THROW(proxy->read(nullptr), ImageIoException);
        std::vector<uint8_t> row(16 * 3);
        EXPECT_THROW(proxy->readLines(row.data(), 0), ImageIoException);
    }
}

// The same name is saved to twice: the first attempt stops after one of three rows and must leave
// the old contents, the second is complete and must replace them.
TEST_F(TiffTest, ASaveReplacesTheTargetOnlyWhenEveryRowWasWritten) {
    folder.write("keep.tif", "old contents");
    const std::string path = folder.file("keep.tif");
    const std::vector<uint8_t> row(5 * 3, 1);
    {
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(record);
        proxy->open(path.c_str(), "w");
        ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, "image", imageOf(5, 3, 3, 8, 1).handle), 0);
        proxy->write(nullptr);
        proxy->writeLines(row.data(), 0);
        formatMessage.clear();
        // Called through the table to get the result as a number. The format error then has to say
        // both that nothing was saved and how many rows were outstanding, here 3 - 1 = 2.
        EXPECT_EQ(proxy->fileServices->close(proxy->file), 0);
        EXPECT_NE(formatMessage.find("was not saved: 2 rows were not written"), std::string::npos) << formatMessage;
    }
    EXPECT_EQ(folder.read("keep.tif"), "old contents");
    save(path, "w", imageOf(5, 3, 3, 8, 1), std::vector<uint8_t>(5 * 3 * 3, 1), 3);
    // The fourth byte of the signature is a zero, so the expected text needs its length given;
    // built from the bare literal it would end after the asterisk.
    EXPECT_EQ(folder.read("keep.tif").substr(0, 4), std::string("II*\0", 4));
}
