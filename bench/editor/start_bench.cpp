// helioscribe.exe from the start of its process to its first idle (the
// first time its GUI thread waits for input, after the start-up messages:
// the plug-ins, the open filters and the command-line files), round after
// round, each closed by WM_CLOSE. The program runs from its own folder
// (given, or the folder of this benchmark) with a scratch user folder, so
// the rounds after the first restore the saved placement.
//
//     start_bench.exe [rounds [program folder]]

#include "helioscribe/testing/ShownWindow.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::wstring folderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/")); }

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder = folderOf(self);
    if (argc > 2) {
        const std::string given = argv[2];
        folder.assign(given.begin(), given.end());
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        std::wstring command = L"\"" + folder + L"\\helioscribe.exe\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        LARGE_INTEGER start, idle;
        QueryPerformanceCounter(&start);
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                            &process)) {
            std::fprintf(stderr, "cannot start helioscribe.exe in that folder: error %lu\n", GetLastError());
            return 2;
        }
        const DWORD waited = WaitForInputIdle(process.hProcess, 60000);
        QueryPerformanceCounter(&idle);
        if (waited != 0) {
            std::fprintf(stderr, "round %d: no idle within a minute\n", round + 1);
            TerminateProcess(process.hProcess, 1);
            return 3;
        }
        times.push_back(double(idle.QuadPart - start.QuadPart) / double(frequency.QuadPart));
        HWND window = nullptr;
        for (int i = 0; i < 600 && !(window = helioscribe::testing::shownWindow(process.dwProcessId)); ++i) Sleep(50);
        if (window) PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        std::printf("round %2d: %.3f s to the first idle, exit code %ld\n", round + 1, times.back(), long(code));
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf("start to first idle over %d rounds: min %.3f s, median %.3f s, max %.3f s\n", rounds, sorted.front(),
                sorted[sorted.size() / 2], sorted.back());
    return 0;
}
