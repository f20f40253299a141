#include "helioscribe/system/ScratchFile.h"

#include <windows.h>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/Utf.h"

#include "HandlePath.h"

namespace helioscribe::system {

namespace {

const wchar_t scratchPrefix[] = L"~~helio~";
const wchar_t markSuffix[] = L".lock";
// The notes of saves writing into their targets, in the temporary folder.
const wchar_t notePrefix[] = L"~~helio~save~";
// The folders of running programs' scratch files (SessionFolder).
const wchar_t sessionPattern[] = L"~~helio~session~*";

constexpr int scratchAttempts = 100;
constexpr int noteAttempts = 1000;
constexpr int replaceAttempts = 20;
// What a file name may hold: 255 UTF-16 units on Windows, 255 bytes of the
// UTF-8 name that Wine hands to Linux.
constexpr size_t nameLimit = 255;
// Room in a mark's name beside the target's name: "~~helio~", "~", up to
// five digits and ".lock".
constexpr size_t nameOverhead = 8 + 1 + 5 + 5;
// A mark is a few lines; more is not one of ours.
constexpr DWORD markLimit = 64 * 1024;

CopyWrite copyWrite = nullptr;

// RAII for the handles of this file.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~OwnedHandle() { close(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    void reset(HANDLE handle) {
        close();
        handle_ = handle;
    }
    bool close() {
        if (!valid()) return true;
        const bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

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

// A final path as a plain one; one too long for programs that know no other
// form keeps its "\\?\" form, which every call takes.
std::wstring usablePath(const std::wstring& named) {
    std::wstring plain = named;
    if (plain.compare(0, 8, L"\\\\?\\UNC\\") == 0) plain = L"\\" + plain.substr(7);
    else if (plain.compare(0, 4, L"\\\\?\\") == 0) plain.erase(0, 4);
    return plain.size() < MAX_PATH ? plain : named;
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
// an existing file, that file (as the file system names it), so that a save
// replaces what the link leads to and leaves the link in place. The same
// file under the name given (its case, its short form) stays so, also where
// its long form is too long to be named without "\\?\". error is the code
// of a failed open (0 when it opened).
std::wstring linkedFile(const std::wstring& path, DWORD& error) {
    error = 0;
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return path;
    }
    // The final-path call alone: where it gives no name (Wine, for a name
    // past MAX_PATH) the path given stays, which also keeps a short form
    // whose long form the system would not compare as the same file.
    const std::wstring named = finalPath(file);
    CloseHandle(file);
    if (named.empty()) return path;
    const std::wstring plain = usablePath(named);
    if (samePath(plain, path) || samePath(named, path)) return path;
    const std::wstring longForm = longPath(path);
    if (!longForm.empty() && (samePath(plain, longForm) || samePath(named, longForm))) return path;
    return plain;
}

bool isLinkLoop(DWORD error) { return error == ERROR_CANT_RESOLVE_FILENAME; }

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

// A parallel save of the same target holds it for a moment: the call is
// tried again a few times before it counts as failed.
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

bool writeAll(CopyStep step, HANDLE file, const char* data, DWORD size) {
    while (size > 0) {
        DWORD put = 0;
        uint32_t written = 0;
        const bool ok = copyWrite ? copyWrite(step, file, data, size, written)
                                  : (WriteFile(file, data, size, &put, nullptr) != 0 && ((written = put), true));
        if (!ok) return false;
        // A write that takes nothing without a reason has met a full disk;
        // one that takes part of the bytes gives the reason at the next.
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Copies size bytes from the current position of one file to that of the
// other; a source that ends early fails with ERROR_HANDLE_EOF.
bool copyBytes(CopyStep step, HANDLE from, HANDLE to, uint64_t size) {
    std::vector<char> buffer(size_t(std::min<uint64_t>(size, 4u << 20)) + 1);
    while (size > 0) {
        const DWORD want = DWORD(std::min<uint64_t>(size, buffer.size()));
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), want, &got, nullptr)) return false;
        if (got == 0) {
            SetLastError(ERROR_HANDLE_EOF);
            return false;
        }
        if (!writeAll(step, to, buffer.data(), got)) return false;
        size -= got;
    }
    return true;
}

bool rewind(HANDLE file) {
    LARGE_INTEGER start{};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != 0;
}

uint64_t sizeOf(HANDLE file) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) ? uint64_t(size.QuadPart) : 0;
}

// The folder part of a path, its separator included.
std::wstring folderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

size_t utf8Length(const std::wstring& text) {
    size_t bytes = 0;
    for (wchar_t c : text) bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : (c >= 0xD800 && c < 0xE000) ? 2 : 3;
    return bytes;
}

// The target's name as it ends its scratch files' names: whole where they
// still fit what a file name holds, else its last characters, which keep its
// extension, so that a kept scratch file opens as the target does.
std::wstring nameInScratch(const std::wstring& name) {
    const size_t room = nameLimit - nameOverhead;
    if (name.size() <= room && utf8Length(name) <= room) return name;
    size_t from = name.size(), units = 0, bytes = 0;
    while (from > 0) {
        const size_t take = (from >= 2 && name[from - 1] >= 0xDC00 && name[from - 1] < 0xE000 &&
                             name[from - 2] >= 0xD800 && name[from - 2] < 0xDC00)
                                ? 2
                                : 1;
        const size_t more = utf8Length(name.substr(from - take, take));
        if (units + take > room || bytes + more > room) break;
        from -= take;
        units += take;
        bytes += more;
    }
    return name.substr(from);
}

bool digitsOnly(const std::wstring& text) {
    return !text.empty() && text.size() <= 9 && text.find_first_not_of(L"0123456789") == std::wstring::npos;
}

// This process, as no other process has been or will be, here or on another
// machine: its id, when it started and the machine's name.
const std::string& processIdentity() {
    static const std::string identity = [] {
        FILETIME created{}, exited{}, kernel{}, user{};
        GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
        wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        if (!GetComputerNameW(computer, &size)) computer[0] = 0;
        const uint64_t started = (uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
        return std::to_string(GetCurrentProcessId()) + " " + std::to_string(started) + " " + wideToUtf8(computer);
    }();
    return identity;
}

// What a mark records: its save's process, target and files (names in the
// mark's folder), and whether the target is being written into.
struct Record {
    std::string process;
    std::wstring target;  // full
    std::wstring scratch;
    std::wstring old;
    bool writing = false;
    bool told = false;  // a torn save whose warning was given, its mark not deletable
    bool making = false;  // old names a copy about to be made, perhaps another's file

    std::string text() const {
        std::string lines = "helioscribe save\nprocess " + process + "\ntarget " + wideToUtf8(target) + "\n";
        if (!scratch.empty()) lines += "scratch " + wideToUtf8(scratch) + "\n";
        if (!old.empty()) lines += "old " + wideToUtf8(old) + "\n";
        if (writing) lines += "writing\n";
        if (told) lines += "told\n";
        if (making) lines += "making\n";
        return lines;
    }
    static std::optional<Record> parse(const std::string& text) {
        Record record;
        size_t at = 0;
        bool first = true;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            if (first) {
                if (line != "helioscribe save") return std::nullopt;
                first = false;
                continue;
            }
            const size_t space = line.find(' ');
            const std::string key = line.substr(0, space);
            const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
            try {
                if (key == "process") record.process = value;
                else if (key == "target") record.target = utf8ToWide(value);
                else if (key == "scratch") record.scratch = utf8ToWide(value);
                else if (key == "old") record.old = utf8ToWide(value);
                else if (key == "writing") record.writing = true;
                else if (key == "told") record.told = true;
                else if (key == "making") record.making = true;
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        if (first) return Record{};  // made, but killed before it was written
        // A name with a folder in it is not one this file gives.
        for (const std::wstring* name : {&record.scratch, &record.old})
            if (name->find_first_of(L"\\/:") != std::wstring::npos) return std::nullopt;
        return record;
    }
};

std::string readAll(HANDLE file) {
    std::string text(std::min<uint64_t>(sizeOf(file), markLimit), '\0');
    DWORD got = 0;
    if (!text.empty() && (!ReadFile(file, text.data(), DWORD(text.size()), &got, nullptr))) got = 0;
    text.resize(got);
    return text;
}

bool deleteThrough(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Deletes the file when it is empty: a scratch file just made, before its
// mark named it.
void deleteIfEmpty(const std::wstring& path) {
    OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (file.valid() && sizeOf(file.get()) == 0) deleteThrough(file.get());
}

// Opens a mark exclusively: only a mark that no save holds opens (nor one
// whose torn save is being told). Write access where the mark allows it, so
// that a torn save's mark can say that it was told.
HANDLE openEnded(const std::wstring& path) {
    HANDLE mark = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (mark != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return mark;
    return CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The system's call that lists a file's names: Wine has it as a stub that
// ends the process, so it is looked up, and not called under Wine.
using FindFirstFileNameCall = HANDLE(WINAPI*)(LPCWSTR, DWORD, LPDWORD, PWSTR);
using FindNextFileNameCall = BOOL(WINAPI*)(HANDLE, LPDWORD, PWSTR);

bool identityOf(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& information) {
    OwnedHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.valid() && GetFileInformationByHandle(file.get(), &information) != 0;
}

// The names of the file listed by the system, volume-relative; false where
// the system cannot list them.
bool listedNames(const std::wstring& target, std::vector<std::wstring>& names) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!kernel || (ntdll && GetProcAddress(ntdll, "wine_get_version"))) return false;
    const auto first = reinterpret_cast<FindFirstFileNameCall>(GetProcAddress(kernel, "FindFirstFileNameW"));
    const auto next = reinterpret_cast<FindNextFileNameCall>(GetProcAddress(kernel, "FindNextFileNameW"));
    if (!first || !next) return false;
    wchar_t volume[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(target.c_str(), volume, MAX_PATH)) return false;
    std::wstring root = volume;
    if (!root.empty() && root.back() == L'\\') root.pop_back();
    std::wstring name(32768, L'\0');
    DWORD length = DWORD(name.size());
    HANDLE search = first(target.c_str(), 0, &length, name.data());
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        names.push_back(root + std::wstring(name.c_str()));
        length = DWORD(name.size());
    } while (next(search, &length, name.data()));
    FindClose(search);
    return true;
}

// The other names (hard links) of a file, full paths: those the system
// lists, or where it cannot, those in the file's own folder; and how many
// it has besides the one given, also where not all are found.
void otherNames(const std::wstring& target, std::vector<std::string>& names, uint32_t& count) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!identityOf(target, information) || information.nNumberOfLinks < 2) return;
    count = information.nNumberOfLinks - 1;
    std::vector<std::wstring> found;
    if (!listedNames(target, found)) {
        const std::wstring folder = folderOf(target);
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW((folder + L"*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) return;
        do {
            BY_HANDLE_FILE_INFORMATION other{};
            if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
            const std::wstring path = folder + entry.cFileName;
            if (identityOf(path, other) && other.dwVolumeSerialNumber == information.dwVolumeSerialNumber &&
                other.nFileIndexHigh == information.nFileIndexHigh && other.nFileIndexLow == information.nFileIndexLow)
                found.push_back(path);
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    for (const std::wstring& path : found)
        if (!samePath(path, target)) names.push_back(wideToUtf8(path));
}

// Settles the mark of an ended save, opened exclusively: removes what the
// save made and the mark (and the note naming it, when given); but where
// the save was writing into its target, keeps everything and returns the
// torn save, which takes over the mark's and the note's handles until it is
// told. A torn save told already leaves its files the user's; its mark goes.
std::optional<TornSave> settleEnded(OwnedHandle& mark, const std::wstring& markPath, OwnedHandle* note) {
    const std::optional<Record> record = Record::parse(readAll(mark.get()));
    // Not a save's mark: nothing of it is ours to remove.
    if (!record) return std::nullopt;
    const std::wstring folder = folderOf(markPath);
    if (record->writing && !record->told && !record->scratch.empty() && !record->old.empty()) {
        TornSave torn(wideToUtf8(record->target), wideToUtf8(folder + record->scratch),
                      wideToUtf8(folder + record->old), mark.get(), note ? note->get() : INVALID_HANDLE_VALUE);
        otherNames(record->target, torn.otherNames, torn.otherNameCount);
        mark.release();
        if (note) note->release();
        return torn;
    }
    if (!record->told) {
        if (!record->scratch.empty()) DeleteFileW((folder + record->scratch).c_str());
        else deleteIfEmpty(markPath.substr(0, markPath.size() - (std::size(markSuffix) - 1)));
        if (record->making) deleteIfEmpty(folder + record->old);
        else if (!record->old.empty()) DeleteFileW((folder + record->old).c_str());
    }
    deleteThrough(mark.get());
    if (note) deleteThrough(note->get());
    return std::nullopt;
}

// The scratch files of one target: "<folder>~~helio~<n>~<name>", the
// target's name as nameInScratch gives it.
struct ScratchNames {
    std::wstring folder;  // with its separator
    std::wstring name;

    explicit ScratchNames(const std::wstring& target)
        : folder(folderOf(target)), name(nameInScratch(target.substr(folder.size()))) {}
    std::wstring scratch(int n) const { return folder + scratchPrefix + std::to_wstring(n) + L"~" + name; }
    // Whether a file name in the folder is a mark of these, "~~helio~<n>~<name>.lock".
    bool isMark(const std::wstring& file) const {
        const size_t prefix = std::size(scratchPrefix) - 1, suffix = std::size(markSuffix) - 1;
        const size_t tail = name.size() + 1 + suffix;
        return file.size() > prefix + tail && file.compare(0, prefix, scratchPrefix) == 0 &&
               file.compare(file.size() - tail, tail, L"~" + name + markSuffix) == 0 &&
               digitsOnly(file.substr(prefix, file.size() - prefix - tail));
    }
};

// Settles the ended saves among the marks of one target's scratch files.
void settleMarks(const ScratchNames& names, std::vector<TornSave>& torn) {
    WIN32_FIND_DATAW found;
    HANDLE search =
        FindFirstFileW((names.folder + scratchPrefix + L"*~" + names.name + markSuffix).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> marks;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && names.isMark(found.cFileName))
            marks.push_back(names.folder + found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::wstring& path : marks) {
        OwnedHandle mark(openEnded(path));
        if (!mark.valid()) continue;
        if (std::optional<TornSave> save = settleEnded(mark, path, nullptr)) torn.push_back(std::move(*save));
    }
}

HANDLE createNew(const std::wstring& path, DWORD access, DWORD share) {
    return CreateFileW(path.c_str(), access, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool taken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

} // namespace

// The mark of a save: made exclusively, held open without delete sharing
// until the save has ended, and deleted through its own handle.
class ScratchFile::Mark {
public:
    explicit Mark(const std::wstring& path)
        : path_(path), handle_(createNew(path, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ)) {
        record_.process = processIdentity();
    }
    ~Mark() { close(); }
    const std::wstring& path() const { return path_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    Record& record() { return record_; }
    // Writes the record as it now is; with flush, onto the disk.
    bool write(bool flush = false) {
        const std::string text = record_.text();
        DWORD written = 0;
        return rewind(handle_) && WriteFile(handle_, text.data(), DWORD(text.size()), &written, nullptr) &&
               written == text.size() && SetEndOfFile(handle_) && (!flush || FlushFileBuffers(handle_));
    }
    void remove() {
        if (!valid()) return;
        deleteThrough(handle_);
        close();
    }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

private:
    void close() {
        if (valid()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

    std::wstring path_;
    HANDLE handle_;
    Record record_;
};

// A note in the temporary folder naming the mark of a save, so that the
// next start finds what the save left wherever that is, after a kill at any
// moment. Made before the mark and held open by the save for its whole
// life, so that a start tells a running save's note from an ended one's;
// written again before each mark is tried, so that it never names a mark
// the save did not try. Removed with the object; a note that cannot be made
// is done without.
class ScratchFile::Note {
public:
    Note() {
        try {
            std::wstring folder = utf8ToWide(nativePath(tempPath()));
            while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
            // Beside a program's session folder, not in it: a session that
            // ends removes its folder, and the note of a torn save made in
            // it (the settings saved at the end) must stay for the next start.
            const std::wstring session = std::wstring(scratchPrefix) + L"session~";
            const std::wstring last = folder.substr(folderOf(folder).size());
            if (last.compare(0, session.size(), session) == 0) folder = folderOf(folder);
            if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
            for (int n = 1; n <= noteAttempts; ++n) {
                handle_.reset(createNew(folder + notePrefix + std::to_wstring(n), GENERIC_WRITE | DELETE, FILE_SHARE_READ));
                if (handle_.valid() || !taken(GetLastError())) return;
            }
        } catch (const std::exception&) {
        }
    }
    ~Note() {
        if (handle_.valid()) deleteThrough(handle_.get());
    }
    // Names the mark; a note that cannot say it goes.
    void name(const std::wstring& markPath) {
        if (!handle_.valid()) return;
        const std::string text = wideToUtf8(markPath);
        DWORD written = 0;
        if (rewind(handle_.get()) && WriteFile(handle_.get(), text.data(), DWORD(text.size()), &written, nullptr) &&
            written == text.size() && SetEndOfFile(handle_.get()))
            return;
        deleteThrough(handle_.get());
        handle_.close();
    }
    // Puts the note on the disk, before the target is written into.
    void flush() {
        if (handle_.valid()) FlushFileBuffers(handle_.get());
    }
    HANDLE release() { return handle_.release(); }
    Note(const Note&) = delete;
    Note& operator=(const Note&) = delete;

private:
    OwnedHandle handle_;
};

TornSave::TornSave(std::string target, std::string saved, std::string before, NativeHandle mark, NativeHandle note)
    : target(std::move(target)), saved(std::move(saved)), before(std::move(before)), mark_(mark), note_(note) {}

TornSave::TornSave(TornSave&& other) noexcept
    : target(std::move(other.target)), saved(std::move(other.saved)), before(std::move(other.before)),
      otherNames(std::move(other.otherNames)), otherNameCount(other.otherNameCount),
      mark_(std::exchange(other.mark_, INVALID_HANDLE_VALUE)), note_(std::exchange(other.note_, INVALID_HANDLE_VALUE)) {}

TornSave& TornSave::operator=(TornSave&& other) noexcept {
    if (this == &other) return *this;
    close();
    target = std::move(other.target);
    saved = std::move(other.saved);
    before = std::move(other.before);
    otherNames = std::move(other.otherNames);
    otherNameCount = other.otherNameCount;
    mark_ = std::exchange(other.mark_, INVALID_HANDLE_VALUE);
    note_ = std::exchange(other.note_, INVALID_HANDLE_VALUE);
    return *this;
}

TornSave::~TornSave() { close(); }

void TornSave::close() {
    if (mark_ != INVALID_HANDLE_VALUE) CloseHandle(mark_);
    if (note_ != INVALID_HANDLE_VALUE) CloseHandle(note_);
    mark_ = note_ = INVALID_HANDLE_VALUE;
}

std::string TornSave::message() const {
    std::string text = "'" + target + "' was being saved when its program stopped and may be incomplete";
    if (!otherNames.empty()) {
        text += otherNames.size() == 1 ? ", and so may its other name " : ", and so may its other names ";
        for (size_t i = 0; i < otherNames.size(); ++i)
            text += std::string(i == 0 ? "" : i + 1 == otherNames.size() ? " and " : ", ") + "'" + otherNames[i] + "'";
        text += otherNames.size() == 1 ? " (a hard link to the same file)" : " (hard links to the same file)";
    } else if (otherNameCount > 0) {
        text += ", and so may its " + std::to_string(otherNameCount) +
                (otherNameCount == 1 ? " other name (a hard link to the same file)"
                                     : " other names (hard links to the same file)");
    }
    return text + ": what it held before is kept in '" + before + "', what was being saved in '" + saved +
           "'. To put back what it held before, open '" + before + "' and save it as '" + target + "'.";
}

void TornSave::told() {
    if (mark_ != INVALID_HANDLE_VALUE) {
        // First the mark says that the warning was given, in case it cannot
        // go (its folder became read-only), so that it is not given again.
        std::optional<Record> record = rewind(mark_) ? Record::parse(readAll(mark_)) : std::nullopt;
        if (record) {
            record->told = true;
            const std::string text = record->text();
            DWORD written = 0;
            if (rewind(mark_) && WriteFile(mark_, text.data(), DWORD(text.size()), &written, nullptr))
                SetEndOfFile(mark_);
        }
        deleteThrough(mark_);
    }
    if (note_ != INVALID_HANDLE_VALUE) deleteThrough(note_);
    close();
}

ScratchFile::ScratchFile(const std::string& target) : handle_(INVALID_HANDLE_VALUE) {
    DWORD error = ERROR_FILE_EXISTS;
    std::wstring given;
    try {
        given = utf8ToWide(nativePath(target));
    } catch (const std::exception&) {
        error_ = ERROR_INVALID_NAME;
        failure_ = "can't save '" + target + "': " + errorReason(error_);
        return;
    }
    std::wstring full;
    DWORD resolveError = 0;
    if (!fullPath(given, full)) {
        error_ = GetLastError();
        failure_ = "can't save '" + target + "': " + errorReason(error_);
        return;
    }
    nativeTarget_ = linkedFile(full, resolveError);
    target_ = wideToUtf8(nativeTarget_);
    if (isLinkLoop(resolveError)) {
        error_ = resolveError;
        failure_ = "can't save '" + target_ + "': " + errorReason(error_);
        return;
    }
    const ScratchNames names(nativeTarget_);
    settleMarks(names, torn_);
    // The note first, naming each mark before it is made: a save killed at
    // any moment is found by the next start.
    auto note = std::make_unique<Note>();
    for (int n = 1; n <= scratchAttempts; ++n) {
        const std::wstring scratch = names.scratch(n);
        note->name(scratch + markSuffix);
        // The mark next: a scratch file is never without it while its save runs.
        auto mark = std::make_unique<Mark>(scratch + markSuffix);
        if (!mark->valid()) {
            error = GetLastError();
            if (taken(error)) continue;
            break;
        }
        HANDLE file = createNew(scratch, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
        if (file == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            mark->remove();
            if (taken(error)) continue;
            break;
        }
        mark->record().target = nativeTarget_;
        mark->record().scratch = scratch.substr(names.folder.size());
        mark->write();
        mark_ = std::move(mark);
        note_ = std::move(note);
        namedAfter_ = nativeTarget_;
        handle_ = file;
        scratch_ = scratch;
        path_ = wideToUtf8(scratch);
        return;
    }
    error_ = error;
    std::string shown = names.folder.empty() ? std::string(".") : wideToUtf8(names.folder);
    while (shown.size() > 1 && (shown.back() == '\\' || shown.back() == '/') && shown[shown.size() - 2] != ':')
        shown.pop_back();
    failure_ = "can't create temp file in '" + shown + "': " + errorReason(error_);
}

ScratchFile::~ScratchFile() { discard(); }

bool ScratchFile::closeFile() {
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
}

NativeHandle ScratchFile::takeHandle() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
}

void ScratchFile::discard() {
    closeFile();
    // A torn target's mark and note stay for the next program to tell.
    if (kept_ && note_) CloseHandle(note_->release());
    if (placed_ || kept_ || !made()) return;
    DeleteFileW(scratch_.c_str());
    if (!nativeBefore_.empty()) DeleteFileW(nativeBefore_.c_str());
    // A file made for a dangling link holds nothing of anyone's yet.
    if (!madeTarget_.empty()) deleteIfEmpty(madeTarget_);
    if (mark_) mark_->remove();
    mark_.reset();
    note_.reset();
    scratch_.clear();
    path_.clear();
}

ReplaceResult ScratchFile::place() {
    if (!made() || placed_ || kept_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ReplaceResult::refused;
    }
    if (!closeFile()) return ReplaceResult::refused;
    const ReplaceResult result = placeInto();
    const DWORD error = GetLastError();
    if (result == ReplaceResult::replaced) {
        placed_ = true;
        if (secondName_) {
            // Left for the next save or start to settle (the record names
            // the scratch name alone, not being written into).
            mark_.reset();
            if (note_) CloseHandle(note_->release());
        } else {
            mark_->remove();
            mark_.reset();
        }
        note_.reset();
    }
    // A torn target's mark and note stay until the caller has told it (takeTorn).
    kept_ = result == ReplaceResult::interrupted;
    SetLastError(error);
    return result;
}

ReplaceResult ScratchFile::placeInto() {
    for (int round = 0; round < 2; ++round) {
        Replaced old;
        if (!inspect(nativeTarget_, old)) return ReplaceResult::refused;
        if (!old.exists) {
            // A new name is taken by a second name of the scratch file: unlike
            // a move, that never replaces a name that leads nowhere.
            if (CreateHardLinkW(nativeTarget_.c_str(), scratch_.c_str(), nullptr)) {
                // A name that cannot go (a scanner holds it) stays named by
                // the mark, which the save leaves: the next save or start
                // removes it, else every later save would write through.
                secondName_ = !retried([&] { return DeleteFileW(scratch_.c_str()) != 0; });
                return ReplaceResult::replaced;
            }
            const DWORD error = GetLastError();
            if (!taken(error)) {
                // A file system without second names.
                if (MoveFileExW(scratch_.c_str(), nativeTarget_.c_str(), MOVEFILE_WRITE_THROUGH))
                    return ReplaceResult::replaced;
                return ReplaceResult::refused;
            }
            // Taken by something that does not open: a link to a missing
            // file, which is made; or a file made meanwhile, which is replaced.
            Replaced now;
            if (round == 0 && inspect(nativeTarget_, now) && !now.exists && !makeLinkedFile())
                return ReplaceResult::refused;
            continue;
        }
        if (old.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            SetLastError(ERROR_ACCESS_DENIED);
            return ReplaceResult::refused;
        }
        // Windows refuses to replace a read-only file; so does the save, everywhere.
        if (old.attributes & FILE_ATTRIBUTE_READONLY) {
            SetLastError(ERROR_ACCESS_DENIED);
            return ReplaceResult::refused;
        }
        // A file with other names, or with access rules a new file in its place
        // would not get, takes the new data into itself: a new file would leave
        // the other names on the old data, or the file open to others.
        if (old.links > 1 || !sameAccess(old.security, accessRules(INVALID_HANDLE_VALUE, scratch_)))
            return writeThrough(nativeTarget_);
        if (old.attributes & carriedAttributes & ~FILE_ATTRIBUTE_ARCHIVE) {
            const DWORD attributes = old.attributes & carriedAttributes;
            SetFileAttributesW(scratch_.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
        }
        if (retried([&] {
                return MoveFileExW(scratch_.c_str(), nativeTarget_.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
            }))
            return ReplaceResult::replaced;
        // The file a link named on another volume.
        if (GetLastError() == ERROR_NOT_SAME_DEVICE) return writeThrough(nativeTarget_);
        return ReplaceResult::refused;
    }
    SetLastError(ERROR_ALREADY_EXISTS);
    return ReplaceResult::refused;
}

bool ScratchFile::makeLinkedFile() {
    OwnedHandle file(CreateFileW(nativeTarget_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    const std::wstring named = handlePath(file.get());
    if (named.empty()) return false;
    nativeTarget_ = usablePath(named);
    madeTarget_ = nativeTarget_;
    mark_->record().target = nativeTarget_;
    mark_->write();
    return true;
}

ReplaceResult ScratchFile::writeThrough(const std::wstring& to) {
    OwnedHandle target;
    if (!retried([&] {
            target.reset(CreateFileW(to.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
            return target.valid();
        }))
        return ReplaceResult::refused;
    OwnedHandle source(CreateFileW(scratch_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source.valid()) return ReplaceResult::refused;
    const uint64_t oldSize = sizeOf(target.get()), newSize = sizeOf(source.get());

    // The old data, whole and on the disk, beside the target before the
    // target changes; the mark names it from its making on.
    OwnedHandle copy;
    DWORD error = ERROR_FILE_EXISTS;
    const std::wstring folder = folderOf(scratch_);
    // The mark names each name tried before the copy is made ("making"), so
    // that a kill right after the making leaves no file nothing names; an
    // ended save's copy in the making is removed only while empty, as the
    // name may have been another's.
    Record& record = mark_->record();
    for (int n = 1; n <= scratchAttempts && !copy.valid(); ++n) {
        const std::wstring path = ScratchNames(namedAfter_).scratch(n);
        record.old = path.substr(folder.size());
        record.making = true;
        if (!mark_->write()) {
            error = GetLastError();
            break;
        }
        copy.reset(createNew(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ));
        if (copy.valid()) {
            nativeBefore_ = path;
            break;
        }
        error = GetLastError();
        if (!taken(error)) break;
    }
    record.making = false;
    if (!copy.valid()) {
        record.old.clear();
        mark_->write();
        SetLastError(error);
        return ReplaceResult::refused;
    }
    const auto dropCopy = [&] {
        const DWORD reason = GetLastError();
        copy.close();
        DeleteFileW(nativeBefore_.c_str());
        nativeBefore_.clear();
        record.old.clear();
        record.writing = false;
        mark_->write();
        SetLastError(reason);
    };
    if (!mark_->write() || !copyBytes(CopyStep::keepOld, target.get(), copy.get(), oldSize) ||
        !FlushFileBuffers(copy.get())) {
        dropCopy();
        return ReplaceResult::refused;
    }
    if (note_) note_->flush();
    record.writing = true;
    if (!mark_->write(true)) {
        dropCopy();
        return ReplaceResult::refused;
    }
    const bool written = rewind(target.get()) && copyBytes(CopyStep::writeNew, source.get(), target.get(), newSize) &&
                         SetEndOfFile(target.get()) && FlushFileBuffers(target.get());
    if (written) {
        record.writing = false;
        mark_->write();
        source.close();
        DeleteFileW(scratch_.c_str());
        dropCopy();
        SetLastError(ERROR_SUCCESS);
        return ReplaceResult::replaced;
    }
    error = GetLastError();
    // Put the old data back; only where that fails too is the target torn.
    const bool restored = rewind(target.get()) && rewind(copy.get()) &&
                          copyBytes(CopyStep::restoreOld, copy.get(), target.get(), oldSize) &&
                          SetEndOfFile(target.get()) && FlushFileBuffers(target.get());
    if (restored) {
        dropCopy();
        SetLastError(error);
        return ReplaceResult::refused;
    }
    before_ = wideToUtf8(nativeBefore_);
    SetLastError(error);
    return ReplaceResult::interrupted;
}

TornSave ScratchFile::takeTorn() {
    if (!kept_ || !mark_) return TornSave();
    TornSave torn(target_, path_, before_, mark_->release(), note_ ? note_->release() : INVALID_HANDLE_VALUE);
    otherNames(nativeTarget_, torn.otherNames, torn.otherNameCount);
    mark_.reset();
    note_.reset();
    return torn;
}

bool isOwnScratchFile(const std::string& path) {
    try {
        const std::wstring wide = utf8ToWide(nativePath(path));
        const std::wstring name = wide.substr(folderOf(wide).size());
        const size_t prefix = std::size(scratchPrefix) - 1;
        const size_t tilde = name.find(L'~', prefix);
        if (name.compare(0, prefix, scratchPrefix) != 0 || tilde == std::wstring::npos ||
            !digitsOnly(name.substr(prefix, tilde - prefix)))
            return false;
        OwnedHandle mark(CreateFileW((wide + markSuffix).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                     nullptr));
        if (!mark.valid()) return false;
        const std::optional<Record> record = Record::parse(readAll(mark.get()));
        return record && record->process == processIdentity() && record->scratch == name;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<TornSave> removeEndedSaves(const std::string& target) {
    std::vector<TornSave> torn;
    try {
        std::wstring full;
        DWORD error = 0;
        if (!fullPath(utf8ToWide(nativePath(target)), full)) return torn;
        settleMarks(ScratchNames(linkedFile(full, error)), torn);
    } catch (const std::exception&) {
        // A path that is not UTF-8 has no saves of ours.
    }
    return torn;
}

std::vector<TornSave> takeInterruptedSaves(const std::string& root) {
    std::vector<TornSave> torn;
    try {
        std::wstring base = utf8ToWide(nativePath(root));
        if (!base.empty() && base.back() != L'\\') base += L'\\';
        std::vector<std::wstring> folders{base};
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((base + sessionPattern).c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY &&
                    !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    folders.push_back(base + found.cFileName + L"\\");
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        for (const std::wstring& folder : folders) {
            std::vector<std::wstring> notes;
            search = FindFirstFileW((folder + notePrefix + L"*").c_str(), &found);
            if (search == INVALID_HANDLE_VALUE) continue;
            do {
                const std::wstring name = found.cFileName;
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    digitsOnly(name.substr(std::size(notePrefix) - 1)))
                    notes.push_back(folder + name);
            } while (FindNextFileW(search, &found));
            FindClose(search);
            for (const std::wstring& path : notes) {
                OwnedHandle note(CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
                if (!note.valid()) continue;
                std::wstring markPath;
                try {
                    markPath = utf8ToWide(readAll(note.get()));
                } catch (const std::exception&) {
                    continue;
                }
                const size_t suffix = std::size(markSuffix) - 1;
                if (markPath.size() <= suffix || markPath.compare(markPath.size() - suffix, suffix, markSuffix) != 0)
                    continue;
                OwnedHandle mark(openEnded(markPath));
                if (mark.valid()) {
                    if (std::optional<TornSave> save = settleEnded(mark, markPath, &note))
                        torn.push_back(std::move(*save));
                    else
                        deleteThrough(note.get());
                } else if (isNotFoundError(GetLastError())) {
                    deleteThrough(note.get());
                }
                // else a save that runs, or one being told
            }
        }
    } catch (const std::exception&) {
        // A root that is not UTF-8 holds no notes of ours.
    }
    return torn;
}

std::string saveTarget(const std::string& path) {
    std::wstring full;
    if (!fullPath(utf8ToWide(nativePath(path)), full)) throw IoException(GetLastError());
    DWORD error = 0;
    const std::wstring file = linkedFile(full, error);
    if (isLinkLoop(error)) throw IoException(error);
    return wideToUtf8(file);
}

void setCopyWrite(CopyWrite write) { copyWrite = write; }

} // namespace helioscribe::system
