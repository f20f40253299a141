#pragma once
// The parts of a save's scratch file (ScratchFile.h), internal to the
// system library, each in a file of its own: the names (ScratchNames.cpp),
// the mark's record (MarkRecord.cpp), the mark and the note as files
// (MarkFiles.cpp), settling what ended saves left and telling of torn ones
// (TornSaves.cpp); the type itself, with resolving the target and placing by
// replacing and by writing into it, is ScratchFile.cpp.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helioscribe/system/ScratchFile.h"

namespace helioscribe::system::scratch {

// --- Names ----------------------------------------------------------------------------------

inline constexpr wchar_t scratchPrefix[] = L"~~helio~";
inline constexpr wchar_t markSuffix[] = L".lock";
// The notes of saves, in the temporary folder: "~~helio~save~<n>".
inline constexpr wchar_t notePrefix[] = L"~~helio~save~";
// The folders of running programs' scratch files (SessionFolder).
inline constexpr wchar_t sessionPattern[] = L"~~helio~session~*";

// The folder part of a path, its separator included.
std::wstring folderOf(const std::wstring& path);
bool digitsOnly(const std::wstring& text);
// The target's name as it ends its scratch files' names (see ScratchFile.h).
std::wstring nameInScratch(const std::wstring& name);
// Whether a file name (no folder) has the form of a save's scratch file,
// "~~helio~<n>~<name>"; with mark, of its mark, "~~helio~<n>~<name>.lock".
bool isScratchName(const std::wstring& file, bool mark = false);

// The scratch files of one target: "<folder>~~helio~<n>~<name>", the
// target's name as nameInScratch gives it.
struct ScratchNames {
    std::wstring folder;  // with its separator
    std::wstring name;

    explicit ScratchNames(const std::wstring& target)
        : folder(folderOf(target)), name(nameInScratch(target.substr(folder.size()))) {}
    std::wstring scratch(int n) const;
    // Whether a file name in the folder is a mark of these, "~~helio~<n>~<name>.lock".
    bool isMark(const std::wstring& file) const;
    // The search pattern of the marks.
    std::wstring markPattern() const;
};


// --- Files ----------------------------------------------------------------------------------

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

bool rewind(HANDLE file);
uint64_t sizeOf(HANDLE file);
HANDLE createNew(const std::wstring& path, DWORD access, DWORD share);
bool taken(DWORD error);
bool deleteThrough(HANDLE file);
// Deletes the file; true when it is gone (or was never there), false when
// it stays (another program holds it).
bool deleteNamed(const std::wstring& path);
// Deletes the file when it is empty: a scratch file just made, before its
// mark named it. False when it is there but could not be looked at or
// deleted (another program holds it); a file that holds data is no one's
// to delete here and counts as done.
bool deleteIfEmpty(const std::wstring& path);
// A check of a file's bytes, taken as they stream past in pieces of any
// size: tells a copy cut short or changed from the one a save made. Not
// proof against anyone who means to fool it.
class ContentCheck {
public:
    void add(const void* data, size_t size);
    uint64_t value() const;

private:
    uint64_t hash_ = 0x243F6A8885A308D3ull;
    uint64_t length_ = 0;
    unsigned char pending_[8] = {};
};

// Reads size bytes from the file's position; false at a failure or at an
// end that comes early (ERROR_HANDLE_EOF: a file cut short, or changed
// while it is read).
bool readExactly(HANDLE file, char* data, DWORD size);
// Copies size bytes from the current position of one file to that of the
// other, through the save's writes (setCopyWrite); a source that ends early
// fails with ERROR_HANDLE_EOF. With check, the bytes copied go into it.
bool copyBytes(CopyStep step, HANDLE from, HANDLE to, uint64_t size, ContentCheck* check = nullptr);
// The new data is all in the target: the save's stand-in for its writes
// hears it (setCopyWrite); false where the stand-in fails the save there.
bool reachedFlush(HANDLE target);

// --- The mark's record ----------------------------------------------------------------------

// A save's life as its mark records it. Record's calls below are its
// transitions, and the only place the state changes; what a program that
// meets the mark of an ended save does in each state is settlingOf's.
enum class MarkState {
    made,        // the scratch file made; the target untouched
    makingCopy,  // old names a copy about to be made: perhaps another's file until made
    copying,     // old names the save's copy of the target's data, not whole yet, or a
                 // whole one about to go (the target not written)
    writing,     // the target being written into, its old copy whole: what the save
                 // kept recorded (kept)
    written,     // the target holds the new data whole; the copies about to go
    told,        // ended while writing, and told: the kept files are the user's
};

// What a program does with the files of an ended save, by its mark's state.
enum class Settling {
    removeFiles,      // the scratch file and the old copy go: the target was never
                      // written, or holds the new data whole
    removeEmptyCopy,  // so, but the old copy only while empty: the name may be another's
    tell,             // the target may be torn: everything stays, and the save is told
    removeMark,       // told: the files stay the user's, the mark goes
};
Settling settlingOf(MarkState state);

// What a mark records: its save's process, target and files (names in the
// mark's folder) and its state; from the moment the save opens the target
// to write into it, which file that is; while it writes into it, what it
// kept of the old data and wrote of the new (not in the marks of earlier
// versions); while a program tells the torn save, that program.
struct Record {
    std::string process;
    std::wstring target;   // full
    std::wstring scratch;  // the scratch file's name
    std::wstring old;      // the old copy's name, from makingCopy to writing
    MarkState state = MarkState::made;
    std::optional<TornSave::Recorded::File> file;  // the file written into
    std::optional<TornSave::Recorded> kept;        // while writing, and once told
    std::string teller;                            // the program telling it, if any

    // made or copying -> makingCopy: the copy is to be made under the name.
    void namingCopy(std::wstring name);
    // makingCopy -> copying: the copy is made, the save's own.
    void copyMade();
    // copying -> writing: the old copy is whole on the disk, the target
    // about to be written.
    void writingInto(const TornSave::Recorded& recorded);
    // writing -> written: the target holds the new data whole.
    void written();
    // any -> made: no copy (none made, or the one made gone).
    void noCopy();
    // writing -> told: the torn save's warning was answered.
    void tell();

    // An ended save of this record may have left its target torn.
    bool tore() const { return settlingOf(state) == Settling::tell && !scratch.empty() && !old.empty(); }
    // What the save kept, with the file it wrote into, as a torn save tells it.
    std::optional<TornSave::Recorded> recorded() const;

    // The mark's text: one line a fact, the state on a line of its own, and
    // an end line. The record of a mark's text: an empty text, or one
    // without its end line, is a mark made but not yet written whole (a
    // rewrite cut short after its text leaves the end of the text before
    // behind the new one's end, which counts for nothing); marks of earlier
    // versions are read as they wrote them. None where the text is not a
    // save's mark.
    std::string text() const;
    static std::optional<Record> parse(const std::string& text);
};

// A mark's text, up to what a mark may hold.
std::string readAll(HANDLE file);
// Writes the record into the mark, over its text; with flush, onto the disk.
bool writeRecord(HANDLE mark, const Record& record, bool flush = false);
// Names the program that tells the mark's torn save (empty: none), the
// mark's last-write time kept.
void setTeller(HANDLE mark, const std::string& teller);

// --- Settling and telling -------------------------------------------------------------------

// The other names (hard links) of a file, and how many it has besides.
void otherNames(const std::wstring& target, std::vector<std::string>& names, uint32_t& count);
// Settles the ended saves of one target (full path): among the marks of its
// scratch files, and among the other marks in its folder those whose save
// wrote into the same file; the torn ones the latest first. With held,
// also what a save that holds its mark does to the file now (the most
// telling of them).
void settleMarks(const ScratchNames& names, const std::wstring& target, std::vector<TornSave>& torn,
                 HeldSave* held = nullptr);

} // namespace helioscribe::system::scratch

namespace helioscribe::system {

// --- The mark and the note (MarkFiles.cpp) ---------------------------------------------------

// The mark of a save: made exclusively, held open without delete sharing
// until the save has ended, and deleted through its own handle.
class ScratchFile::Mark {
public:
    explicit Mark(const std::wstring& path);
    ~Mark() { close(); }
    const std::wstring& path() const { return path_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    scratch::Record& record() { return record_; }
    // Writes the record as it now is; with flush, onto the disk.
    bool write(bool flush = false);
    void remove();
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;

private:
    void close();

    std::wstring path_;
    HANDLE handle_;
    scratch::Record record_;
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
    Note();
    ~Note();
    // Names the mark; a note that cannot say it goes.
    void name(const std::wstring& markPath);
    // Puts the note on the disk, before the target is written into.
    void flush();
    HANDLE release() { return handle_.release(); }
    Note(const Note&) = delete;
    Note& operator=(const Note&) = delete;

private:
    scratch::OwnedHandle handle_;
};

} // namespace helioscribe::system
