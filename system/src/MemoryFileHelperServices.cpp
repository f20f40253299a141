#include "helioscribe/system/MemoryFileHelperServices.h"

#include "helioscribe/system/AllocatorServices.h"
#include "helioscribe/system/Environment.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/SaveFile.h"
#include "helioscribe/system/ScratchFiles.h"
#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace helioscribe::system {

namespace {

enum class Creation { created, taken, failed };

// CREATE_NEW makes the check for an existing file and the creation one step,
// so two callers racing for one name never both receive it. The handle is
// not inheritable, as every file the library opens.
// A session folder that a cleaner removed is made again.
Creation createExclusively(const std::string& path) {
    const std::wstring wide = utf8ToWide(nativePath(path));
    const auto create = [&] {
        return CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE file = create();
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND &&
        remakeSessionFolder(path.substr(0, path.size() - fileName(path).size())))
        file = create();
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Creation::taken : Creation::failed;
    }
    CloseHandle(file);
    return Creation::created;
}

char* copyBlock(const std::string& text) {
    auto* block = static_cast<char*>(AllocatorServices::allocate(text.size() + 1));
    if (block) std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

std::string findName(const std::string& path, bool create) {
    std::string base = fileName(path);
    std::string prefix = path.substr(0, path.size() - base.size()) + "~~helio~" + base;
    int32_t createFailures = 0;
    for (int32_t n = 1; n <= memoryFileMaxCandidates; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "~%d", n);
        std::string candidate = prefix + number;
        if (fileExists(candidate)) continue;
        if (!create) return candidate;
        Creation result = createExclusively(candidate);
        if (result == Creation::created) return candidate;
        if (result == Creation::failed && ++createFailures >= memoryFileMaxCreateFailures) break;
    }
    return {};
}

// Which file a name stands for: the volume, the file's index on it, and
// its creation and last write times (a file system may give a new file the
// index of one just deleted).
struct FileIdentity {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
    uint64_t created = 0;
    uint64_t written = 0;
    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && high == other.high && low == other.low && created == other.created &&
               written == other.written;
    }
};

uint64_t ticks(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

bool identityOf(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information)) return false;
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow,
                ticks(information.ftCreationTime), ticks(information.ftLastWriteTime)};
    return true;
}

bool identityOf(const std::wstring& path, FileIdentity& identity) {
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = identityOf(file, identity);
    CloseHandle(file);
    return known;
}

// Deletes the file that the name stands for when it is still the one seen
// before: the name may stand for another save's fresh scratch file by now.
void deleteIfStill(const std::wstring& path, const FileIdentity& seen) {
    HANDLE file = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    FileIdentity now;
    if (identityOf(file, now) && now == seen) {
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseHandle(file);
}

} // namespace

// Two saves of one target may clean up at once, and a third may take a
// freed scratch name at any moment. So a scratch is left to the cleanup
// whose removal of its killed save's new file succeeded (no other one can
// succeed with that file), and it goes only when its name still stands for
// the file seen before that removal: a fresh scratch of the same name,
// made once the old one was gone, is another save's.
void removeKilledScratchSaves(const std::string& path) {
    try {
        const std::string base = fileName(path);
        const std::wstring folder = utf8ToWide(nativePath(path.substr(0, path.size() - base.size())));
        const std::wstring prefix = utf8ToWide("~~helio~" + base + "~");
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + prefix + L"*.~save*-*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return;
        std::vector<std::pair<std::wstring, FileIdentity>> scratches;
        do {
            const std::wstring name = found.cFileName;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY || name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const size_t digits = name.find_first_not_of(L"0123456789", prefix.size());
            if (digits == prefix.size() || digits == std::wstring::npos || name.compare(digits, 6, L".~save") != 0)
                continue;
            const std::wstring scratch = name.substr(0, digits);
            if (!leftByEndedSave(name, scratch + L".~save")) continue;
            FileIdentity identity;
            const bool scratchThere = identityOf(folder + scratch, identity);
            if (!DeleteFileW((folder + name).c_str()) || !scratchThere) continue;
            const bool listed = std::any_of(scratches.begin(), scratches.end(),
                                            [&](const auto& entry) { return entry.first == scratch; });
            if (!listed) scratches.emplace_back(scratch, identity);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        for (const auto& [scratch, identity] : scratches) {
            // The scratch goes with its last new file.
            WIN32_FIND_DATAW other;
            HANDLE rest = FindFirstFileW((folder + scratch + L".~save*").c_str(), &other);
            if (rest != INVALID_HANDLE_VALUE) {
                FindClose(rest);
                continue;
            }
            deleteIfStill(folder + scratch, identity);
        }
    } catch (...) {
        // A path that is not UTF-8 has no scratch files of ours.
    }
}

namespace {

std::wstring wideName(const std::string& path) { return utf8ToWide(nativePath(path)); }

bool createNew(const std::string& path, DWORD& error) {
    HANDLE file = CreateFileW(wideName(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    CloseHandle(file);
    return true;
}

bool taken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

} // namespace

ScratchSave::ScratchSave(const std::string& target) {
    removeKilledScratchSaves(target);
    const std::string base = fileName(target);
    const std::string folder = target.substr(0, target.size() - base.size());
    const std::string prefix = folder + "~~helio~" + base + "~";
    const std::string markSuffix = ".~save" + std::to_string(GetCurrentProcessId()) + "-0";
    DWORD error = ERROR_FILE_EXISTS;
    try {
        for (int32_t n = 1; n <= memoryFileMaxCandidates; ++n) {
            const std::string scratch = prefix + std::to_string(n);
            if (fileExists(scratch)) continue;
            // The mark first: a scratch is never without it while its save runs.
            const std::string mark = scratch + markSuffix;
            if (!createNew(mark, error)) {
                if (taken(error)) continue;
                break;
            }
            if (createNew(scratch, error)) {
                path_ = scratch;
                mark_ = mark;
                return;
            }
            DeleteFileW(wideName(mark).c_str());
            if (!taken(error)) break;
        }
    } catch (const std::exception&) {
        error = ERROR_INVALID_NAME;
    }
    std::string shown = folder.empty() ? std::string(".") : folder;
    while (shown.size() > 1 && (shown.back() == '\\' || shown.back() == '/') && shown[shown.size() - 2] != ':')
        shown.pop_back();
    failure_ = "can't create temp file in '" + nativePath(shown) + "': " + errorReason(error);
}

ScratchSave::~ScratchSave() {
    try {
        if (!path_.empty() && !placed_ && !kept_) DeleteFileW(wideName(path_).c_str());
        if (!mark_.empty()) DeleteFileW(wideName(mark_).c_str());
    } catch (...) {
    }
}

void ScratchSave::keep() {
    kept_ = true;
    if (mark_.empty()) return;
    try {
        DeleteFileW(wideName(mark_).c_str());
    } catch (...) {
    }
    mark_.clear();
}

char* MemoryFileHelperServices::createTempFile(const char* path, int32_t create) {
    if (!path) return nullptr;
    try {
        std::string name = findName(path, create != 0);
        return name.empty() ? nullptr : copyBlock(name);
    } catch (...) {
        return nullptr;
    }
}

char* MemoryFileHelperServices::createMemoryFile(const char* name, int32_t create) {
    try {
        std::string path = tempPath() + '\\' + (name ? name : "mmfile");
        return createTempFile(path.c_str(), create);
    } catch (...) {
        return nullptr;
    }
}

void* memoryFileHelperServiceTable[2] = {
    reinterpret_cast<void*>(&MemoryFileHelperServices::createTempFile),
    reinterpret_cast<void*>(&MemoryFileHelperServices::createMemoryFile),
};

namespace {
ServiceRegistration memoryFileHelperRegistration("hssdk::MemoryFileHelper", memoryFileHelperServiceTable);
} // namespace

} // namespace helioscribe::system
