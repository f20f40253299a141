#include "HandlePath.h"

#include <winternl.h>

#include <vector>

namespace helioscribe::system {

namespace {

// The object manager's name of the file of a handle, in the form
// GetFinalPathNameByHandleW gives it ("\\?\C:\..."), for a system that names
// the file by its drive ("\??\C:\..."); empty otherwise.
std::wstring objectPath(HANDLE handle) {
    using QueryObject = LONG(WINAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<QueryObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    if (!query) return {};
    // Room for the longest name the system has, after the record's head.
    std::vector<ULONG_PTR> buffer((sizeof(UNICODE_STRING) + 32768 * sizeof(wchar_t)) / sizeof(ULONG_PTR) + 1);
    const ULONG size = ULONG(buffer.size() * sizeof(ULONG_PTR));
    ULONG needed = 0;
    if (query(handle, ObjectNameInformation, buffer.data(), size, &needed) < 0) return {};
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
    if (!name->Buffer) return {};
    std::wstring path(name->Buffer, name->Length / sizeof(wchar_t));
    if (path.rfind(L"\\??\\", 0) != 0) return {};
    path[1] = L'\\';
    return path;
}

// The path the system's final-path call gives the file of a handle, empty
// when it gives none.
std::wstring finalPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()), FILE_NAME_NORMALIZED);
    if (length >= path.size()) {
        path.resize(length);
        length = GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()), FILE_NAME_NORMALIZED);
    }
    path.resize(length < path.size() ? length : 0);
    return path;
}

} // namespace

std::wstring handlePath(HANDLE handle) {
    std::wstring path = finalPath(handle);
    return path.empty() ? objectPath(handle) : path;
}

bool samePath(const std::wstring& a, const std::wstring& b) {
    return !a.empty() && CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

} // namespace helioscribe::system
