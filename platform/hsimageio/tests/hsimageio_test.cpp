// hsimageio loaded as the programs load it: a copy of the DLL in a fresh
// folder, found by the pattern "hsimageio*" through the real registry, bound
// against this host's naming service, and used through the SDK clients. The
// host registers its own FormatError and Allocator tables, standing in for
// the core plug-in's.

#include "helioscribe/plugin/HostNamingServices.h"
#include "helioscribe/plugin/Registry.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/Allocator.h"
#include "hssdk/FormatError.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageSaveOptions.h"
#include "hssdk/ServiceBinding.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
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

namespace {

thread_local std::string formatMessage;
const FormatErrorServices hostFormatError = {
    [](const char* text) {
        if (text) formatMessage = text;
    },
    []() { return formatMessage.c_str(); },
};

int liveBlocks = 0;
const AllocatorServices hostAllocator = {
    [](uint64_t size) -> void* {
        void* block = size ? std::malloc(size) : nullptr;
        if (block) ++liveBlocks;
        return block;
    },
    [](void* block) {
        if (block) --liveBlocks;
        std::free(block);
    },
};

int32_t count(void* handle) { return countedHandleCount(static_cast<helioscribe::system::CountedRefBlock*>(handle)); }

std::string slashes(std::string path, char to) {
    for (char& c : path)
        if (c == '/' || c == '\\') c = to;
    return path;
}

class ImageIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        formatMessage.clear();
        liveBlocks = 0;
        NamingService::instance()->add("hssdk::FormatError", const_cast<FormatErrorServices*>(&hostFormatError));
        NamingService::instance()->add("hssdk::Allocator", const_cast<AllocatorServices*>(&hostAllocator));
        const std::string source =
            slashes(helioscribe::testing::executableDirectory() + "/" HSIMAGEIO_FROM_TESTS "/hsimageio.dll", '\\');
        ASSERT_TRUE(CopyFileW(helioscribe::system::utf8ToWide(source).c_str(),
                              helioscribe::system::utf8ToWide(folder.file("hsimageio.dll")).c_str(), FALSE))
            << source;
    }

    void TearDown() override {
        registry.unloadAll();
        NamingService::instance()->remove("hssdk::FormatError");
        NamingService::instance()->remove("hssdk::Allocator");
        bindServices();
    }

    // What the programs' bootstrap does: load, let the DLLs bind again, bind
    // the program's own SDK copy.
    void load() {
        registry.loadPlugIns(slashes(folder.path() + "/hsimageio*.dll", '/').c_str(), "1.0", nullptr, nullptr);
        registry.updateServices();
        namingServices = helioscribe::plugin::namingServicesTable();
        bindServices();
    }

    TempFolder folder;
    Registry registry;
};

// --- Loading, publishing, withdrawing -----------------------------------------

TEST_F(ImageIoTest, LoadsByPatternPublishesItsTablesAndWithdrawsThemAtExit) {
    load();
    ASSERT_EQ(registry.records().size(), 1u);
    const auto& record = registry.records().begin()->second;
    const PlugInClass* table = record->plugInClass();
    PlugIn* object = record->handles->object;
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(table->kind(object), "class");
    EXPECT_EQ(record->initialised.size(), 1u);

    const char* names[] = {"hssdk::ImageDirectory", "hssdk::ImageDirectoryEntry", "hssdk::ImageSaveOptions"};
    for (const char* name : names) EXPECT_NE(NamingService::instance()->lookup(name), nullptr) << name;
    EXPECT_EQ(lookupServices("hssdk::ImageDirectory"), imageDirectoryServices);
    EXPECT_EQ(lookupServices("hssdk::ImageDirectoryEntry"), imageDirectoryEntryServices);
    EXPECT_EQ(lookupServices("hssdk::ImageSaveOptions"), imageSaveOptionsServices);
    EXPECT_EQ(formatErrorServices, &hostFormatError);
    EXPECT_EQ(allocatorServices, &hostAllocator);

    registry.unloadAll();
    for (const char* name : names) EXPECT_EQ(NamingService::instance()->lookup(name), nullptr) << name;

    // Binding again clears the pointers of withdrawn names, and a directory
    // made while its table is unbound is a null client that dies quietly.
    bindServices();
    EXPECT_EQ(imageDirectoryServices, nullptr);
    EXPECT_EQ(imageSaveOptionsServices, nullptr);
    EXPECT_EQ(formatErrorServices, &hostFormatError);
    ImageDirectory unbound;
    EXPECT_EQ(unbound.handle, nullptr);
    ImageSaveOptions unboundOptions;
    EXPECT_EQ(unboundOptions.handle, nullptr);
}

TEST_F(ImageIoTest, ATakenNameFailsTheInitAndLeavesNoneOfItsNamesBehind) {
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
    EXPECT_EQ(NamingService::instance()->lookup("hssdk::ImageSaveOptions"), &hostTable);
    EXPECT_EQ(formatMessage, "hsimageio : the name 'hssdk::ImageSaveOptions' is already taken");
    NamingService::instance()->remove("hssdk::ImageSaveOptions");
}

// --- Directories and entries ----------------------------------------------------

TEST_F(ImageIoTest, DirectoriesAddFindReplaceAndRemoveEntriesInTagOrder) {
    load();
    ImageDirectory directory;
    directory.addEntry(305, entryAscii, 1, "Helioscribe");
    directory.addEntry(256, entryLong, 1, 640);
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
    EXPECT_EQ(directory.getCount(), 4u);
    EXPECT_EQ(directory.find(305).getString(0), "other");

    // An entry built by hand and changed after adding is the same object.
    ImageDirectoryEntry orientation(274, entryShort, 0);
    directory.add(orientation);
    orientation.append(6);
    EXPECT_EQ(directory.find(274).getInt(0), 6);
    orientation.clear();
    EXPECT_EQ(directory.find(274).getCount(), 0u);

    EXPECT_TRUE(directory.remove(256));
    EXPECT_FALSE(directory.contains(256));
    EXPECT_EQ(directory.find(256).handle, nullptr);
    EXPECT_EQ(formatMessage, "image directory : no entry with tag 256");
    EXPECT_FALSE(directory.remove(256));
    EXPECT_EQ(directory.getEntryAt(9).handle, nullptr);
    EXPECT_EQ(formatMessage, "image directory : index 9 out of range (count 4)");
}

TEST_F(ImageIoTest, AddEntryStoresEachTypeAtItsWidth) {
    load();
    struct Case {
        uint32_t type;
        bool real;  // the variadic value is a double
        double given;
        int32_t asInt;
        double asDouble;
    };
    const double tenth = 0.1;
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
            EXPECT_EQ(entry.getInt(0), c.asInt);
        }
    }

    // Rationals are kept as numerator and denominator, as a file stores them.
    ImageDirectoryEntry third(33434, entryRational, 1);
    third.setDouble(0, 1.0 / 3.0);
    uint32_t pair[2] = {};
    ASSERT_NE(imageDirectoryEntryServices->getValue(third.handle, 0, pair), 0);
    EXPECT_NEAR(double(pair[0]) / pair[1], 1.0 / 3.0, 1e-15);
    EXPECT_LE(pair[1], std::numeric_limits<uint32_t>::max());
    third.setDouble(0, 72);
    ASSERT_NE(imageDirectoryEntryServices->getValue(third.handle, 0, pair), 0);
    EXPECT_EQ(pair[0], 72u);
    EXPECT_EQ(pair[1], 1u);
}

TEST_F(ImageIoTest, UnsupportedTypesAndNullEntries) {
    load();
    ImageDirectory directory;
    try {
        directory.addEntry(900, 13, 1, 5);
        FAIL() << "no exception";
    } catch (const ImageDirectoryException& e) {
        EXPECT_STREQ(e.what(), "unsupported directory entry type");
    }
    EXPECT_EQ(directory.getCount(), 0u);

    // With no value the type is never looked at.
    directory.addEntry(900, 13, 0);
    ASSERT_EQ(directory.getCount(), 1u);
    EXPECT_EQ(directory.find(900).getCount(), 0u);
    EXPECT_EQ(directory.find(900).getType(), 13u);

    ImageDirectoryEntry none(nullptr);
    directory.add(none);
    EXPECT_EQ(directory.getCount(), 1u);
}

TEST_F(ImageIoTest, ClientsKeepTheReferenceCountsBalanced) {
    load();
    ImageDirectory directory;
    ASSERT_EQ(count(directory.handle), 1);
    {
        ImageDirectory fromHandle(directory.handle);
        ImageDirectory copy = fromHandle;
        EXPECT_EQ(count(directory.handle), 3);
        copy = copy;
        EXPECT_EQ(count(directory.handle), 3);
        ImageDirectory other;
        other = directory;
        EXPECT_EQ(count(directory.handle), 4);
    }
    EXPECT_EQ(count(directory.handle), 1);

    void* entryHandle = nullptr;
    {
        ImageDirectoryEntry entry(256, entryLong, 1);
        entryHandle = entry.handle;
        EXPECT_EQ(count(entryHandle), 1);
        directory.add(entry);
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
        options.setDirectory("xmp", directory);
        EXPECT_EQ(count(directory.handle), 2);
        {
            ImageDirectory held = options.getDirectory("xmp");
            EXPECT_EQ(held.handle, directory.handle);
            EXPECT_EQ(count(directory.handle), 3);
        }
        EXPECT_TRUE(options.removeDirectory("xmp"));
        EXPECT_EQ(count(directory.handle), 1);
        options.setDirectory("xmp", directory);
    }
    // The options' destruction gave their reference back.
    EXPECT_EQ(count(directory.handle), 1);
}

// --- Save options -------------------------------------------------------------

TEST_F(ImageIoTest, SaveOptionsKeepModeFileNameAndNamedDirectories) {
    load();
    ImageSaveOptions options;
    EXPECT_EQ(options.getMode(), "w");
    EXPECT_EQ(options.getFileName(), "");
    std::vector<std::string> names;
    options.getNames(names);
    EXPECT_TRUE(names.empty());

    options.setMode("w+");
    const char* path = "C:\\Bilder\\H\xC3\xA4user.pfm";
    options.setFileName(path);
    ImageSaveOptions sameObject = options;
    EXPECT_EQ(sameObject.getMode(), "w+");
    EXPECT_EQ(sameObject.getFileName(), path);
    options.setFileName("");
    EXPECT_EQ(sameObject.getFileName(), "");

    ImageDirectory xmp, iptc;
    xmp.addEntry(700, entryUndefined, 2, 'a', 'b');
    options.setDirectory("xmp", xmp);
    options.setDirectory("iptc", iptc);
    names = {"kept"};
    options.getNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "iptc", "xmp"}));
    EXPECT_EQ(liveBlocks, 0);
    EXPECT_EQ(options.getDirectory("xmp").find(700).getInt(1), 'b');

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
    ImageDirectoryEntry shortEntry(256, entryShort, 1);
    ImageDirectoryEntry rational(282, entryRational, 1);
    ImageDirectoryEntry unknown(900, 13, 1);
    ImageSaveOptions options;
    ImageDirectory directory;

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
        formatMessage.clear();
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const IoException& e) {
            EXPECT_TRUE(c.ioException);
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
    std::thread other([&] {
        EXPECT_EQ(imageDirectoryServices->remove(directory.handle, 42), 0);
        seen = formatMessage;
    });
    other.join();
    EXPECT_EQ(seen, "image directory : no entry with tag 42");
    EXPECT_EQ(formatMessage, "main");
}

TEST_F(ImageIoTest, ServicesWithdrawnFromTheHostAreSeenAfterUpdateServices) {
    load();
    ImageSaveOptions options;
    ImageDirectoryEntry entry(256, entryShort, 1);

    // The plug-in needs the allocator for the name list it hands out.
    NamingService::instance()->remove("hssdk::Allocator");
    registry.updateServices();
    std::vector<std::string> names;
    EXPECT_THROW(
        {
            try {
                options.getNames(names);
            } catch (const ImageIoException& e) {
                EXPECT_STREQ(e.what(), "save options : no allocator service");
                throw;
            }
        },
        ImageIoException);

    // Without a FormatError table the plug-in still fails cleanly, and the
    // client throws its own text.
    NamingService::instance()->remove("hssdk::FormatError");
    registry.updateServices();
    bindServices();
    formatMessage.clear();
    try {
        entry.setInt(3, 1);
        FAIL() << "no exception";
    } catch (const ImageDirectoryException& e) {
        EXPECT_STREQ(e.what(), "can't change directory entry");
    }
    EXPECT_EQ(formatMessage, "");
}

} // namespace
