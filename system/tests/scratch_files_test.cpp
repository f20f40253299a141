#include "helioscribe/system/ScratchFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "helioscribe/system/AllocatorServices.h"
#include "helioscribe/system/MemoryFileHelperServices.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Process.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/FileBytes.h"
#include "helioscribe/testing/HostFiles.h"
#include "helioscribe/testing/TempFolder.h"

using namespace helioscribe::system;
using helioscribe::testing::TempFolder;
using helioscribe::testing::hostPath;
using helioscribe::testing::startOnHost;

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

std::string take(char* block) {
    std::string text = block ? block : "";
    AllocatorServices::free(block);
    return text;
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

// A root whose path is longer than MAX_PATH, named in full or by its short
// name: a run's folder and lock go with the run, and those of an ended run
// go at the next start, as in any other root.
TEST(SessionFolderTest, ALongRootLosesTheFoldersAndLocksOfItsSessions) {
    TempFolder base;
    std::string longRoot = base.path();
    while (longRoot.size() < 328) createDirectory(longRoot += "\\a folder name longer than eight letters");
    wchar_t shortName[MAX_PATH] = L"";
    const DWORD shortLength = GetShortPathNameW(utf8ToWide("\\\\?\\" + longRoot).c_str(), shortName, MAX_PATH);
    ASSERT_GT(shortLength, 4u);
    ASSERT_LT(shortLength, DWORD(MAX_PATH));
    const std::string shortRoot = wideToUtf8(shortName + 4);
    for (const std::string& root : {longRoot, shortRoot}) {
        SCOPED_TRACE(root);
        std::unique_ptr<SessionFolder> running = SessionFolder::create(root);
        ASSERT_NE(running, nullptr);
        const std::string folder = running->path();
        ASSERT_TRUE(helioscribe::testing::writeFileBytes(folder + "\\#1helio.txt", "job"));
        running.reset();
        EXPECT_FALSE(exists(folder));
        EXPECT_FALSE(exists(folder + ".lock"));

        const std::string ended = root + "\\~~helio~session~7-0";
        helioscribe::testing::writeFileBytes(ended + ".lock", "");
        createDirectory(ended);
        helioscribe::testing::writeFileBytes(ended + "\\#1helio.txt", "job");
        removeEndedSessions(root);
        EXPECT_FALSE(exists(ended));
        EXPECT_FALSE(exists(ended + ".lock"));
    }
}

// No folder to make one in: no session, and the reason is the system's.
TEST(SessionFolderTest, NoRootNoSession) {
    TempFolder root;
    SetLastError(0);
    EXPECT_EQ(SessionFolder::create(root.file("missing")), nullptr);
    EXPECT_NE(GetLastError(), 0u);
    removeEndedSessions(root.file("missing"));
}

// Only the names a run gives its folder and lock are cleaned: a user's
// files of a like name stay, with the folders beside them.
TEST(SessionFolderTest, NamesNotOfTheSessionFormStay) {
    TempFolder root;
    const std::string users[] = {"~~helio~session~notes", "~~helio~session~12",    "~~helio~session~12-",
                                 "~~helio~session~-3",    "~~helio~session~12-3x", "~~helio~session~12-3 copy"};
    for (const std::string& name : users) leaveEndedSession(root, name);
    leaveEndedSession(root, "~~helio~session~12-3");
    removeEndedSessions(root.path());
    for (const std::string& name : users) {
        EXPECT_TRUE(exists(root.file(name + ".lock"))) << name;
        EXPECT_EQ(root.read(name + "\\#1helio.txt"), "job") << name;
    }
    EXPECT_FALSE(exists(root.file("~~helio~session~12-3")));
    EXPECT_FALSE(exists(root.file("~~helio~session~12-3.lock")));
}

// Links in an ended run's folder, a link in the place of the folder, or one
// in the place of its lock file, are never followed: the user's files and
// folder they lead to stay whole, while the run's own files go.
TEST(SessionFolderTest, ALinkInAnEndedSessionIsNeverFollowed) {
    TempFolder root;
    root.write("user.txt", "a user's");
    root.write("user.doc", "a user's");
    createDirectory(root.file("user"));
    root.write("user\\kept.txt", "a user's");
    createDirectory(root.file("user\\empty"));
    leaveEndedSession(root, "~~helio~session~12-3");
    root.write("~~helio~session~12-4.lock", "");
    createDirectory(root.file("~~helio~session~12-5"));
    root.write("~~helio~session~12-5\\#1helio.txt", "job");
    const std::string session = root.file("~~helio~session~12-3");
    const std::string lockLink = root.file("~~helio~session~12-5.lock");
    const bool linked = helioscribe::testing::makeSymbolicLink(root.file("user.txt"), session + "\\file-link", false) &&
                        helioscribe::testing::makeSymbolicLink(root.file("user"), session + "\\jobs\\folder-link", true) &&
                        helioscribe::testing::makeSymbolicLink(root.file("user\\empty"), session + "\\empty-link", true) &&
                        helioscribe::testing::makeSymbolicLink(root.file("user"), root.file("~~helio~session~12-4"), true) &&
                        helioscribe::testing::makeSymbolicLink(root.file("user.doc"), lockLink, false);
    if (!linked) GTEST_SKIP() << "no symbolic links can be made here";

    removeEndedSessions(root.path());
    EXPECT_EQ(root.read("user.txt"), "a user's");
    EXPECT_EQ(root.read("user.doc"), "a user's");
    EXPECT_EQ(root.read("user\\kept.txt"), "a user's");
    EXPECT_TRUE(exists(root.file("user\\empty")));
    EXPECT_FALSE(exists(session + "\\#1helio.txt"));
    EXPECT_FALSE(exists(session + "\\jobs\\~~helio~b_action~1"));
    // Wine opens what a link leads to, and would delete that through any
    // handle or name of the link: the lock that is a link stays there, and
    // its folder with it. Elsewhere the link goes as itself.
    const bool underWine = !hostPath(session).empty();
    EXPECT_EQ(exists(lockLink), underWine);
    EXPECT_EQ(exists(root.file("~~helio~session~12-5\\#1helio.txt")), underWine);

    // What the system could not remove as a link goes from the host side.
    if (underWine) {
        const std::string place = root.file("~~helio~session~12-4");
        ASSERT_TRUE(startOnHost({"Z:\\bin\\rm", "-rf", hostPath(session), hostPath(place), hostPath(lockLink)}));
        EXPECT_TRUE(helioscribe::testing::waitUntil([&] { return !exists(session) && !exists(place) && !exists(lockLink); }));
        EXPECT_EQ(root.read("user\\kept.txt"), "a user's");
        EXPECT_EQ(root.read("user.doc"), "a user's");
    }
}

// A running session's folder is held: the system refuses to remove it. One
// removed all the same (from outside the system's sharing rules) is made
// again by the next job's files or backup file; a folder that is no session
// of this program is never made.
TEST(SessionFolderTest, ARemovedSessionFolderIsMadeAgainForTheNextScratchFile) {
    TempFolder root;
    std::unique_ptr<SessionFolder> running = SessionFolder::create(root.path());
    ASSERT_NE(running, nullptr);
    EXPECT_FALSE(RemoveDirectoryW(utf8ToWide(running->path()).c_str())) << "the running session's folder went";

    const std::string own = root.file("~~helio~session~" + std::to_string(GetCurrentProcessId()) + "-77");
    const std::string others = root.file("~~helio~session~" + std::to_string(GetCurrentProcessId() + 4) + "-0");
    const std::string jobs[] = {own, others, root.file("jobs")};
    for (const std::string& folder : jobs) {
        createDirectory(folder);
        ASSERT_TRUE(RemoveDirectoryW(utf8ToWide(folder).c_str()));
        int32_t n = 1;
        const bool claimed = claimNumberedFiles(n, [&](int32_t candidate) {
            return std::vector<std::string>{folder + "/#" + std::to_string(candidate) + "helio.txt"};
        });
        EXPECT_EQ(claimed, folder == own) << folder;
        EXPECT_EQ(exists(folder + "\\#1helio.txt"), folder == own) << folder;

        DeleteFileW(utf8ToWide(folder + "\\#1helio.txt").c_str());
        RemoveDirectoryW(utf8ToWide(folder).c_str());
        const std::string backup = take(MemoryFileHelperServices::createTempFile((folder + "\\b_action").c_str(), 1));
        EXPECT_EQ(!backup.empty(), folder == own) << folder;
        EXPECT_EQ(exists(backup), folder == own) << backup;
        if (!backup.empty()) DeleteFileW(utf8ToWide(backup).c_str());
        RemoveDirectoryW(utf8ToWide(folder).c_str());
    }

    // Under Wine the running session's folder can go from the host side,
    // despite its hold; the next job's file makes it again.
    const std::string host = hostPath(running->path());
    if (!host.empty()) {
        ASSERT_TRUE(startOnHost({"Z:\\bin\\rm", "-rf", host}));
        ASSERT_TRUE(helioscribe::testing::waitUntil([&] { return !exists(running->path()); }));
        int32_t n = 1;
        EXPECT_TRUE(claimNumberedFiles(n, [&](int32_t candidate) {
            return std::vector<std::string>{running->path() + "\\#" + std::to_string(candidate) + "hdrshopin.pfm"};
        }));
        EXPECT_TRUE(exists(running->path() + "\\#1hdrshopin.pfm"));
    }
    const std::string folder = running->path();
    running.reset();
    EXPECT_FALSE(exists(folder));
}
