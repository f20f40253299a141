#include "helioscribe/system/Environment.h"

#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <cstdlib>

namespace helioscribe::system {

bool hasEnvironment(const char* name) {
    return _wgetenv(utf8ToWide(name).c_str()) != nullptr;
}

std::string getEnvironment(const char* name) {
    const wchar_t* value = _wgetenv(utf8ToWide(name).c_str());
    return value ? wideToUtf8(value) : std::string();
}

int putEnvironment(const char* text) {
    return _wputenv(utf8ToWide(text).c_str()) == 0 ? 0 : -1;
}

std::vector<std::string> listEnvironment() {
    std::vector<std::string> result;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return result;
    try {
        for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1)
            result.push_back(wideToUtf8(entry));
    } catch (...) {
        // A malformed entry ends the walk; what was gathered is kept.
    }
    FreeEnvironmentStringsW(block);
    return result;
}

std::string errorText(uint32_t code) {
    // The system's own words for these say less than the user needs: Wine
    // has "Disk full." and "Write fault." for a disk without room, and the
    // name of a link that leads round in a circle "cannot be resolved".
    switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "The disk is full.\r\n";
    case ERROR_CANT_RESOLVE_FILENAME: return "Too many levels of links.\r\n";
    default: break;
    }
    wchar_t buffer[1024];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buffer, 1024, nullptr);
    if (n == 0) return "format message resource error";
    buffer[n < 1024 ? n : 1023] = 0;
    return wideToUtf8(buffer);
}

std::string lastErrorText() { return errorText(GetLastError()); }

std::string errorReason(uint32_t code) {
    std::string text = errorText(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string lastErrorReason() { return errorReason(GetLastError()); }

uint32_t lastError() { return GetLastError(); }

} // namespace helioscribe::system
