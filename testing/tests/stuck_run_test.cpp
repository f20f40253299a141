// endStuckRun as a run that its driver gave up on meets it: the process
// ends with 0x5717 after writing why, its windows, and each thread's stack
// from inside the system's functions out into ours, the main thread marked
// and the caller named. The run is a child: this executable again, running
// the disabled case alone, with its output in a file.

#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/StartProcess.h"
#include "helioscribe/testing/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// How long any thread of the child waits for anything.
constexpr DWORD kPatienceMs = 120000;

// Where the child's threads stand when the run is ended, each found by its
// name among its thread's frames.

// Sets `ready` and waits in one call: once `ready` is set, this thread is
// inside the system's wait.
[[gnu::noinline]] void waitOnTheMainThread(HANDLE ready, HANDLE never) {
    if (SignalObjectAndWait(ready, never, kPatienceMs, FALSE) == WAIT_TIMEOUT) ADD_FAILURE() << "the run went on";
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

// The disabled case's output: its exit code and what it wrote, '\r' left out.
DWORD runChild(const std::string& test, std::string& output) {
    const helioscribe::testing::TempFolder folder;
    const std::string path = folder.file("output.txt");
    std::wstring widePath(path.size() + 1, L'\0');
    widePath.resize(MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, widePath.data(), int(widePath.size())));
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
    const DWORD code = helioscribe::testing::endOfChild(process, kPatienceMs);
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

} // namespace

// The run: the main thread in a wait, one thread writing into a full pipe,
// one waiting for messages in a window procedure, and one that gives up on
// them all.
TEST(StuckRun, DISABLED_EndedWhileItsThreadsWait) {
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
    const DWORD code = runChild("StuckRun.DISABLED_EndedWhileItsThreadsWait", output);
    ASSERT_EQ(code, 0x5717u) << output;

    const size_t why = output.find("ended: the test gave up on its threads; the windows of the process:\n");
    const size_t window = output.find("  StuckRunWindow \"stuck run\" hidden\n");
    const size_t threads = output.find("the threads of the process");
    EXPECT_NE(why, std::string::npos) << "the reason";
    EXPECT_TRUE(why < window && window < threads) << "the reason, the windows, then the threads";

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
    if (HasFailure()) std::printf("the run's output:\n%s", output.c_str());
}
