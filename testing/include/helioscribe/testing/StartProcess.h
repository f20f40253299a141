#pragma once
// Starting the programs a test runs, and waiting for their end.

#include <windows.h>

#include <cstdio>
#include <string>

namespace helioscribe::testing {

// Starts the command line as a child that writes to this program's standard
// output and error, and lets it run on its own (its handles are closed at
// once). True when it started, with its process id when asked.
inline bool startSharingOutput(std::wstring commandLine, DWORD* processId = nullptr) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info))
        return false;
    if (processId) *processId = info.dwProcessId;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

// CreateProcessW with no security attributes and this process's environment;
// a refused start is reported at once (GetLastError).
BOOL startProcess(const wchar_t* application, wchar_t* commandLine, BOOL inheritHandles, DWORD flags,
                  const wchar_t* directory, STARTUPINFOW* startup, PROCESS_INFORMATION* process);

// The exit codes runTestInChild gives for a child that did not end in
// time, for a test the executable does not have (no child is started), and
// for a child that ended with 0 before its test had passed (under Wine a
// process that overflows its stack can end so).
constexpr DWORD kChildHung = 0xDEAD0001;
constexpr DWORD kNoSuchTest = 0xDEAD0002;
constexpr DWORD kChildDiedQuietly = 0xDEAD0003;

// The started child's exit code once it has ended, its handles closed; a
// child that has not ended within the time is ended with kChildHung.
DWORD endOfChild(const PROCESS_INFORMATION& process, DWORD timeoutMs);

// Runs one test of the running test executable (a disabled one too) in a
// child process of its own, so that a crash or a hang there names the
// test that caused it; the child's output goes where this process's goes.
// The child's exit code: 0 when the test passed (its report says so), a
// test failure's or a fault's code otherwise, kChildHung when it was ended
// after the time-out.
DWORD runTestInChild(const std::string& test, DWORD timeoutMs);

// A child's exit code (a DWORD, or a program's int) as the Windows status it
// is, "exit status 0xC0000005", for the message of a failed check of it:
// gtest shows the code in decimal only, where a fault's status
// (3221225477, or -1073741819) does not read as one. The codes of
// runTestInChild above are named too, and STILL_ACTIVE, which
// GetExitCodeProcess gives for a child that has not ended.
template <typename Code>
std::string exitStatus(Code code) {
    const DWORD status = static_cast<DWORD>(code);
    char text[32];
    std::snprintf(text, sizeof text, "exit status 0x%08lX", static_cast<unsigned long>(status));
    const char* named = status == kChildHung          ? " (the child did not end in time)"
                        : status == kNoSuchTest       ? " (no such test: no child started)"
                        : status == kChildDiedQuietly ? " (the child ended with 0 before its test passed)"
                        : status == STILL_ACTIVE      ? " (STILL_ACTIVE: the child may not have ended)"
                                                      : "";
    return text + std::string(named);
}

} // namespace helioscribe::testing
