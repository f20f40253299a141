// A Windows program that stays until it is let go, so that a script can look
// at the process Wine made for it from the Linux side (wine_start_test.sh).
//
//   wine_start_probe hold RELEASE    waits until the file RELEASE exists
//   wine_start_probe child RELEASE   starts "wine_start_probe hold RELEASE"
//                                    with CreateProcessW, as the tests
//                                    start programs, and waits for it
//   wine_start_probe leave RELEASE   starts it likewise and ends at once,
//                                    leaving it running
//
// Ends with 0 once let go (child: with the held child's code), 2 on a wrong
// command line, 3 when nobody let it go within two minutes, 4 when the
// child could not be started; every error says why on standard error.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr DWORD kBoundMs = 120000;

int hold(const wchar_t* release) {
    std::printf("held\n");
    std::fflush(stdout);
    for (DWORD waited = 0; waited < kBoundMs; waited += 50) {
        if (GetFileAttributesW(release) != INVALID_FILE_ATTRIBUTES) return 0;
        Sleep(50);
    }
    std::fprintf(stderr, "wine_start_probe: nobody let it go within %lu s (%ls)\n", kBoundMs / 1000, release);
    return 3;
}

int child(const wchar_t* release, bool wait) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        std::fprintf(stderr, "wine_start_probe: no name of its own (error %lu)\n", GetLastError());
        return 4;
    }
    std::wstring line = L"\"" + std::wstring(self) + L"\" hold \"" + release + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "wine_start_probe: CreateProcessW failed with error %lu\n", GetLastError());
        return 4;
    }
    if (!wait) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return 0;
    }
    DWORD code = 3;
    if (WaitForSingleObject(process.hProcess, kBoundMs + 10000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        std::fprintf(stderr, "wine_start_probe: the held child did not end\n");
        TerminateProcess(process.hProcess, 3);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (code != 0) std::fprintf(stderr, "wine_start_probe: the held child ended with 0x%08lX\n", code);
    return int(code);
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc == 3 && std::wcscmp(argv[1], L"hold") == 0) return hold(argv[2]);
    if (argv && argc == 3 && std::wcscmp(argv[1], L"child") == 0) return child(argv[2], true);
    if (argv && argc == 3 && std::wcscmp(argv[1], L"leave") == 0) return child(argv[2], false);
    std::fprintf(stderr, "usage: wine_start_probe hold|child|leave RELEASE\n");
    return 2;
}
