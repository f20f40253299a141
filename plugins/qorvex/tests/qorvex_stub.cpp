// A stand-in for the qorvex program, copied by the tests as "qorvex.exe"
// into a folder of their own: it records how it was started and what it
// read, and ends as the test asks.
//
// Beside the copy it writes "qorvex.line" (its whole command line, UTF-8)
// and, when its one argument is "-cmdf:<path>", "qorvex.cmdf" (the bytes of
// that file). It exits with the number in "qorvex.exit" beside it (0 when
// there is none), or -1 for any other command line.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::string readAll(const std::wstring& path) {
    std::string bytes;
    if (FILE* file = _wfopen(path.c_str(), L"rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

void writeAll(const std::wstring& path, const std::string& bytes) {
    if (FILE* file = _wfopen(path.c_str(), L"wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

} // namespace

int main() {
    wchar_t module[MAX_PATH];
    const std::wstring path(module, GetModuleFileNameW(nullptr, module, MAX_PATH));
    const std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
    writeAll(folder + L"qorvex.line", utf8(GetCommandLineW()));

    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::wstring option = count == 2 ? arguments[1] : L"";
    LocalFree(arguments);
    if (option.rfind(L"-cmdf:", 0) != 0) return -1;
    writeAll(folder + L"qorvex.cmdf", readAll(option.substr(6)));
    return std::atoi(readAll(folder + L"qorvex.exit").c_str());
}
