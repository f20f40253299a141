// A console program the process and batch tests run as a real child. Each
// argument is one step, done in order:
//   o<text>  writes text to standard output, e<text> to standard error;
//            "\n" and "\r" in text stand for LF and CR, "\\" for a backslash
//   r<n>     writes a line of n letters and LF to standard output
//   a<text>  writes text exactly as received and LF (to check quoting)
//   i        writes "stdin:none" or "stdin:some" and "console:none" or
//            "console:some" as lines to standard output
//   d        writes the current directory and LF
//   p        writes "pid:" and the program's process id and LF
//   s<ms>    sleeps
//   w<name>  waits for the named event to be set (a minute at most)
//   x<code>  exits with that code (the default is 0)
//   c        starts a copy of the program, which inherits the output
//            handles, with the remaining steps, and exits at once with 0
//   b        the same, but sleeps ten minutes before it exits
//   q        the same as c, but writes "copy:" and the copy's process id
//            and LF before it exits
// Writes go straight to the handles, so nothing waits in a buffer when the
// program is terminated.

#include "helioscribe/testing/StartProcess.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>

namespace {

std::string narrow(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char c = text[++i];
            out.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c);
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

void write(DWORD which, const std::string& bytes) {
    HANDLE h = GetStdHandle(which);
    DWORD done = 0;
    if (h && h != INVALID_HANDLE_VALUE && !bytes.empty()) WriteFile(h, bytes.data(), bytes.size(), &done, nullptr);
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    int code = 0;
    for (int i = 1; argv && i < argc; ++i) {
        std::string step = narrow(argv[i]);
        if (step.empty()) continue;
        std::string value = step.substr(1);
        switch (step[0]) {
        case 'o': write(STD_OUTPUT_HANDLE, unescape(value)); break;
        case 'e': write(STD_ERROR_HANDLE, unescape(value)); break;
        case 'r': write(STD_OUTPUT_HANDLE, std::string(std::atoi(value.c_str()), 'x') + "\n"); break;
        case 'a': write(STD_OUTPUT_HANDLE, value + "\n"); break;
        case 'i': {
            HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
            bool none = in == nullptr || in == INVALID_HANDLE_VALUE;
            write(STD_OUTPUT_HANDLE, std::string("stdin:") + (none ? "none" : "some") + "\n");
            write(STD_OUTPUT_HANDLE, std::string("console:") + (GetConsoleWindow() ? "some" : "none") + "\n");
            break;
        }
        case 'd': {
            wchar_t dir[MAX_PATH];
            GetCurrentDirectoryW(MAX_PATH, dir);
            write(STD_OUTPUT_HANDLE, narrow(dir) + "\n");
            break;
        }
        case 'p': write(STD_OUTPUT_HANDLE, "pid:" + std::to_string(GetCurrentProcessId()) + "\n"); break;
        case 's': Sleep(static_cast<DWORD>(std::atoi(value.c_str()))); break;
        case 'w': {
            const std::wstring name(argv[i] + 1);
            if (HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name.c_str())) {
                WaitForSingleObject(event, 60000);
                CloseHandle(event);
            }
            break;
        }
        case 'x': code = std::atoi(value.c_str()); break;
        case 'c':
        case 'b':
        case 'q': {
            std::wstring line = L"\"" + std::wstring(argv[0]) + L"\"";
            for (int j = i + 1; j < argc; ++j) line += L" \"" + std::wstring(argv[j]) + L"\"";
            DWORD copy = 0;
            const bool started = helioscribe::testing::startSharingOutput(line, &copy);
            if (!started)
                write(STD_ERROR_HANDLE, "process child: the copy did not start: error " +
                                            std::to_string(GetLastError()) + "\n");
            LocalFree(argv);
            if (started && step[0] == 'q') write(STD_OUTPUT_HANDLE, "copy:" + std::to_string(copy) + "\n");
            if (started && step[0] == 'b') Sleep(600000);
            return started ? 0 : 3;
        }
        }
    }
    LocalFree(argv);
    return code;
}
