#include "helioscribe/system/SaveFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <cstring>
#include <functional>
#include <vector>

#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"

namespace helioscribe::system {

namespace {

// Names tried before giving up: a few are taken only by saves that never
// ended or by parallel ones.
constexpr int nameAttempts = 100;
constexpr int replaceAttempts = 20;

bool fullPath(const std::wstring& name, std::wstring& full) {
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

// The file a path leads to: the path itself, or, where it is a link to an
// existing file, the path of that file (as the file system names it), so
// that a save replaces what the link leads to and leaves the link in place.
std::wstring linkedFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return path;
    std::wstring named(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, named.data(), DWORD(named.size()), FILE_NAME_NORMALIZED);
    if (length >= named.size()) {
        named.resize(length);
        length = GetFinalPathNameByHandleW(file, named.data(), DWORD(named.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(file);
    if (length == 0 || length >= named.size()) return path;
    named.resize(length);
    if (named.compare(0, 8, L"\\\\?\\UNC\\") == 0) named = L"\\" + named.substr(7);
    else if (named.compare(0, 4, L"\\\\?\\") == 0) named.erase(0, 4);
    // The same file under the name given (its case, its short form) stays so.
    if (CompareStringOrdinal(named.c_str(), int(named.size()), path.c_str(), int(path.size()), TRUE) == CSTR_EQUAL)
        return path;
    wchar_t longForm[MAX_PATH + 1];
    const DWORD longLength = GetLongPathNameW(path.c_str(), longForm, MAX_PATH + 1);
    if (longLength > 0 && longLength <= MAX_PATH &&
        CompareStringOrdinal(named.c_str(), int(named.size()), longForm, int(longLength), TRUE) == CSTR_EQUAL)
        return path;
    return named;
}

// What a file that is replaced keeps of itself through its name, as the
// system's replace call carries it on Windows: its attributes, its access
// rules and, where other names lead to it too, its data under those names.
struct Replaced {
    bool exists = false;
    DWORD attributes = 0;
    DWORD links = 1;
    std::vector<BYTE> security;  // self-relative, the access list alone; empty when unknown
};

// The access rules of a file (by its handle, opened with READ_CONTROL, or
// by its path): a self-relative descriptor holding the access list alone,
// empty when unknown. One call in the common case of a short list.
std::vector<BYTE> accessRules(HANDLE file, const std::wstring& path) {
    std::vector<BYTE> security(1024);
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD size = DWORD(security.size());
        const BOOL read = file != INVALID_HANDLE_VALUE
                              ? GetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, security.data(), size, &size)
                              : GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, security.data(), size, &size);
        if (read) return security;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= security.size()) break;
        security.resize(size);
    }
    return {};
}

// Whether two descriptors of accessRules grant the same: the same access
// list, entry by entry. Unknown rules count as the same.
bool sameAccess(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    if (a.empty() || b.empty()) return true;
    BOOL presentA = FALSE, presentB = FALSE, defaultedA = FALSE, defaultedB = FALSE;
    PACL aclA = nullptr, aclB = nullptr;
    if (!GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR(a.data()), &presentA, &aclA, &defaultedA) ||
        !GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR(b.data()), &presentB, &aclB, &defaultedB))
        return true;
    if (!presentA || !presentB || !aclA || !aclB) return presentA == presentB && !aclA == !aclB;
    return aclA->AclSize == aclB->AclSize && std::memcmp(aclA, aclB, aclA->AclSize) == 0;
}

// False when the target exists but cannot be looked at (the Win32 last
// error tells why); a target that is not there is no failure.
bool inspect(const std::wstring& path, Replaced& replaced) {
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
        SetLastError(error);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    const DWORD error = GetLastError();
    if (known) replaced.security = accessRules(file, path);
    CloseHandle(file);
    if (!known) {
        SetLastError(error);
        return false;
    }
    replaced.exists = true;
    replaced.attributes = information.dwFileAttributes;
    replaced.links = information.nNumberOfLinks;
    return true;
}

// The attributes a new file takes over from the one it replaces.
constexpr DWORD carriedAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A parallel save replacing the same target holds it for a moment: the
// call is tried again a few times before it counts as failed.
template <typename Call>
bool retried(Call call) {
    for (int attempt = 0;; ++attempt) {
        if (call()) return true;
        const DWORD error = GetLastError();
        if (attempt == replaceAttempts || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION))
            return false;
        Sleep(5);
        SetLastError(error);
    }
}

// Copies the complete file into the target's own data, which every name of
// the target shows: the target keeps its identity, links, owner and rules.
// touched tells whether the target's data may have changed.
bool writeThrough(const std::wstring& from, const std::wstring& to, bool& touched) {
    touched = false;
    HANDLE source = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (source == INVALID_HANDLE_VALUE) return false;
    HANDLE target = INVALID_HANDLE_VALUE;
    const bool opened = retried([&] {
        target = CreateFileW(to.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        return target != INVALID_HANDLE_VALUE;
    });
    if (!opened) {
        const DWORD error = GetLastError();
        CloseHandle(source);
        SetLastError(error);
        return false;
    }
    std::vector<char> buffer(4u << 20);
    bool written = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(source, buffer.data(), DWORD(buffer.size()), &got, nullptr)) {
            written = false;
            break;
        }
        if (got == 0) break;
        touched = true;
        DWORD put = 0;
        if (!WriteFile(target, buffer.data(), got, &put, nullptr) || put != got) {
            if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
            written = false;
            break;
        }
    }
    if (written) {
        touched = true;
        written = SetEndOfFile(target) && FlushFileBuffers(target);
    }
    const DWORD error = written ? ERROR_SUCCESS : GetLastError();
    CloseHandle(target);
    CloseHandle(source);
    if (written) DeleteFileW(from.c_str());
    SetLastError(error);
    return written;
}

ReplaceResult replaceTarget(const std::wstring& from, const std::wstring& to,
                            const std::function<void()>& beforeWritingThrough) {
    Replaced old;
    if (!inspect(to, old)) return ReplaceResult::refused;
    if (old.exists && (old.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return ReplaceResult::refused;
    }
    // Windows refuses to replace a read-only file; so does the save, everywhere.
    if (old.exists && (old.attributes & FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return ReplaceResult::refused;
    }
    // A file with other names, or with access rules a new file in its place
    // would not get, takes the new data into itself: a new file would leave
    // the other names on the old data, or the file open to others.
    if (old.exists && (old.links > 1 || !sameAccess(old.security, accessRules(INVALID_HANDLE_VALUE, from)))) {
        if (beforeWritingThrough) beforeWritingThrough();
        bool touched = false;
        if (writeThrough(from, to, touched)) return ReplaceResult::replaced;
        return touched ? ReplaceResult::interrupted : ReplaceResult::refused;
    }
    if (old.exists && (old.attributes & carriedAttributes & ~FILE_ATTRIBUTE_ARCHIVE)) {
        const DWORD attributes = old.attributes & carriedAttributes;
        SetFileAttributesW(from.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
    }
    return retried([&] {
               return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
           })
               ? ReplaceResult::replaced
               : ReplaceResult::refused;
}

// The process id of a save's new file named stem + "<process id>-<n>", or
// nothing when the name is not of that form.
std::optional<DWORD> savingProcess(const std::wstring& name, const std::wstring& stem) {
    if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) return std::nullopt;
    const std::wstring rest = name.substr(stem.size());
    const size_t dash = rest.find(L'-');
    auto digits = [](const std::wstring& text) {
        return !text.empty() && text.size() <= 10 &&
               text.find_first_not_of(L"0123456789") == std::wstring::npos;
    };
    if (dash == std::wstring::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1)))
        return std::nullopt;
    const unsigned long long id = std::stoull(rest.substr(0, dash));
    if (id > 0xffffffffull) return std::nullopt;
    return DWORD(id);
}

bool isRunning(DWORD processId) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to look at
    DWORD code = 0;
    const bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

// Removes the new files that saves of other, ended processes left beside
// the target when they were killed. Files of this process and of running
// ones are theirs; one that some process still holds open cannot be
// deleted and stays.
void removeLeftovers(const std::wstring& target) {
    const size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
    const std::wstring stem = target.substr(folder.size()) + L".~save";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((target + L".~save*-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (leftByEndedSave(found.cFileName, stem)) DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Bytes written between two background flushes: big enough that a flush
// is worth its call, small enough that the last one is short.
constexpr uint64_t flushStep = 32ull << 20;

} // namespace

// Puts what was written so far on the disk each time it is asked, on its own
// thread, while the writer goes on. A request during a flush runs once that
// one ends.
class SaveFile::Flusher {
public:
    explicit Flusher(HANDLE file) : file_(file), thread_([this] { run(); }) {}
    ~Flusher() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void request() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            wanted_ = true;
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            wake_.wait(guard, [this] { return wanted_ || stopping_; });
            if (stopping_) return;
            wanted_ = false;
            guard.unlock();
            // A failure shows again in the final flush, which commit() checks.
            FlushFileBuffers(file_);
            guard.lock();
        }
    }

    HANDLE file_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

bool leftByEndedSave(const std::wstring& fileName, const std::wstring& stem) {
    const std::optional<DWORD> owner = savingProcess(fileName, stem);
    return owner && *owner != GetCurrentProcessId() && !isRunning(*owner);
}

void removeEndedSaves(const std::string& target) {
    std::wstring full;
    if (fullPath(utf8ToWide(nativePath(target)), full)) removeLeftovers(full);
}

ReplaceResult replaceFile(const std::string& from, const std::string& to,
                          const std::function<void()>& beforeWritingThrough) {
    return replaceTarget(utf8ToWide(nativePath(from)), utf8ToWide(nativePath(to)), beforeWritingThrough);
}

std::string saveTarget(const std::string& path) {
    std::wstring full;
    if (!fullPath(utf8ToWide(nativePath(path)), full)) throw IoException(GetLastError());
    return wideToUtf8(linkedFile(full));
}

SaveFile::SaveFile() = default;

SaveFile::~SaveFile() { abandon(); }

void SaveFile::wrote(uint64_t bytes) {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    unflushed_ += bytes;
    if (unflushed_ < flushStep) return;
    unflushed_ = 0;
    try {
        if (!flusher_) flusher_ = std::make_unique<Flusher>(handle_);
        flusher_->request();
    } catch (const std::exception&) {
        // No thread: commit() flushes everything at once.
    }
}

void SaveFile::stopFlushing() {
    flusher_.reset();
    unflushed_ = 0;
}

bool SaveFile::create(const std::string& target) {
    abandon();
    std::wstring full;
    if (!fullPath(utf8ToWide(nativePath(target)), full)) return false;
    target_ = linkedFile(full);
    removeLeftovers(target_);
    const std::wstring stem = target_ + L".~save" + std::to_wstring(GetCurrentProcessId()) + L"-";
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        temporary_ = stem + std::to_wstring(attempt);
        handle_ = CreateFileW(temporary_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) return true;
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    SetLastError(error);
    return false;
}

std::FILE* SaveFile::stream(const char* mode) {
    if (stream_) return stream_;
    if (handle_ == INVALID_HANDLE_VALUE || !mode) return nullptr;
    const bool binary = std::string(mode).find('b') != std::string::npos;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle_), binary ? _O_BINARY : _O_TEXT);
    if (fd == -1) return nullptr;
    stream_ = _fdopen(fd, mode);
    if (!stream_) {
        _close(fd);  // closes the handle too
        handle_ = INVALID_HANDLE_VALUE;
        DeleteFileW(temporary_.c_str());
        temporary_.clear();
        return nullptr;
    }
    handle_ = INVALID_HANDLE_VALUE;
    return stream_;
}

bool SaveFile::closeFile() {
    stopFlushing();
    bool closed = true;
    if (stream_) {
        closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
    }
    if (handle_ != INVALID_HANDLE_VALUE) {
        closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
    }
    return closed;
}

SaveFile::Result SaveFile::commit() {
    if (!isOpen()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return writeFailed;
    }
    // Renamed before its data is on the disk, a power loss could leave the
    // name on an empty or partial file with the old one gone.
    stopFlushing();
    bool flushed = stream_ ? std::fflush(stream_) == 0 && !std::ferror(stream_) && _commit(_fileno(stream_)) == 0
                           : FlushFileBuffers(handle_) != 0;
    DWORD error = flushed ? ERROR_SUCCESS : GetLastError();
    if (!flushed && error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
    if (!closeFile() && flushed) {
        flushed = false;
        error = GetLastError();
    }
    Result result = saved;
    if (!flushed) {
        result = writeFailed;
    } else {
        switch (replaceTarget(temporary_, target_, nullptr)) {
        case ReplaceResult::replaced: break;
        case ReplaceResult::refused: result = replaceFailed; break;
        case ReplaceResult::interrupted: result = replaceInterrupted; break;
        }
        if (result != saved) error = GetLastError();
    }
    // A target written into and left incomplete has its only complete copy
    // in the new file: that stays, named by temporaryName().
    if (result == replaceInterrupted) {
        handle_ = invalidHandle();
        SetLastError(error);
        return result;
    }
    if (result != saved) DeleteFileW(temporary_.c_str());
    temporary_.clear();
    SetLastError(error);
    return result;
}

void SaveFile::abandon() {
    if (!isOpen()) return;
    closeFile();
    DeleteFileW(temporary_.c_str());
    temporary_.clear();
}

FileReplacement::FileReplacement(const std::string& target) {
    if (!save_.create(target)) throw IoException(GetLastError());
}

void FileReplacement::write(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
        DWORD written = 0;
        if (!WriteFile(save_.handle(), bytes, chunk, &written, nullptr)) throw IoException(GetLastError());
        if (written == 0) throw IoException(ERROR_WRITE_FAULT);
        bytes += written;
        size -= written;
        save_.wrote(written);
    }
}

void FileReplacement::commit() {
    if (save_.commit() != SaveFile::saved) throw IoException(GetLastError());
}

} // namespace helioscribe::system
