#include "helioscribe/system/ScratchFiles.h"

#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <cstdint>
#include <iterator>
#include <vector>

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

namespace {

const wchar_t sessionPrefix[] = L"~~helio~session~";
const wchar_t lockSuffix[] = L".lock";

std::wstring wideNative(const std::string& path) { return utf8ToWide(nativePath(path)); }

// Removes the folder's files and folders and then the folder; true when it
// is gone.
bool removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // A link to a folder elsewhere goes, not what it leads to.
                if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) RemoveDirectoryW(path.c_str());
                else removeTree(path);
            } else {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                    SetFileAttributesW(path.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return RemoveDirectoryW(folder.c_str()) || GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Closes the lock and deletes it once the folder is gone; a folder that
// stays keeps its lock file. A cleaner that opens the lock in between finds
// the folder gone and deletes the lock itself.
void releaseLock(HANDLE lock, const std::wstring& lockPath, bool folderGone) {
    CloseHandle(lock);
    if (folderGone) DeleteFileW(lockPath.c_str());
}

} // namespace

std::unique_ptr<SessionFolder> SessionFolder::create(const std::string& root) {
    std::wstring base;
    try {
        base = wideNative(root);
    } catch (...) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    base += sessionPrefix + std::to_wstring(GetCurrentProcessId()) + L"-";
    DWORD error = ERROR_FILE_EXISTS;
    for (int n = 0; n < 100; ++n) {
        const std::wstring folder = base + std::to_wstring(n);
        // Held with no sharing: nobody opens it while this program lives.
        HANDLE lock = CreateFileW((folder + lockSuffix).c_str(), GENERIC_READ | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (lock == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            break;
        }
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            try {
                return std::unique_ptr<SessionFolder>(new SessionFolder(wideToUtf8(folder), lock));
            } catch (...) {
                RemoveDirectoryW(folder.c_str());
                releaseLock(lock, folder + lockSuffix, true);
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
        }
        error = GetLastError();
        // A folder of that name without its lock is not this program's to use
        // or to remove.
        releaseLock(lock, folder + lockSuffix, true);
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    SetLastError(error);
    return nullptr;
}

SessionFolder::~SessionFolder() {
    try {
        const std::wstring folder = utf8ToWide(path_);
        releaseLock(static_cast<HANDLE>(lock_), folder + lockSuffix, removeTree(folder));
    } catch (...) {
        CloseHandle(static_cast<HANDLE>(lock_));
    }
}

void removeEndedSessions(const std::string& root) {
    try {
        std::wstring base = wideNative(root);
        if (!base.empty() && base.back() != L'\\') base += L'\\';
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((base + sessionPrefix + L"*" + lockSuffix).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return;
        std::vector<std::wstring> locks;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) locks.push_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        const size_t suffix = std::size(lockSuffix) - 1;
        for (const std::wstring& name : locks) {
            if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, lockSuffix) != 0) continue;
            const std::wstring lockPath = base + name;
            // Opens only when no process holds it: its program has ended. This
            // handle keeps a second cleaner out meanwhile.
            HANDLE lock = CreateFileW(lockPath.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (lock == INVALID_HANDLE_VALUE) continue;
            const std::wstring folder = lockPath.substr(0, lockPath.size() - suffix);
            const DWORD attributes = GetFileAttributesW(folder.c_str());
            const bool gone = attributes == INVALID_FILE_ATTRIBUTES ||
                              ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                               removeTree(folder));
            releaseLock(lock, lockPath, gone);
        }
    } catch (...) {
        // A root that is not UTF-8 holds no sessions of ours.
    }
}

} // namespace helioscribe::system
