#include "helioscribe/system/ScratchFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/FileBytes.h"
#include "helioscribe/testing/TempFolder.h"

using namespace helioscribe::system;
using helioscribe::testing::TempFolder;

namespace {

bool exists(const std::string& path) { return GetFileAttributesW(utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// What a run that ended left: its lock (held by nobody) and its folder.
void leaveEndedSession(const TempFolder& root, const std::string& name) {
    root.write(name + ".lock", "");
    createDirectory(root.file(name));
    createDirectory(root.file(name + "\\jobs"));
    root.write(name + "\\#1helio.txt", "job");
    root.write(name + "\\jobs\\~~helio~b_action~1", "backup");
}

} // namespace

// Only the folders of runs that have ended go: a running one's (its lock
// held), a folder without its lock and every other file stay. A file that
// a process still holds keeps its folder and lock for a later start.
TEST(SessionFolderTest, ANewStartRemovesWhatEndedRunsLeftAndNothingElse) {
    TempFolder root;
    std::unique_ptr<SessionFolder> running = SessionFolder::create(root.path());
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->path().rfind(root.path() + "\\~~helio~session~" + std::to_string(GetCurrentProcessId()) + "-", 0),
              0u)
        << running->path();
    const std::string runningFile = running->path() + "\\#1hdrshopin.pfm";
    ASSERT_TRUE(helioscribe::testing::writeFileBytes(runningFile, "in"));
    std::unique_ptr<SessionFolder> second = SessionFolder::create(root.path());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->path(), running->path());

    leaveEndedSession(root, "~~helio~session~7-0");
    leaveEndedSession(root, "~~helio~session~8-0");
    createDirectory(root.file("~~helio~session~9-0"));  // no lock: not known to have ended
    root.write("#1helio.txt", "a user's");
    root.write("~~helio~b_action~1", "a user's");
    HANDLE held = CreateFileW(utf8ToWide(root.file("~~helio~session~8-0\\#1helio.txt")).c_str(), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    removeEndedSessions(root.path());
    EXPECT_FALSE(exists(root.file("~~helio~session~7-0")));
    EXPECT_FALSE(exists(root.file("~~helio~session~7-0.lock")));
    EXPECT_TRUE(exists(root.file("~~helio~session~8-0\\#1helio.txt")));
    EXPECT_TRUE(exists(root.file("~~helio~session~8-0.lock")));
    EXPECT_TRUE(exists(root.file("~~helio~session~9-0")));
    EXPECT_TRUE(exists(runningFile));
    EXPECT_TRUE(exists(second->path()));
    EXPECT_EQ(root.read("#1helio.txt"), "a user's");
    EXPECT_EQ(root.read("~~helio~b_action~1"), "a user's");

    CloseHandle(held);
    removeEndedSessions(root.path());
    EXPECT_FALSE(exists(root.file("~~helio~session~8-0")));
    EXPECT_FALSE(exists(root.file("~~helio~session~8-0.lock")));

    // A run that ends takes its folder and lock along.
    const std::string folder = running->path();
    running.reset();
    EXPECT_FALSE(exists(folder));
    EXPECT_FALSE(exists(folder + ".lock"));
    EXPECT_TRUE(exists(second->path()));
}

// No folder to make one in: no session, and the reason is the system's.
TEST(SessionFolderTest, NoRootNoSession) {
    TempFolder root;
    SetLastError(0);
    EXPECT_EQ(SessionFolder::create(root.file("missing")), nullptr);
    EXPECT_NE(GetLastError(), 0u);
    removeEndedSessions(root.file("missing"));
}
