#include "helioscribe/system/ScratchFiles.h"

#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"

#include "HandlePath.h"

#include <windows.h>

#include <cstdint>
#include <iterator>
#include <vector>

namespace helioscribe::system {

namespace {

constexpr int32_t claimAttempts = 10000;

const wchar_t sessionPrefix[] = L"~~helio~session~";
const wchar_t lockSuffix[] = L".lock";

bool present(const std::string& path) {
    return GetFileAttributesW(utf8ToWide(nativePath(path)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The folder a path names a file in (UTF-8, as given).
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool digitsAt(const std::wstring& text, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] < L'0' || text[i] > L'9') return false;
    return true;
}

// Whether name is one that create gives a session folder,
// "~~helio~session~<process id>-<n>", and the process id in it.
bool sessionName(const std::wstring& name, unsigned long long& processId) {
    const size_t prefix = std::size(sessionPrefix) - 1;
    const size_t dash = name.find(L'-', prefix);
    if (name.compare(0, prefix, sessionPrefix) != 0 || dash == std::wstring::npos || dash - prefix > 10 ||
        !digitsAt(name, prefix, dash) || !digitsAt(name, dash + 1, name.size()))
        return false;
    processId = std::stoull(name.substr(prefix, dash - prefix));
    return true;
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
        const std::wstring first = utf8ToWide(nativePath(paths.front()));
        const auto create = [&] {
            return CreateFileW(first.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        HANDLE file = create();
        if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND &&
            remakeSessionFolder(folderOf(paths.front())))
            file = create();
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

bool remakeSessionFolder(const std::string& folder) {
    try {
        std::wstring path = utf8ToWide(nativePath(folder));
        while (!path.empty() && path.back() == L'\\') path.pop_back();
        const size_t slash = path.find_last_of(L'\\');
        unsigned long long processId = 0;
        if (slash == std::wstring::npos || !sessionName(path.substr(slash + 1), processId) ||
            processId != GetCurrentProcessId())
            return false;
        // Only a folder that has gone: its place may hold a file by now.
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
        return CreateDirectoryW(path.c_str(), nullptr) != 0;
    } catch (...) {
        return false;
    }
}

namespace {

std::wstring wideNative(const std::string& path) { return utf8ToWide(nativePath(path)); }

// Opens the file of the path without following a link in its place, with
// the access asked for, when the file system names it as expected: where a
// link cannot be opened as itself (Wine opens what it leads to, and would
// delete that through any handle of it), nothing is opened.
HANDLE openAsItself(const std::wstring& path, const std::wstring& expected, DWORD access) {
    HANDLE handle = CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE && !samePath(handlePath(handle), expected)) {
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    return handle;
}

// An entry of a folder to remove, as the file system names it: never what
// a link in its place leads to.
struct Entry {
    std::wstring path;       // as it was reached
    std::wstring finalPath;  // as the file system names it
    DWORD attributes = 0;
    bool found = false;

    Entry(const std::wstring& folderPath, const std::wstring& folderFinal, const std::wstring& name)
        : path(folderPath + L"\\" + name), finalPath(folderFinal + L"\\" + name) {
        HANDLE handle = openAsItself(path, finalPath, 0);
        if (handle == INVALID_HANDLE_VALUE) return;
        FILE_ATTRIBUTE_TAG_INFO tag{};
        found = GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) != 0;
        attributes = tag.FileAttributes;
        CloseHandle(handle);
    }

    // A folder of its own, not a link to one.
    bool folder() const {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    }
    // Deletes the entry (a file, a link as itself, or an emptied folder).
    void remove() const {
        HANDLE handle = openAsItself(path, finalPath, DELETE | FILE_WRITE_ATTRIBUTES);
        if (handle == INVALID_HANDLE_VALUE) return;
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            FILE_BASIC_INFO basic{};
            basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
            if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
        }
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
        CloseHandle(handle);
    }
};

// Removes what the folder holds and then the folder; true when it is gone.
// A file some process holds open stays, and so does the folder.
bool removeTree(const Entry& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder.path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const Entry entry(folder.path, folder.finalPath, name);
            if (!entry.found) continue;
            if (entry.folder()) removeTree(entry);
            else entry.remove();
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    folder.remove();
    return GetFileAttributesW(folder.path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// The path the file system gives the folder (native path), without a
// trailing separator; empty when it cannot be opened.
std::wstring finalFolderPath(const std::wstring& folder) {
    HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    std::wstring path = handlePath(handle);
    CloseHandle(handle);
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

// Removes the session folder of that name below root (its native path,
// rootFinal as the file system names it) with everything in it; true when
// nothing of that name is there any more. A link in its place, or one of
// its entries that is a link, is never followed.
bool removeSessionTree(const std::wstring& root, const std::wstring& rootFinal, const std::wstring& name) {
    if (rootFinal.empty()) return false;
    std::wstring rootPath = root;
    while (!rootPath.empty() && rootPath.back() == L'\\') rootPath.pop_back();
    if (GetFileAttributesW((rootPath + L"\\" + name).c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    const Entry folder(rootPath, rootFinal, name);
    return folder.found && folder.folder() && removeTree(folder);
}

// Opens an ended session's lock file exclusively, as itself: a link in its
// place is opened as the link, or (where the system opens what a link leads
// to, as Wine does) not at all, so that neither the lock's test nor its
// deletion ever reaches the file a link names. Fails while a program holds
// the lock.
HANDLE openLock(const std::wstring& path, const std::wstring& expected) {
    HANDLE lock = CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (lock != INVALID_HANDLE_VALUE && !samePath(handlePath(lock), expected)) {
        CloseHandle(lock);
        lock = INVALID_HANDLE_VALUE;
    }
    return lock;
}

// Closes the lock, deleting it through its own handle once the folder is
// gone, never through its name, which may lead elsewhere by then; a folder
// that stays keeps its lock file.
void releaseLock(HANDLE lock, bool folderGone) {
    if (folderGone) {
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(lock, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseHandle(lock);
}

// Holds the folder open so that nobody removes it: without delete sharing,
// a removal through the system fails while the handle is open.
HANDLE holdFolder(const std::wstring& folder) {
    HANDLE hold = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return hold == INVALID_HANDLE_VALUE ? nullptr : hold;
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
            HANDLE hold = holdFolder(folder);
            try {
                return std::unique_ptr<SessionFolder>(new SessionFolder(wideToUtf8(folder), lock, hold));
            } catch (...) {
                if (hold) CloseHandle(hold);
                RemoveDirectoryW(folder.c_str());
                releaseLock(lock, true);
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
        }
        error = GetLastError();
        // A folder of that name without its lock is not this program's to use
        // or to remove.
        releaseLock(lock, true);
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    SetLastError(error);
    return nullptr;
}

SessionFolder::~SessionFolder() {
    if (hold_) CloseHandle(static_cast<HANDLE>(hold_));
    try {
        const std::wstring folder = utf8ToWide(path_);
        const size_t slash = folder.find_last_of(L'\\');
        const bool gone = slash != std::wstring::npos &&
                          removeSessionTree(folder.substr(0, slash), finalFolderPath(folder.substr(0, slash)),
                                            folder.substr(slash + 1));
        releaseLock(static_cast<HANDLE>(lock_), gone);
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
        std::vector<std::wstring> folders;
        const size_t suffix = std::size(lockSuffix) - 1;
        do {
            const std::wstring name = found.cFileName;
            unsigned long long processId = 0;
            // Only the names this program gives its sessions: a user's
            // files of a like name are not ours.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY || name.size() <= suffix ||
                name.compare(name.size() - suffix, suffix, lockSuffix) != 0 ||
                !sessionName(name.substr(0, name.size() - suffix), processId))
                continue;
            folders.push_back(name.substr(0, name.size() - suffix));
        } while (FindNextFileW(search, &found));
        FindClose(search);
        const std::wstring rootFinal = finalFolderPath(base);
        for (const std::wstring& name : folders) {
            // Opens only when no process holds it: its program has ended. This
            // handle keeps a second cleaner out meanwhile.
            HANDLE lock = openLock(base + name + lockSuffix, rootFinal + L"\\" + name + lockSuffix);
            if (lock == INVALID_HANDLE_VALUE) continue;
            releaseLock(lock, removeSessionTree(base, rootFinal, name));
        }
    } catch (...) {
        // A root that is not UTF-8 holds no sessions of ours.
    }
}

} // namespace helioscribe::system
