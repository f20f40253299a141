/*
 * Tests how the process environment becomes keys of a PropertyStore, and what happens when the
 * temporary folder is missing or its path is too long. SetUp saves the controlled variables and
 * installs recordBox as message box handler, a test changes variables through set(), and TearDown
 * puts them back. Variables must be set before initSystemProperties runs on a fresh store; where
 * the config location is tested, initUserConfigLocation follows on the same store.
 */
#include "helioscribe/core/SystemProperties.h"

#include "helioscribe/system/Environment.h"
#include "helioscribe/system/MessageBox.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace helioscribe::core;
namespace hs = helioscribe::system;

namespace {

// Global because the handler is a plain function with no object to write to. It outlives a single
// test, so SetUp empties it.
std::vector<std::string> shownBoxes;

int recordBox(const char* text, const char* caption, unsigned flags) {
    shownBoxes.push_back(std::string(caption) + ": " + text);
    return 1;
}

// A name that a test passes to set() has to be listed here, or its value leaks into later tests.
// The helio names at the end are listed because initialisation itself writes to the environment.
const char* const controlledVariables[] = {
    "HELIO_USER_DIR", "USERPROFILE", "HOME", "APPDATA", "TMP", "DISPLAY", "XAUTHORITY", "SHELL",
    "winsysdir", "windir", "cpu.count", "HELIO_TEST_LONG", "HELIO_TEST_LINES",
    "helio.sse.support", "helio.sse2.support", "helio.cpu.count",
};

// Each test starts from the real environment with the variables it names
// set or unset, and leaves the process environment, the locale and the
// message box handler as it found them.
class SystemPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : controlledVariables) {
            // Asking hasEnvironment first keeps an unset variable apart from one with a value: it
            // is saved as nullopt, and TearDown then passes null to set().
            saved.emplace_back(name, hs::hasEnvironment(name) ? std::optional(hs::getEnvironment(name)) : std::nullopt);
        }
        // A null locale only queries. The result is copied because a later setlocale call may
        // overwrite the buffer it points to.
        locale = std::setlocale(LC_ALL, nullptr);
        previousHandler = hs::setMessageBoxHandler(recordBox);
        shownBoxes.clear();
    }
    void TearDown() override {
        for (auto& [name, value] : saved) set(name.c_str(), value ? value->c_str() : nullptr);
        std::setlocale(LC_ALL, locale.c_str());
        hs::setMessageBoxHandler(previousHandler);
    }
    static void set(const char* name, const char* value) {
        // Null and the empty string both give "NAME=", the form used here to unset a variable.
        hs::putEnvironment((std::string(name) + "=" + (value ? value : "")).c_str());
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    std::string locale;
    hs::MessageBoxHandler previousHandler = nullptr;
};

// Turns a null result into a visible marker, so a missing key can be compared like a value and is
// not confused with an empty one.
std::string valueOf(const PropertyStore& store, const char* key) {
    const char* value = store.getString(key);
    return value ? value : "<absent>";
}

} // namespace

TEST_F(SystemPropertiesTest, FillsEveryKeyFromAControlledEnvironment) {
    set("HELIO_USER_DIR", "C:\\users\\helio");
    set("USERPROFILE", "C:\\users\\ann");
    set("APPDATA", "C:\\users\\ann\\AppData\\Roaming");
    set("cpu.count", "99");
    // 1000 two-byte characters after one byte: 2047 bytes would end inside one.
    std::string longValue = "x";
    for (int i = 0; i < 1000; ++i) longValue += "\xC3\xA9";
    longValue += "tail";
    set("HELIO_TEST_LONG", longValue.c_str());

    PropertyStore store(KeyRule::anyPair);
    // The count 24 is expected to come out as 16, and the 99 set in the environment as cpu.count
    // must not win over it.
    initSystemProperties(store, 24);
    initUserConfigLocation(store);

    std::string processDir = hs::directory(hs::moduleFileName());
    // HELIO_USER_DIR wins over USERPROFILE for user.home. Joined parts get a forward slash even
    // after a path with backslashes. The last two rows are environment variables found under their
    // own names.
    struct Expected { const char* key; std::string value; } expected[] = {
        {"working.dir", hs::currentDirectory()},
        {"process.dir", processDir},
        {"licenses.dir", processDir + "/licenses"},
        {"plug-ins.dir", processDir + "/plug-ins"},
        {"user.home", "C:\\users\\helio"},
        {"user.appdata", "C:\\users\\ann\\AppData\\Roaming"},
        {"cpu.count", "16"},
        {"plug-in.version", "1.0"},
        {"user.config.path", "C:\\users\\ann\\AppData\\Roaming/Helioscribe"},
        {"user.config", "C:\\users\\ann\\AppData\\Roaming/Helioscribe/user.conf"},
        {"HELIO_TEST_LONG", longValue.substr(0, 2045)},
        {"USERPROFILE", "C:\\users\\ann"},
    };
    for (const Expected& e : expected) EXPECT_EQ(valueOf(store, e.key), e.value) << e.key;
    EXPECT_EQ(processDir.back() != '\\', true);
    EXPECT_EQ(hs::getEnvironment("helio.cpu.count"), "16");

    for (const char* key : {"sse.support", "sse2.support"}) {
        std::string value = valueOf(store, key);
        EXPECT_TRUE(value == "0" || value == "1") << key;
        EXPECT_EQ(hs::getEnvironment((std::string("helio.") + key).c_str()), value) << key;
    }
    EXPECT_EQ(valueOf(store, "locale.decimal_point").size(), 1u);
    EXPECT_EQ(valueOf(store, "locale.ISO639").size(), 2u);
    EXPECT_NE(valueOf(store, "locale.language"), "<absent>");
    EXPECT_TRUE(hs::fileExists(valueOf(store, "user.temp")));
    EXPECT_EQ(store.contains("helio.running.under.wine"), isRunningUnderWine());
    // The message after << is evaluated only on failure, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(shownBoxes.empty()) << shownBoxes.front();
}

TEST_F(SystemPropertiesTest, CutsLongValuesAtCharacterBoundaries) {
    // The limit counts bytes, and a character that does not fit whole is dropped. With two
    // three-byte characters and a limit of 5, the second would need bytes 4 to 6, so 3 bytes
    // remain; a four-byte character with a limit of 3 leaves nothing.
    struct Case { std::string text; size_t max; std::string cut; } cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"a\xC3\xA9", 2, "a"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80z", 4, "\xF0\x9F\x98\x80"},
        {"\xF0\x9F\x98\x80z", 3, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(cutUtf8(c.text, c.max), c.cut) << c.text << " " << c.max;
}

TEST_F(SystemPropertiesTest, UserFoldersAndConfigLocation) {
    // The user home is looked for in HELIO_USER_DIR, USERPROFILE and HOME, in that order. Without
    // APPDATA, user.appdata falls back to the user home and the config folder is named
    // .helioscribe instead of Helioscribe. The reverse does not hold: in the fourth row APPDATA
    // alone leaves user.home absent.
    struct Case {
        const char *helio, *profile, *home, *appData;
        const char *userHome, *userAppData, *config;
    } cases[] = {
        {"C:\\h", "C:\\p", "C:\\o", nullptr, "C:\\h", "C:\\h", "C:\\h/.helioscribe/user.conf"},
        {"", "C:\\p", "C:\\o", nullptr, "C:\\p", "C:\\p", "C:\\p/.helioscribe/user.conf"},
        {nullptr, nullptr, "/home/o", nullptr, "/home/o", "/home/o", "/home/o/.helioscribe/user.conf"},
        {nullptr, nullptr, nullptr, "C:\\a", "<absent>", "C:\\a", "C:\\a/Helioscribe/user.conf"},
        {nullptr, nullptr, nullptr, nullptr, "<absent>", "<absent>", "<absent>"},
    };
    for (const Case& c : cases) {
        set("HELIO_USER_DIR", c.helio);
        set("USERPROFILE", c.profile);
        set("HOME", c.home);
        set("APPDATA", c.appData);
        PropertyStore store(KeyRule::anyPair);
        initSystemProperties(store);
        initUserConfigLocation(store);
        EXPECT_EQ(valueOf(store, "user.home"), c.userHome) << c.userHome;
        EXPECT_EQ(valueOf(store, "user.appdata"), c.userAppData) << c.userHome;
        EXPECT_EQ(valueOf(store, "user.config"), c.config) << c.userHome;
        EXPECT_EQ(store.contains("user.config.path"), store.contains("user.config"));
    }
}

TEST_F(SystemPropertiesTest, WineNeedsThreeSigns) {
    helioscribe::testing::TempFolder folder;
    std::string bare = folder.file("bare");
    std::string full = folder.file("full");
    for (const std::string& windir : {bare, full}) {
        hs::createDirectory(windir);
        hs::createDirectory(windir + "\\system32");
        hs::createDirectory(windir + "\\system32\\drivers");
    }
    folder.write("full\\system32\\drivers\\pciide.sys", "x");
    folder.write("full\\system32\\drivers\\atapi.sys", "x");

    // DISPLAY, XAUTHORITY, SHELL and winsysdir count as one sign each, both drivers missing as
    // two. The fifth row therefore reaches 1 + 2 = 3. In the fourth row the drivers are missing
    // too, but winsysdir keeps them from being counted, so the sum is 1 and not 3. An unset windir
    // adds nothing.
    struct Case { bool display, xauthority, shell; const char* winsysdir; std::string windir; bool wine; } cases[] = {
        {true, true, true, nullptr, full, true},      // three variables suffice
        {true, true, false, nullptr, full, false},    // two signs are not enough
        {true, true, false, "C:\\w", full, true},
        {false, false, false, "C:\\w", bare, false},  // winsysdir hides the driver test
        {true, false, false, nullptr, bare, true},    // both drivers missing: two signs
        {false, false, false, nullptr, bare, false},
        {true, false, false, nullptr, "", false},
    };
    for (const Case& c : cases) {
        set("DISPLAY", c.display ? ":0" : nullptr);
        set("XAUTHORITY", c.xauthority ? "/x" : nullptr);
        set("SHELL", c.shell ? "/bin/sh" : nullptr);
        set("winsysdir", c.winsysdir);
        set("windir", c.windir.empty() ? nullptr : c.windir.c_str());
        EXPECT_EQ(isRunningUnderWine(), c.wine)
            << c.display << c.xauthority << c.shell << " " << (c.winsysdir ? c.winsysdir : "-") << " " << c.windir;
    }
    set("windir", nullptr);
    set("DISPLAY", ":0");
    set("XAUTHORITY", "/x");
    set("SHELL", "/bin/sh");
    PropertyStore store(KeyRule::anyPair);
    initSystemProperties(store);
    EXPECT_EQ(valueOf(store, "helio.running.under.wine"), "1");
}

TEST_F(SystemPropertiesTest, MissingTemporaryFolderIsReported) {
    helioscribe::testing::TempFolder folder;
    std::string missing = folder.file("gone");
    set("TMP", missing.c_str());
    PropertyStore store(KeyRule::anyPair);
    initSystemProperties(store);
    // The missing folder is reported, but its path still goes into the store.
    EXPECT_EQ(valueOf(store, "user.temp"), missing);
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0], "Helioscribe: no temporary path found!");
}

// A temporary folder too long for the system is taken by its short name;
// one too long even so is named in one box, with the reason.
TEST_F(SystemPropertiesTest, ATemporaryFolderTooLongIsTakenByItsShortNameOrNamedInABox) {
    helioscribe::testing::TempFolder folder;
    // Both paths grow folder by folder, each parent created before its child. A long name adds 40
    // characters, its short form far fewer. The second path adds 9 a turn and is measured without
    // the base folder, so the added part passes the limit alone: with MAX_PATH at 260 that takes
    // 29 folders, 261 characters.
    std::string longNames = folder.path(), eightLetters = folder.path();
    while (longNames.size() <= MAX_PATH) hs::createDirectory(longNames += "\\a folder name longer than eight letters");
    // Eight-letter names are their own short names: these alone are too long.
    while (eightLetters.size() <= folder.path().size() + MAX_PATH) hs::createDirectory(eightLetters += "\\abcdefgh");

    set("TMP", longNames.c_str());
    PropertyStore shortened(KeyRule::anyPair);
    initSystemProperties(shortened);
    EXPECT_TRUE(shownBoxes.empty()) << ::testing::PrintToString(shownBoxes);
    const std::string temp = valueOf(shortened, "user.temp");
    EXPECT_LT(temp.size(), size_t(MAX_PATH)) << temp;
    EXPECT_TRUE(hs::fileExists(temp)) << temp;

    set("TMP", eightLetters.c_str());
    PropertyStore refused(KeyRule::anyPair);
    initSystemProperties(refused);
    EXPECT_EQ(valueOf(refused, "user.temp"), "/tmp");
    // Comparing the whole vector allows exactly one box. It is not emptied between the two halves,
    // so a box from the first would show here too.
    EXPECT_EQ(shownBoxes, std::vector<std::string>{"Helioscribe: The temporary folder '" + eightLetters +
                                                   "' cannot be used: its path is too long, even in its short "
                                                   "form.\n\nSet TMP and TEMP to a folder with a shorter path."});
}

// The environment copy keeps names that are no file keys; the first '='
// ends the name, so the drive entries give the empty key.
TEST_F(SystemPropertiesTest, EnvironmentCopyKeepsEveryNonEmptyValue) {
    set("HELIO_TEST_LINES", "one\ntwo=three");
    PropertyStore store(KeyRule::anyPair);
    initSystemProperties(store);
    EXPECT_EQ(valueOf(store, "HELIO_TEST_LINES"), "one\ntwo=three");
    // This would fail if an earlier test had left the variable in the environment, since the copy
    // would pick it up; TearDown prevents that.
    EXPECT_EQ(store.contains("helio.cpu.count"), false);
}
