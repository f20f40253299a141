#include "helioscribe/programs/ProgramFiles.h"

#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <optional>
#include <string_view>

namespace helioscribe::programs {

namespace {

std::optional<std::wstring> fullPath(const std::string& path) {
    std::wstring name;
    try {
        name = system::utf8ToWide(system::nativePath(path));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(name.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (length == 0) return std::nullopt;
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

// The volume and index of an existing file or folder.
std::optional<BY_HANDLE_FILE_INFORMATION> identity(const std::wstring& path) {
    // No access asked: the file may be held open by anyone.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information;
    const BOOL known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!known) return std::nullopt;
    return information;
}

} // namespace

bool sameFile(const std::string& first, const std::string& second) {
    const std::optional<std::wstring> a = fullPath(first), b = fullPath(second);
    if (!a || !b) return first == second;
    if (CompareStringOrdinal(a->c_str(), int(a->size()), b->c_str(), int(b->size()), TRUE) == CSTR_EQUAL)
        return true;
    const auto one = identity(*a), other = identity(*b);
    return one && other && one->dwVolumeSerialNumber == other->dwVolumeSerialNumber &&
           one->nFileIndexHigh == other->nFileIndexHigh && one->nFileIndexLow == other->nFileIndexLow;
}

std::string outputNameProblem(const std::string& path) {
    const std::string name = system::fileName(path);
    if (name.empty()) return "no file name";
    for (const unsigned char c : name) {
        if (c < 32) return "a control character is not allowed in a file name";
        if (std::string_view("<>\"|?*").find(char(c)) != std::string_view::npos)
            return std::string("'") + char(c) + "' is not allowed in a file name";
    }
    const std::string folder = system::directory(path);
    if (!folder.empty() && system::fileType(folder) != system::FileTypeDirectory)
        return "folder '" + folder + "' not found";
    if (system::fileType(path) == system::FileTypeDirectory) return "it is a folder";
    return {};
}

} // namespace helioscribe::programs
