#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/SaveFile.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/FileBytes.h"
#include "helioscribe/testing/StartProcess.h"
#include "helioscribe/testing/HostFiles.h"
#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace helioscribe::system;
using helioscribe::testing::TempFolder;

namespace {

uint32_t ioCodeOf(auto&& f) {
    try {
        f();
    } catch (const IoException& e) {
        EXPECT_STREQ(e.what(), "system : I/O exception");
        return e.code;
    }
    ADD_FAILURE() << "no IoException";
    return 0xFFFFFFFFu;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(Paths, SplitTable) {
    struct Case { const char* path; const char* file; const char* base; const char* ext; const char* dir; };
    const Case cases[] = {
        {"C:\\a\\b.tar.gz", "b.tar.gz", "b", "gz", "C:\\a"},
        {"C:\\b.txt", "b.txt", "b", "txt", "C:"},
        {"a.", "a.", "a", "", ""},
        {"a", "a", "a", "", ""},
        {".profile", ".profile", "", "profile", ""},
        {"C:x", "x", "x", "", "C:"},
        {"a/", "", "", "", "a"},
        {"a/b/", "", "", "", "a/b"},
        {"/x", "x", "x", "", ""},
        {"C:\\x", "x", "x", "", "C:"},
        {"x", "x", "x", "", ""},
        {"", "", "", "", ""},
        {":", "", "", "", ":"},
        {":x", "x", "x", "", ":"},
        {"\\", "", "", "", ""},
        {"dir/sub\\f.tif", "f.tif", "f", "tif", "dir/sub"},
        {"C:", "", "", "", "C:"},
        {"a.b/c", "c", "c", "", "a.b"},
        {"\\\\server\\share\\f", "f", "f", "", "\\\\server\\share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileName(c.path), c.file);
        EXPECT_EQ(baseName(c.path), c.base);
        EXPECT_EQ(extension(c.path), c.ext);
        EXPECT_EQ(directory(c.path), c.dir);
    }
}

TEST(Paths, JoinTable) {
    struct Case { const char* first; const char* second; const char* joined; };
    const Case cases[] = {
        {"C:\\dir\\", "/x.tif", "C:\\dir\\x.tif"},
        {"dir", "", "dir\\"},
        {"", "x", "x"},
        {"/", "x", "/x"},
        {"\\", "x", "\\x"},
        {"\\\\server\\", "share", "\\\\server\\share"},
        {"a//", "\\\\b", "a\\b"},
        {"a", "b", "a\\b"},
        {"a/b", "c/d", "a/b\\c/d"},
        {"", "", ""},
        {"/", "", "/"},
        {"//", "//", "/"},
        {"C:", "x", "C:\\x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " + " + c.second);
        EXPECT_EQ(joinPath(c.first, c.second), c.joined);
    }
}

TEST(Paths, NativeAndSeparator) {
    EXPECT_EQ(separator(), '\\');
    EXPECT_EQ(nativePath("a/b\\c/"), "a\\b\\c\\");
    EXPECT_EQ(nativePath(""), "");
}

TEST(Paths, NotFoundErrors) {
    for (uint32_t code : {2u, 3u, 15u, 53u, 87u, 123u, 161u}) EXPECT_TRUE(isNotFoundError(code)) << code;
    for (uint32_t code : {0u, 5u, 32u, 18u, 183u}) EXPECT_FALSE(isNotFoundError(code)) << code;
}

TEST(Paths, TimeConversion) {
    EXPECT_EQ(fileTimeToSeconds(116444736000000000LL), 0);
    EXPECT_EQ(secondsToFileTime(0), 116444736000000000LL);
    EXPECT_EQ(fileTimeToSeconds(secondsToFileTime(1700000000)), 1700000000);
    // Truncation toward zero before 1970.
    EXPECT_EQ(fileTimeToSeconds(116444736000000000LL - 15000000), -1);
}

TEST(FileSystem, TypesChecksAndSizes) {
    TempFolder tmp;
    tmp.write("f.txt", "hello");
    const std::string file = tmp.file("f.txt");
    const std::string missing = tmp.file("missing.txt");

    EXPECT_EQ(fileType(missing), FileTypeNone);
    EXPECT_EQ(fileType(tmp.path()), FileTypeDirectory);
    EXPECT_EQ(fileType(file), FileTypeRegular);
    EXPECT_EQ(fileType(tmp.file("no/such/dir/x")), FileTypeNone);

    EXPECT_TRUE(fileExists(file));
    EXPECT_TRUE(fileExists(tmp.path()));
    EXPECT_FALSE(fileExists(missing));
    EXPECT_TRUE(isReadable(file));
    EXPECT_FALSE(isReadable(tmp.path()));
    EXPECT_FALSE(isReadable(missing));
    EXPECT_TRUE(isWritable(file));
    EXPECT_FALSE(isWritable(tmp.path()));
    EXPECT_FALSE(isWritable(missing));

    // Forward slashes work as well.
    std::string forward = file;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    EXPECT_TRUE(fileExists(forward));
    EXPECT_EQ(fileSize(forward), 5);

    EXPECT_EQ(fileSize(file), 5);
    EXPECT_EQ(ioCodeOf([&] { fileSize(tmp.path()); }), 2u);
    EXPECT_TRUE(isNotFoundError(ioCodeOf([&] { fileSize(missing); })));

    tmp.write("ro.txt", "x");
    ASSERT_TRUE(SetFileAttributesW(utf8ToWide(tmp.file("ro.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(isWritable(tmp.file("ro.txt")));
    EXPECT_TRUE(isReadable(tmp.file("ro.txt")));
    SetFileAttributesW(utf8ToWide(tmp.file("ro.txt")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FileSystem, CreateMoveRemove) {
    TempFolder tmp;
    const std::string dir = tmp.file("sub");
    createDirectory(dir);
    EXPECT_EQ(fileType(dir), FileTypeDirectory);
    EXPECT_EQ(ioCodeOf([&] { createDirectory(dir); }), uint32_t(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(isNotFoundError(ioCodeOf([&] { createDirectory(tmp.file("a\\b")); })));

    tmp.write("sub\\f.txt", "1");
    EXPECT_EQ(ioCodeOf([&] { removeFile(dir); }), uint32_t(ERROR_DIR_NOT_EMPTY));

    moveFile(tmp.file("sub/f.txt"), tmp.file("g.txt"));
    EXPECT_FALSE(fileExists(tmp.file("sub\\f.txt")));
    EXPECT_TRUE(fileExists(tmp.file("g.txt")));

    tmp.write("h.txt", "2");
    EXPECT_NE(ioCodeOf([&] { moveFile(tmp.file("h.txt"), tmp.file("g.txt")); }), 0u);
    EXPECT_EQ(tmp.read("g.txt"), "1");

    removeFile(dir);
    EXPECT_FALSE(fileExists(dir));
    removeFile(tmp.file("g.txt"));
    EXPECT_FALSE(fileExists(tmp.file("g.txt")));
    removeFile(tmp.file("g.txt"));           // missing: no error
    removeFile(tmp.file("no\\such\\x"));     // missing path: no error

    // UTF-8 names, including a character outside the BMP.
    const std::string name = tmp.file("\xC3\xA4-\xF0\x9F\x98\x80.txt");
    tmp.write("\xC3\xA4-\xF0\x9F\x98\x80.txt", "abc");
    EXPECT_TRUE(fileExists(name));
    EXPECT_EQ(fileSize(name), 3);
    auto listed = listFiles(tmp.file("*.txt"));
    ASSERT_EQ(listed.size(), 2u);
    // wideToUtf8 writes the surrogate pair as two three-byte sequences (Part
    // 1.105); the listed name converts back to the same UTF-16 name.
    const std::string& other = fileName(listed[0]) == "h.txt" ? listed[1] : listed[0];
    EXPECT_EQ(utf8ToWide(other), utf8ToWide(name));
    EXPECT_EQ(fileSize(other), 3);
}

TEST(FileSystem, ModificationTimes) {
    TempFolder tmp;
    tmp.write("f", "x");
    const int64_t when = 1500000000;
    setModificationTime(tmp.file("f"), when);
    EXPECT_EQ(modificationTime(tmp.file("f")), when);
    EXPECT_TRUE(isNotFoundError(ioCodeOf([&] { modificationTime(tmp.file("missing")); })));
    EXPECT_TRUE(isNotFoundError(ioCodeOf([&] { setModificationTime(tmp.file("missing"), when); })));

    // A directory goes through the directory-entry fallback.
    const int64_t dirTime = modificationTime(tmp.path());
    EXPECT_GT(dirTime, 1000000000);
}

TEST(FileSystem, ListFiles) {
    TempFolder tmp;
    tmp.write("a.tif", "");
    tmp.write("b.tif", "");
    tmp.write("c.txt", "");
    createDirectory(tmp.file("d"));

    // A directory name lists its entries joined to it.
    std::vector<std::string> all;
    for (const std::string& p : listFiles(tmp.path()))
        if (fileName(p) != "." && fileName(p) != "..") all.push_back(p);
    EXPECT_EQ(sorted(all), (std::vector<std::string>{tmp.file("a.tif"), tmp.file("b.tif"),
                                                     tmp.file("c.txt"), tmp.file("d")}));
    for (const std::string& p : listFiles(tmp.path()))
        EXPECT_EQ(directory(p), tmp.path()) << p;

    // A trailing separator gives the same.
    std::vector<std::string> trailing;
    for (const std::string& p : listFiles(tmp.path() + "/"))
        if (fileName(p) != "." && fileName(p) != "..") trailing.push_back(p);
    EXPECT_EQ(sorted(trailing), sorted(all));

    EXPECT_EQ(sorted(listFiles(tmp.file("*.tif"))),
              (std::vector<std::string>{tmp.file("a.tif"), tmp.file("b.tif")}));
    std::string forward = tmp.path() + "/*.txt";
    EXPECT_EQ(listFiles(forward), (std::vector<std::string>{tmp.file("c.txt")}));

    EXPECT_TRUE(listFiles(tmp.file("*.none")).empty());
    EXPECT_TRUE(listFiles(tmp.file("missing\\*.tif")).empty());
    EXPECT_TRUE(listFiles(tmp.file("d")).size() <= 2u);  // only '.' and '..' if any

    // A pattern without a directory gives bare names.
    wchar_t saved[MAX_PATH + 1];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH + 1, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(utf8ToWide(tmp.path()).c_str()));
    EXPECT_EQ(currentDirectory(), tmp.path());
    auto bare = listFiles("*.tif");
    auto dotted = listFiles(".\\*.txt");
    SetCurrentDirectoryW(saved);
    EXPECT_EQ(sorted(bare), (std::vector<std::string>{"a.tif", "b.tif"}));
    EXPECT_EQ(dotted, (std::vector<std::string>{".\\c.txt"}));
}

TEST(FileSystem, ProgramTempAndCurrentDirectories) {
    std::string module = moduleFileName();
    EXPECT_EQ(fileName(module), "system_tests.exe");
    EXPECT_EQ(fileType(module), FileTypeRegular);
    EXPECT_EQ(directory(module), helioscribe::testing::executableDirectory());

    std::string temp = tempPath();
    ASSERT_FALSE(temp.empty());
    EXPECT_NE(temp.back(), '\\');
    EXPECT_EQ(fileType(temp), FileTypeDirectory);

    std::string current = currentDirectory();
    EXPECT_EQ(fileType(current), FileTypeDirectory);

    wchar_t saved[MAX_PATH + 1];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH + 1, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\"));
    std::string root = currentDirectory();
    const std::string relative = fullPath("a/b.tif"), dotted = fullPath("a\\..\\.\\c");
    SetCurrentDirectoryW(saved);
    EXPECT_EQ(root, "C:\\");
    EXPECT_EQ(relative, "C:\\a\\b.tif");
    EXPECT_EQ(dotted, "C:\\c");
    EXPECT_EQ(fullPath("D:/x/y/../z"), "D:\\x\\z");
    EXPECT_THROW(fullPath(""), IoException);
}

// A temporary folder whose path is too long for the system is taken by its
// short form; one too long even so is refused with the system's code for
// it, and the folder as set is there to be named.
TEST(FileSystem, ATemporaryFolderTooLongIsTakenByItsShortForm) {
    TempFolder folder;
    std::string longNames = folder.path(), eightLetters = folder.path();
    while (longNames.size() <= MAX_PATH) createDirectory(longNames += "\\a folder name longer than eight letters");
    // Eight-letter names are their own short names: these alone are too long.
    while (eightLetters.size() <= folder.path().size() + MAX_PATH) createDirectory(eightLetters += "\\abcdefgh");
    wchar_t saved[2][2048];
    const wchar_t* names[] = {L"TMP", L"TEMP"};
    for (int i = 0; i < 2; ++i)
        if (!GetEnvironmentVariableW(names[i], saved[i], 2048)) saved[i][0] = 0;
    const auto setTemp = [&](const std::string& path) {
        for (const wchar_t* name : names) SetEnvironmentVariableW(name, utf8ToWide(path).c_str());
    };

    setTemp(longNames);
    const std::string shortened = tempPath();
    setTemp(eightLetters);
    const uint32_t refused = ioCodeOf([] { tempPath(); });
    const std::string setting = tempPathSetting();
    for (int i = 0; i < 2; ++i) SetEnvironmentVariableW(names[i], saved[i][0] ? saved[i] : nullptr);

    EXPECT_LT(shortened.size(), size_t(MAX_PATH)) << shortened;
    EXPECT_TRUE(helioscribe::testing::writeFileBytes(shortened + "\\through the short form.txt", "x"));
    EXPECT_EQ(fileType(longNames + "\\through the short form.txt"), FileTypeRegular) << shortened;
    EXPECT_EQ(refused, uint32_t(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(setting, eightLetters);
}

// The old file stays whole until the new one is complete and committed;
// nothing is left beside it either way, and parallel saves do not collide.
TEST(FileSystem, FileReplacement) {
    TempFolder folder;
    const std::string target = folder.file("data.txt");
    folder.write("data.txt", "old");
    {
        FileReplacement first(target);
        FileReplacement second(target);
        first.write("new", 3);
        second.write("newer", 5);
        EXPECT_EQ(folder.read("data.txt"), "old") << "not before commit";
        first.commit();
        EXPECT_EQ(folder.read("data.txt"), "new");
    }
    EXPECT_EQ(folder.read("data.txt"), "new") << "an uncommitted replacement changes nothing";
    EXPECT_EQ(sorted(listFiles(folder.path())), sorted({folder.file("."), folder.file(".."), target}));

    EXPECT_NE(ioCodeOf([&] { FileReplacement(folder.file("missing\\data.txt")); }), 0u);
}

// A replacement through a link saves into the file the link names, beside
// it; a read-only target is refused as Windows refuses it; a target with a
// second name takes the new data, so both names show it.
TEST(FileSystem, FileReplacementKeepsLinksReadOnlyFilesAndSecondNames) {
    TempFolder folder;
    createDirectory(folder.file("real"));
    folder.write("real\\data.txt", "old");
    const bool linked =
        helioscribe::testing::makeSymbolicLink(folder.file("real\\data.txt"), folder.file("link.txt"), false);
    if (linked) {
        FileReplacement through(folder.file("link.txt"));
        through.write("new", 3);
        through.commit();
        EXPECT_EQ(folder.read("real\\data.txt"), "new");
        EXPECT_EQ(saveTarget(folder.file("link.txt")), folder.file("real\\data.txt"));
    }

    folder.write("locked.txt", "old");
    ASSERT_TRUE(SetFileAttributesW(utf8ToWide(folder.file("locked.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ioCodeOf([&] {
                  FileReplacement refused(folder.file("locked.txt"));
                  refused.write("new", 3);
                  refused.commit();
              }),
              uint32_t(ERROR_ACCESS_DENIED));
    EXPECT_EQ(folder.read("locked.txt"), "old");
    SetFileAttributesW(utf8ToWide(folder.file("locked.txt")).c_str(), FILE_ATTRIBUTE_NORMAL);

    folder.write("shared.txt", "old");
    ASSERT_TRUE(CreateHardLinkW(utf8ToWide(folder.file("second.txt")).c_str(),
                                utf8ToWide(folder.file("shared.txt")).c_str(), nullptr));
    FileReplacement both(folder.file("shared.txt"));
    both.write("new data", 8);
    both.commit();
    EXPECT_EQ(folder.read("shared.txt"), "new data");
    EXPECT_EQ(folder.read("second.txt"), "new data");
    std::vector<std::string> expected = {folder.file("."),    folder.file(".."),         folder.file("locked.txt"),
                                         folder.file("real"), folder.file("second.txt"), folder.file("shared.txt")};
    if (linked) expected.push_back(folder.file("link.txt"));
    EXPECT_EQ(sorted(listFiles(folder.path())), sorted(expected));
}

// Files big enough to be flushed in the background while they are written:
// the committed one is whole, an abandoned one (its flush perhaps under way)
// leaves the old file and nothing beside it.
TEST(FileSystem, ABigReplacementFlushedWhileWrittenCommitsWhole) {
    TempFolder folder;
    const std::string target = folder.file("big.raw");
    folder.write("big.raw", "old");
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 7 + i / 4096);
    {
        FileReplacement abandoned(target);
        for (int i = 0; i < 36; ++i) abandoned.write(block.data(), block.size());
    }
    EXPECT_EQ(folder.read("big.raw"), "old");
    FileReplacement save(target);
    for (int i = 0; i < 70; ++i) {
        block[0] = char(i);
        save.write(block.data(), block.size());
    }
    save.commit();
    const std::string written = folder.read("big.raw");
    ASSERT_EQ(written.size(), 70u * block.size());
    for (int i = 0; i < 70; ++i) {
        block[0] = char(i);
        ASSERT_EQ(written.compare(size_t(i) * block.size(), block.size(), block), 0) << "block " << i;
    }
    EXPECT_EQ(sorted(listFiles(folder.path())), sorted({folder.file("."), folder.file(".."), target}));
}

namespace {

// This test executable started again to run one disabled test with the
// environment variable set; the child inherits the variable.
struct Child {
    PROCESS_INFORMATION process{};

    Child(const std::string& test, const std::string& variable, const std::string& value) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" +
                            utf8ToWide(test);
        SetEnvironmentVariableW(utf8ToWide(variable).c_str(), utf8ToWide(value).c_str());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        const BOOL started = helioscribe::testing::startProcess(nullptr, line.data(), FALSE, CREATE_NO_WINDOW, nullptr, &startup,
                                                                &process);
        SetEnvironmentVariableW(utf8ToWide(variable).c_str(), nullptr);
        EXPECT_TRUE(started);
    }
    ~Child() {
        kill();
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void kill() {
        if (!process.hProcess) return;
        TerminateProcess(process.hProcess, 9);
        WaitForSingleObject(process.hProcess, 30000);
    }
    std::string id() const { return std::to_string(process.dwProcessId); }
};

// Waits until a file matching the pattern exists; its name, or "" after 60 s.
std::string awaitFile(const std::string& pattern) {
    for (int i = 0; i < 600; ++i) {
        const std::vector<std::string> found = listFiles(pattern);
        if (!found.empty()) return found.front();
        Sleep(100);
    }
    return "";
}

} // namespace

// The child of the next test: a save of the target caught in the middle,
// its process waiting to be killed.
TEST(FileSystem, DISABLED_SaveWaitingToBeKilled) {
    const std::string target = getEnvironment("HELIO_TEST_SAVE_TARGET");
    if (target.empty()) GTEST_SKIP() << "only run by the test that kills it";
    SaveFile save;
    ASSERT_TRUE(save.create(target));
    DWORD written = 0;
    WriteFile(save.handle(), "part", 4, &written, nullptr);
    Sleep(INFINITE);
}

// A killed save leaves its new file beside the target; the next save of the
// same target removes it, and leaves every file that is not such a leftover,
// or that a running process may still need, as it is.
TEST(FileSystem, ASaveRemovesTheFilesKilledSavesLeftBesideItsTarget) {
    TempFolder folder;
    folder.write("data.txt", "old");
    const std::string stem = folder.file("data.txt.~save");
    Child killed("FileSystem.DISABLED_SaveWaitingToBeKilled", "HELIO_TEST_SAVE_TARGET", folder.file("data.txt"));
    Child running("FileSystem.DISABLED_SaveWaitingToBeKilled", "HELIO_TEST_SAVE_TARGET", folder.file("other.txt"));
    const std::string left = awaitFile(stem + killed.id() + "-*");
    ASSERT_FALSE(left.empty()) << "the child did not start its save";
    ASSERT_FALSE(awaitFile(folder.file("other.txt.~save") + running.id() + "-*").empty());
    killed.kill();

    const std::string self = std::to_string(GetCurrentProcessId());
    const std::vector<std::string> kept = {
        "data.txt.~save" + killed.id() + "-7",   // held open below
        "data.txt.~save" + running.id() + "-3",  // of a process that runs
        "data.txt.~save" + self + "-50",         // of this process
        "data.txt.~save",
        "data.txt.~save" + killed.id() + "-",
        "data.txt.~savex-1",
        "other.txt.~save" + killed.id() + "-0",
    };
    for (const std::string& name : kept) folder.write(name, "kept");
    HANDLE held = CreateFileW(utf8ToWide(folder.file(kept[0])).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    FileReplacement save(folder.file("data.txt"));
    save.write("new", 3);
    save.commit();
    CloseHandle(held);
    EXPECT_EQ(folder.read("data.txt"), "new");
    EXPECT_FALSE(fileExists(left));
    for (const std::string& name : kept) EXPECT_EQ(folder.read(name), "kept") << name;
}
