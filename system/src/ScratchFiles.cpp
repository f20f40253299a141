#include "helioscribe/system/ScratchFiles.h"

#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <cstdint>

#include <cstdint>

namespace helioscribe::system {

namespace {

constexpr int32_t claimAttempts = 10000;

bool present(const std::string& path) {
    return GetFileAttributesW(utf8ToWide(nativePath(path)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

bool claimNumberedFiles(int32_t& n, const NumberedNames& names) {
    DWORD error = ERROR_FILE_EXISTS;
    for (int32_t candidate = n > 0 ? n : 1; candidate - n < claimAttempts && candidate < INT32_MAX; ++candidate) {
        const std::vector<std::string> paths = names(candidate);
        if (paths.empty() || paths.front().empty()) {
            error = ERROR_INVALID_PARAMETER;
            break;
        }
        // Another job's files, or ones an earlier run left: never
        // overwritten, never taken for this job's.
        bool taken = false;
        for (size_t i = 1; i < paths.size() && !taken; ++i) taken = !paths[i].empty() && present(paths[i]);
        if (taken) continue;
        HANDLE file = CreateFileW(utf8ToWide(nativePath(paths.front())).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            n = candidate;
            return true;
        }
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    SetLastError(error);
    return false;
}

} // namespace helioscribe::system
