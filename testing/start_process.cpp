/*
 * Runs a single gtest test in a second process of the same executable and turns its end into one
 * exit code. The test's name is checked first, then the child is started and waited for within a
 * limit, and its XML report is read. An exit code of 0 counts only when that report confirms the
 * pass.
 */
#include "helioscribe/testing/StartProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace helioscribe::testing {

BOOL startProcess(const wchar_t* application, wchar_t* commandLine, BOOL inheritHandles, DWORD flags,
                  const wchar_t* directory, STARTUPINFOW* startup, PROCESS_INFORMATION* process) {
    return CreateProcessW(application, commandLine, nullptr, nullptr, inheritHandles, flags, nullptr, directory,
                          startup, process);
}

DWORD endOfChild(const PROCESS_INFORMATION& process, DWORD timeoutMs) {
    DWORD code = kChildHung;
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        // TerminateProcess only starts the ending, so the wait gives the process up to 10 seconds
        // to be gone; code still holds kChildHung.
        TerminateProcess(process.hProcess, kChildHung);
        WaitForSingleObject(process.hProcess, 10000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

namespace {

// Whether the executable has the test ("Suite.Name").
bool hasTest(const std::string& test) {
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
        const ::testing::TestSuite* suite = unit->GetTestSuite(i);
        for (int j = 0; j < suite->total_test_count(); ++j)
            if (std::string(suite->name()) + "." + suite->GetTestInfo(j)->name() == test)
                return true;
    }
    return false;
}

} // namespace

DWORD runTestInChild(const std::string& test, DWORD timeoutMs) {
    // A filter that matches nothing would run no test, so an unknown name is turned away here.
    if (!hasTest(test))
        return kNoSuchTest;
    wchar_t self[MAX_PATH];
    if (!GetModuleFileNameW(nullptr, self, MAX_PATH))
        return GetLastError();
    // The child's report: written only when its run came to an end.
    wchar_t folder[MAX_PATH], report[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"tst", 0, report))
        return GetLastError();
    // GetTempFileNameW has created an empty file to reserve the name; once it is removed, a report
    // found later comes from the child.
    DeleteFileW(report);
    std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_color=no --gtest_also_run_disabled_tests " +
                        L"--gtest_filter=" + std::wstring(test.begin(), test.end()) + L" --gtest_output=xml:" + report;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!startProcess(self, line.data(), FALSE, 0, nullptr, &startup, &process))
        return GetLastError();
    const DWORD code = endOfChild(process, timeoutMs);
    std::string written;
    if (FILE* file = _wfopen(report, L"rb")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;)
            written.append(buffer, n);
        fclose(file);
    }
    DeleteFileW(report);
    const bool passed = written.find(" tests=\"1\" failures=\"0\"") != std::string::npos &&
                        written.find(" errors=\"0\"") != std::string::npos;
    // A child that ends with 0 but leaves no report gives an empty text, so passed is false and
    // kChildDiedQuietly results; a code such as 1 is returned unchanged.
    return code == 0 && !passed ? kChildDiedQuietly : code;
}

} // namespace helioscribe::testing
