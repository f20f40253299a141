// endStuckRun as a run that its driver gave up on meets it: the process
// ends with 0x5717 after writing what the run had written, why, its
// windows, and each thread's stack from inside the system's functions out
// into ours, the main thread marked and the caller named. A thread that
// ends meanwhile is said to have ended; one that holds the locks of stdout
// and stderr, or a lock that an orderly end of the process would take,
// costs the run no more than the report's bounds, as does a listing of the
// windows that does not end. Each run is a child: this executable again,
// running a disabled case alone, with its output in a file. And the
// report's symbol reader on copies of this executable whose symbol table
// does not fit the file.

#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/StartProcess.h"
#include "helioscribe/testing/TempFolder.h"

#include "../stuck_run_internals.h"

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// How long any thread of the child waits for anything.
constexpr DWORD kPatienceMs = 120000;
// How long a child whose report must not stall may take to end: the
// report's bounds (5 s for the flush of the streams, 5 s for the list of
// the windows, 20 s for the threads) and room to spare.
constexpr DWORD kBoundedChildMs = 60000;

// Where the child's threads stand when the run is ended, each found by its
// name among its thread's frames.

// Sets `ready` and waits in one call: once `ready` is set, this thread is
// inside the system's wait.
[[gnu::noinline]] void waitOnTheMainThread(HANDLE ready, HANDLE never) {
    if (SignalObjectAndWait(ready, never, kPatienceMs, FALSE) == WAIT_TIMEOUT) ADD_FAILURE() << "the run went on";
}

// The main thread waits, and a thread gives up on it with `why` once it
// does.
void giveUpOnTheMainThread(const char* why) {
    HANDLE mainReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread([=] {
        if (WaitForSingleObject(mainReady, kPatienceMs) == WAIT_OBJECT_0) helioscribe::testing::endStuckRun(why);
    }).detach();
    waitOnTheMainThread(mainReady, never);
}

// Writes far more than the pipe holds, with nobody reading.
[[gnu::noinline]] DWORD writeIntoAFullPipe(HANDLE pipe, HANDLE ready) {
    static char bytes[1 << 20];
    DWORD written = 0;
    SetEvent(ready);
    WriteFile(pipe, bytes, sizeof bytes, &written, nullptr);
    return written;
}

// Waits for messages.
[[gnu::noinline]] void waitForAMessage(HANDLE ready) {
    SetEvent(ready);
    MSG message;
    for (const DWORD until = GetTickCount() + kPatienceMs; GetTickCount() < until;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, until - GetTickCount(), QS_ALLINPUT);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
}

LRESULT CALLBACK stuckWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_CREATE) return DefWindowProcW(window, message, wParam, lParam);
    waitForAMessage(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    return 0;
}

// Waits for messages in the procedure of a window of its own, which the
// report lists, as the window is created: the system calls back into ours
// from inside its own functions (under Wine, from a system call).
[[gnu::noinline]] void createAStuckWindow(HANDLE ready) {
    WNDCLASSW type{};
    type.lpfnWndProc = stuckWindowProcedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"StuckRunWindow";
    RegisterClassW(&type);
    HWND window = CreateWindowExW(0, type.lpszClassName, L"stuck run", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  type.hInstance, ready);
    DestroyWindow(window);
}

// Holds the locks of stderr and stdout until the run ends. (stderr's
// first: under Wine the C runtime makes a stream's lock on its first use
// under a lock of its own, which is stdout's.)
[[gnu::noinline]] void holdTheStreams(HANDLE ready, HANDLE never) {
    _lock_file(stderr);
    _lock_file(stdout);
    SignalObjectAndWait(ready, never, kPatienceMs, FALSE);
    _unlock_file(stdout);
    _unlock_file(stderr);
}

// The thread that ends once the report has listed the threads, and the
// event that lets it.
HANDLE leavingThread = nullptr;
HANDLE leave = nullptr;

// The UTF-8 path in UTF-16.
std::wstring wide(const std::string& path) {
    std::wstring widePath(path.size() + 1, L'\0');
    widePath.resize(MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, widePath.data(), int(widePath.size())) - 1);
    return widePath;
}

// The disabled case's output: its exit code and what it wrote, '\r' left
// out. A child that has not ended within the time is ended (kChildHung).
DWORD runChild(const std::string& test, std::string& output, DWORD timeoutMs = kPatienceMs) {
    const helioscribe::testing::TempFolder folder;
    const std::wstring widePath = wide(folder.file("output.txt"));
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE file =
        CreateFileW(widePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_color=no --gtest_also_run_disabled_tests " +
                        L"--gtest_filter=" + std::wstring(test.begin(), test.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = file;
    startup.hStdError = file;
    PROCESS_INFORMATION process{};
    const BOOL started =
        helioscribe::testing::startProcess(self, line.data(), TRUE, 0, nullptr, &startup, &process);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!started) return error;
    const DWORD code = helioscribe::testing::endOfChild(process, timeoutMs);
    for (char c : folder.read("output.txt"))
        if (c != '\r') output += c;
    return code;
}

// The report's block of each thread: its heading and its frames.
std::vector<std::vector<std::string>> threadBlocks(const std::string& output) {
    std::vector<std::vector<std::string>> blocks;
    size_t at = output.find("the threads of the process");
    while (at != std::string::npos && at < output.size()) {
        const size_t end = output.find('\n', at);
        const std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind("  thread ", 0) == 0)
            blocks.push_back({line});
        else if (line.rfind("    ", 0) == 0 && !blocks.empty())
            blocks.back().push_back(line);
        at = end == std::string::npos ? end : end + 1;
    }
    return blocks;
}

// The index of the first line of the block that holds `text`, or -1.
int lineWith(const std::vector<std::string>& block, const std::string& text) {
    for (size_t i = 0; i < block.size(); ++i)
        if (block[i].find(text) != std::string::npos) return int(i);
    return -1;
}

// Shows the run's output once a check of it has failed.
struct OutputOnFailure {
    const std::string& output;
    ~OutputOnFailure() {
        if (::testing::Test::HasFailure()) std::printf("the run's output:\n%s", output.c_str());
    }
};

} // namespace

// The run: the main thread in a wait, one thread writing into a full pipe,
// one waiting for messages in a window procedure, and one that gives up on
// them all.
TEST(StuckRun, DISABLED_EndedWhileItsThreadsWait) {
    // Left in stdout's buffer.
    std::printf("written by the run before it was ended\n");
    HANDLE mainReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE writerReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE messagesReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE reading = nullptr, writing = nullptr;
    ASSERT_TRUE(CreatePipe(&reading, &writing, nullptr, 4096));
    std::thread([=] { writeIntoAFullPipe(writing, writerReady); }).detach();
    std::thread([=] { createAStuckWindow(messagesReady); }).detach();
    std::thread([=] {
        const HANDLE ready[] = {mainReady, writerReady, messagesReady};
        if (WaitForMultipleObjects(3, ready, TRUE, kPatienceMs) == WAIT_OBJECT_0)
            helioscribe::testing::endStuckRun("the test gave up on its threads");
    }).detach();
    waitOnTheMainThread(mainReady, never);
}

TEST(StuckRun, TheReportSaysWhereEachThreadStood) {
    std::string output;
    const OutputOnFailure shown{output};
    const DWORD code = runChild("StuckRun.DISABLED_EndedWhileItsThreadsWait", output);
    ASSERT_EQ(code, 0x5717u);

    const size_t written = output.find("written by the run before it was ended\n");
    const size_t why = output.find("ended: the test gave up on its threads; the windows of the process:\n");
    const size_t window = output.find("  StuckRunWindow \"stuck run\" hidden\n");
    const size_t threads = output.find("the threads of the process");
    EXPECT_NE(why, std::string::npos) << "the reason";
    EXPECT_LT(written, why) << "what the run wrote, flushed first";
    EXPECT_TRUE(why < window && window < threads) << "the reason, the windows, then the threads";
    EXPECT_EQ(output.find("not flushed"), std::string::npos);

    int mains = 0, callers = 0;
    bool writer = false, messages = false;
    for (const std::vector<std::string>& block : threadBlocks(output)) {
        if (block[0].find("the caller") != std::string::npos) {
            ++callers;
            EXPECT_EQ(block.size(), 1u) << "the caller is named, not walked";
        }
        if (block[0].find("(main)") != std::string::npos) {
            ++mains;
            // The innermost frames are the system's wait; ours is further
            // out, and the walk goes on to main.
            const int ours = lineWith(block, "waitOnTheMainThread(");
            EXPECT_GT(ours, 1) << "the main thread's wait";
            ASSERT_GT(block.size(), 1u) << "the main thread's frames";
            EXPECT_EQ(block[1].find("testing_tests.exe"), std::string::npos) << "the main thread's innermost frame";
            EXPECT_GT(lineWith(block, "StuckRun_DISABLED_EndedWhileItsThreadsWait_Test::TestBody()"), ours)
                << "the test's body";
            EXPECT_GT(lineWith(block, "testing_tests.exe!main+"), ours) << "main";
        }
        writer = writer || lineWith(block, "writeIntoAFullPipe(") > 0;
        const int wait = lineWith(block, "waitForAMessage(");
        messages = messages || (wait > 0 && lineWith(block, "createAStuckWindow(") > wait);
    }
    EXPECT_EQ(mains, 1) << "the main thread marked";
    EXPECT_EQ(callers, 1) << "the caller named";
    EXPECT_TRUE(writer) << "the thread that writes into a full pipe";
    EXPECT_TRUE(messages) << "the thread that waits for messages in a window procedure, what created the window "
                             "further out";
}

// The run: the main thread in a wait, and a thread that ends once the
// report has listed the threads, before it could be opened or suspended.
TEST(StuckRun, DISABLED_EndedWhileAThreadLeaves) {
    leave = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    leavingThread = CreateThread(
        nullptr, 0, [](void*) -> DWORD { return WaitForSingleObject(leave, kPatienceMs); }, nullptr, 0, &id);
    ASSERT_NE(leavingThread, nullptr);
    std::printf("the thread that leaves: 0x%04lx\n", id);
    helioscribe::testing::stuck_run::threadsListed = [] {
        SetEvent(leave);
        if (WaitForSingleObject(leavingThread, kPatienceMs) != WAIT_OBJECT_0) std::abort();
    };
    giveUpOnTheMainThread("the test gave up while a thread left");
}

TEST(StuckRun, AThreadThatEndsDuringTheReportIsSaidToHaveEnded) {
    std::string output;
    const OutputOnFailure shown{output};
    ASSERT_EQ(runChild("StuckRun.DISABLED_EndedWhileAThreadLeaves", output, kBoundedChildMs), 0x5717u);
    const std::string naming = "the thread that leaves: ";
    const size_t named = output.find(naming);
    ASSERT_NE(named, std::string::npos);
    const size_t id = named + naming.size();
    const std::string heading = "  thread " + output.substr(id, output.find('\n', id) - id);

    int leavers = 0, mains = 0, callers = 0;
    for (const std::vector<std::string>& block : threadBlocks(output)) {
        if (block[0].rfind(heading + ":", 0) == 0 || block[0] == heading) {
            ++leavers;
            EXPECT_EQ(block[0], heading + ": ended while the report ran");
            EXPECT_EQ(block.size(), 1u) << "no frames";
        }
        if (block[0].find("(main)") != std::string::npos) {
            ++mains;
            EXPECT_GT(lineWith(block, "waitOnTheMainThread("), 1) << "the other threads' frames";
        }
        callers += block[0].find("the caller") != std::string::npos;
    }
    EXPECT_EQ(leavers, 1) << "the thread that ended, listed";
    EXPECT_EQ(mains, 1);
    EXPECT_EQ(callers, 1) << "the report written to its end";
    EXPECT_EQ(output.find("the thread report "), std::string::npos) << "the report neither stopped nor stalled";
}

// The run: a thread holds the locks of stdout and stderr, and the main
// thread gives up on it.
TEST(StuckRun, DISABLED_EndedWhileItsStreamsAreHeld) {
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread([=] { holdTheStreams(held, never); }).detach();
    if (WaitForSingleObject(held, kPatienceMs) == WAIT_OBJECT_0)
        helioscribe::testing::endStuckRun("the test gave up while its streams were held");
}

// Neither the flush of the streams nor the end of the process waits for
// a thread that holds a stream's lock: the report comes out whole and the
// run ends within the bounds.
TEST(StuckRun, AHeldStreamLockCostsTheReportNoMoreThanItsBound) {
    std::string output;
    const OutputOnFailure shown{output};
    ASSERT_EQ(runChild("StuckRun.DISABLED_EndedWhileItsStreamsAreHeld", output, kBoundedChildMs), 0x5717u);
    EXPECT_NE(output.find("ended: the test gave up while its streams were held; the windows of the process:\n"),
              std::string::npos);
    EXPECT_NE(output.find("\nstdout and stderr were not flushed within 5 s: a thread holds the lock of one of them"),
              std::string::npos);
    int holders = 0, callers = 0;
    for (const std::vector<std::string>& block : threadBlocks(output)) {
        holders += lineWith(block, "holdTheStreams(") > 0;
        callers += block[0].find("the caller") != std::string::npos;
    }
    EXPECT_EQ(holders, 1) << "the thread that holds the locks, walked";
    EXPECT_EQ(callers, 1) << "the report written to its end";
}

// The run: the window system does not answer the listing of the windows
// (the listing waits for ever at the window it lists), and a thread gives
// up on the main thread.
TEST(StuckRun, DISABLED_EndedWhileTheWindowSystemDoesNotAnswer) {
    HWND window = CreateWindowExW(0, L"STATIC", L"listed", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    helioscribe::testing::stuck_run::windowListed = [] { Sleep(kPatienceMs); };
    giveUpOnTheMainThread("the test gave up while the window system did not answer");
}

// A listing of the windows that does not end costs the report no more
// than its bound: the report goes on to the threads and the run ends.
TEST(StuckRun, AWindowListThatDoesNotEndCostsTheReportNoMoreThanItsBound) {
    std::string output;
    const OutputOnFailure shown{output};
    ASSERT_EQ(runChild("StuckRun.DISABLED_EndedWhileTheWindowSystemDoesNotAnswer", output, kBoundedChildMs), 0x5717u);
    EXPECT_NE(output.find("the windows of the process:\n  (the list did not end within 5 s: the window system did "
                          "not answer)\nthe threads of the process"),
              std::string::npos);
    int mains = 0, callers = 0;
    for (const std::vector<std::string>& block : threadBlocks(output)) {
        mains += block[0].find("(main)") != std::string::npos && lineWith(block, "waitOnTheMainThread(") > 1;
        callers += block[0].find("the caller") != std::string::npos;
    }
    EXPECT_EQ(mains, 1) << "the main thread, walked";
    EXPECT_EQ(callers, 1) << "the report written to its end";
}

// The run: a thread holds a lock that code run at an orderly end of the
// process takes (here the ending thread's fiber-local data is let go, as
// the C runtime's is), and the main thread gives up on it.
TEST(StuckRun, DISABLED_EndedWhileALockOfTheEndIsHeld) {
    static SRWLOCK lock = SRWLOCK_INIT;
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const DWORD slot = FlsAlloc([](void* data) {
        if (!data) return;
        AcquireSRWLockExclusive(&lock);
        ReleaseSRWLockExclusive(&lock);
    });
    ASSERT_NE(slot, FLS_OUT_OF_INDEXES);
    FlsSetValue(slot, never);
    std::thread([=] {
        AcquireSRWLockExclusive(&lock);
        SignalObjectAndWait(held, never, kPatienceMs, FALSE);
        ReleaseSRWLockExclusive(&lock);
    }).detach();
    if (WaitForSingleObject(held, kPatienceMs) == WAIT_OBJECT_0)
        helioscribe::testing::endStuckRun("the test gave up on a thread that holds a lock");
}

// The process ends at once after its report, with none of the code of an
// orderly end, which would wait for the lock that a stuck thread holds.
TEST(StuckRun, TheRunEndsWithoutWaitingForTheLocksOfAnOrderlyEnd) {
    std::string output;
    const OutputOnFailure shown{output};
    ASSERT_EQ(runChild("StuckRun.DISABLED_EndedWhileALockOfTheEndIsHeld", output, kBoundedChildMs), 0x5717u);
    EXPECT_NE(output.find(": the caller, which ends the run\n"), std::string::npos) << "the report written to its end";
}

// Copies of this executable whose COFF header says the symbol table is
// elsewhere or longer than it is, read by the report's symbol reader: a
// table that does not fit the file gives no COFF symbols (the reader falls
// back on the exports) without a fault or a large allocation for it.
TEST(StuckRun, SymbolTablesThatDoNotFitTheFileAreNotRead) {
    const helioscribe::testing::TempFolder folder;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string image;
    {
        HANDLE file = CreateFileW(self, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        image.resize(GetFileSize(file, nullptr));
        DWORD read = 0;
        ReadFile(file, image.data(), DWORD(image.size()), &read, nullptr);
        CloseHandle(file);
        ASSERT_EQ(read, image.size());
    }
    uint32_t headerAt = 0, tableAt = 0, count = 0;
    std::memcpy(&headerAt, image.data() + 0x3c, 4);
    const size_t fields = headerAt + 4 + 8; // PointerToSymbolTable, NumberOfSymbols
    std::memcpy(&tableAt, image.data() + fields, 4);
    std::memcpy(&count, image.data() + fields + 4, 4);
    ASSERT_NE(count, 0u) << "the executable has a symbol table";
    const uint32_t size = uint32_t(image.size());

    struct Case {
        const char* what;
        uint32_t tableAt, count;
        uint32_t stringBytes; // the string table's size, 0 for as built
        bool fits;
    };
    const Case cases[] = {
        {"as built", tableAt, count, 0, true},
        {"none", 0, 0, 0, false},
        {"a count that no file holds", tableAt, 0xFFFFFFFFu, 0, false},
        {"a count of one more than the file holds", tableAt, (size - tableAt - 4) / 18 + 1, 0, false},
        {"a table past the file's end", 0xFFFFFF00u, count, 0, false},
        // The peak of the memory taken only grows: each of these would
        // take well more than the one before.
        {"a string table of 192 MiB", tableAt, count, 0x0C000000u, false},
        {"a count of 16 million symbols (288 MiB)", tableAt, 0x01000000u, 0, false},
    };
    std::vector<std::pair<unsigned long, std::string>> exports;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        std::string copy = image;
        std::memcpy(copy.data() + fields, &c.tableAt, 4);
        std::memcpy(copy.data() + fields + 4, &c.count, 4);
        if (c.stringBytes) std::memcpy(copy.data() + tableAt + size_t(count) * 18, &c.stringBytes, 4);
        const std::string name = "copy" + std::to_string(i) + ".exe";
        folder.write(name, copy);
        const std::wstring widePath = wide(folder.file(name));
        HMODULE mapped = LoadLibraryExW(widePath.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(mapped, nullptr) << GetLastError();
        const void* base = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(mapped) & ~uintptr_t(3));

        PROCESS_MEMORY_COUNTERS before{}, after{};
        K32GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
        std::vector<std::pair<unsigned long, std::string>> symbols;
        EXPECT_NO_THROW(symbols = helioscribe::testing::stuck_run::moduleSymbols(base, widePath));
        K32GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
        FreeLibrary(mapped);
        EXPECT_LT(after.PeakWorkingSetSize - before.PeakWorkingSetSize, 64u << 20) << "bytes taken at most";

        const bool hasMain =
            std::any_of(symbols.begin(), symbols.end(), [](const auto& symbol) { return symbol.second == "main"; });
        if (c.fits)
            EXPECT_TRUE(hasMain) << "the functions' names";
        else if (c.tableAt == 0)
            exports = symbols;
        else
            EXPECT_EQ(symbols, exports) << "the exports alone";
    }
}
