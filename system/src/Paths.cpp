/*
 * Wraps the Win32 file functions for UTF-8 paths. A path goes in through nativePath and
 * utf8ToWide, and names come back through wideToUtf8; a system failure that the return value does
 * not express surfaces as an IoException with the error code. The text helpers work on the string
 * alone, while the rest ask the system at the time of the call and keep no state between calls.
 * Handles sit in small owners that close them on return and on throw. Two files are compared by
 * identity first, and by name only when one of them cannot be looked at.
 */
#include "helioscribe/system/Paths.h"

#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <cstring>
#include <optional>

#include "HandlePath.h"

namespace helioscribe::system {
namespace {

constexpr int64_t epochDifference = 116444736000000000LL;  // 1601 -> 1970 in 100 ns

bool isSeparator(char c) { return c == '/' || c == '\\'; }
bool isSplitter(char c) { return c == '/' || c == '\\' || c == ':'; }

// The native UTF-16 form of a UTF-8 path.
std::wstring widePath(const std::string& path) { return utf8ToWide(nativePath(path)); }

// Must directly follow the failed call, since a further system call may replace the error code.
[[noreturn]] void throwLastError() { throw IoException(GetLastError()); }

// Closes a FindFirstFileW handle on every way out.
class FindHandle {
public:
    explicit FindHandle(HANDLE h) : h_(h) {}
    ~FindHandle() { close(); }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    void close() {
        if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_;
};

// Closes a CreateFileW handle on every way out.
class FileHandle {
public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    void close() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_;
};

HANDLE openExisting(const std::wstring& path, DWORD access) {
    // The full sharing mode lets other programs go on reading, writing or deleting the file
    // meanwhile. Without the backup flag CreateFileW does not open folders, so callers have to
    // treat those separately.
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

int64_t fromFileTime(const FILETIME& t) {
    return int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// The two-step fetch of GetTempPathW, GetCurrentDirectoryW and GetFullPathNameW.
template <typename Fetch>
std::wstring fetchPath(Fetch fetch) {
    // With no buffer the functions return the size including the terminating null; on success they
    // return the length without it. A path of 10 characters gives needed 11, a buffer of 12 and
    // got 10, to which the buffer is cut. If it has grown to 20 characters meanwhile, got is 21,
    // which is above 11, and the loop goes round with the new size.
    DWORD needed = fetch(0, nullptr);
    if (needed == 0) throwLastError();
    for (;;) {
        std::wstring buffer(size_t(needed) + 1, L'\0');
        DWORD got = fetch(needed + 1, buffer.data());
        if (got == 0) throwLastError();
        if (got <= needed) {
            buffer.resize(got);
            return buffer;
        }
        // The path grew between the calls and nothing was copied; got is
        // the size it needs now.
        needed = got;
    }
}

} // namespace

// --- Path text -------------------------------------------------------------

std::string fileName(const std::string& path) {
    // The colon counts too, so "C:note.txt" gives "note.txt"; a path that ends in a separator
    // gives an empty name.
    for (size_t i = path.size(); i-- > 0;)
        if (isSplitter(path[i])) return path.substr(i + 1);
    return path;
}

std::string baseName(const std::string& path) {
    std::string name = fileName(path);
    // Cuts at the first dot, while extension() cuts at the last: "a.tar.gz" has the base name "a"
    // and the extension "gz", and ".cfg" has an empty base name.
    size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string extension(const std::string& path) {
    std::string name = fileName(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string directory(const std::string& path) {
    for (size_t i = path.size(); i-- > 0;) {
        // A separator is dropped but a colon is kept: "C:\a" and "C:a" both give "C:", and "\a"
        // gives an empty string.
        if (isSeparator(path[i])) return path.substr(0, i);
        if (path[i] == ':') return path.substr(0, i + 1);
    }
    return std::string();
}

std::string nativePath(const std::string& path) {
    std::string result = path;
    for (char& c : result)
        if (c == '/') c = '\\';
    return result;
}

std::string joinPath(const std::string& first, const std::string& second) {
    size_t end = first.size();
    while (end > 0 && isSeparator(first[end - 1])) --end;
    size_t begin = 0;
    while (begin < second.size() && isSeparator(second[begin])) ++begin;

    std::string result = first.substr(0, end);
    // One separator joins the parts, even for "a\" and "\b". If first was nothing but separators,
    // one of them stays as the root; if it was empty, second comes out without its leading
    // separators, so "" and "\b" give "b".
    if (!result.empty())
        result += separator();
    else if (!first.empty() && isSeparator(first[0]))
        result = first[0];
    result.append(second, begin, std::string::npos);
    return result;
}

bool isNotFoundError(uint32_t code) {
    // Malformed names and invalid drives count as not found too; removeFile, fileType and
    // listFiles then answer quietly instead of throwing.
    switch (code) {
    case ERROR_FILE_NOT_FOUND:      // 2
    case ERROR_PATH_NOT_FOUND:      // 3
    case ERROR_INVALID_DRIVE:       // 15
    case ERROR_BAD_NETPATH:         // 53
    case ERROR_INVALID_PARAMETER:   // 87
    case ERROR_INVALID_NAME:        // 123
    case ERROR_BAD_PATHNAME:        // 161
        return true;
    default:
        return false;
    }
}

// Drops the part below a second: 116444736015000000 is 1.5 s after the epoch and gives 1, which
// secondsToFileTime turns into 116444736010000000.
int64_t fileTimeToSeconds(int64_t fileTime) { return (fileTime - epochDifference) / 10000000; }

int64_t secondsToFileTime(int64_t seconds) { return seconds * 10000000 + epochDifference; }

// --- File system -----------------------------------------------------------

bool checkFile(const std::string& path, int32_t mode) {
    std::wstring wide = widePath(path);
    WIN32_FIND_DATAW entry;
    {
        FindHandle find(FindFirstFileW(wide.c_str(), &entry));
        if (!find.valid()) return false;
    }
    if (mode == FileCheckExists) return true;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    DWORD access = GENERIC_READ;
    if (mode == FileCheckWritable) {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return false;
        access = GENERIC_WRITE;
    }
    FileHandle file(openExisting(wide, access));
    return file.valid();
}

bool fileExists(const std::string& path) { return checkFile(path, FileCheckExists); }

bool isReadable(const std::string& path) { return checkFile(path, FileCheckReadable); }

bool isWritable(const std::string& path) { return checkFile(path, FileCheckWritable); }

void createDirectory(const std::string& path) {
    if (!CreateDirectoryW(widePath(path).c_str(), nullptr)) throwLastError();
}

void removeFile(const std::string& path) {
    std::wstring wide = widePath(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        // A missing file is already the wanted result. A sharing violation here also returns
        // without an error, so a normal return does not prove that the file is gone.
        if (isNotFoundError(error) || error == ERROR_SHARING_VIOLATION) return;
        throw IoException(error);
    }
    BOOL ok = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(wide.c_str())
                                                      : DeleteFileW(wide.c_str());
    if (!ok) throwLastError();
}

void moveFile(const std::string& from, const std::string& to) {
    // MoveFileW does not replace an existing file, so that case throws.
    if (!MoveFileW(widePath(from).c_str(), widePath(to).c_str())) throwLastError();
}

int64_t fileSize(const std::string& path) {
    WIN32_FIND_DATAW entry;
    FindHandle find(FindFirstFileW(widePath(path).c_str(), &entry));
    if (!find.valid()) throwLastError();
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) throw IoException(ERROR_FILE_NOT_FOUND);
    return int64_t((uint64_t(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow);
}

int64_t modificationTime(const std::string& path) {
    std::wstring wide = widePath(path);
    FileHandle file(openExisting(wide, GENERIC_READ));
    if (!file.valid()) {
        DWORD error = GetLastError();
        if (isNotFoundError(error)) throw IoException(error);
        // The entry may be there and yet not open, for instance a folder or a file that another
        // program holds without sharing; the directory entry still has the time.
        WIN32_FIND_DATAW entry;
        FindHandle find(FindFirstFileW(wide.c_str(), &entry));
        if (!find.valid()) throwLastError();
        return fileTimeToSeconds(fromFileTime(entry.ftLastWriteTime));
    }
    FILETIME written;
    if (!GetFileTime(file.get(), nullptr, nullptr, &written)) {
        DWORD error = GetLastError();
        file.close();
        throw IoException(error);
    }
    return fileTimeToSeconds(fromFileTime(written));
}

void setModificationTime(const std::string& path, int64_t seconds) {
    FileHandle file(openExisting(widePath(path), GENERIC_READ | GENERIC_WRITE));
    if (!file.valid()) throwLastError();
    uint64_t value = uint64_t(secondsToFileTime(seconds));
    FILETIME written;
    written.dwLowDateTime = DWORD(value & 0xFFFFFFFFu);
    written.dwHighDateTime = DWORD(value >> 32);
    if (!SetFileTime(file.get(), nullptr, nullptr, &written)) {
        DWORD error = GetLastError();
        file.close();
        throw IoException(error);
    }
}

int32_t fileType(const std::string& path) {
    std::wstring wide = widePath(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A sharing violation shows that the file exists, so the directory entry is asked for its
        // kind; other errors count as nothing there.
        if (GetLastError() != ERROR_SHARING_VIOLATION) return FileTypeNone;
        WIN32_FIND_DATAW entry;
        FindHandle find(FindFirstFileW(wide.c_str(), &entry));
        if (!find.valid()) throw IoException(ERROR_SHARING_VIOLATION);
        return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileTypeDirectory
                                                                   : FileTypeRegular;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileTypeDirectory;
    FileHandle file(openExisting(wide, GENERIC_READ));
    if (!file.valid()) return isNotFoundError(GetLastError()) ? FileTypeNone : FileTypeOther;
    switch (GetFileType(file.get())) {
    case FILE_TYPE_DISK: return FileTypeRegular;
    case FILE_TYPE_CHAR: return FileTypeCharacter;
    case FILE_TYPE_PIPE: return FileTypePipe;
    default: return FileTypeOther;
    }
}

std::string moduleFileName() {
    wchar_t buffer[MAX_PATH + 1];
    // The call is told of one element fewer than the buffer has, so buffer[n] is in range even
    // when n is MAX_PATH.
    DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    if (n == 0) throwLastError();
    buffer[n] = 0;
    return wideToUtf8(buffer);
}

namespace {

// The folder GetTempPathW takes, as set: the first of TMP, TEMP and
// USERPROFILE that is set, else the Windows folder.
std::wstring tempSetting() {
    for (const wchar_t* name : {L"TMP", L"TEMP", L"USERPROFILE"}) {
        const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
        if (size == 0) continue;
        std::wstring value(size, L'\0');
        // size counts the terminating null, the second call's result does not: "C:\T" gives 5,
        // then 4, and the value is cut to 4. A variable that is set but empty gives 1 and ends as
        // an empty value, and one that grew in between no longer gives less than size; both pass
        // on to the next name.
        value.resize(GetEnvironmentVariableW(name, value.data(), size) < size ? size - 1 : 0);
        if (!value.empty()) return value;
    }
    return fetchPath([](DWORD size, wchar_t* buffer) { return GetWindowsDirectoryW(buffer, size); });
}

// The temporary folder by its short (8.3) name, for one whose full path
// GetTempPathW refuses as too long: a name that programs which do not take
// long paths can use. IoException with ERROR_FILENAME_EXCED_RANGE when even
// that name is too long; with the system's error when the folder has none
// (it does not exist).
std::wstring shortTempPath() {
    const std::wstring setting = tempSetting();
    const std::wstring full = fetchPath(
        [&](DWORD size, wchar_t* buffer) { return GetFullPathNameW(setting.c_str(), size, buffer, nullptr); });
    // Only the long-path form of a name reaches a folder past MAX_PATH.
    const std::wstring unc = L"\\\\?\\UNC\\", local = L"\\\\?\\";
    // The long-path prefix itself begins with two backslashes, so it is tested before the network
    // form. "C:\T" becomes "\\?\C:\T" and "\\srv\t" becomes "\\?\UNC\srv\t".
    const std::wstring extended = full.rfind(local, 0) == 0      ? full
                                  : full.rfind(L"\\\\", 0) == 0 ? unc + full.substr(2)
                                                               : local + full;
    std::wstring shortened = fetchPath(
        [&](DWORD size, wchar_t* buffer) { return GetShortPathNameW(extended.c_str(), buffer, size); });
    // The network prefix begins with the local one and must be tested first, or "\\?\UNC\srv\t"
    // would come out as "UNC\srv\t".
    if (shortened.rfind(unc, 0) == 0)
        shortened = L"\\\\" + shortened.substr(unc.size());
    else if (shortened.rfind(local, 0) == 0)
        shortened.erase(0, local.size());
    // As GetTempPathW takes a path: with room for the '\' it ends in.
    if (shortened.size() > MAX_PATH - 2) throw IoException(ERROR_FILENAME_EXCED_RANGE);
    return shortened;
}

} // namespace

std::string tempPath() {
    std::wstring path;
    try {
        path = fetchPath([](DWORD size, wchar_t* buffer) { return GetTempPathW(size, buffer); });
    } catch (const IoException& e) {
        if (e.code != ERROR_FILENAME_EXCED_RANGE) throw;
        path = shortTempPath();
    }
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    return wideToUtf8(path);
}

std::string tempPathSetting() { return wideToUtf8(tempSetting()); }

namespace {

// Whether a program of the ANSI code page gets the path unchanged and can
// open it (the code page's name shorter than MAX_PATH).
bool ansiNameable(const std::wstring& path) {
    if (path.empty()) return false;
    BOOL lossy = FALSE;
    const bool utf8 = GetACP() == CP_UTF8;
    // A best-fit conversion would swap in a similar character and name another file without
    // setting lossy, hence the flag. For UTF-8 WideCharToMultiByte demands zero flags and no lossy
    // pointer. bytes leaves out the terminating null, so the strict limit keeps room for it.
    const int bytes = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, path.c_str(), int(path.size()),
                                          nullptr, 0, nullptr, utf8 ? nullptr : &lossy);
    return !lossy && bytes > 0 && bytes < MAX_PATH;
}

std::wstring shortForm(const std::wstring& path) {
    DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (size == 0) return {};
    std::wstring shortened(size, L'\0');
    size = GetShortPathNameW(path.c_str(), shortened.data(), size);
    shortened.resize(size < shortened.size() ? size : 0);
    return shortened;
}

} // namespace

std::string ansiPath(const std::string& path) {
    const std::wstring wide = utf8ToWide(nativePath(path));
    if (ansiNameable(wide)) return path;
    std::wstring shortened = shortForm(wide);
    const size_t slash = wide.find_last_of(L'\\');
    // A file that does not exist yet has no short name, but its folder may: the folder is
    // shortened and the file name kept. An empty result tells the caller that no usable name was
    // found.
    if (shortened.empty() && slash != std::wstring::npos) {
        const std::wstring folder = shortForm(wide.substr(0, slash));
        if (!folder.empty()) shortened = folder + wide.substr(slash);
    }
    return ansiNameable(shortened) ? wideToUtf8(shortened) : std::string();
}

std::string currentDirectory() {
    return wideToUtf8(
        fetchPath([](DWORD size, wchar_t* buffer) { return GetCurrentDirectoryW(size, buffer); }));
}

std::string fullPath(const std::string& path) {
    const std::wstring wide = utf8ToWide(nativePath(path));
    return wideToUtf8(
        fetchPath([&](DWORD size, wchar_t* buffer) { return GetFullPathNameW(wide.c_str(), size, buffer, nullptr); }));
}

std::string saveTarget(const std::string& path) {
    std::wstring target;
    DWORD error = 0;
    if (!saveTargetOf(widePath(path), target, error)) throw IoException(error);
    return wideToUtf8(target);
}

bool isSameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::wstring first, second;
    try {
        first = widePath(a);
        second = widePath(b);
    } catch (const std::exception&) {
        return false;
    }
    // Both there: one file under two names, or two files, whatever the
    // names say (a folder may tell "a.pfm" from "A.PFM").
    const std::optional<FileIdentity> firstFile = fileIdentity(first);
    const std::optional<FileIdentity> secondFile = firstFile ? fileIdentity(second) : std::nullopt;
    if (firstFile && secondFile) return firstFile->sameFile(*secondFile);
    // A file that is not there (any more), or cannot be looked at: the
    // files a save of each would write, by name.
    std::wstring firstTarget, secondTarget;
    DWORD error = 0;
    // If either target cannot be found, the original names are compared for both, never a target
    // with a name.
    if (!saveTargetOf(first, firstTarget, error) || !saveTargetOf(second, secondTarget, error))
        return samePath(first, second);
    return samePath(firstTarget, secondTarget);
}

namespace {

hssdk::FileStamp stampOf(const FileIdentity& identity) {
    hssdk::FileStamp stamp;
    stamp.volume = identity.volume;
    // This copies sizeof stamp.id bytes and changedSince copies sizeof then.id, so the two id
    // arrays must have the same size.
    std::memcpy(stamp.id, identity.id, sizeof stamp.id);
    stamp.size = identity.size;
    stamp.written = identity.written;
    stamp.known = 1;
    return stamp;
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    try {
        return fileIdentity(widePath(path));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

hssdk::FileStamp fileStamp(const std::string& path) {
    const std::optional<FileIdentity> identity = identityOf(path);
    return identity ? stampOf(*identity) : hssdk::FileStamp();
}

bool changedSince(const std::string& path, const hssdk::FileStamp& stamp) {
    // True needs something to compare: with no known stamp, or a file that cannot be looked at
    // now, the answer is false.
    if (!stamp.known) return false;
    const std::optional<FileIdentity> now = identityOf(path);
    if (!now) return false;
    // Starts as a copy of the present identity, so that fields the stamp does not carry match it,
    // apart from path, which is emptied; the stamped values are then put over the copy.
    FileIdentity then = *now;
    then.volume = stamp.volume;
    std::memcpy(then.id, stamp.id, sizeof then.id);
    then.size = stamp.size;
    then.written = stamp.written;
    then.path.clear();
    return !now->sameFile(then);
}

std::vector<std::string> listFiles(const std::string& pattern) {
    std::string native = nativePath(pattern);
    // A folder is listed by its contents, with or without a closing separator: "C:\d" and "C:\d\"
    // both become "C:\d\*". Nothing filters the result, so the entries "." and ".." stay in it.
    if (!native.empty()) {
        if (native.back() == '\\')
            native += '*';
        else if (fileType(native) == FileTypeDirectory)
            native += "\\*";
    }
    std::string dir = directory(native);
    // directory() gives an empty string for "\*.txt", because the separator at index 0 is dropped.
    // Putting the "\" back makes the results "\a.txt" rather than "a.txt".
    if (dir.empty() && !native.empty() && (native[0] == '.' || native[0] == '\\'))
        dir = native.substr(0, 1);

    std::wstring wide = utf8ToWide(native);
    std::vector<std::string> result;
    WIN32_FIND_DATAW entry;
    FindHandle find(FindFirstFileW(wide.c_str(), &entry));
    if (!find.valid()) {
        DWORD error = GetLastError();
        if (isNotFoundError(error)) return result;
        throw IoException(error);
    }
    for (;;) {
        result.push_back(joinPath(dir, wideToUtf8(entry.cFileName)));
        // The end of the list also arrives as a failure; a different error throws, and the partial
        // list is lost.
        if (!FindNextFileW(find.get(), &entry)) {
            DWORD error = GetLastError();
            if (error != ERROR_NO_MORE_FILES) throw IoException(error);
            break;
        }
    }
    return result;
}

} // namespace helioscribe::system
