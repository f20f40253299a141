#include "HandlePath.h"

#include <winternl.h>

#include <cstring>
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

// A final path without its "\\?\" form, whatever its length.
std::wstring plainPath(const std::wstring& named) {
    std::wstring plain = named;
    if (plain.compare(0, 8, L"\\\\?\\UNC\\") == 0) plain = L"\\" + plain.substr(7);
    else if (plain.compare(0, 4, L"\\\\?\\") == 0) plain.erase(0, 4);
    return plain;
}

std::wstring longPath(const std::wstring& path) {
    std::wstring result(MAX_PATH, L'\0');
    DWORD length = GetLongPathNameW(path.c_str(), result.data(), DWORD(result.size()));
    if (length >= result.size()) {
        result.resize(length);
        length = GetLongPathNameW(path.c_str(), result.data(), DWORD(result.size()));
    }
    result.resize(length < result.size() ? length : 0);
    return result;
}

// The file a full path leads to: the path itself, or, where it is a link to
// an existing file, that file (as the file system names it). The same file
// under the name given (its case, its short form) stays so, also where its
// long form is too long to be named without "\\?\". error is the code of a
// failed open (0 when it opened).
std::wstring linkedFile(const std::wstring& path, DWORD& error) {
    error = 0;
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return path;
    }
    // The handle's name, as everywhere (Wine's final-path call gives none
    // past MAX_PATH). The name compares as the path given in its plain
    // form, whatever its length: a long form is named "\\?\..." by the
    // system where the path given may be a short form of it, which stays.
    const std::wstring named = handlePath(file);
    CloseHandle(file);
    if (named.empty()) return path;
    const std::wstring plain = plainPath(named);
    if (samePath(plain, path) || samePath(named, path)) return path;
    const std::wstring longForm = longPath(path);
    if (!longForm.empty() && (samePath(plain, longForm) || samePath(named, longForm))) return path;
    return usablePath(named);
}

// The 128-bit file id of Windows 8 and later (FileIdInfo, 18 among the
// classes of GetFileInformationByHandleEx), which the headers for Windows 7
// leave out; earlier systems refuse the class.
constexpr auto fileIdInfo = FILE_INFO_BY_HANDLE_CLASS(18);
struct FileIdRecord {
    ULONGLONG volumeSerialNumber;
    BYTE identifier[16];
};

uint64_t fileTimeValue(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

} // namespace

std::wstring handlePath(HANDLE handle) {
    std::wstring path = finalPath(handle);
    return path.empty() ? objectPath(handle) : path;
}

bool samePath(const std::wstring& a, const std::wstring& b) {
    return !a.empty() && CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

bool fullNativePath(const std::wstring& name, std::wstring& full) {
    full.assign(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(name.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (length == 0) return false;
        if (length < full.size()) {
            full.resize(length);
            return true;
        }
        full.resize(length);
    }
}

std::wstring usablePath(const std::wstring& named) {
    std::wstring plain = plainPath(named);
    return plain.size() < MAX_PATH ? plain : named;
}

bool saveTargetOf(const std::wstring& path, std::wstring& target, DWORD& error) {
    std::wstring full;
    target.clear();
    if (!fullNativePath(path, full)) {
        error = GetLastError();
        return false;
    }
    target = linkedFile(full, error);
    if (error == ERROR_CANT_RESOLVE_FILENAME) return false;
    error = 0;
    return true;
}

bool FileIdentity::isFile(uint64_t otherVolume, const uint8_t (&otherId)[16]) const {
    const bool volumesAgree = volume == otherVolume || volume == 0 || otherVolume == 0;
    return volumesAgree && std::memcmp(id, otherId, sizeof id) == 0;
}

bool FileIdentity::sameFile(const FileIdentity& other) const {
    if (!isFile(other.volume, other.id) || size != other.size || written != other.written) return false;
    if (volume == 0 && other.volume == 0 && !path.empty() && !other.path.empty()) return path == other.path;
    return true;
}

std::optional<FileIdentity> fileIdentity(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information)) return std::nullopt;
    FileIdentity identity;
    identity.volume = information.dwVolumeSerialNumber;
    const uint64_t index = (uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    std::memcpy(identity.id, &index, sizeof index);
    identity.size = (uint64_t(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    identity.written = fileTimeValue(information.ftLastWriteTime);
    identity.links = information.nNumberOfLinks;
    // Where the system has them, the 128-bit id and the 64-bit serial (a
    // volume's on ReFS, whose 64-bit indexes are not unique).
    FileIdRecord ids{};
    if (GetFileInformationByHandleEx(file, fileIdInfo, &ids, sizeof ids)) {
        identity.volume = ids.volumeSerialNumber;
        std::memcpy(identity.id, ids.identifier, sizeof identity.id);
    }
    if (identity.volume == 0 && identity.links < 2) identity.path = handlePath(file);
    return identity;
}

std::optional<FileIdentity> fileIdentity(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<FileIdentity> identity = fileIdentity(file);
    CloseHandle(file);
    return identity;
}

} // namespace helioscribe::system
