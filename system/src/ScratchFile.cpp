#include "helioscribe/system/ScratchFile.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/ProcessIdentity.h"
#include "helioscribe/system/Utf.h"

#include "HandlePath.h"
#include "ScratchParts.h"

namespace helioscribe::system {

namespace scratch {

bool rewind(HANDLE file) {
    LARGE_INTEGER start{};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != 0;
}

uint64_t sizeOf(HANDLE file) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) ? uint64_t(size.QuadPart) : 0;
}

bool deleteThrough(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool deleteNamed(const std::wstring& path) {
    return DeleteFileW(path.c_str()) || isNotFoundError(GetLastError());
}

bool deleteIfEmpty(const std::wstring& path) {
    OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) return isNotFoundError(GetLastError());
    return sizeOf(file.get()) != 0 || deleteThrough(file.get());
}

HANDLE createNew(const std::wstring& path, DWORD access, DWORD share) {
    return CreateFileW(path.c_str(), access, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool taken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }


} // namespace scratch

using namespace scratch;

namespace {

constexpr int scratchAttempts = 100;
// How long a save waits for a file that another program holds a moment (a
// reader, a parallel save), and how often it tries again.
constexpr ULONGLONG heldWait = 5000;
constexpr DWORD heldPoll = 50;

CopyWrite copyWrite = nullptr;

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

// Another program that reads the target, or a parallel save of it, holds
// it a moment: the call is tried again for a few seconds (the time measured,
// not the tries counted) before it counts as failed, unless cancelled.
template <typename Call>
bool retried(Call call, const std::function<bool()>* cancelled, ULONGLONG wait = heldWait) {
    for (const ULONGLONG began = GetTickCount64();;) {
        if (call()) return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) ||
            GetTickCount64() - began >= wait) {
            SetLastError(error);
            return false;
        }
        if (cancelled && *cancelled && (*cancelled)()) {
            SetLastError(ERROR_CANCELLED);
            return false;
        }
        Sleep(heldPoll);
    }
}

} // namespace

namespace scratch {

static bool writeAll(CopyStep step, HANDLE file, const char* data, DWORD size) {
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

// Eight bytes at a time, each word mixed in with a multiply, the length
// and the last bytes at the end; a few gigabytes a second.
void ContentCheck::add(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t held = size_t(length_ % 8);
    length_ += size;
    const auto mix = [this](const unsigned char* word) {
        uint64_t value;
        std::memcpy(&value, word, 8);
        hash_ = ((hash_ << 23 | hash_ >> 41) ^ value) * 0x9E3779B97F4A7C15ull;
    };
    if (held > 0) {
        const size_t take = std::min(size, 8 - held);
        std::memcpy(pending_ + held, bytes, take);
        bytes += take;
        size -= take;
        if (held + take < 8) return;
        mix(pending_);
    }
    for (; size >= 8; bytes += 8, size -= 8) mix(bytes);
    std::memcpy(pending_, bytes, size);
}

uint64_t ContentCheck::value() const {
    unsigned char last[8] = {};
    std::memcpy(last, pending_, size_t(length_ % 8));
    uint64_t tail;
    std::memcpy(&tail, last, 8);
    uint64_t value = (hash_ ^ tail) + length_ * 0xC2B2AE3D27D4EB4Full;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

bool readExactly(HANDLE file, char* data, DWORD size) {
    while (size > 0) {
        DWORD got = 0;
        if (!ReadFile(file, data, size, &got, nullptr)) return false;
        if (got == 0) {
            SetLastError(ERROR_HANDLE_EOF);
            return false;
        }
        data += got;
        size -= got;
    }
    return true;
}

bool reachedFlush(HANDLE target) {
    uint32_t written = 0;
    return !copyWrite || copyWrite(CopyStep::flushNew, target, nullptr, 0, written);
}

bool copyBytes(CopyStep step, HANDLE from, HANDLE to, uint64_t size, ContentCheck* check) {
    std::vector<char> buffer(size_t(std::min<uint64_t>(size, 4u << 20)));
    while (size > 0) {
        const DWORD want = DWORD(std::min<uint64_t>(size, buffer.size()));
        if (!readExactly(from, buffer.data(), want)) return false;
        if (check) check->add(buffer.data(), want);
        if (!writeAll(step, to, buffer.data(), want)) return false;
        size -= want;
    }
    return true;
}

} // namespace scratch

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
    DWORD resolveError = 0;
    const bool resolved = saveTargetOf(given, nativeTarget_, resolveError);
    target_ = wideToUtf8(nativeTarget_);
    if (!resolved) {
        error_ = resolveError;
        failure_ = "can't save '" + (target_.empty() ? target : target_) + "': " + errorReason(error_);
        return;
    }
    const ScratchNames names(nativeTarget_);
    settleMarks(names, nativeTarget_, torn_);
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
    if (!old_.empty()) DeleteFileW(old_.c_str());
    // A file made for a dangling link holds nothing of anyone's yet.
    if (!madeTarget_.empty()) deleteIfEmpty(madeTarget_);
    if (mark_) mark_->remove();
    mark_.reset();
    note_.reset();
    scratch_.clear();
    path_.clear();
}

ReplaceResult ScratchFile::place(const std::function<bool()>& cancelled) {
    if (!made() || placed_ || kept_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ReplaceResult::refused;
    }
    if (!closeFile()) return ReplaceResult::refused;
    cancelled_ = &cancelled;
    const ReplaceResult result = placeInto();
    cancelled_ = nullptr;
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
    kept_ = result == ReplaceResult::torn;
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
                secondName_ = !retried([&] { return DeleteFileW(scratch_.c_str()) != 0; }, nullptr, 100);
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
        if (retried(
                [&] {
                    return MoveFileExW(scratch_.c_str(), nativeTarget_.c_str(),
                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
                },
                cancelled_))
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
    if (!retried(
            [&] {
                target.reset(CreateFileW(to.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
                return target.valid();
            },
            cancelled_))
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
    // name may have been another's. From here on it names the file it
    // writes into too, which an open of that file under any name looks for.
    Record& record = mark_->record();
    const std::optional<FileIdentity> identity = fileIdentity(target.get());
    if (identity) {
        record.file.emplace();
        record.file->volume = identity->volume;
        std::memcpy(record.file->id, identity->id, sizeof record.file->id);
    }
    for (int n = 1; n <= scratchAttempts && !copy.valid(); ++n) {
        const std::wstring path = ScratchNames(namedAfter_).scratch(n);
        record.namingCopy(path.substr(folder.size()));
        if (!mark_->write()) {
            error = GetLastError();
            break;
        }
        copy.reset(createNew(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ));
        if (copy.valid()) {
            old_ = path;
            break;
        }
        error = GetLastError();
        if (!taken(error)) break;
    }
    if (!copy.valid()) {
        record.noCopy();
        mark_->write();
        SetLastError(error);
        return ReplaceResult::refused;
    }
    const auto dropCopy = [&] {
        const DWORD reason = GetLastError();
        copy.close();
        DeleteFileW(old_.c_str());
        old_.clear();
        record.noCopy();
        mark_->write();
        SetLastError(reason);
    };
    record.copyMade();
    ContentCheck oldCheck;
    if (!mark_->write() || !copyBytes(CopyStep::keepOld, target.get(), copy.get(), oldSize, &oldCheck) ||
        !FlushFileBuffers(copy.get())) {
        dropCopy();
        return ReplaceResult::refused;
    }
    if (note_) note_->flush();
    // What a torn target is told by, should this save stop while it writes:
    // which file it is (its name may lead to another one later) and what
    // the copies hold.
    TornSave::Recorded kept{oldSize, oldCheck.value(), newSize, record.file, identity ? identity->links : 0u};
    record.writingInto(kept);
    if (!mark_->write(true)) {
        dropCopy();
        return ReplaceResult::refused;
    }
    const bool written = rewind(target.get()) && copyBytes(CopyStep::writeNew, source.get(), target.get(), newSize) &&
                         SetEndOfFile(target.get()) && reachedFlush(target.get()) && FlushFileBuffers(target.get());
    if (written) {
        record.written();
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
        restored_ = true;
        dropCopy();
        SetLastError(error);
        return ReplaceResult::refused;
    }
    SetLastError(error);
    return ReplaceResult::torn;
}

TornSave ScratchFile::takeTorn() {
    if (!kept_ || !mark_) return TornSave();
    // This save left it, and tells it: torn as it stands, without a look.
    mark_->record().teller = processIdentity();
    mark_->write();
    TornSave torn(target_, path_, wideToUtf8(old_), mark_->record().recorded(), TornState::torn, mark_->release(),
                  note_ ? note_->release() : INVALID_HANDLE_VALUE);
    torn.locate();
    mark_.reset();
    note_.reset();
    return torn;
}

void setCopyWrite(CopyWrite write) { copyWrite = write; }

} // namespace helioscribe::system
