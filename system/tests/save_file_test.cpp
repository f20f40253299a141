// Saves through SaveFile and its ScratchFile: the old data or the new is
// whole under a name at every moment, through kills (a copy of this test
// executable killed at a chosen step) and failures midway (a stand-in for
// the writes of a save into its target); what ended saves leave is told
// from what running ones hold by their held marks; every name the file
// system takes saves; links lead to the file they name.

#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/SaveFile.h"
#include "helioscribe/system/ScratchFile.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/FileBytes.h"
#include "helioscribe/testing/HostFiles.h"
#include "helioscribe/testing/StartProcess.h"
#include "helioscribe/testing/TempFolder.h"
#include "helioscribe/testing/TornSaves.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace helioscribe::system;
using helioscribe::testing::ioCodeOf;
using helioscribe::testing::makeLinkTo;
using helioscribe::testing::sorted;
using helioscribe::testing::TempFolder;

namespace {

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> result;
    for (const std::string& path : listFiles(folder)) {
        const std::string name = fileName(path);
        if (name != "." && name != "..") result.push_back(name);
    }
    return sorted(result);
}

void save(const std::string& target, const std::string& bytes) {
    FileReplacement replacement(target);
    replacement.write(bytes.data(), bytes.size());
    replacement.commit();
}

bool hardLink(const TempFolder& folder, const std::string& name, const std::string& existing) {
    return CreateHardLinkW(utf8ToWide(folder.file(name)).c_str(), utf8ToWide(folder.file(existing)).c_str(),
                           nullptr) != 0;
}

// This test executable started again to run one disabled test with the
// variables set; this process's own environment stays as it was.
struct Child {
    PROCESS_INFORMATION process{};

    Child(const std::string& test, const std::vector<std::pair<std::string, std::string>>& variables) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" +
                            utf8ToWide(test);
        std::vector<std::pair<std::wstring, std::wstring>> saved;
        for (const auto& [name, value] : variables) {
            wchar_t old[32768];
            const DWORD length = GetEnvironmentVariableW(utf8ToWide(name).c_str(), old, 32768);
            saved.emplace_back(utf8ToWide(name), length ? std::wstring(old, length) : std::wstring());
            SetEnvironmentVariableW(utf8ToWide(name).c_str(), utf8ToWide(value).c_str());
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        const BOOL started = helioscribe::testing::startProcess(nullptr, line.data(), FALSE, CREATE_NO_WINDOW,
                                                                nullptr, &startup, &process);
        for (const auto& [name, value] : saved)
            SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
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

// The stand-in for the writes a save copies while it writes into its
// target: each step may fail with a full disk once `room` bytes of it are
// written (the write that meets the end takes what fits, as Wine's does, and
// the next fails), or hang, after signalling, to be killed; so may the
// moment the new data is all in the target (flushNew). Each time the save
// reaches a step, atStep hears it first.
struct CopyFault {
    CopyStep step = CopyStep::writeNew;
    uint64_t room = UINT64_MAX;
    bool restoreFails = false;
    std::string hangSignal;  // when set: hang at the step once room is reached
    uint64_t restoreRoom = 0;  // what putting the old data back writes before it fails
    uint64_t written[4] = {};
    std::function<void(CopyStep)> atStep;
};
CopyFault fault;

void signalAndHang(const std::string& signal) {
    CloseHandle(CreateFileW(utf8ToWide(signal).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    Sleep(INFINITE);
}

bool faultyWrite(CopyStep step, NativeHandle file, const void* data, uint32_t size, uint32_t& written) {
    if (fault.atStep) fault.atStep(step);
    if (step == CopyStep::flushNew) {
        if (fault.step == step && !fault.hangSignal.empty()) signalAndHang(fault.hangSignal);
        return true;
    }
    uint64_t& done = fault.written[int(step)];
    const bool limited = step == fault.step || (step == CopyStep::restoreOld && fault.restoreFails);
    const uint64_t room = step == fault.step ? fault.room : fault.restoreRoom;
    uint32_t take = size;
    if (limited && done + size > room) {
        if (!fault.hangSignal.empty()) {
            DWORD put = 0;
            WriteFile(file, data, DWORD(room - done), &put, nullptr);
            signalAndHang(fault.hangSignal);
        }
        take = uint32_t(room > done ? room - done : 0);
        if (take == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
    }
    DWORD put = 0;
    if (!WriteFile(file, data, take, &put, nullptr)) return false;
    written = put;
    done += put;
    return true;
}

struct FaultyWrites {
    explicit FaultyWrites(const CopyFault& with) {
        fault = with;
        setCopyWrite(&faultyWrite);
    }
    ~FaultyWrites() {
        setCopyWrite(nullptr);
        fault = CopyFault{};
    }
};

// The text of a file that a save holds open.
std::string heldText(const std::string& path) {
    HANDLE file = CreateFileW(utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    std::string text(65536, '\0');
    DWORD got = 0;
    if (file == INVALID_HANDLE_VALUE || !ReadFile(file, text.data(), DWORD(text.size()), &got, nullptr)) got = 0;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    text.resize(got);
    return text;
}

// What a torn save found, for a failure's message.
std::string warning(const TornSave& torn) {
    return "state " + std::to_string(int(torn.state())) + ", problem " + std::to_string(int(torn.facts().problem)) +
           " " + torn.facts().reason;
}

const std::string oldData(3u << 20, 'o');
const std::string newData(3u << 20, 'n');

} // namespace

// The old file stays whole until the new one is complete and committed;
// nothing is left beside it either way, and parallel saves do not collide.
TEST(SaveFile, ReplacesTheTargetOnlyAtCommit) {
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
    EXPECT_EQ(names(folder.path()), std::vector<std::string>{"data.txt"});

    EXPECT_NE(ioCodeOf([&] { FileReplacement(folder.file("missing\\data.txt")); }), 0u);
}

// A read-only target is refused as Windows refuses it; a target with a
// second name takes the new data, so both names show it.
TEST(SaveFile, KeepsReadOnlyFilesAndSecondNames) {
    TempFolder folder;
    folder.write("locked.txt", "old");
    ASSERT_TRUE(SetFileAttributesW(utf8ToWide(folder.file("locked.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ioCodeOf([&] { save(folder.file("locked.txt"), "new"); }), uint32_t(ERROR_ACCESS_DENIED));
    EXPECT_EQ(folder.read("locked.txt"), "old");
    SetFileAttributesW(utf8ToWide(folder.file("locked.txt")).c_str(), FILE_ATTRIBUTE_NORMAL);

    folder.write("shared.txt", "old");
    ASSERT_TRUE(hardLink(folder, "second.txt", "shared.txt"));
    save(folder.file("shared.txt"), "new data");
    EXPECT_EQ(folder.read("shared.txt"), "new data");
    EXPECT_EQ(folder.read("second.txt"), "new data");
    EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"locked.txt", "second.txt", "shared.txt"}));
}

// A save through a link saves into the file the link names, beside it, and
// the link stays.
TEST(SaveFile, ThroughALinkSavesIntoTheFileItNames) {
    TempFolder folder;
    createDirectory(folder.file("real"));
    folder.write("real\\data.txt", "old");
    if (!makeLinkTo("real/data.txt", folder.file("link.txt"))) GTEST_SKIP() << "no symbolic links can be made here";
    save(folder.file("link.txt"), "new");
    EXPECT_EQ(folder.read("real\\data.txt"), "new");
    EXPECT_EQ(saveTarget(folder.file("link.txt")), folder.file("real\\data.txt"));
    folder.write("real\\data.txt", "written through the file");
    EXPECT_EQ(folder.read("link.txt"), "written through the file") << "the link went";
    EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"link.txt", "real"}));
    EXPECT_EQ(names(folder.file("real")), std::vector<std::string>{"data.txt"});
}

// A link to a file whose path is too long to be named without "\\?\" is
// followed as any other: the save writes that file, and the link stays.
TEST(SaveFile, ThroughALinkToAFileOfALongPath) {
    TempFolder folder;
    std::string longFolder = folder.file("real");
    createDirectory(longFolder);
    while (longFolder.size() <= MAX_PATH) createDirectory(longFolder += "\\a folder name longer than eight letters");
    const std::string longPath = longFolder + "\\data.txt";
    ASSERT_TRUE(helioscribe::testing::writeFileBytes(longPath, "old"));
    std::string text = longPath.substr(folder.path().size() + 1);
    for (char& c : text)
        if (c == '\\') c = '/';
    if (!makeLinkTo(text, folder.file("link.txt"))) GTEST_SKIP() << "no symbolic links can be made here";
    save(folder.file("link.txt"), "new");
    EXPECT_EQ(helioscribe::testing::readFileBytes(longPath), "new");
    ASSERT_TRUE(helioscribe::testing::writeFileBytes(longPath, "written through the file"));
    EXPECT_EQ(folder.read("link.txt"), "written through the file") << "the link went";
    EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"link.txt", "real"}));
    EXPECT_EQ(names(longFolder), std::vector<std::string>{"data.txt"});
}

// A link to a missing file gets the file it names, which then holds the
// data, and stays a link; one into a missing folder, or one that leads
// round in a circle, is refused with the system's reason and leaves nothing.
TEST(SaveFile, LinksThatLeadNowhereOrRoundInACircle) {
    TempFolder folder;
    createDirectory(folder.file("real"));
    if (!makeLinkTo("real/made.txt", folder.file("dangling.txt")) || !makeLinkTo("gone/lost.txt", folder.file("lost.txt")) ||
        !makeLinkTo("loop.txt", folder.file("loop.txt")))
        GTEST_SKIP() << "no symbolic links can be made here";

    save(folder.file("dangling.txt"), "new");
    EXPECT_EQ(folder.read("real\\made.txt"), "new");
    folder.write("real\\made.txt", "written through the file");
    EXPECT_EQ(folder.read("dangling.txt"), "written through the file") << "the link went";

    EXPECT_TRUE(isNotFoundError(ioCodeOf([&] { save(folder.file("lost.txt"), "new"); })));
    EXPECT_EQ(ioCodeOf([&] { save(folder.file("loop.txt"), "new"); }), uint32_t(ERROR_CANT_RESOLVE_FILENAME));
    EXPECT_EQ(ioCodeOf([&] { saveTarget(folder.file("loop.txt")); }), uint32_t(ERROR_CANT_RESOLVE_FILENAME));
    SaveFile loop;
    EXPECT_FALSE(loop.create(folder.file("loop.txt")));
    EXPECT_EQ(loop.failure(), "can't save '" + folder.file("loop.txt") + "': Too many levels of links.");

    EXPECT_FALSE(fileExists(folder.file("gone")));
    // Wine lists no link that leads nowhere: what is listed is no save's.
    for (const std::string& name : names(folder.path()))
        EXPECT_NE(name.rfind("~~helio~", 0), 0u) << name << " left";
    EXPECT_EQ(names(folder.file("real")), std::vector<std::string>{"made.txt"});
}

// Files big enough to be flushed in the background while they are written:
// the committed one is whole, an abandoned one (its flush perhaps under way)
// leaves the old file and nothing beside it.
TEST(SaveFile, ABigReplacementFlushedWhileWrittenCommitsWhole) {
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
    EXPECT_EQ(names(folder.path()), std::vector<std::string>{"big.raw"});
}

// Every name the file system takes saves: the scratch files' names shorten
// the target's where it is too long for them (255 UTF-16 units and 255
// bytes of UTF-8). Where no name can be made, the failure says where and
// why.
TEST(SaveFile, EveryNameTheFileSystemTakesSaves) {
    TempFolder folder;
    std::string cjk80, cjk85, faces;
    for (int i = 0; i < 80; ++i) cjk80 += "\xE6\x97\xA5";           // 3 bytes each
    for (int i = 0; i < 85; ++i) cjk85 += "\xE6\x9C\xAC";           // 255 bytes
    for (int i = 0; i < 62; ++i) faces += "\xF0\x9F\x98\x80";       // 4 bytes, 2 UTF-16 units each
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"250 letters", std::string(246, 'a') + ".tif"},
        {"255 letters", std::string(251, 'b') + ".pfm"},
        {"80 CJK characters and .tif, 244 bytes", cjk80 + ".tif"},
        {"85 CJK characters, 255 bytes", cjk85},
        {"surrogate pairs, 252 bytes", faces + ".exr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        save(folder.file(c.name), "first");
        save(folder.file(c.name), "second");
        EXPECT_EQ(folder.read(c.name), "second");
        EXPECT_EQ(names(folder.path()), std::vector<std::string>{c.name});
        DeleteFileW(utf8ToWide(folder.file(c.name)).c_str());
    }

    SaveFile nowhere;
    EXPECT_FALSE(nowhere.create(folder.file("missing\\" + std::string(250, 'c'))));
    EXPECT_TRUE(isNotFoundError(GetLastError()));
    EXPECT_EQ(nowhere.failure(), "can't create temp file in '" + folder.file("missing") + "': " +
                                     errorReason(ERROR_PATH_NOT_FOUND));
}

// A path in its short form whose long form is too long to be named without
// "\\?\" stays the path the save uses: on Windows the long form could not be
// opened.
TEST(SaveFile, AShortFormWhoseLongFormIsTooLongStaysUsable) {
    TempFolder folder;
    std::string longFolder = folder.path();
    while (longFolder.size() <= MAX_PATH) createDirectory(longFolder += "\\a folder name longer than eight letters");
    const std::string longPath = longFolder + "\\data.txt";
    ASSERT_TRUE(helioscribe::testing::writeFileBytes(longPath, "old"));
    wchar_t shortForm[MAX_PATH];
    const DWORD length = GetShortPathNameW(utf8ToWide(longPath).c_str(), shortForm, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) GTEST_SKIP() << "no short form that fits here";
    const std::string shortPath = wideToUtf8(std::wstring(shortForm, length));
    EXPECT_EQ(saveTarget(shortPath), shortPath);
    save(shortPath, "new");
    EXPECT_EQ(helioscribe::testing::readFileBytes(longPath), "new");
    EXPECT_EQ(names(longFolder), std::vector<std::string>{"data.txt"});
}

// Writing into a target (here one with a second name) keeps its old data
// whole beside it until the new data is whole in it. A full disk midway
// puts the old data back, and the save is refused with nothing left; where
// even that fails, the target is torn and the new data and the old stay
// whole, named by the save. A disk too full for the old data's copy refuses
// the save before the target changes.
TEST(SaveFile, WritingIntoATargetKeepsItsOldDataUntilTheNewIsWhole) {
    const struct {
        const char* what;
        CopyFault fault;
        SaveFile::Result result;
    } cases[] = {
        {"full while writing, put back", {CopyStep::writeNew, 1u << 20}, SaveFile::replaceFailed},
        {"full while writing, full while putting back", {CopyStep::writeNew, 1u << 20, true},
         SaveFile::torn},
        {"full while keeping the old data", {CopyStep::keepOld, 1u << 20}, SaveFile::replaceFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.write("photo.raw", oldData);
        ASSERT_TRUE(hardLink(folder, "second.raw", "photo.raw"));
        SaveFile save;
        ASSERT_TRUE(save.create(folder.file("photo.raw")));
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(save.handle(), newData.data(), DWORD(newData.size()), &written, nullptr));
        const FaultyWrites faulty(c.fault);
        const SaveFile::Result result = save.commit();
        const DWORD error = GetLastError();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error, DWORD(ERROR_DISK_FULL));
        EXPECT_EQ(folder.read("photo.raw"), folder.read("second.raw"));
        if (c.result == SaveFile::replaceFailed) {
            EXPECT_TRUE(folder.read("photo.raw") == oldData) << "the target changed";
            EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"photo.raw", "second.raw"}));
            continue;
        }
        const std::string torn = folder.read("photo.raw");
        EXPECT_TRUE(torn.compare(0, 1u << 20, newData, 0, 1u << 20) == 0 && torn.compare(1u << 20, std::string::npos,
                                                                                           oldData, 1u << 20) == 0);
        const std::string kept = wideToUtf8(save.temporaryName()), before = save.tornSave().old();
        EXPECT_TRUE(helioscribe::testing::readFileBytes(kept) == newData) << kept;
        EXPECT_TRUE(helioscribe::testing::readFileBytes(before) == oldData) << before;
        EXPECT_EQ(save.tornSave().scratch(), kept);
        EXPECT_EQ(save.tornSave().old(), before);
        // While its failure is being told, nobody else tells it; once told
        // (the caller showed the failure), never again, and the kept files stay.
        EXPECT_TRUE(removeEndedSaves(folder.file("photo.raw")).empty());
        save.tornSave().settle(TornSaveAnswer::keep);
        EXPECT_TRUE(removeEndedSaves(folder.file("photo.raw")).empty());
        EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"photo.raw", "second.raw", fileName(kept),
                                                                  fileName(before)}));
    }
}

// The child of the next tests: a save writing into its target, hung at the
// step asked for: a MiB into keeping the old data (keepOld) or into writing
// the new (writeNew), before the first byte of the new (writeNone), or once
// the new data is all in the target (flushNew).
TEST(SaveFile, DISABLED_WriteIntoTargetWaitingToBeKilled) {
    const std::string target = getEnvironment("HELIO_TEST_SAVE_TARGET"), step = getEnvironment("HELIO_TEST_SAVE_STEP");
    CopyFault hang;
    hang.step = step == "keepOld" ? CopyStep::keepOld : step == "flushNew" ? CopyStep::flushNew : CopyStep::writeNew;
    hang.room = step == "writeNone" ? 0 : 1u << 20;
    hang.hangSignal = getEnvironment("HELIO_TEST_SAVE_SIGNAL");
    const FaultyWrites hanging(hang);
    save(target, newData);
}

// That child for a target in the folder, its temporary folder "temp":
// hung at the step until the object goes; it has reached the step once the
// file "reached" is there.
struct HungSave : Child {
    HungSave(const TempFolder& folder, const std::string& target, const char* step)
        : Child("SaveFile.DISABLED_WriteIntoTargetWaitingToBeKilled", {{"HELIO_TEST_SAVE_TARGET", target},
                                                                        {"HELIO_TEST_SAVE_STEP", step},
                                                                        {"HELIO_TEST_SAVE_SIGNAL", folder.file("reached")},
                                                                        {"TMP", folder.file("temp")},
                                                                        {"TEMP", folder.file("temp")}}) {}
};

// A save killed while it keeps the target's old data leaves the target
// whole: the next save removes what it made, telling nothing. One killed
// while it writes into the target leaves it torn: the next start (which
// finds the save's note in the temporary folder), or the next open or save
// of the target, tells which file holds which data, once, and the files
// stay.
TEST(SaveFile, ASaveKilledWhileWritingIntoItsTargetIsToldOnce) {
    const struct {
        const char* what;
        const char* step;
        bool atStart;  // told by the next start, else by the next save
    } cases[] = {
        {"killed keeping the old data", "keepOld", false},
        {"killed writing, told at the next start", "writeNew", true},
        {"killed writing, told by the next save", "writeNew", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        createDirectory(folder.file("temp"));
        folder.write("photo.raw", oldData);
        ASSERT_TRUE(hardLink(folder, "second.raw", "photo.raw"));
        const std::string target = folder.file("photo.raw");
        {
            const HungSave child(folder, target, c.step);
            ASSERT_FALSE(awaitFile(folder.file("reached")).empty()) << "the child did not reach the step";
        }
        DeleteFileW(utf8ToWide(folder.file("reached")).c_str());
        const bool writing = std::string(c.step) == "writeNew";
        const std::string data = folder.read("photo.raw");
        EXPECT_EQ(data == oldData, !writing) << "the target is whole only before it was written into";

        const auto find = [&](bool atStart) {
            return atStart ? takeInterruptedSaves(folder.file("temp")) : removeEndedSaves(target);
        };
        std::vector<TornSave> first = find(c.atStart);
        EXPECT_TRUE(find(!c.atStart).empty()) << "told twice while being told";
        if (!writing) {
            EXPECT_TRUE(first.empty());
            EXPECT_TRUE(find(true).empty());
            EXPECT_TRUE(names(folder.file("temp")).empty()) << "the note stayed";
            EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"photo.raw", "second.raw", "temp"}));
            continue;
        }
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].target(), target);
        EXPECT_TRUE(helioscribe::testing::readFileBytes(first[0].scratch()) == newData) << first[0].scratch();
        EXPECT_TRUE(helioscribe::testing::readFileBytes(first[0].old()) == oldData) << first[0].old();
        // Torn, its old copy can go back; the file's other name holds the same.
        EXPECT_EQ(first[0].state(), TornState::torn);
        EXPECT_EQ(first[0].file(), target);
        EXPECT_EQ(first[0].facts().otherNameCount, 1u);
        // The save's mark stays until the warning was answered.
        EXPECT_EQ(names(folder.path()), sorted(std::vector<std::string>{
                                            "photo.raw", "second.raw", "temp", fileName(first[0].scratch()),
                                            fileName(first[0].scratch()) + ".lock", fileName(first[0].old())}));
        // Dropped before its warning was answered, it is told again; told,
        // never again, and its mark and note go while the kept files stay.
        const std::string saved = first[0].scratch(), before = first[0].old();
        first.clear();
        std::vector<TornSave> again = find(c.atStart);
        ASSERT_EQ(again.size(), 1u) << "not told again";
        EXPECT_EQ(again[0].old(), before);
        again[0].settle(TornSaveAnswer::keep);
        EXPECT_TRUE(find(false).empty()) << "told after it was told";
        EXPECT_TRUE(find(true).empty()) << "told after it was told";
        EXPECT_TRUE(names(folder.file("temp")).empty()) << "the note stayed";
        EXPECT_EQ(names(folder.path()),
                  (std::vector<std::string>{"photo.raw", "second.raw", "temp", fileName(saved), fileName(before)}));
        // The next save of the file completes, and the kept files stay.
        save(target, "whole");
        EXPECT_EQ(folder.read("second.raw"), "whole");
        EXPECT_TRUE(helioscribe::testing::readFileBytes(before) == oldData);
    }
}

// A save killed once its new data was all in its target (while it put the
// target on the disk) did what it was for: the next start, or the next open
// of the file, settles it as the save would have, its copies gone, and
// tells nothing. One killed before it wrote any of the new data left the old
// data whole: it is told as a picture that was not saved, with nothing to
// put back, its copies kept.
TEST(SaveFile, ASaveKilledWithItsFileWholeIsSettledAsWhatItLeft) {
    const struct {
        const char* what;
        const char* step;
        bool atStart;
    } cases[] = {
        {"killed putting the new data on the disk, found at the next start", "flushNew", true},
        {"killed putting the new data on the disk, found by an open", "flushNew", false},
        {"killed before the first byte of the new data", "writeNone", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        createDirectory(folder.file("temp"));
        folder.write("photo.raw", oldData);
        ASSERT_TRUE(hardLink(folder, "second.raw", "photo.raw"));
        const std::string target = folder.file("photo.raw");
        {
            const HungSave child(folder, target, c.step);
            ASSERT_FALSE(awaitFile(folder.file("reached")).empty()) << "the child did not reach the step";
        }
        DeleteFileW(utf8ToWide(folder.file("reached")).c_str());
        std::vector<TornSave> found = c.atStart ? takeInterruptedSaves(folder.file("temp")) : removeEndedSaves(target);
        if (std::string(c.step) == "flushNew") {
            EXPECT_TRUE(found.empty()) << "a finished save told: " << (found.empty() ? "" : warning(found[0]));
            EXPECT_TRUE(folder.read("photo.raw") == newData);
            EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"photo.raw", "second.raw", "temp"}));
            EXPECT_TRUE(takeInterruptedSaves(folder.file("temp")).empty());
            EXPECT_TRUE(names(folder.file("temp")).empty()) << "the note stayed";
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].state(), TornState::notWritten) << warning(found[0]);
        EXPECT_EQ(found[0].fileState(), hssdk::TornFileState::writtenSince) << "a put back offered";
        EXPECT_TRUE(folder.read("photo.raw") == oldData);
        EXPECT_EQ(found[0].settle(TornSaveAnswer::keep), TornSettled::done);
        EXPECT_TRUE(helioscribe::testing::readFileBytes(found[0].scratch()) == newData);
        EXPECT_TRUE(removeEndedSaves(target).empty()) << "told again";
    }
}

// A mark rewritten in place and cut short between its text and its end (a
// kill between the write and the truncation) holds its new text with the
// end of the earlier, longer one behind it: it says what its new text says,
// never a state the left-over part named. Here a mark that says its save
// was still copying the old data, over the longer text of one writing into
// the file: an ended save that never touched the file, whose files go.
TEST(SaveFile, AMarkCutShortInItsRewriteSaysWhatItsLastTextSays) {
    TempFolder folder;
    folder.write("photo.raw", oldData);
    ASSERT_TRUE(hardLink(folder, "second.raw", "photo.raw"));
    const std::string target = folder.file("photo.raw");
    // The mark's text as the save copies the old data and as it writes the new.
    std::string copying, writing;
    CopyFault watch;
    watch.atStep = [&](CopyStep step) {
        const std::vector<std::string> marks = listFiles(folder.file("~~helio~*~photo.raw.lock"));
        if (marks.empty()) return;
        std::string& text = step == CopyStep::keepOld ? copying : writing;
        if (text.empty() && step != CopyStep::restoreOld) text = heldText(marks.front());
    };
    {
        const FaultyWrites watching(watch);
        save(target, newData);
    }
    ASSERT_GT(writing.size(), copying.size());
    ASSERT_NE(copying.find("copying"), std::string::npos) << copying;
    ASSERT_NE(writing.find("writing"), std::string::npos) << writing;
    folder.write("photo.raw", "written");
    folder.write("~~helio~1~photo.raw", newData);
    folder.write("~~helio~2~photo.raw", oldData);
    folder.write("~~helio~1~photo.raw.lock", copying + writing.substr(copying.size()));
    EXPECT_TRUE(removeEndedSaves(target).empty()) << "told as torn";
    EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"photo.raw", "second.raw"}));
}

// The child of the next test: the next start's finding of torn saves, its
// process killed while it holds them, as a start killed while its warning
// box is up.
TEST(SaveFile, DISABLED_TornSavesHeldWaitingToBeKilled) {
    const std::string temp = getEnvironment("HELIO_TEST_SAVE_TEMP");
    if (temp.empty()) GTEST_SKIP() << "only run by the test that kills it";
    const std::vector<TornSave> held = takeInterruptedSaves(temp);
    ASSERT_EQ(held.size(), 1u);
    HANDLE signal = CreateFileW(utf8ToWide(getEnvironment("HELIO_TEST_SAVE_SIGNAL")).c_str(), GENERIC_WRITE, 0,
                                nullptr, CREATE_NEW, 0, nullptr);
    CloseHandle(signal);
    Sleep(INFINITE);
}

// A program that found a torn save holds it until its warning was
// answered: meanwhile no other program tells it (no second box), and killed
// before, it leaves the save to be told by the next program that meets the
// target or its note; so does a save of the file that does not tell it.
namespace {

// photo.raw, with a second name second.raw, left torn by a save killed
// while it wrote into it, the save's note in the folder "temp"; false when
// the save did not get there.
bool tornByAKilledSave(const TempFolder& folder) {
    createDirectory(folder.file("temp"));
    folder.write("photo.raw", oldData);
    if (!hardLink(folder, "second.raw", "photo.raw")) return false;
    {
        Child saving("SaveFile.DISABLED_WriteIntoTargetWaitingToBeKilled",
                     {{"HELIO_TEST_SAVE_TARGET", folder.file("photo.raw")},
                      {"HELIO_TEST_SAVE_STEP", "writeNew"},
                      {"HELIO_TEST_SAVE_SIGNAL", folder.file("reached")},
                      {"TMP", folder.file("temp")},
                      {"TEMP", folder.file("temp")}});
        if (awaitFile(folder.file("reached")).empty()) return false;
    }
    return DeleteFileW(utf8ToWide(folder.file("reached")).c_str()) != 0;
}

} // namespace

TEST(SaveFile, ATornSaveIsToldAgainAfterAProgramKilledWhileTellingIt) {
    TempFolder folder;
    ASSERT_TRUE(tornByAKilledSave(folder)) << "the save was not killed while it wrote";
    const std::string target = folder.file("photo.raw");
    {
        Child telling("SaveFile.DISABLED_TornSavesHeldWaitingToBeKilled",
                      {{"HELIO_TEST_SAVE_TEMP", folder.file("temp")}, {"HELIO_TEST_SAVE_SIGNAL", folder.file("held")}});
        ASSERT_FALSE(awaitFile(folder.file("held")).empty()) << "the child did not find the torn save";
        EXPECT_TRUE(takeInterruptedSaves(folder.file("temp")).empty()) << "told while another program tells it";
        EXPECT_TRUE(removeEndedSaves(target).empty()) << "told while another program tells it";
    }
    {
        // A save of the file (a curve file's, the settings') finds it and
        // hands it on; left untold, it stays for the next program.
        SaveFile next;
        ASSERT_TRUE(next.create(target));
        EXPECT_EQ(next.tornSaves().size(), 1u);
    }
    std::vector<TornSave> again = removeEndedSaves(target);
    ASSERT_EQ(again.size(), 1u) << "lost with the program that was telling it";
    again[0].settle(TornSaveAnswer::keep);
    std::vector<TornSave> atStart = takeInterruptedSaves(folder.file("temp"));
    EXPECT_TRUE(atStart.empty()) << "told twice";
    EXPECT_TRUE(names(folder.file("temp")).empty()) << "the note stayed";
}

// A save killed before it touched its target (while its scratch file was
// written, or while the target's old data was copied) leaves files that no
// target depends on: the next start alone removes them, from the save's
// note in the temporary folder, and tells nothing.
TEST(SaveFile, WhatASaveKilledBeforeTouchingItsTargetLeftGoesAtTheNextStart) {
    const struct {
        const char* what;
        const char* child;
    } cases[] = {
        {"killed writing its scratch file", "SaveFile.DISABLED_SaveWaitingToBeKilled"},
        {"killed keeping the old data", "SaveFile.DISABLED_WriteIntoTargetWaitingToBeKilled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        createDirectory(folder.file("temp"));
        folder.write("photo.raw", oldData);
        ASSERT_TRUE(hardLink(folder, "second.raw", "photo.raw"));
        const std::string target = folder.file("photo.raw");
        {
            Child child(c.child, {{"HELIO_TEST_SAVE_TARGET", target},
                                  {"HELIO_TEST_SAVE_STEP", "keepOld"},
                                  {"HELIO_TEST_SAVE_SIGNAL", folder.file("reached")},
                                  {"TMP", folder.file("temp")},
                                  {"TEMP", folder.file("temp")}});
            ASSERT_FALSE(awaitFile(folder.file("reached")).empty()) << "the child did not reach the step";
        }
        DeleteFileW(utf8ToWide(folder.file("reached")).c_str());
        EXPECT_GT(names(folder.path()).size(), 3u) << "the save left nothing to remove";
        EXPECT_TRUE(takeInterruptedSaves(folder.file("temp")).empty());
        EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"photo.raw", "second.raw", "temp"}));
        EXPECT_TRUE(names(folder.file("temp")).empty());
        EXPECT_TRUE(folder.read("photo.raw") == oldData);
    }
}

// The child of the next test: a save of the target caught in the middle,
// its process waiting to be killed.
TEST(SaveFile, DISABLED_SaveWaitingToBeKilled) {
    const std::string target = getEnvironment("HELIO_TEST_SAVE_TARGET");
    if (target.empty()) GTEST_SKIP() << "only run by the test that kills it";
    SaveFile save;
    ASSERT_TRUE(save.create(target));
    DWORD written = 0;
    WriteFile(save.handle(), "part", 4, &written, nullptr);
    if (const std::string signal = getEnvironment("HELIO_TEST_SAVE_SIGNAL"); !signal.empty())
        CloseHandle(CreateFileW(utf8ToWide(signal).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    Sleep(INFINITE);
}

// What a save left is removed by the next save of its target when the save
// has ended, which its mark tells: a mark that opens exclusively belongs to
// a save that has ended, whatever process now has the id it names (here a
// running one, this); a held mark belongs to a save that runs, also one of
// a process this machine does not know (a save on another machine sharing
// the folder). Files that are no save's stay.
TEST(SaveFile, EndedSavesAreToldFromRunningOnesByTheirHeldMarks) {
    TempFolder folder;
    folder.write("data.txt", "old");
    const std::string target = folder.file("data.txt");
    {
        Child killed("SaveFile.DISABLED_SaveWaitingToBeKilled", {{"HELIO_TEST_SAVE_TARGET", target}});
        ASSERT_FALSE(awaitFile(folder.file("~~helio~*~data.txt.lock")).empty()) << "the child did not start its save";
    }
    const auto mark = [&](const std::string& process, int n) {
        return "helioscribe save\nprocess " + process + "\ntarget " + target + "\nscratch ~~helio~" +
               std::to_string(n) + "~data.txt\n";
    };
    folder.write("~~helio~7~data.txt.lock", mark(std::to_string(GetCurrentProcessId()) + " 1 HERE", 7));
    folder.write("~~helio~7~data.txt", "an ended save's");
    folder.write("~~helio~8~data.txt.lock", mark("4294967292 1 ELSEWHERE", 8));
    folder.write("~~helio~8~data.txt", "a running save's");
    HANDLE held = CreateFileW(utf8ToWide(folder.file("~~helio~8~data.txt.lock")).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::vector<std::string> others = {
        "~~helio~9~data.txt",       // no mark
        "~~helio~x~data.txt.lock",  // not a mark's name
        "~~helio~10~data.txt.lock", // not a mark
        "data.txt.~save4294967292-0",
    };
    for (const std::string& name : others) folder.write(name, "kept");

    save(target, "new");
    CloseHandle(held);
    EXPECT_EQ(folder.read("data.txt"), "new");
    std::vector<std::string> expected = {"data.txt", "~~helio~8~data.txt", "~~helio~8~data.txt.lock"};
    expected.insert(expected.end(), others.begin(), others.end());
    EXPECT_EQ(names(folder.path()), sorted(expected));
    for (const std::string& name : others) EXPECT_EQ(folder.read(name), "kept") << name;
}

// An ended save's scratch file is removed once: two saves of the target
// settle it at once, while a third takes the scratch file's name as soon as
// it is free; that fresh file stays. Repeated, since the cleanups and the
// fresh file meet at moments of their own: 40 rounds, and more (a minute at
// most) until the third has once taken the name before the cleanups ended,
// which a loaded machine may keep it from doing for many rounds.
TEST(SaveFile, CleanupsNeverRemoveAFileMadeAfterTheirs) {
    TempFolder folder;
    const std::string target = folder.file("shared.tif");
    const std::string scratch = folder.file("~~helio~1~shared.tif");
    const std::wstring wideScratch = utf8ToWide(scratch);
    int freshTaken = 0, freshLost = 0;
    const DWORD start = GetTickCount();
    for (int round = 0; round < 40 || (freshTaken == 0 && GetTickCount() - start < 60000); ++round) {
        folder.write("~~helio~1~shared.tif.lock",
                     "helioscribe save\nprocess 4294967292 1 HERE\ntarget " + target + "\nscratch ~~helio~1~shared.tif\n");
        folder.write("~~helio~1~shared.tif", "an ended save's scratch file");
        std::atomic<bool> go{false}, cleaned{false};
        std::atomic<bool> fresh{false};
        std::thread taker([&] {
            while (!go) std::this_thread::yield();
            // The scratch file's name, exclusively, the moment it is free.
            while (!cleaned) {
                HANDLE file = CreateFileW(wideScratch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
                if (file != INVALID_HANDLE_VALUE) {
                    CloseHandle(file);
                    fresh = true;
                    return;
                }
            }
        });
        std::thread first([&] {
            while (!go) std::this_thread::yield();
            removeEndedSaves(target);
        });
        std::thread second([&] {
            while (!go) std::this_thread::yield();
            removeEndedSaves(target);
        });
        go = true;
        first.join();
        second.join();
        cleaned = true;
        taker.join();
        if (fresh) {
            ++freshTaken;
            if (GetFileAttributesW(wideScratch.c_str()) == INVALID_FILE_ATTRIBUTES) ++freshLost;
        }
        DeleteFileW(wideScratch.c_str());
        EXPECT_FALSE(fileExists(scratch + ".lock"));
    }
    EXPECT_EQ(freshLost, 0) << "of " << freshTaken << " fresh scratch files";
    EXPECT_GT(freshTaken, 0) << "a round whose fresh file was made while the cleanups ran";
}

// The smaller holes of a save. A new target takes its data as a second name
// of the scratch file; where the scratch name cannot go at once (a scanner
// holds it), it stays named by the save's mark, and the next save (or
// start) removes it, so that the target does not keep a second name that
// makes every later save write into it. A torn save's mark that could not be deleted once
// told (its folder made read-only) says so, and is not told again.
TEST(SaveFile, SmallerHolesOfASave) {
    {
        SCOPED_TRACE("a scratch name held when it became the target");
        TempFolder folder;
        const std::string target = folder.file("data.txt");
        SaveFile save;
        ASSERT_TRUE(save.create(target));
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(save.handle(), "new", 3, &written, nullptr));
        HANDLE scanner = CreateFileW(save.temporaryName().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
        const std::string scratch = wideToUtf8(save.temporaryName());
        EXPECT_EQ(save.commit(), SaveFile::saved);
        CloseHandle(scanner);
        EXPECT_EQ(folder.read("data.txt"), "new");
        ::save(target, "newer");
        EXPECT_EQ(names(folder.path()), std::vector<std::string>{"data.txt"});
        EXPECT_EQ(folder.read("data.txt"), "newer");
        BY_HANDLE_FILE_INFORMATION information{};
        HANDLE file = CreateFileW(utf8ToWide(target).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_TRUE(GetFileInformationByHandle(file, &information));
        CloseHandle(file);
        EXPECT_EQ(information.nNumberOfLinks, 1u) << "the target kept the scratch name " << scratch;
    }
    {
        SCOPED_TRACE("a torn save's mark that says it was told");
        TempFolder folder;
        folder.write("photo.raw", "torn");
        folder.write("~~helio~1~photo.raw", "new");
        folder.write("~~helio~2~photo.raw", "old");
        folder.write("~~helio~1~photo.raw.lock", "helioscribe save\nprocess 4294967292 1 HERE\ntarget " +
                                                     folder.file("photo.raw") +
                                                     "\nscratch ~~helio~1~photo.raw\nold ~~helio~2~photo.raw\nwriting\ntold\n");
        EXPECT_TRUE(removeEndedSaves(folder.file("photo.raw")).empty());
        EXPECT_EQ(names(folder.path()),
                  (std::vector<std::string>{"photo.raw", "~~helio~1~photo.raw", "~~helio~2~photo.raw"}));
    }
}

namespace {

// The mark of an ended save of the target (another process's, not held).
std::string endedMark(const std::string& target, const std::string& scratch, const std::string& old = "") {
    return "helioscribe save\nprocess 4294967292 1 ELSEWHERE\ntarget " + target + "\nscratch " + scratch + "\n" +
           (old.empty() ? "" : "old " + old + "\n");
}

uint32_t linksOf(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION information{};
    HANDLE file = CreateFileW(utf8ToWide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    return known ? information.nNumberOfLinks : 0;
}

} // namespace

// A file of an ended save that another program holds without delete sharing
// (a scanner, an indexer) cannot go: its mark, and with it the record naming
// the file, stays (and so does the note naming the mark), so that a later
// settle removes the file once it is free. A scratch name left as a second
// name of the target would else stay for good, and every later save would
// write into the target.
TEST(SaveFile, AnEndedSavesFileThatCannotGoNowStaysNamedByItsMark) {
    const struct {
        const char* what;
        const char* held;
        bool atStart;  // settled by the next start, else by the next save
    } cases[] = {
        {"its scratch name, a second name of the target, settled at the next start", "~~helio~1~data.txt", true},
        {"the old data's copy, settled by the next save", "~~helio~2~data.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        createDirectory(folder.file("temp"));
        const std::string target = folder.file("data.txt");
        folder.write("data.txt", "saved");
        ASSERT_TRUE(hardLink(folder, "~~helio~1~data.txt", "data.txt"));
        folder.write("~~helio~2~data.txt", "old");
        folder.write("~~helio~1~data.txt.lock", endedMark(target, "~~helio~1~data.txt", "~~helio~2~data.txt"));
        folder.write("temp\\~~helio~save~1", folder.file("~~helio~1~data.txt.lock"));
        const auto settle = [&] {
            if (c.atStart) EXPECT_TRUE(takeInterruptedSaves(folder.file("temp")).empty());
            else save(target, "newer");
        };
        HANDLE held = CreateFileW(utf8ToWide(folder.file(c.held)).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        settle();
        EXPECT_TRUE(fileExists(folder.file(c.held)));
        EXPECT_TRUE(fileExists(folder.file("~~helio~1~data.txt.lock"))) << "the mark went, the held file with it";
        EXPECT_EQ(names(folder.file("temp")), std::vector<std::string>{"~~helio~save~1"});
        CloseHandle(held);
        settle();
        EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"data.txt", "temp"}));
        EXPECT_TRUE(takeInterruptedSaves(folder.file("temp")).empty());
        EXPECT_TRUE(names(folder.file("temp")).empty()) << "the note stayed";
        EXPECT_EQ(linksOf(target), 1u);
    }
}

// A writer told that it is handed its caller's scratch file ("s" in an open
// mode) writes into it as it stands only where it is the scratch file of a
// save this process runs; any other file so handed (a user's file, an ended
// save's scratch file, one whose mark this process left behind) is saved as
// any target, its data whole until the commit: a failure before then, or an
// abandon, leaves it as it was.
TEST(SaveFile, OnlyARunningSavesOwnScratchFileIsWrittenIntoAsItStands) {
    TempFolder folder;
    const std::string photo = folder.file("photo.raw");
    folder.write("photo.raw", "whole");
    ScratchFile running(photo);
    ASSERT_TRUE(running.made());
    running.closeFile();
    // A mark that records this process but that nothing holds.
    HANDLE mark = CreateFileW(utf8ToWide(running.path() + ".lock").c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(mark, INVALID_HANDLE_VALUE);
    char text[4096] = {};
    DWORD got = 0;
    ReadFile(mark, text, sizeof text - 1, &got, nullptr);
    CloseHandle(mark);
    std::string own(text, got);
    const std::string runningName = fileName(running.path());
    own.replace(own.find(runningName), runningName.size(), "~~helio~8~photo.raw");
    folder.write("~~helio~8~photo.raw.lock", own);
    folder.write("~~helio~8~photo.raw", "whole");
    folder.write("~~helio~7~photo.raw.lock", endedMark(folder.file("photo.raw"), "~~helio~7~photo.raw"));
    folder.write("~~helio~7~photo.raw", "whole");
    folder.write("~~helio~6~photo.raw", "whole");
    const std::vector<std::string> before = names(folder.path());

    // The user's file last: its save settles the ended saves of it.
    const struct {
        const char* what;
        std::string path;
    } others[] = {
        {"a scratch name without a mark", folder.file("~~helio~6~photo.raw")},
        {"an ended save's scratch file", folder.file("~~helio~7~photo.raw")},
        {"a scratch file whose mark this process left", folder.file("~~helio~8~photo.raw")},
        {"a user's file", photo},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.what);
        SaveFile save;
        ASSERT_TRUE(save.create(c.path, SaveFile::ownScratch));
        EXPECT_NE(wideToUtf8(save.temporaryName()), c.path);
        EXPECT_EQ(helioscribe::testing::readFileBytes(c.path), "whole") << "emptied at the open";
        DWORD written = 0;
        WriteFile(save.handle(), "part", 4, &written, nullptr);
        save.abandon();
        EXPECT_EQ(helioscribe::testing::readFileBytes(c.path), "whole");
        for (const std::string& name : names(folder.path()))
            EXPECT_NE(std::find(before.begin(), before.end(), name), before.end()) << name << " left";
    }
    {
        SCOPED_TRACE("this process's running save's scratch file");
        SaveFile save;
        ASSERT_TRUE(save.create(running.path(), SaveFile::ownScratch));
        EXPECT_EQ(wideToUtf8(save.temporaryName()), running.path());
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(save.handle(), "new", 3, &written, nullptr));
        EXPECT_EQ(save.commit(), SaveFile::saved);
        EXPECT_EQ(helioscribe::testing::readFileBytes(running.path()), "new");
        EXPECT_EQ(running.place(), ReplaceResult::replaced);
        EXPECT_EQ(folder.read("photo.raw"), "new");
    }
}

// A note of an ended save that names no mark of ours goes at the next
// start, touching nothing it names: an empty one (the save was killed
// between making and writing it), junk, a mark that is not there (nor its
// folder), a file of another name, a name without its folder, a file of a
// mark's name that is no save's mark. A running save's note stays.
TEST(SaveFile, NotesThatNameNoMarkGoAtTheNextStart) {
    TempFolder folder;
    createDirectory(folder.file("temp"));
    folder.write("data.txt", "a user's");
    folder.write("~~helio~1~other.txt.lock", "a user's");
    const std::string notes[] = {
        "",
        std::string("\xff\xfe\0junk", 7),
        folder.file("~~helio~1~gone.txt.lock"),
        folder.file("missing\\~~helio~1~gone.txt.lock"),
        folder.file("data.txt"),
        "~~helio~1~other.txt.lock",
        folder.file("~~helio~1~other.txt.lock"),
    };
    for (size_t i = 0; i < std::size(notes); ++i)
        folder.write("temp\\~~helio~save~" + std::to_string(i + 1), notes[i]);
    const std::string temp = folder.file("temp");
    SetEnvironmentVariableW(L"TMP", utf8ToWide(temp).c_str());
    SaveFile running;
    const bool made = running.create(folder.file("running.txt"));
    SetEnvironmentVariableW(L"TMP", nullptr);
    ASSERT_TRUE(made);
    const std::vector<std::string> runningNote = names(temp);
    ASSERT_EQ(runningNote.size(), std::size(notes) + 1);

    EXPECT_TRUE(takeInterruptedSaves(temp).empty());
    std::vector<std::string> left = names(temp);
    ASSERT_EQ(left.size(), 1u) << "notes naming no mark stayed";
    EXPECT_EQ(folder.read("data.txt"), "a user's");
    EXPECT_EQ(folder.read("~~helio~1~other.txt.lock"), "a user's");
    running.abandon();
    EXPECT_TRUE(names(temp).empty());
}

// The way back from a torn save puts its old copy's bytes back into the
// target itself, so that every name of the file shows the old data exactly,
// and tells the save. Where that cannot be done (another program holds the
// target), the failure says why and nothing is told: the save is told
// again, its copies kept.
TEST(SaveFile, ATornSavePutBackGivesEveryNameItsOldDataExactly) {
    TempFolder folder;
    ASSERT_TRUE(tornByAKilledSave(folder)) << "the save was not killed while it wrote";
    const std::string target = folder.file("photo.raw");
    ASSERT_FALSE(folder.read("photo.raw") == oldData);
    {
        std::vector<TornSave> torn = removeEndedSaves(target);
        ASSERT_EQ(torn.size(), 1u);
        HANDLE held = CreateFileW(utf8ToWide(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        EXPECT_EQ(torn[0].settle(TornSaveAnswer::putBack), TornSettled::failed);
        CloseHandle(held);
        EXPECT_EQ(torn[0].facts().problem, hssdk::TornProblem::readFailed);
        EXPECT_TRUE(torn[0].facts().oldThere && torn[0].facts().scratchThere);
    }
    std::vector<TornSave> again = takeInterruptedSaves(folder.file("temp"));
    ASSERT_EQ(again.size(), 1u) << "told though it was not put back";
    const std::string saved = again[0].scratch(), before = again[0].old();
    EXPECT_EQ(again[0].settle(TornSaveAnswer::putBack), TornSettled::done);
    for (const char* name : {"photo.raw", "second.raw"}) EXPECT_TRUE(folder.read(name) == oldData) << name;
    EXPECT_TRUE(removeEndedSaves(target).empty());
    EXPECT_TRUE(takeInterruptedSaves(folder.file("temp")).empty());
    EXPECT_TRUE(names(folder.file("temp")).empty()) << "the note stayed";
    EXPECT_EQ(names(folder.path()),
              (std::vector<std::string>{"photo.raw", "second.raw", "temp", fileName(saved), fileName(before)}));
}

// --- Putting a torn save's old copy back --------------------------------------------------

namespace {

// Bytes that differ from place to place, so that a byte in the wrong place
// shows.
std::string pattern(size_t size, const char* word) {
    std::string bytes;
    bytes.reserve(size + 16);
    for (size_t i = 0; bytes.size() < size; ++i) bytes += word + std::to_string(i) + ";";
    bytes.resize(size);
    return bytes;
}

// A save of newBytes into photo.raw that stops as the fault says, its note
// in the folder "temp"; whether it left photo.raw torn, its save ended untold.
bool tearPhoto(const TempFolder& folder, const std::string& newBytes, const CopyFault& stop) {
    {
        struct Temporary {
            std::wstring saved[2];
            explicit Temporary(const std::string& folder) {
                for (int i = 0; i < 2; ++i) {
                    wchar_t value[MAX_PATH] = L"";
                    GetEnvironmentVariableW(i == 0 ? L"TMP" : L"TEMP", value, MAX_PATH);
                    saved[i] = value;
                    SetEnvironmentVariableW(i == 0 ? L"TMP" : L"TEMP", utf8ToWide(folder).c_str());
                }
            }
            ~Temporary() {
                for (int i = 0; i < 2; ++i)
                    SetEnvironmentVariableW(i == 0 ? L"TMP" : L"TEMP", saved[i].empty() ? nullptr : saved[i].c_str());
            }
        } temporary(folder.file("temp"));
        SaveFile save;
        DWORD written = 0;
        if (!save.create(folder.file("photo.raw")) ||
            !WriteFile(save.handle(), newBytes.data(), DWORD(newBytes.size()), &written, nullptr))
            return false;
        const FaultyWrites faulty(stop);
        return save.commit() == SaveFile::torn;
    }
}

// The latest last-write time of the files below the folder, FILETIME units.
uint64_t latestWrite(const std::wstring& folder) {
    uint64_t latest = 0;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const uint64_t time = (uint64_t(found.ftLastWriteTime.dwHighDateTime) << 32) | found.ftLastWriteTime.dwLowDateTime;
        latest = std::max(latest, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? latestWrite(folder + L"\\" + name)
                                                                                        : time);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return latest;
}

// Waits until a file written in the folder gets a later last-write time
// than every file below it has; whether it did within a minute.
bool fileClockPassed(const std::string& folder) {
    const std::wstring wide = utf8ToWide(folder);
    const uint64_t latest = latestWrite(wide);
    const std::wstring probe = wide + L"\\clock";
    for (int tries = 0; tries < 60000; ++tries) {
        HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        WriteFile(file, "t", 1, &written, nullptr);
        FILETIME time{};
        GetFileTime(file, nullptr, nullptr, &time);
        CloseHandle(file);
        if (((uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime) > latest) return DeleteFileW(probe.c_str()) != 0;
        Sleep(1);
    }
    DeleteFileW(probe.c_str());
    return false;
}

// photo.raw (old, with a second name second.raw) left torn by a save of
// newBytes that stopped as the fault says (tearPhoto); the torn save as the
// next program finds it (none when the save was not left torn).
std::vector<TornSave> tornPhoto(const TempFolder& folder, const std::string& old, const std::string& newBytes,
                                const CopyFault& stop) {
    folder.write("photo.raw", old);
    createDirectory(folder.file("temp"));
    if (!hardLink(folder, "second.raw", "photo.raw") || !tearPhoto(folder, newBytes, stop)) return {};
    return removeEndedSaves(folder.file("photo.raw"));
}

// Cuts the file short to the size.
bool cutShort(const std::string& path, uint64_t size) {
    HANDLE file = CreateFileW(utf8ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(size);
    const bool cut = file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return cut;
}

} // namespace

// Whatever moment a save that writes into its target stops at, what it
// leaves is known as what the tear left, and its old copy goes back over it
// exactly, under every name: part new and part old, the new data longer
// (the file grown) or shorter, part of the old data put back again. So it is
// for such a file cut short since by another program, every byte left
// still where the tear left it: the warning says that it was cut short.
TEST(TornSave, EveryStateASaveCanLeaveIsPutBack) {
    constexpr uint64_t mebibyte = 1u << 20;
    const struct {
        const char* what;
        uint64_t oldSize, newSize, written, restored;
        uint64_t cutTo;  // cut short to this size while the warning is up; 0: not
    } cases[] = {
        {"the new data longer, stopped past the old data's end", mebibyte, 3 * mebibyte, 2 * mebibyte + 17, 0, 0},
        {"the new data shorter, stopped midway", 3 * mebibyte, mebibyte, mebibyte / 2 + 5, 0, 0},
        {"stopped while putting the old data back", 3 * mebibyte, 3 * mebibyte, 2 * mebibyte, mebibyte + 3, 0},
        {"cut short since, below both sizes", 3 * mebibyte, 2 * mebibyte, mebibyte + 5, 0, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string old = pattern(c.oldSize, "old"), fresh = pattern(c.newSize, "NEW");
        CopyFault stop{CopyStep::writeNew, c.written, true};
        stop.restoreRoom = c.restored;
        std::vector<TornSave> torn = tornPhoto(folder, old, fresh, stop);
        ASSERT_EQ(torn.size(), 1u) << "the save did not stop torn";
        ASSERT_FALSE(folder.read("photo.raw") == old || folder.read("photo.raw") == fresh);
        if (c.cutTo > 0) {
            ASSERT_TRUE(cutShort(folder.file("photo.raw"), c.cutTo));
            torn[0].examine();
        }
        EXPECT_EQ(torn[0].facts().cutShort, c.cutTo > 0);
        EXPECT_EQ(torn[0].state(), TornState::torn) << warning(torn[0]);
        EXPECT_EQ(torn[0].fileState(), hssdk::TornFileState::torn);
        EXPECT_EQ(torn[0].settle(TornSaveAnswer::putBack), TornSettled::done);
        for (const char* name : {"photo.raw", "second.raw"}) EXPECT_TRUE(folder.read(name) == old) << name;
        EXPECT_TRUE(removeEndedSaves(folder.file("photo.raw")).empty()) << "told after it was put back";
        EXPECT_TRUE(helioscribe::testing::readFileBytes(torn[0].scratch()) == fresh);
    }
}

// A torn file written whole since the save stopped (while its warning is
// up, say: another program saves a picture into it) is no longer what the
// tear left: Yes keeps it as it is, says so naming both copies, and settles
// the save, the copies kept. So it is when the new picture is the torn
// file's size.
TEST(TornSave, AFileWrittenWholeSinceTheTearIsKept) {
    const struct {
        const char* what;
        bool tornSize;
    } cases[] = {
        {"written into", false},
        {"written into at the torn file's size", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string old = pattern(3u << 20, "old");
        std::vector<TornSave> torn = tornPhoto(folder, old, pattern(2u << 20, "NEW"), {CopyStep::writeNew, 1u << 20, true});
        ASSERT_EQ(torn.size(), 1u) << "the save did not stop torn";
        ASSERT_TRUE(torn[0].fileState() == hssdk::TornFileState::torn) << "Yes not offered: " << warning(torn[0]);
        const std::string third = pattern(c.tornSize ? folder.read("photo.raw").size() : 5000, "third");
        folder.write("photo.raw", third);
        EXPECT_TRUE(folder.read("second.raw") == third);
        const std::string target = folder.file("photo.raw");
        EXPECT_EQ(torn[0].settle(TornSaveAnswer::putBack), TornSettled::writtenSince);
        EXPECT_TRUE(folder.read("photo.raw") == third) << "the new picture was overwritten";
        EXPECT_TRUE(removeEndedSaves(target).empty()) << "not settled";
        EXPECT_TRUE(helioscribe::testing::readFileBytes(torn[0].old()) == old);
        // Looked at anew, such a file is told as kept.
        EXPECT_EQ(torn[0].examine(), TornState::writtenSince);
    }
}

// Where the old copy is not as the save kept it (cut short, changed, gone),
// or what the tear left cannot be told (a mark of an earlier version, which
// recorded nothing of the copies; a scratch file gone), Yes writes nothing:
// the failure says what is wrong and the save stays to be told again,
// offering no put back, until the user keeps it. Nothing is settled before
// the user answers.
TEST(TornSave, WhatCannotBePutBackIsToldAndKept) {
    // What spoils the torn save, given its target, old copy and scratch file.
    using Spoil = std::function<void(const TempFolder&, const std::string&, const std::string&, const std::string&)>;
    const struct {
        const char* what;
        Spoil spoil;
        bool markRewritten;  // spoiled only once the mark is let go
        TornState state;
        hssdk::TornProblem why;
    } cases[] = {
        {"the old copy cut short",
         [](const TempFolder&, const std::string&, const std::string& old, const std::string&) {
             const std::string bytes = helioscribe::testing::readFileBytes(old);
             helioscribe::testing::writeFileBytes(old, bytes.substr(0, bytes.size() / 2));
         },
         false, TornState::damagedCopy, hssdk::TornProblem::oldSize},
        {"the old copy changed",
         [](const TempFolder&, const std::string&, const std::string& old, const std::string&) {
             std::string bytes = helioscribe::testing::readFileBytes(old);
             bytes[bytes.size() / 3] ^= 1;
             helioscribe::testing::writeFileBytes(old, bytes);
         },
         false, TornState::damagedCopy, hssdk::TornProblem::oldChanged},
        {"the old copy gone",
         [](const TempFolder&, const std::string&, const std::string& old, const std::string&) {
             DeleteFileW(utf8ToWide(old).c_str());
         },
         false, TornState::damagedCopy, hssdk::TornProblem::oldMissing},
        {"the scratch file gone",
         [](const TempFolder&, const std::string&, const std::string&, const std::string& scratch) {
             DeleteFileW(utf8ToWide(scratch).c_str());
         },
         false, TornState::unknown, hssdk::TornProblem::scratchMissing},
        {"a mark of an earlier version",
         [](const TempFolder& folder, const std::string& target, const std::string& old, const std::string& scratch) {
             folder.write(fileName(scratch) + ".lock", "helioscribe save\nprocess 4294967292 1 HERE\ntarget " + target +
                                                           "\nscratch " + fileName(scratch) + "\nold " + fileName(old) +
                                                           "\nwriting\n");
         },
         true, TornState::unknown, hssdk::TornProblem::notRecorded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        std::vector<TornSave> torn = tornPhoto(folder, pattern(3u << 20, "old"), pattern(2u << 20, "NEW"),
                                               {CopyStep::writeNew, 1u << 20, true});
        ASSERT_EQ(torn.size(), 1u) << "the save did not stop torn";
        const std::string target = torn[0].target(), old = torn[0].old(), scratch = torn[0].scratch();
        const std::string left = folder.read("photo.raw");
        // Spoiled while the warning is up; the mark, held meanwhile, once let go.
        if (c.markRewritten) torn.clear();
        c.spoil(folder, target, old, scratch);
        if (c.markRewritten) torn = removeEndedSaves(target);
        ASSERT_EQ(torn.size(), 1u);
        EXPECT_EQ(torn[0].settle(TornSaveAnswer::unanswered), TornSettled::done);
        EXPECT_EQ(torn[0].settle(TornSaveAnswer::putBack), TornSettled::failed);
        EXPECT_EQ(torn[0].facts().problem, c.why);
        EXPECT_TRUE(folder.read("photo.raw") == left) << "the file was written";
        torn.clear();
        std::vector<TornSave> again = removeEndedSaves(target);
        ASSERT_EQ(again.size(), 1u) << "not told again";
        EXPECT_EQ(again[0].state(), c.state);
        EXPECT_EQ(again[0].fileState(), hssdk::TornFileState::uncertain);
        EXPECT_EQ(again[0].facts().problem, c.why);
        EXPECT_EQ(again[0].settle(TornSaveAnswer::keep), TornSettled::done);
        EXPECT_TRUE(removeEndedSaves(target).empty()) << "kept, and told again";
        EXPECT_TRUE(folder.read("photo.raw") == left);
    }
}

// The file a save wrote into is the file its mark recorded, whatever its
// name leads to now: where the name leads to another file (one saved the
// usual way and renamed over it, or deleted and made anew) or to none, the
// name is never written, and the torn file, still there under its other
// name, is told and put back there. Where no name of it is left, nothing
// is put back and the warning says so.
TEST(TornSave, ANameLeadingElsewhereNowIsKeptAndTheTornFileIsPutBackUnderItsOtherName) {
    const auto renameOver = [](const TempFolder& folder) {
        folder.write("photo.new", "third");
        MoveFileExW(utf8ToWide(folder.file("photo.new")).c_str(), utf8ToWide(folder.file("photo.raw")).c_str(),
                    MOVEFILE_REPLACE_EXISTING);
    };
    const struct {
        const char* what;
        std::function<void(const TempFolder&)> change;
        bool otherNameLeft;
        bool nameLeadsSomewhere;  // a file is there under the name
    } cases[] = {
        {"a file renamed over the name", renameOver, true, true},
        {"the name deleted and made anew",
         [](const TempFolder& folder) {
             DeleteFileW(utf8ToWide(folder.file("photo.raw")).c_str());
             folder.write("photo.raw", "third");
         },
         true, true},
        {"the name deleted",
         [](const TempFolder& folder) { DeleteFileW(utf8ToWide(folder.file("photo.raw")).c_str()); }, true, false},
        {"a file renamed over the name, the other name gone",
         [&](const TempFolder& folder) {
             DeleteFileW(utf8ToWide(folder.file("second.raw")).c_str());
             renameOver(folder);
         },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string old = pattern(3u << 20, "old");
        std::vector<TornSave> torn = tornPhoto(folder, old, pattern(2u << 20, "NEW"), {CopyStep::writeNew, 1u << 20, true});
        ASSERT_EQ(torn.size(), 1u) << "the save did not stop torn";
        const std::string target = folder.file("photo.raw"), other = folder.file("second.raw");
        c.change(folder);
        const std::string nameHolds = helioscribe::testing::readFileBytes(target);
        torn[0].examine();
        EXPECT_TRUE(torn[0].facts().moved);
        EXPECT_EQ(torn[0].facts().targetThere, c.nameLeadsSomewhere);
        if (c.otherNameLeft) {
            EXPECT_EQ(torn[0].state(), TornState::torn) << warning(torn[0]);
            EXPECT_EQ(torn[0].file(), other);
            EXPECT_EQ(torn[0].settle(TornSaveAnswer::putBack), TornSettled::done);
            EXPECT_TRUE(folder.read("second.raw") == old) << "the torn file was not put back";
        } else {
            EXPECT_EQ(torn[0].state(), TornState::notFound) << warning(torn[0]);
            EXPECT_EQ(torn[0].fileState(), hssdk::TornFileState::uncertain);
            EXPECT_EQ(torn[0].settle(TornSaveAnswer::putBack), TornSettled::failed);
            EXPECT_EQ(torn[0].settle(TornSaveAnswer::keep), TornSettled::done);
        }
        EXPECT_EQ(helioscribe::testing::readFileBytes(target), nameHolds) << "the file the name leads to now was written";
        EXPECT_TRUE(removeEndedSaves(target).empty()) << "not settled";
        EXPECT_TRUE(helioscribe::testing::readFileBytes(torn[0].old()) == old);
    }
}

// A torn file whose name now leads to another file, and whose other name
// lies in another folder, is found under no name of the save's folder (the
// system cannot list a file's names under Wine): it is told as such, with
// the number of names the file had, which still hold what the tear left;
// Yes puts nothing back, No keeps both copies.
TEST(TornSave, ATornFileWhoseOtherNameIsInAnotherFolderIsToldAsSuch) {
    TempFolder folder;
    createDirectory(folder.file("sub"));
    const std::string target = folder.file("sub\\photo.raw");
    folder.write("sub\\photo.raw", oldData);
    ASSERT_TRUE(hardLink(folder, "other.raw", "sub\\photo.raw"));
    const helioscribe::testing::TornSaveFiles kept = helioscribe::testing::tearSave(target, newData, 1u << 20);
    ASSERT_FALSE(kept.old.empty()) << "the save did not end torn";
    const std::string left = folder.read("other.raw");
    folder.write("sub\\photo.new", "third");
    ASSERT_TRUE(MoveFileExW(utf8ToWide(folder.file("sub\\photo.new")).c_str(), utf8ToWide(target).c_str(),
                            MOVEFILE_REPLACE_EXISTING));
    std::vector<TornSave> torn = removeEndedSaves(target);
    ASSERT_EQ(torn.size(), 1u);
    EXPECT_EQ(torn[0].state(), TornState::notFound) << warning(torn[0]);
    EXPECT_EQ(torn[0].facts().recordedNames, 2u);
    EXPECT_EQ(torn[0].fileState(), hssdk::TornFileState::uncertain);
    EXPECT_EQ(torn[0].settle(TornSaveAnswer::putBack), TornSettled::failed);
    EXPECT_EQ(torn[0].settle(TornSaveAnswer::keep), TornSettled::done);
    EXPECT_TRUE(folder.read("other.raw") == left);
    EXPECT_EQ(folder.read("sub\\photo.raw"), "third");
    EXPECT_TRUE(helioscribe::testing::readFileBytes(kept.old) == oldData);
    EXPECT_TRUE(helioscribe::testing::readFileBytes(kept.scratch) == newData);
    EXPECT_TRUE(removeEndedSaves(target).empty());
}

// Two saves that tore one file, the one after the other: the later one tore
// what the earlier one left. It is told first and its old copy put back
// first; the earlier one, looked at after that, finds what it left, and
// puts back the picture from before both.
TEST(TornSave, TwoTornSavesOfOneFileAreToldTheLatestFirst) {
    TempFolder folder;
    const std::string first = pattern(3u << 20, "first");
    folder.write("photo.raw", first);
    createDirectory(folder.file("temp"));
    ASSERT_TRUE(hardLink(folder, "second.raw", "photo.raw"));
    ASSERT_TRUE(tearPhoto(folder, pattern(2u << 20, "second"), {CopyStep::writeNew, 1u << 20, true}));
    const std::string afterFirst = folder.read("photo.raw");
    // Marks written a moment apart, as two runs of programs are: the second
    // once the file system's clock has passed the first.
    ASSERT_TRUE(fileClockPassed(folder.file("temp")));
    ASSERT_TRUE(tearPhoto(folder, pattern(3u << 20, "third"), {CopyStep::writeNew, 1u << 19, true}));
    for (bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "found at the start" : "found by an open");
        std::vector<TornSave> torn =
            atStart ? takeInterruptedSaves(folder.file("temp")) : removeEndedSaves(folder.file("photo.raw"));
        ASSERT_EQ(torn.size(), 2u);
        EXPECT_TRUE(helioscribe::testing::readFileBytes(torn[0].old()) == afterFirst) << "the earlier save told first";
        if (atStart) continue;
        EXPECT_EQ(torn[0].state(), TornState::torn) << warning(torn[0]);
        EXPECT_EQ(torn[0].settle(TornSaveAnswer::putBack), TornSettled::done);
        EXPECT_TRUE(folder.read("photo.raw") == afterFirst);
        EXPECT_EQ(torn[1].examine(), TornState::torn) << warning(torn[1]);
        EXPECT_EQ(torn[1].settle(TornSaveAnswer::putBack), TornSettled::done);
        for (const char* name : {"photo.raw", "second.raw"}) EXPECT_TRUE(folder.read(name) == first) << name;
    }
}

// A save that holds its mark tells an open of its file, under any name of
// it in the folder, what it does there: its program has the file open (to
// copy its old data, to write the new), it ended torn and a program of ours
// tells it, or it ended torn and another program holds its mark (a
// scanner, say); nobody reads the file meanwhile. Another file of the
// folder is not held by it.
TEST(SaveFile, AHeldMarkTellsAnOpenOfItsFileUnderAnyNameWhatItsSaveDoes) {
    TempFolder folder;
    createDirectory(folder.file("temp"));
    folder.write("photo.raw", oldData);
    folder.write("other.raw", "another file");
    ASSERT_TRUE(hardLink(folder, "second.raw", "photo.raw"));
    const std::string target = folder.file("photo.raw");
    const std::vector<std::string> fileNames = {target, folder.file("second.raw")};
    const auto heldFor = [](const std::string& path) {
        HeldSave held = HeldSave::none;
        EXPECT_TRUE(removeEndedSaves(path, &held).empty()) << path;
        return held;
    };
    for (const char* step : {"keepOld", "writeNew"}) {
        SCOPED_TRACE(step);
        const HungSave child(folder, target, step);
        ASSERT_FALSE(awaitFile(folder.file("reached")).empty()) << "the child did not reach the step";
        for (const std::string& name : fileNames) EXPECT_EQ(heldFor(name), HeldSave::saving) << name;
        EXPECT_EQ(heldFor(folder.file("other.raw")), HeldSave::none);
        DeleteFileW(utf8ToWide(folder.file("reached")).c_str());
    }
    // Killed while it wrote: found under the other name, and told from here.
    std::vector<TornSave> telling = removeEndedSaves(folder.file("second.raw"));
    ASSERT_EQ(telling.size(), 1u);
    EXPECT_EQ(telling[0].target(), target);
    EXPECT_EQ(telling[0].state(), TornState::torn) << warning(telling[0]);
    for (const std::string& name : fileNames) EXPECT_EQ(heldFor(name), HeldSave::beingTold) << name;
    // Let go untold, its mark held by a program that tells nothing.
    const std::string mark = telling[0].scratch() + ".lock";
    telling.clear();
    HANDLE scanner = CreateFileW(utf8ToWide(mark).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
    for (const std::string& name : fileNames) EXPECT_EQ(heldFor(name), HeldSave::heldElsewhere) << name;
    CloseHandle(scanner);
    telling = removeEndedSaves(target);
    ASSERT_EQ(telling.size(), 1u);
    EXPECT_EQ(telling[0].settle(TornSaveAnswer::keep), TornSettled::done);
    for (const std::string& name : fileNames) EXPECT_EQ(heldFor(name), HeldSave::none) << name;
}

// No changes no file, and settles the save, also while another program
// holds the file so that it cannot be looked at: else a user who keeps it
// would be asked again at every start.
TEST(TornSave, NoSettlesWhileAnotherProgramHoldsTheFile) {
    TempFolder folder;
    std::vector<TornSave> torn =
        tornPhoto(folder, pattern(3u << 20, "old"), pattern(2u << 20, "NEW"), {CopyStep::writeNew, 1u << 20, true});
    ASSERT_EQ(torn.size(), 1u) << "the save did not stop torn";
    const std::string target = folder.file("photo.raw"), left = folder.read("photo.raw");
    HANDLE held = CreateFileW(utf8ToWide(target).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(torn[0].examine(), TornState::unreadable);
    EXPECT_EQ(torn[0].settle(TornSaveAnswer::keep), TornSettled::done);
    CloseHandle(held);
    EXPECT_TRUE(removeEndedSaves(target).empty()) << "asked again after No";
    EXPECT_TRUE(folder.read("photo.raw") == left);
}
