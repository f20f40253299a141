// Settling what ended saves left, and telling of torn ones: TornSave,
// removeEndedSaves and takeInterruptedSaves.
#include "helioscribe/system/ScratchFile.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helioscribe/system/Environment.h"
#include "helioscribe/system/Paths.h"
#include "helioscribe/system/ProcessIdentity.h"
#include "helioscribe/system/Utf.h"

#include "HandlePath.h"
#include "ScratchParts.h"

namespace helioscribe::system {

namespace scratch {

namespace {

// Opens a mark as its own: only a mark that no save holds opens (nor one
// whose torn save is being told). Others may read it meanwhile, to learn
// what it records (heldSave), as they may read a running save's. Write
// access where the mark allows it, so that a torn save's mark can say that
// it was told.
HANDLE openEnded(const std::wstring& path) {
    HANDLE mark = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (mark != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return mark;
    return CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Whether a record's save wrote into the file.
bool wroteInto(const Record& record, const FileIdentity& file) {
    return record.file && file.isFile(record.file->volume, record.file->id);
}

// What a held mark's save does to its file now: its program runs and has
// the file open (from the copy of its old data to the removal of the
// copies), or it ended torn and a program tells it, ours (the teller the
// mark names runs) or another. With file, only a save that wrote into that
// file counts.
HeldSave heldSave(const std::wstring& path, const FileIdentity* file) {
    OwnedHandle mark(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    const std::optional<Record> record = mark.valid() ? Record::parse(readAll(mark.get())) : std::nullopt;
    if (!record || (file && !wroteInto(*record, *file))) return HeldSave::none;
    switch (record->state) {
    case MarkState::makingCopy:
    case MarkState::copying:
    case MarkState::writing:
    case MarkState::written:
        // A save that runs names no teller; one that tore its file and
        // tells it itself names itself.
        if (!record->teller.empty() && processRuns(record->teller)) return HeldSave::beingTold;
        if (processRuns(record->process)) return HeldSave::saving;
        return record->state == MarkState::writing ? HeldSave::heldElsewhere : HeldSave::none;
    default: return HeldSave::none;
    }
}

// When the mark was last written, FILETIME units; 0 where unknown.
uint64_t lastWritten(HANDLE mark) {
    FILETIME written{};
    if (!GetFileTime(mark, nullptr, nullptr, &written)) return 0;
    return (uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime;
}

// Sets the mark's last-write time back to the time given.
void keepWritten(HANDLE mark, uint64_t time) {
    if (time == 0) return;
    FILETIME written{DWORD(time), DWORD(time >> 32)};
    SetFileTime(mark, nullptr, nullptr, &written);
}

} // namespace

// The mark names its teller (none: empty), keeping the time of the save's
// last word.
void setTeller(HANDLE mark, const std::string& teller) {
    const uint64_t time = lastWritten(mark);
    std::optional<Record> record = rewind(mark) ? Record::parse(readAll(mark)) : std::nullopt;
    if (!record || record->teller == teller) return;
    record->teller = teller;
    if (writeRecord(mark, *record)) keepWritten(mark, time);
}

namespace {

// Of two torn saves of one file, the later one tore what the earlier one
// left: it is told, and its old copy put back, first.
void latestFirst(std::vector<TornSave>& torn) {
    std::stable_sort(torn.begin(), torn.end(),
                     [](const TornSave& a, const TornSave& b) { return a.markTime() > b.markTime(); });
}

// The system's call that lists a file's names: Wine has it as a stub that
// ends the process, so it is looked up, and not called under Wine.
using FindFirstFileNameCall = HANDLE(WINAPI*)(LPCWSTR, DWORD, LPDWORD, PWSTR);
using FindNextFileNameCall = BOOL(WINAPI*)(HANDLE, LPDWORD, PWSTR);

// The names of the file listed by the system, volume-relative; false where
// the system cannot list them.
bool listedNames(const std::wstring& target, std::vector<std::wstring>& names) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!kernel || (ntdll && GetProcAddress(ntdll, "wine_get_version"))) return false;
    const auto first = reinterpret_cast<FindFirstFileNameCall>(reinterpret_cast<void*>(GetProcAddress(kernel, "FindFirstFileNameW")));
    const auto next = reinterpret_cast<FindNextFileNameCall>(reinterpret_cast<void*>(GetProcAddress(kernel, "FindNextFileNameW")));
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

// The mark a note names: a full path whose name has a mark's form; empty
// for anything else (an empty note, junk, a name of another form).
std::wstring namedMark(const std::string& text) {
    std::wstring path;
    try {
        path = utf8ToWide(text);
    } catch (const std::exception&) {
        return {};
    }
    const bool full = (path.size() > 3 && path[1] == L':' && path[2] == L'\\') || path.compare(0, 2, L"\\\\") == 0;
    if (!full || path.find(L'\0') != std::wstring::npos) return {};
    return isScratchName(path.substr(folderOf(path).size()), true) ? path : std::wstring();
}

} // namespace

// The other names (hard links) of a file, full paths: those the system
// lists, or where it cannot, those in the file's own folder; and how many
// it has besides the one given, also where not all are found.
void otherNames(const std::wstring& target, std::vector<std::string>& names, uint32_t& count) {
    const std::optional<FileIdentity> identity = fileIdentity(target);
    if (!identity || identity->links < 2) return;
    count = identity->links - 1;
    std::vector<std::wstring> found;
    if (!listedNames(target, found)) {
        const std::wstring folder = folderOf(target);
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW((folder + L"*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) return;
        do {
            if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
            const std::wstring path = folder + entry.cFileName;
            const std::optional<FileIdentity> other = fileIdentity(path);
            if (other && other->sameFile(*identity)) found.push_back(path);
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    for (const std::wstring& path : found)
        if (!samePath(path, target)) names.push_back(wideToUtf8(path));
}

// A file in the folder (with its separator) that is the recorded file,
// under another name than the one given; empty where none is.
std::wstring namedElsewhere(const std::wstring& folder, const std::wstring& except,
                            const TornSave::Recorded::File& recorded) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return {};
    std::wstring found;
    do {
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        const std::wstring path = folder + entry.cFileName;
        if (samePath(path, except)) continue;
        const std::optional<FileIdentity> identity = fileIdentity(path);
        if (identity && identity->isFile(recorded.volume, recorded.id)) found = path;
    } while (found.empty() && FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

// Settles the mark of an ended save, opened exclusively: removes what the
// save made and the mark (and the note naming it, when given); but where
// the save was writing into its target, keeps everything and returns the
// torn save, which takes over the mark's and the note's handles until it is
// told. A torn save told already leaves its files the user's; its mark goes.
// A file that cannot go now (another program holds it) keeps the mark and
// the note, and so its record, for a later settle. A mark that is no save's
// leaves nothing of it to remove; the note naming it goes.
std::optional<TornSave> settleEnded(OwnedHandle& mark, const std::wstring& markPath, OwnedHandle* note) {
    const std::optional<Record> record = Record::parse(readAll(mark.get()));
    if (!record) {
        if (note) deleteThrough(note->get());
        return std::nullopt;
    }
    const std::wstring folder = folderOf(markPath);
    const Settling settling = settlingOf(record->state);
    if (record->tore()) {
        // The mark names who tells it from now on, so that a program that
        // meets it held tells a box up somewhere from a mark someone else
        // holds; its time stays that of the save's last word.
        const uint64_t time = lastWritten(mark.get());
        setTeller(mark.get(), processIdentity());
        TornSave torn(wideToUtf8(record->target), wideToUtf8(folder + record->scratch),
                      wideToUtf8(folder + record->old), record->recorded(), TornState::unknown, mark.get(),
                      note ? note->get() : INVALID_HANDLE_VALUE);
        torn.setMarkTime(time);
        mark.release();
        if (note) note->release();
        // A save that wrote its new data whole has done what it was for.
        if (torn.examine() == TornState::finished && torn.finishSave()) return std::nullopt;
        return torn;
    }
    if (settling != Settling::removeMark) {
        bool gone = record->scratch.empty()
                        ? deleteIfEmpty(markPath.substr(0, markPath.size() - (std::size(markSuffix) - 1)))
                        : deleteNamed(folder + record->scratch);
        if (!record->old.empty())
            gone = (settling == Settling::removeEmptyCopy ? deleteIfEmpty(folder + record->old)
                                                          : deleteNamed(folder + record->old)) &&
                   gone;
        if (!gone) return std::nullopt;
    }
    deleteThrough(mark.get());
    if (note) deleteThrough(note->get());
    return std::nullopt;
}

void settleMarks(const ScratchNames& names, const std::wstring& target, std::vector<TornSave>& torn, HeldSave* held) {
    // The target's own marks by their names; every other mark in the folder
    // by the file its save wrote into.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((names.folder + scratchPrefix + L"*" + markSuffix).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::pair<std::wstring, bool>> marks;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isScratchName(found.cFileName, true))
            marks.emplace_back(names.folder + found.cFileName, names.isMark(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::optional<FileIdentity> file;
    if (std::any_of(marks.begin(), marks.end(), [](const auto& mark) { return !mark.second; }))
        file = fileIdentity(target);
    for (const auto& [path, own] : marks) {
        if (!own && !file) continue;
        OwnedHandle mark(openEnded(path));
        if (!mark.valid()) {
            if (held && GetLastError() == ERROR_SHARING_VIOLATION)
                *held = std::max(*held, heldSave(path, own ? nullptr : &*file));
            continue;
        }
        if (!own) {
            const std::optional<Record> record = Record::parse(readAll(mark.get()));
            if (!record || !wroteInto(*record, *file) || !rewind(mark.get())) continue;
        }
        if (std::optional<TornSave> save = settleEnded(mark, path, nullptr)) torn.push_back(std::move(*save));
    }
    latestFirst(torn);
}

} // namespace scratch

using namespace scratch;

namespace {

using hssdk::TornProblem;

// A torn save's file opened for reading; for putting back, writers are
// kept out while it is held (the target opened for writing too).
HANDLE openTornFile(const std::string& path, bool holding, bool forWriting) {
    const DWORD share = holding ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return CreateFileW(utf8ToWide(nativePath(path)).c_str(), GENERIC_READ | (forWriting ? GENERIC_WRITE : 0), share,
                       nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// The three files of a torn save, open; where one cannot be, which and why.
struct TornFiles {
    OwnedHandle target, old, scratch;
    const char* missing = nullptr;  // "target", "old" or "scratch": not there
    DWORD error = 0;                // another failure to open one

    void close() {
        target.close();
        old.close();
        scratch.close();
    }
};

// The system's reason for a failure, as part of a sentence.
std::string reasonOf(DWORD error) {
    std::string reason = errorReason(error);
    while (!reason.empty() && reason.back() == '.') reason.pop_back();
    return reason;
}

void openTornFiles(const TornSave& save, bool holding, TornFiles& files) {
    const struct {
        OwnedHandle* handle;
        const std::string* path;
        const char* name;
        bool forWriting;
    } all[] = {{&files.old, &save.old(), "old", false},
               {&files.scratch, &save.scratch(), "scratch", false},
               {&files.target, &save.file(), "target", holding}};
    for (const auto& file : all) {
        try {
            file.handle->reset(openTornFile(*file.path, holding, file.forWriting));
        } catch (const std::exception&) {
            SetLastError(ERROR_INVALID_NAME);
        }
        if (file.handle->valid()) continue;
        const DWORD error = GetLastError();
        if (isNotFoundError(error)) files.missing = file.name;
        else files.error = error;
        break;
    }
}

bool present(const std::string& path) {
    try {
        return GetFileAttributesW(utf8ToWide(nativePath(path)).c_str()) != INVALID_FILE_ATTRIBUTES;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

TornSave::TornSave(std::string target, std::string scratch, std::string old, std::optional<Recorded> recorded,
                   TornState state, NativeHandle mark, NativeHandle note)
    : recorded_(recorded), mark_(mark), note_(note) {
    facts_.state = state;
    facts_.target = std::move(target);
    facts_.scratch = std::move(scratch);
    facts_.old = std::move(old);
    facts_.file = facts_.target;
    if (recorded) facts_.recordedNames = recorded->links;
}

TornSave::TornSave(TornSave&& other) noexcept
    : recorded_(other.recorded_), facts_(std::move(other.facts_)), settled_(other.settled_),
      markTime_(other.markTime_), mark_(std::exchange(other.mark_, INVALID_HANDLE_VALUE)),
      note_(std::exchange(other.note_, INVALID_HANDLE_VALUE)) {}

TornSave& TornSave::operator=(TornSave&& other) noexcept {
    if (this == &other) return *this;
    close();
    recorded_ = other.recorded_;
    facts_ = std::move(other.facts_);
    settled_ = other.settled_;
    markTime_ = other.markTime_;
    mark_ = std::exchange(other.mark_, INVALID_HANDLE_VALUE);
    note_ = std::exchange(other.note_, INVALID_HANDLE_VALUE);
    return *this;
}

TornSave::~TornSave() { close(); }

void TornSave::close() {
    if (mark_ != INVALID_HANDLE_VALUE) {
        // Let go untold: the mark names no teller any more.
        if (!settled_) setTeller(mark_, std::string());
        CloseHandle(mark_);
    }
    if (note_ != INVALID_HANDLE_VALUE) CloseHandle(note_);
    mark_ = note_ = INVALID_HANDLE_VALUE;
}

TornState TornSave::found(TornState state, TornProblem problem) {
    facts_.state = state;
    facts_.problem = problem;
    return state;
}

// The file the save wrote into is the file its mark recorded, wherever a
// name leads to it; a mark that recorded none (an earlier version's) names
// it by the target's name alone.
void TornSave::locate() {
    facts_.file = facts_.target;
    facts_.moved = false;
    facts_.targetThere = true;
    facts_.otherNames.clear();
    facts_.otherNameCount = 0;
    std::wstring native;
    try {
        native = utf8ToWide(nativePath(facts_.target));
    } catch (const std::exception&) {
        return;
    }
    if (recorded_ && recorded_->file) {
        const Recorded::File& recorded = *recorded_->file;
        const std::optional<FileIdentity> now = fileIdentity(native);
        if (!now || !now->isFile(recorded.volume, recorded.id)) {
            facts_.moved = true;
            facts_.targetThere = now.has_value();
            native = namedElsewhere(folderOf(native), native, recorded);
            facts_.file = native.empty() ? std::string() : wideToUtf8(native);
        }
    }
    if (!native.empty()) scratch::otherNames(native, facts_.otherNames, facts_.otherNameCount);
}

TornState TornSave::look(NativeHandle target, NativeHandle oldCopy, NativeHandle scratchFile) {
    facts_.problem = TornProblem::none;
    facts_.cutShort = false;
    if (!recorded_) return found(TornState::unknown, TornProblem::notRecorded);
    // The file held: it is the file the save wrote into, whatever its name
    // led to a moment before.
    if (recorded_->file) {
        const std::optional<FileIdentity> held = fileIdentity(target);
        if (!held || !held->isFile(recorded_->file->volume, recorded_->file->id))
            return found(TornState::unknown, TornProblem::notTheFile);
    }
    const uint64_t oldSize = sizeOf(oldCopy), newSize = sizeOf(scratchFile), size = sizeOf(target);
    if (oldSize != recorded_->oldSize) {
        facts_.size = oldSize;
        facts_.expected = recorded_->oldSize;
        return found(TornState::damagedCopy, TornProblem::oldSize);
    }
    if (newSize != recorded_->newSize) {
        facts_.size = newSize;
        facts_.expected = recorded_->newSize;
        return found(TornState::unknown, TornProblem::scratchSize);
    }
    // Every byte of what the save left is the old copy's or the new data's
    // at its place, and it is no longer than the longer of them. Of such
    // files, one that is the new data whole was written completely (the save
    // stopped while it put it on the disk, or after), one that is the old
    // data whole was never written.
    bool left = size <= std::max(oldSize, newSize), asNew = size == newSize, asOld = size == oldSize;
    constexpr uint64_t piece = 1u << 20;
    std::vector<char> oldBytes(piece), newBytes(piece), bytes(piece);
    ContentCheck check;
    for (uint64_t at = 0; at < oldSize || (left && at < size); at += piece) {
        const auto part = [&](uint64_t end) { return DWORD(at < end ? std::min(piece, end - at) : 0); };
        const DWORD inOld = part(oldSize), inNew = left ? part(std::min(newSize, size)) : 0,
                    inFile = left ? part(size) : 0;
        if (!readExactly(oldCopy, oldBytes.data(), inOld) || !readExactly(scratchFile, newBytes.data(), inNew) ||
            !readExactly(target, bytes.data(), inFile)) {
            facts_.reason = reasonOf(GetLastError());
            return found(TornState::unreadable, TornProblem::readFailed);
        }
        check.add(oldBytes.data(), inOld);
        asNew = asNew && left && std::memcmp(bytes.data(), newBytes.data(), inFile) == 0;
        asOld = asOld && left && std::memcmp(bytes.data(), oldBytes.data(), inFile) == 0;
        for (DWORD i = 0; i < inFile && left && !asNew && !asOld; ++i)
            left = (i < inOld && bytes[i] == oldBytes[i]) || (i < inNew && bytes[i] == newBytes[i]);
    }
    if (check.value() != recorded_->oldCheck) return found(TornState::damagedCopy, TornProblem::oldChanged);
    if (asNew) return found(TornState::finished);
    if (asOld) return found(TornState::notWritten);
    // Shorter than both, it was cut short since; what is left of it is
    // still what the tear left.
    facts_.cutShort = left && size < std::min(oldSize, newSize);
    return found(left ? TornState::torn : TornState::writtenSince);
}

TornState TornSave::examine() {
    locate();
    if (facts_.file.empty()) return found(TornState::notFound);
    TornFiles files;
    openTornFiles(*this, false, files);
    if (files.target.valid()) return look(files.target.get(), files.old.get(), files.scratch.get());
    return notOpened(files.missing, files.error);
}

hssdk::TornFileState TornSave::fileState() const {
    switch (facts_.state) {
    case TornState::torn: return hssdk::TornFileState::torn;
    case TornState::writtenSince:
    case TornState::finished:
    case TornState::notWritten: return hssdk::TornFileState::writtenSince;
    default: return hssdk::TornFileState::uncertain;
    }
}

void TornSave::overwritten() {
    facts_.problem = TornProblem::none;
    facts_.cutShort = false;
    facts_.state = TornState::writtenSince;
}

TornState TornSave::notOpened(const char* missing, uint32_t error) {
    if (missing && missing == std::string_view("old")) return found(TornState::damagedCopy, TornProblem::oldMissing);
    if (missing)
        return found(TornState::unknown,
                     missing == std::string_view("scratch") ? TornProblem::scratchMissing : TornProblem::fileMissing);
    facts_.reason = reasonOf(error);
    return found(TornState::unreadable, TornProblem::readFailed);
}

TornSettled TornSave::settle(TornSaveAnswer answer) {
    if (settled_) return TornSettled::done;
    switch (answer) {
    case TornSaveAnswer::keep:
        // No changes no file, whatever the files are now (another program
        // may hold one): the kept files are the user's from here on.
        told();
        return TornSettled::done;
    case TornSaveAnswer::putBack: return putBack();
    default: return TornSettled::done;
    }
}

TornSettled TornSave::putBack() {
    // The three files held against writers from the look to the last byte
    // written, so that what is overwritten is what was looked at.
    locate();
    TornFiles files;
    if (facts_.file.empty()) {
        found(TornState::notFound);
    } else {
        openTornFiles(*this, true, files);
        if (!files.target.valid()) {
            notOpened(files.missing, files.error);
        } else {
            switch (look(files.target.get(), files.old.get(), files.scratch.get())) {
            case TornState::notWritten:
                files.close();
                told();
                return TornSettled::done;
            case TornState::torn:
            case TornState::finished: {
                const bool written = rewind(files.old.get()) && rewind(files.target.get()) &&
                                     copyBytes(CopyStep::restoreOld, files.old.get(), files.target.get(),
                                               recorded_->oldSize) &&
                                     SetEndOfFile(files.target.get()) && FlushFileBuffers(files.target.get());
                if (written) {
                    files.close();
                    told();
                    return TornSettled::done;
                }
                facts_.reason = reasonOf(GetLastError());
                facts_.problem = TornProblem::writeFailed;
                break;
            }
            case TornState::writtenSince:
                files.close();
                told();
                return TornSettled::writtenSince;
            default: break;
            }
        }
    }
    files.close();
    // What stays: the copies still there.
    facts_.oldThere = present(facts_.old);
    facts_.scratchThere = present(facts_.scratch);
    return TornSettled::failed;
}

bool TornSave::finishSave() {
    try {
        const bool gone = deleteNamed(utf8ToWide(nativePath(facts_.scratch))) &&
                          deleteNamed(utf8ToWide(nativePath(facts_.old)));
        if (!gone) return false;
    } catch (const std::exception&) {
        return false;
    }
    told();
    return true;
}

void TornSave::told() {
    settled_ = true;
    if (mark_ != INVALID_HANDLE_VALUE) {
        // First the mark says that the warning was given, in case it cannot
        // go (its folder became read-only), so that it is not given again.
        std::optional<Record> record = rewind(mark_) ? Record::parse(readAll(mark_)) : std::nullopt;
        if (record) {
            record->tell();
            writeRecord(mark_, *record);
        }
        deleteThrough(mark_);
    }
    if (note_ != INVALID_HANDLE_VALUE) deleteThrough(note_);
    close();
}

std::vector<TornSave> removeEndedSaves(const std::string& target, HeldSave* held) {
    std::vector<TornSave> torn;
    if (held) *held = HeldSave::none;
    try {
        std::wstring file;
        DWORD error = 0;
        if (saveTargetOf(utf8ToWide(nativePath(target)), file, error))
            settleMarks(ScratchNames(file), file, torn, held);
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
                // Held by its save while that runs (or by a program telling it).
                OwnedHandle note(CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
                if (!note.valid()) continue;
                const std::wstring markPath = namedMark(readAll(note.get()));
                OwnedHandle mark(markPath.empty() ? INVALID_HANDLE_VALUE : openEnded(markPath));
                if (mark.valid()) {
                    if (std::optional<TornSave> save = settleEnded(mark, markPath, &note))
                        torn.push_back(std::move(*save));
                } else if (markPath.empty() || isNotFoundError(GetLastError())) {
                    // An ended save's note that names no mark of ours: one
                    // killed before it wrote the note, or a note of junk.
                    deleteThrough(note.get());
                }
                // else a save that runs, or one being told
            }
        }
    } catch (const std::exception&) {
        // A root that is not UTF-8 holds no notes of ours.
    }
    latestFirst(torn);
    return torn;
}

} // namespace helioscribe::system
