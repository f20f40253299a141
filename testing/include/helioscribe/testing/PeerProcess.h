#pragma once
// For program tests that run a second copy of themselves (a second editor
// beside the first, or one to be killed): the test executable started again
// on one test, told what it needs through environment variables, and the
// processes of a program counted.

#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <utility>
#include <vector>

#include "helioscribe/system/Utf.h"

namespace helioscribe::testing {

// The variable's value; empty when it is not set or longer than MAX_PATH.
inline std::string environmentValue(const wchar_t* name) {
    wchar_t value[MAX_PATH] = L"";
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length && length < MAX_PATH ? system::wideToUtf8(value) : std::string();
}

// Starts this test executable again with only the test ("Suite.Name") and
// the variables (name, value) added to its environment; this process's own
// stays as it was. The caller closes the handles. False when it could not.
inline bool startTestAgain(const std::string& test, const std::vector<std::pair<std::wstring, std::wstring>>& variables,
                           PROCESS_INFORMATION& started) {
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(module) + L"\" --gtest_filter=" + system::utf8ToWide(test);
    for (const auto& variable : variables) SetEnvironmentVariableW(variable.first.c_str(), variable.second.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const bool ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &started) != FALSE;
    for (const auto& variable : variables) SetEnvironmentVariableW(variable.first.c_str(), nullptr);
    return ok;
}

// The processes running this very program file (a full path): copies of a
// program of the same name that other tests run at the same time from
// folders of their own do not count.
inline int runningCopiesOf(std::wstring program) {
    for (wchar_t& c : program)
        if (c == L'/') c = L'\\';
    const size_t slash = program.find_last_of(L'\\');
    const std::wstring name = slash == std::wstring::npos ? program : program.substr(slash + 1);
    int count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, name.c_str()) != 0) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) continue;
        wchar_t image[MAX_PATH * 2];
        DWORD length = MAX_PATH * 2;
        if (QueryFullProcessImageNameW(process, 0, image, &length) && _wcsicmp(image, program.c_str()) == 0) ++count;
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return count;
}

// Whether the condition held, looked at every 50 ms, before the time was up.
template <typename Condition>
bool waitFor(Condition condition, int milliseconds = 60000) {
    for (int waited = 0; waited < milliseconds; waited += 50) {
        if (condition()) return true;
        Sleep(50);
    }
    return false;
}

} // namespace helioscribe::testing
