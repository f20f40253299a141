#pragma once
// A save's scratch file: the whole new data of one target, written beside it
// under a name of its own and put in the target's place only once complete,
// so that at every moment of a save the old data or the new is whole under a
// name. Every save goes through one: SaveFile (and with it the image
// formats' files, the curve files and the settings), the core's image save
// action and the programs' outputs.
//
// Names (all scratch names of the system: ScratchNames.h). Beside a target
// "<folder>\<name>" the scratch file is
// "~~helio~<n>~<name>" (n from 1) and its mark "~~helio~<n>~<name>.lock",
// both created exclusively, so no other file is ever overwritten or taken
// for a save's own; a scratch file kept after a failure ends in the
// target's extension and opens as the target does. Where these names would
// pass what a file name may hold (255 UTF-16 units, and 255 bytes of UTF-8,
// which is what Linux takes under Wine), only the end of <name> goes into
// them; the target keeps its name, so every name the file system takes can
// be saved.
//
// A save's life, as its mark records it: made (the note, the mark, then
// the scratch file), writing (where the target takes the new data into
// itself: its old copy whole on the disk first), then placed, when
// everything but the target goes; or, ended while writing, torn (the
// target may hold part of each; its old copy and its scratch file stay)
// until told (the user answered its warning, or its old copy was put
// back), when the mark and the note go.
//
// The mark is made before the scratch file and removed after it. The save
// holds it open, without delete sharing, for its whole life, and the system
// closes it however the save ends: a mark that can be opened exclusively
// belongs to a save that has ended (killed or crashed, on this machine or on
// another one sharing the folder), whatever process now has its id. It
// records the save: its process, the target, its files, from the moment
// it opens the target to write into it which file that is, and while the
// target is being written in place, that it is, with the old copy's size
// and a check of its bytes and the new data's size. The next scratch file of a
// target (and removeEndedSaves) removes what ended saves of it left, also
// those made for another name of the same file in its folder, but where one
// ended while it wrote into the target, that target may be torn: its files
// are kept and reported (TornSave), and the mark goes only once the warning
// was answered (TornSave::settle). One that ended once the new data was
// whole in the target is settled as it would have been.
//
// Putting the scratch file in place (place). A target that keeps nothing of
// its own beyond its data takes the scratch file's place in one step. One
// with other names (hard links) or with access rules that a new file in its
// place would not get takes the new data into itself: first its old data is
// copied beside it and put on the disk (the copy recorded in the mark), then
// the new data is written into it and put on the disk, and only then does
// the copy go. A write that fails midway puts the old data back from the
// copy; where even that fails, the target is torn and the scratch file and
// the copy stay, named by the TornSave that takeTorn() hands over. For the save's
// whole life a note naming its mark lies in the temporary folder, held open
// by the save, so that the next start finds a save killed at any moment,
// wherever its files are: it removes what one killed before it touched its
// target left, and tells of one killed while it wrote into its target
// (takeInterruptedSaves).
// A read-only target is refused, as Windows refuses to replace one; a
// dangling symbolic link gets the file it names made.
//
// Ownership: the object owns its scratch file (and the handle open on it
// until closeFile), the copy and the mark, and removes them unless the
// scratch file took the target's place or is the only whole copy of the new
// data. One thread's object.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helioscribe/system/Thread.h"
#include "hssdk/TornSave.h"
#include "hssdk/TornSaveText.h"

namespace helioscribe::system {

using TornSaveAnswer = hssdk::TornSaveAnswer;

// What a torn save's file is now (hssdk::TornState); its facts are
// hssdk::TornSaveFacts, worded for the user by hssdk::tornSaveWarning.
using TornState = hssdk::TornState;
using TornSettled = hssdk::TornSettled;

// A save that ended while it wrote into its target: the target may hold part
// of the new data and part of the old. Full paths, UTF-8. The object holds
// the save's mark (and the note naming it, when it was found from the note)
// open, readable by others but for no other program to tell meanwhile;
// settle removes them once the user has answered the warning. Dropped
// unsettled (its program ended before the warning was answered), it leaves
// them, and the next program that meets the target or the note tells again.
//
// Whether the target is still what the save left is told from what the
// mark recorded before the save wrote into it: which file it wrote into,
// the old copy's size and a check of its bytes, and the new data's size. A
// save writes the new data from the start of the file and puts the old
// back the same way after a failure, so whatever moment it stopped at, each
// byte of the file is the old copy's or the scratch file's byte at that
// place, and the file is no longer than the longer of the two (shorter than
// both only where someone cut it short since). A file that is so holds no
// byte that is not in one of the copies, and only then may the old copy go
// over it; any other file was written since (a whole picture someone
// saved) and is kept. Where the target's name now leads to another file (a
// file saved or made anew in its place), that file is kept as it is, and
// the file the save wrote into is looked for under its other names in the
// target's folder: found, it is the torn file, told and put back there.
// What the object finds is a state and its facts (facts()), which the
// user-facing parts word (hssdk/TornSaveText.h).
// Move-only; one thread's object.
class TornSave {
public:
    // What the save's mark recorded of its copies and of the file it wrote
    // into (not recorded by marks of earlier versions).
    struct Recorded {
        uint64_t oldSize = 0;
        uint64_t oldCheck = 0;
        uint64_t newSize = 0;
        // The file: its volume's serial number and its id there.
        struct File {
            uint64_t volume = 0;
            uint8_t id[16] = {};
        };
        std::optional<File> file;
        uint32_t links = 0;  // the file's names when the save began writing into it; 0 unknown
    };

    TornSave() = default;
    // For the library: the mark's and the note's handles become the
    // object's; state is what the target was found to be (without a
    // look: the save that tore it tells it).
    TornSave(std::string target, std::string scratch, std::string old, std::optional<Recorded> recorded,
             TornState state, NativeHandle mark, NativeHandle note);
    TornSave(TornSave&& other) noexcept;
    TornSave& operator=(TornSave&& other) noexcept;
    ~TornSave();

    // The file's name the save wrote under; its scratch file (the whole new
    // data) and its old copy (the whole old data).
    const std::string& target() const { return facts_.target; }
    const std::string& scratch() const { return facts_.scratch; }
    const std::string& old() const { return facts_.old; }
    // The file the save wrote into as a name leads to it now: the target,
    // or where the target's name leads to another file now, another name of
    // it; empty where no name is found.
    const std::string& file() const { return facts_.file; }
    // What the file was found to be when last looked at, with everything a
    // warning names: its other names (hard links), why it is not torn.
    const hssdk::TornSaveFacts& facts() const { return facts_; }
    TornState state() const { return facts_.state; }

    // Looks again: finds the file the save wrote into and reads it and both
    // copies whole (after the caller wrote the target, say). The state found.
    TornState examine();
    // The caller has since written the target whole (a save of it that
    // completed): written since, without a look.
    void overwritten();
    // The state as the SDK names it for a warning: torn where the old data
    // can be put back, written since where the file holds a whole picture.
    hssdk::TornFileState fileState() const;
    // When the save last wrote its mark: of two torn saves of one file, the
    // later one tore what the earlier one left (FILETIME units, 0 unknown).
    uint64_t markTime() const { return markTime_; }

    // Settles the save with the user's answer. keep: the mark and the note
    // go, the kept files stay the user's (where the mark cannot be deleted,
    // a folder made read-only, it is marked as told instead). putBack: only
    // while the file still is what the save left and the old copy what the
    // save kept (all three held against writers meanwhile), the old copy's
    // bytes are written into the file itself, so that every name of it
    // shows them, and put on the disk; then as keep. A file written since is
    // kept as it is and the save settled (writtenSince). Where the copy is
    // damaged, a file cannot be read, the file the save wrote into is found
    // under no name or the write fails, nothing is settled (failed, the
    // facts say why): the save is told again, both copies and the mark
    // kept. unanswered: nothing changes. keep always settles: it changes no
    // file, whatever the files are now (one that another program holds
    // included). Once settled, later answers change nothing (done).
    TornSettled settle(TornSaveAnswer answer);

    // For the library: when its mark was last written.
    void setMarkTime(uint64_t time) { markTime_ = time; }
    // For the library: finds the file the save wrote into (file()) and its
    // other names, reading nothing of it.
    void locate();
    // For the library: a save found finished (its file holds the new data
    // whole) ends as it would have: its copies go, then its mark and note.
    // False where a copy cannot go now; it stays to be told.
    bool finishSave();

    TornSave(const TornSave&) = delete;
    TornSave& operator=(const TornSave&) = delete;

private:
    TornSettled putBack();
    // Sets the state from the three files, each open for reading and
    // positioned at its start: see above.
    TornState look(NativeHandle target, NativeHandle old, NativeHandle scratch);
    // Sets the state where a file could not be opened: missing names the
    // one not there ("old", "scratch", "target"), else error says why.
    TornState notOpened(const char* missing, uint32_t error);
    TornState found(TornState state, hssdk::TornProblem problem = hssdk::TornProblem::none);
    void told();
    void close();

    std::optional<Recorded> recorded_;
    hssdk::TornSaveFacts facts_;
    bool settled_ = false;
    uint64_t markTime_ = 0;
    NativeHandle mark_ = reinterpret_cast<NativeHandle>(intptr_t(-1));
    NativeHandle note_ = reinterpret_cast<NativeHandle>(intptr_t(-1));
};

// How a complete file took, or did not take, the target's place.
enum class ReplaceResult {
    replaced,     // the data is in the target's place
    refused,      // nothing changed: the target is as it was
    torn,      // writing into the target failed midway and so did putting
               // the old data back: takeTorn() names the kept files
};

class ScratchFile {
public:
    // Resolves the target (a UTF-8 path) to a full path, through a link to
    // the file it names; removes what ended saves of it left (tornSaves()
    // lists what was kept); then makes the mark and the scratch file, open
    // for writing. When that fails, made() is false and failure() says why.
    explicit ScratchFile(const std::string& target);
    // discard(), unless the scratch file is in place or torn data's copy.
    ~ScratchFile();

    bool made() const { return !path_.empty(); }
    // The Win32 code of the failure to make the scratch file.
    uint32_t error() const { return error_; }
    // "can't create temp file in '<folder>': <reason>", or for a target that
    // cannot be resolved "can't save '<target>': <reason>".
    const std::string& failure() const { return failure_; }
    // Full paths, UTF-8: the scratch file, the target it is for.
    const std::string& path() const { return path_; }
    const std::string& target() const { return target_; }
    // Saves of the target that ended while writing into it, found on the
    // way; their files stay, and the caller tells the user (TornSave).
    std::vector<TornSave>& tornSaves() { return torn_; }

    // The scratch file's handle, open for reading and writing (read sharing
    // only), until closeFile(); INVALID_HANDLE_VALUE after.
    NativeHandle handle() const { return handle_; }
    // Closes the handle; false when that failed (the Win32 last error).
    bool closeFile();
    // Hands the handle over to the caller, who closes it.
    NativeHandle takeHandle();

    // Puts the complete scratch file in the target's place (closing it
    // first), as described above. A program that holds the target a moment
    // (a reader, a parallel save) is waited for a few seconds, or until
    // cancelled answers true (refused then, ERROR_CANCELLED). The Win32 last
    // error tells why when the result is not replaced.
    ReplaceResult place(const std::function<bool()>& cancelled = {});
    // Whether the place wrote into the target and then put its old data back
    // (refused all the same): the target holds what it held, written anew.
    bool restored() const { return restored_; }
    // After a torn place: this save as a torn one, naming the kept files and
    // holding its mark until the caller has told it; taken once.
    TornSave takeTorn();
    // Whether the files stay: the target was left torn.
    bool kept() const { return kept_; }
    // Removes the scratch file, its copy and its mark (and a file made for a
    // dangling link that nothing was saved into); nothing after a place that
    // replaced or kept.
    void discard();

    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

private:
    class Mark;
    class Note;
    ReplaceResult placeInto();
    ReplaceResult writeThrough(const std::wstring& target);
    bool makeLinkedFile();

    std::unique_ptr<Mark> mark_;
    std::unique_ptr<Note> note_;
    NativeHandle handle_;
    std::wstring scratch_;   // native, full
    std::wstring namedAfter_;  // the target whose name the scratch files bear
    std::wstring old_;       // the old copy, while writing into the target
    std::wstring nativeTarget_;
    std::wstring madeTarget_;  // the file made for a dangling link
    std::string path_;
    std::string target_;
    std::string failure_;
    uint32_t error_ = 0;
    bool placed_ = false;
    bool kept_ = false;
    bool secondName_ = false;  // placed, but the scratch name stays a second name of the target
    bool restored_ = false;
    const std::function<bool()>* cancelled_ = nullptr;  // while placing
    std::vector<TornSave> torn_;
};

// A save of a file that still holds its mark: what it does to the file now.
// Of several, the greatest.
enum class HeldSave {
    none,
    saving,         // its program runs and has the file open to write into it: copying its
                    // old data, writing the new, or removing its copies
    beingTold,      // it ended torn, and a program of ours is telling it now
    heldElsewhere,  // it ended torn, and a program that is not telling it holds its mark
};

// Removes beside the target (a UTF-8 path) what ended saves of it left, as a
// new ScratchFile of it does; returns the torn saves among them, whose files
// stay, each held until told (and reported by no later call once told),
// the latest first. The saves are found by the file: those made for the
// target's name, and those made for any other name in its folder that
// wrote into the same file (a second name, a hard link). With held, also
// what a save that holds its mark does to the file now. Nothing is thrown.
std::vector<TornSave> removeEndedSaves(const std::string& target, HeldSave* held = nullptr);

// The torn saves whose notes lie in the temporary folder root (a UTF-8
// path) or in the session folders below it (SessionFolder), each held until
// told, its files kept, the latest first. What other ended saves left
// (scratch files, partial copies of old data, marks) goes with their
// notes, wherever it lies.
// Nothing is thrown.
std::vector<TornSave> takeInterruptedSaves(const std::string& root);

// Whether the path (UTF-8) is the scratch file of a save this process runs:
// its name is a scratch file's, and its mark beside it is held and records
// this process and that file. Writers told that they are handed their
// caller's scratch file trust it only then. Nothing is thrown.
bool isOwnScratch(const std::string& path);

// How a save writes the bytes that it copies while it writes into a target:
// the target's old data into the copy beside it, the new data into the
// target, and after a failure the old data back. WriteFile, unless a test
// puts in a stand-in (a full disk, a save that hangs to be killed); null puts
// WriteFile back. Set it while no save runs. The stand-in is also called
// once with flushNew and no bytes once the new data is all in the target,
// before the target is put on the disk (a save that hangs there); false
// fails the save there.
enum class CopyStep { keepOld, writeNew, restoreOld, flushNew };
using CopyWrite = bool (*)(CopyStep step, NativeHandle file, const void* data, uint32_t size, uint32_t& written);
void setCopyWrite(CopyWrite write);

} // namespace helioscribe::system
