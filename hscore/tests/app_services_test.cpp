/*
 * Checks the core's property stores and application services by calling them directly as well as
 * through the tables a plug-in sees. The first tests look up the registered tables and compare
 * their slots with the SDK's structs. The property tests then take a store through counting,
 * saving, loading and failing, with their files in a temporary folder. The user-property tests
 * need a fixture that puts a system property store into the naming service and swaps the message
 * box handler for a recorder, and that undoes both afterwards. The last test covers the error text
 * of two threads.
 */
#include "helioscribe/core/AppServices.h"
#include "helioscribe/core/CoreServiceTables.h"
#include "helioscribe/core/PropertiesServices.h"

#include "helioscribe/plugin/HostNamingServices.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/MessageBox.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/App.h"
#include "hssdk/Properties.h"
#include "hssdk/ServiceBinding.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using namespace helioscribe::core;
namespace hs = helioscribe::system;
using helioscribe::testing::TempFolder;
using PS = PropertiesServices;

namespace {

// A property handle with one reference for the test's length.
struct Handle {
    // A new handle starts with a count of 0, so this addRef takes the first reference. It returns
    // the same handle, which lets both calls stand in one expression; the destructor's release
    // gives that reference back.
    Handle() : handle(PS::addRef(PS::create())) {}
    ~Handle() { PS::release(handle); }
    // A copy would hold the same handle without a reference of its own, and the two destructors
    // would release it twice.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    void* handle;
};

// Filled by recordBox and emptied in the fixture's SetUp, so a test sees only its own boxes.
std::vector<std::string> shownBoxes;
int recordBox(const char* text, const char* caption, unsigned flags) {
    shownBoxes.push_back(std::string(caption) + ": " + text + " (" + std::to_string(flags) + ")");
    return 1;
}

} // namespace

TEST(CoreServiceTables, AreRegisteredAndTheAppTableIsWritable) {
    linkCoreServiceTables();
    hs::NamingService* names = hs::NamingService::instance();
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->lookup("hssdk::App"), appServiceTable);
    EXPECT_EQ(names->lookup("hssdk::Properties"), propertiesServiceTable);
    EXPECT_NE(names->lookup("hssdk::File"), nullptr);
    EXPECT_NE(names->lookup("hssdk::Allocator"), nullptr);
    // Pins the table to 17 pointers at compile time; a slot added or dropped must be matched here.
    static_assert(sizeof appServiceTable == 17 * sizeof(void*));

    // The editor writes its entries over the registered table in place.
    auto* table = static_cast<void**>(names->lookup("hssdk::App"));
    // The write goes through the looked-up pointer and the check reads appServiceTable itself, so
    // it passes only if both are the same storage and not a copy. The old entry is put back
    // because the table is shared by the whole test process; the expectation between does not end
    // the test, so the restore runs even if it fails.
    void* saved = table[9];
    table[9] = table[10];
    EXPECT_EQ(appServiceTable[9], appServiceTable[10]);
    table[9] = saved;
    for (void* entry : appServiceTable) EXPECT_NE(entry, nullptr);
}

// The function of a slot, which must have exactly the type of the SDK's
// member for that slot: a plug-in calls it through that type.
template <typename Member, typename Function>
void* typed(Member, Function function) {
    // Both types are deduced from the arguments, so a differing parameter, return type or calling
    // convention stops the build instead of failing in a plug-in's call.
    static_assert(std::is_same_v<Member, Function>, "a core function differs in type from its SDK member");
    return reinterpret_cast<void*>(function);
}

// Plug-ins call these tables through the SDK's structs: every slot must hold
// the function that the struct's member of that slot names, of its type.
TEST(CoreServiceTables, SlotsHoldWhatTheSdkStructsName) {
    // Drops the function's type, so that slots of different signatures fit into one array and can
    // be compared as plain addresses.
    auto fn = [](auto f) { return reinterpret_cast<void*>(f); };
    // Laying the struct over the table makes its n-th member read the table's n-th pointer, just
    // as a plug-in does.
    const auto* properties = reinterpret_cast<const hssdk::PropertiesServices*>(propertiesServiceTable);
    const auto* app = reinterpret_cast<const hssdk::AppServices*>(appServiceTable);
    // A row tests two things: typed() compares the signatures at compile time, and the loop below
    // compares the addresses at run time. Two swapped entries of equal type would pass the first
    // and be caught only by the second. A new SDK member needs a row here to be covered.
    const struct {
        const char* member;
        void* slot;
        void* function;
    } slots[] = {
        {"create", fn(properties->create), typed(properties->create, &PS::create)},
        {"load", fn(properties->load), typed(properties->load, &PS::load)},
        {"save", fn(properties->save), typed(properties->save, &PS::save)},
        {"getLength", fn(properties->getLength), typed(properties->getLength, &PS::getLength)},
        {"getString", fn(properties->getString), typed(properties->getString, &PS::getString)},
        {"getInt", fn(properties->getInt), typed(properties->getInt, &PS::getInt)},
        {"getDouble", fn(properties->getDouble), typed(properties->getDouble, &PS::getDouble)},
        {"getFloat", fn(properties->getFloat), typed(properties->getFloat, &PS::getFloat)},
        {"setString", fn(properties->setString), typed(properties->setString, &PS::setString)},
        {"setInt", fn(properties->setInt), typed(properties->setInt, &PS::setInt)},
        {"setDouble", fn(properties->setDouble), typed(properties->setDouble, &PS::setDouble)},
        {"setFloat", fn(properties->setFloat), typed(properties->setFloat, &PS::setFloat)},
        {"contains", fn(properties->contains), typed(properties->contains, &PS::contains)},
        {"addRef", fn(properties->addRef), typed(properties->addRef, &PS::addRef)},
        {"release", fn(properties->release), typed(properties->release, &PS::release)},
        {"getMainWindow", fn(app->getMainWindow), typed(app->getMainWindow, &AppServices::getMainWindow)},
        {"createToolFrame", fn(app->createToolFrame), typed(app->createToolFrame, &AppServices::createToolFrame)},
        {"getUserProperties", fn(app->getUserProperties),
         typed(app->getUserProperties, &AppServices::getUserProperties)},
        {"getSystemProperties", fn(app->getSystemProperties),
         typed(app->getSystemProperties, &AppServices::getSystemProperties)},
        {"loadUserProperties", fn(app->loadUserProperties),
         typed(app->loadUserProperties, &AppServices::loadUserProperties)},
        {"beginWaitCursor", fn(app->beginWaitCursor), typed(app->beginWaitCursor, &AppServices::beginWaitCursor)},
        {"endWaitCursor", fn(app->endWaitCursor), typed(app->endWaitCursor, &AppServices::endWaitCursor)},
        {"isBatchBusy", fn(app->isBatchBusy), typed(app->isBatchBusy, &AppServices::isBatchBusy)},
        {"getBatch", fn(app->getBatch), typed(app->getBatch, &AppServices::getBatch)},
        {"print", fn(app->print), typed(app->print, &AppServices::print)},
        {"clearOutput", fn(app->clearOutput), typed(app->clearOutput, &AppServices::clearOutput)},
        {"messageBox", fn(app->messageBox), typed(app->messageBox, &AppServices::messageBox)},
        {"loadString", fn(app->loadString), typed(app->loadString, &AppServices::loadString)},
        {"lastErrorText", fn(app->lastErrorText), typed(app->lastErrorText, &AppServices::lastErrorText)},
        {"shellExecute", fn(app->shellExecute), typed(app->shellExecute, &AppServices::shellExecute)},
        {"addDropFileHandler", fn(app->addDropFileHandler),
         typed(app->addDropFileHandler, &AppServices::addDropFileHandler)},
        {"removeDropFileHandler", fn(app->removeDropFileHandler),
         typed(app->removeDropFileHandler, &AppServices::removeDropFileHandler)},
    };
    for (const auto& s : slots) EXPECT_EQ(s.slot, s.function) << s.member;
}

TEST(PropertiesServices, HandleCounts) {
    void* handle = PS::create();
    ASSERT_NE(handle, nullptr);
    // The count runs 0 after create, 1 and 2 with the two addRefs, 1 after the first release and 0
    // after the second; the handle is not used beyond that point.
    EXPECT_EQ(hs::countedHandleCount(static_cast<hs::CountedRefBlock*>(handle)), 0);
    EXPECT_EQ(PS::addRef(handle), handle);
    PS::addRef(handle);
    PS::release(handle);
    EXPECT_EQ(hs::countedHandleCount(static_cast<hs::CountedRefBlock*>(handle)), 1);
    PS::release(handle);
    // A null handle is accepted throughout: addRef hands null back, release does nothing, a set
    // reports 0 and a get returns null.
    EXPECT_EQ(PS::addRef(nullptr), nullptr);
    PS::release(nullptr);
    EXPECT_EQ(PS::setString(nullptr, "a", "b"), 0);
    EXPECT_EQ(PS::getString(nullptr, "a"), nullptr);
}

// Every kind of value survives a save and a load, in first-insertion order,
// also when the test runs under a decimal-comma locale.
TEST(PropertiesServices, SaveAndLoadRoundTrip) {
    TempFolder folder;
    std::string path = folder.file("user.conf");
    Handle out;
    // Covers what a line-based "key=value" file could easily lose: a blank at both ends, an '='
    // inside the value, and UTF-8 characters of two, three and four bytes.
    EXPECT_EQ(PS::setString(out.handle, "text", " blanks, = and \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80 "), 1);
    EXPECT_EQ(PS::setString(out.handle, "empty", ""), 1);
    // The smallest int is written as a difference because 2147483648 does not fit an int, so its
    // negated literal would have a wider type.
    PS::setInt(out.handle, "int", -2147483647 - 1);
    PS::setDouble(out.handle, "double", 2.0 / 3.0);
    PS::setDouble(out.handle, "big", 1.5e300);
    PS::setFloat(out.handle, "float", 0.1f);
    EXPECT_EQ(PS::setString(out.handle, "text2", "C:\\Users\\ann\\pictures"), 1);
    // Both calls are refused with 0. A line break inside a value would split the pair over two
    // lines of the file.
    EXPECT_EQ(PS::setString(out.handle, "multi", "two\nlines"), 0);
    EXPECT_EQ(PS::setString(out.handle, "plug-ins.dir", "x"), 0);
    ASSERT_EQ(PS::save(out.handle, path.c_str()), 1);

    std::string bytes = folder.read("user.conf");
    // Lets the searches below use '\n' alone, whichever line ending the file has.
    std::erase(bytes, '\r');
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(bytes.find("text= blanks"), std::string::npos);
    // One search string spans five neighbouring lines, so it checks their order as well as the
    // number formats: six significant digits for the double, and '.' as the decimal sign.
    EXPECT_NE(bytes.find("\nempty=\nint=-2147483648\ndouble=0.666667\nbig=1.5e+300\nfloat=0.1\n"),
              std::string::npos);
    EXPECT_TRUE(hs::listFiles(folder.file("~~helio~*")).empty());  // nothing left beside it

    Handle in;
    ASSERT_EQ(PS::load(in.handle, path.c_str()), 1);
    // Compares the key lists as sequences, so a changed order fails just as a lost key does.
    EXPECT_EQ(propertyStore(in.handle)->keys(), propertyStore(out.handle)->keys());
    for (const std::string& key : propertyStore(out.handle)->keys())
        EXPECT_STREQ(PS::getString(in.handle, key.c_str()), PS::getString(out.handle, key.c_str())) << key;
    EXPECT_EQ(PS::getInt(in.handle, "int"), -2147483647 - 1);
    // The file holds 0.666667, not 2.0 / 3.0, so the digits beyond the sixth are gone after a
    // load.
    EXPECT_DOUBLE_EQ(PS::getDouble(in.handle, "double"), 0.666667);
    EXPECT_DOUBLE_EQ(PS::getDouble(in.handle, "big"), 1.5e300);
    EXPECT_FLOAT_EQ(PS::getFloat(in.handle, "float"), 0.1f);
    // An empty value has length 0 but is still present; contains is what shows that the key
    // exists.
    EXPECT_EQ(PS::getLength(in.handle, "empty"), 0);
    EXPECT_EQ(PS::contains(in.handle, "empty"), 1);
}

TEST(PropertiesServices, LoadAndSaveFailures) {
    TempFolder folder;
    Handle store;
    PS::setString(store.handle, "a", "1");
    // A missing file is an empty success; a folder that is missing fails the save.
    EXPECT_EQ(PS::load(store.handle, folder.file("missing.conf").c_str()), 1);
    // Loading a missing file reports success and leaves the pairs already in the store alone.
    EXPECT_EQ(PS::getString(store.handle, "a"), std::string("1"));
    EXPECT_EQ(PS::save(store.handle, folder.file("no\\such\\user.conf").c_str()), 0);

    // A file that exists but cannot be opened is a failure, not an empty store.
    folder.write("locked.conf", "\xEF\xBB\xBFk=v\n");
    std::wstring locked = hs::utf8ToWide(folder.file("locked.conf"));
    // Share mode 0 makes any other open of the file fail until this handle is closed. The load
    // repeated after CloseHandle succeeds, which shows that the lock was the cause and not the
    // content.
    HANDLE exclusive = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    Handle other;
    EXPECT_EQ(PS::load(other.handle, folder.file("locked.conf").c_str()), 0);
    CloseHandle(exclusive);
    EXPECT_EQ(PS::load(other.handle, folder.file("locked.conf").c_str()), 1);
    EXPECT_STREQ(PS::getString(other.handle, "k"), "v");

    // Malformed UTF-8 after a mark fails the load; pairs before it stay.
    folder.write("bad.conf", "\xEF\xBB\xBF" "a=1\nb=\xC3\x28\n");
    Handle bad;
    // The byte C3 opens a two-byte character, but 28 cannot continue one, so the line of "b" is
    // malformed. The line of "a" was already taken in by then, so a failed load can leave a partly
    // filled store.
    EXPECT_EQ(PS::load(bad.handle, folder.file("bad.conf").c_str()), 0);
    EXPECT_STREQ(PS::getString(bad.handle, "a"), "1");

    // Leftovers of saves that never ended do not block a save.
    const std::string keep = folder.file("keep.conf");
    // Both folder names match the pattern counted at the end of this test, so that count must be
    // exactly 2: more would mean that a save left something behind.
    hs::createDirectory(folder.file("~~helio~1~keep.conf"));
    hs::createDirectory(folder.file("~~helio~2~keep.conf.lock"));
    EXPECT_EQ(PS::save(store.handle, keep.c_str()), 1);
    EXPECT_NE(folder.read("keep.conf").find("a=1"), std::string::npos);

    // A save that cannot complete leaves the old file untouched.
    folder.write("keep.conf", "old=1\n");
    // Held without sharing, the target cannot be replaced. The handle has to be closed before the
    // read below, which it would block as well.
    HANDLE held = CreateFileW(hs::utf8ToWide(keep).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(PS::save(store.handle, keep.c_str()), 0);
    CloseHandle(held);
    EXPECT_EQ(folder.read("keep.conf"), "old=1\n");
    EXPECT_EQ(hs::listFiles(folder.file("~~helio~*~keep.conf*")).size(), 2u);  // only the planted folders
}

// Two saves of one file at once (two editors closing together) each succeed,
// and the file is then one of them whole, never a mix.
TEST(PropertiesServices, ParallelSavesLeaveOneCompleteFile) {
    TempFolder folder;
    const std::string path = folder.file("user.conf");
    Handle stores[2];
    std::string expected[2];
    // The two stores share their 200 keys but differ in all values, 40 times 'a' against 40 times
    // 'b', so a mixed file would match neither expectation. The expected bytes come from a save of
    // each store to a file of its own, with no other save running.
    for (int s = 0; s < 2; ++s) {
        for (int k = 0; k < 200; ++k)
            PS::setString(stores[s].handle, ("key" + std::to_string(k)).c_str(), std::string(40, char('a' + s)).c_str());
        const std::string single = folder.file("single" + std::to_string(s));
        ASSERT_EQ(PS::save(stores[s].handle, single.c_str()), 1);
        expected[s] = folder.read("single" + std::to_string(s));
    }
    // Whether the two saves really overlap is a matter of timing, hence the repeats. The first
    // round starts without a target; later rounds replace the file of the round before.
    for (int round = 0; round < 30; ++round) {
        int results[2] = {-1, -1};
        // The threads write different elements of results, and the join comes before either is
        // read, so no lock is needed.
        std::thread other([&] { results[1] = PS::save(stores[1].handle, path.c_str()); });
        results[0] = PS::save(stores[0].handle, path.c_str());
        other.join();
        EXPECT_EQ(results[0], 1) << round;
        EXPECT_EQ(results[1], 1) << round;
        const std::string bytes = folder.read("user.conf");
        EXPECT_TRUE(bytes == expected[0] || bytes == expected[1]) << round;
    }
    EXPECT_TRUE(hs::listFiles(folder.file("~~helio~*")).empty());
}

// Gives a test an empty system property store that AppServices finds through the naming service.
// SetUp remembers the naming table and box handler it replaces, and TearDown puts them back for
// the tests that follow.
class UserPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        linkCoreServiceTables();
        previousNaming = hssdk::namingServices;
        helioscribe::plugin::registerNamingServices();
        // Has to be set before the add below, which goes through this pointer.
        hssdk::namingServices = helioscribe::plugin::namingServicesTable();
        systemProperties = PS::addRef(createPropertyHandle(KeyRule::anyPair));
        hssdk::namingServices->add("hssdk::SystemProperties", propertiesServiceTable, systemProperties);
        previousHandler = hs::setMessageBoxHandler(recordBox);
        shownBoxes.clear();
    }
    void TearDown() override {
        // The order matters: the entry is removed while the fixture's naming table is still in
        // place, and before the release, so that the naming service never lists a handle that has
        // been given up.
        hssdk::namingServices->remove("hssdk::SystemProperties");
        PS::release(systemProperties);
        hssdk::namingServices = previousNaming;
        hs::setMessageBoxHandler(previousHandler);
    }
    // Sets the two keys loadUserProperties depends on: the folder, and the full path of the file
    // in it.
    void setConfig(const std::string& folder, const std::string& file) {
        PS::setString(systemProperties, "user.config.path", folder.c_str());
        PS::setString(systemProperties, "user.config", file.c_str());
    }

    const hssdk::NamingServices* previousNaming = nullptr;
    void* systemProperties = nullptr;
    hs::MessageBoxHandler previousHandler = nullptr;
};

TEST_F(UserPropertiesTest, FirstRunCreatesFolderAndEmptyFileThenLoads) {
    TempFolder folder;
    std::string config = folder.file("Helioscribe");
    setConfig(config, config + "/user.conf");
    EXPECT_EQ(AppServices::getSystemProperties(), systemProperties);
    Handle user;
    // Neither the folder nor the file exists yet. The call creates both, and an empty file counts
    // as a successful load.
    EXPECT_EQ(AppServices::loadUserProperties(user.handle), 1);
    EXPECT_TRUE(hs::fileExists(config + "/user.conf"));
    EXPECT_TRUE(propertyStore(user.handle)->keys().empty());

    folder.write("Helioscribe\\user.conf", "\xEF\xBB\xBFwindow.width=640\n");
    EXPECT_EQ(AppServices::loadUserProperties(user.handle), 1);
    EXPECT_EQ(PS::getInt(user.handle, "window.width"), 640);
    EXPECT_TRUE(shownBoxes.empty());
}

TEST_F(UserPropertiesTest, FailuresReturnZero) {
    TempFolder folder;
    Handle user;
    // SetUp made a fresh system store, so neither key is set yet.
    EXPECT_EQ(AppServices::loadUserProperties(user.handle), 0);  // no user.config.path
    // Only one folder level is created: "a" is missing, so "a\b" cannot be made. This failure
    // shows no box.
    setConfig(folder.file("a\\b"), folder.file("a\\b\\user.conf"));
    EXPECT_EQ(AppServices::loadUserProperties(user.handle), 0);  // parent folder missing
    EXPECT_TRUE(shownBoxes.empty());

    std::string file = folder.file("missing\\user.conf");
    // Here the folder exists, so that step passes, but the file lies in a subfolder that does not.
    // Creating it fails, and the user is told in exactly one box.
    setConfig(folder.path(), file);
    EXPECT_EQ(AppServices::loadUserProperties(user.handle), 0);
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0], "Helioscribe: Access denied: " + file + "! (48)");
}

TEST(AppServices, LastErrorTextPerThread) {
    std::string mine, theirs;
    // The text is copied into a string inside the thread, because the per-thread text does not
    // outlive its thread.
    std::thread other([&] {
        SetLastError(5);
        theirs = AppServices::lastErrorText();
    });
    // Set only after the other thread is started, since starting a thread may itself change this
    // thread's last error.
    SetLastError(2);
    mine = AppServices::lastErrorText();
    other.join();
    EXPECT_EQ(mine, hs::errorText(2));
    EXPECT_EQ(theirs, hs::errorText(5));
    EXPECT_EQ(AppServices::getBatch(), nullptr);
    EXPECT_EQ(AppServices::isBatchBusy(), 0);
}
