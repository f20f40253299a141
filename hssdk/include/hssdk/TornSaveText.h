#pragma once
// A torn save as it was found, and its words for the user. The system
// library finds what the file of a stopped save is and returns the state and
// the facts (system::TornSave::facts()); the editor's boxes, the core
// plug-in's action texts, the format plug-in's failures and the console
// programs' warnings word them here, and only here. Plain values within one
// module; nothing here crosses a table. Any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace hssdk {

// What the file of a torn save is now, as its mark and its files tell.
enum class TornState : int32_t {
    torn,          // still what the save left: its old copy can be put back
    finished,      // it holds the new data whole: the save wrote all of it
    notWritten,    // it holds its old data whole: the save wrote none of the new
    writtenSince,  // written since the save stopped: no state the save could have left
    damagedCopy,   // its old copy is not what the save kept (missing, cut short, changed)
    unknown,       // what the save left cannot be told: a mark that records too little (an
                   // earlier version's), a scratch file gone or changed, a file gone
    unreadable,    // a file could not be read now (another program holds it)
    notFound,      // no name in its folder leads to the file the save wrote into any more
};

// Why a file's state is not torn, or why a put back failed.
enum class TornProblem : int32_t {
    none,
    notRecorded,     // the mark recorded nothing of the copies (an earlier version's)
    notTheFile,      // the file held is no longer the file the save wrote into
    oldSize,         // the old copy holds size bytes where the save kept expected
    oldChanged,      // the old copy's bytes have changed
    oldMissing,      // the old copy is not there
    scratchSize,     // the scratch file holds size bytes where the save wrote expected
    scratchMissing,  // the scratch file is not there
    fileMissing,     // the file is not there any more
    readFailed,      // a file could not be read now: reason
    writeFailed,     // putting the old data back failed: reason
};

struct TornSaveFacts {
    TornState state = TornState::unknown;
    TornProblem problem = TornProblem::none;
    uint64_t size = 0, expected = 0;  // for oldSize and scratchSize
    std::string reason;               // the system's reason, for readFailed and writeFailed
    std::string target;               // the name the save wrote under
    std::string file;                 // the file it wrote into as a name leads to it now; empty: none
    std::string scratch;              // its scratch file: the whole new data
    std::string old;                  // its old copy: the whole old data
    bool moved = false;               // the target's name leads to another file, or none, now
    bool targetThere = true;          // a file is there under the target's name
    bool cutShort = false;            // torn, and shorter than either copy: cut short since
    std::vector<std::string> otherNames;  // the file's other names found (hard links)
    uint32_t otherNameCount = 0;          // its other names, also those not found
    uint32_t recordedNames = 0;           // the names it had when the save began writing; 0 unknown
    bool oldThere = true, scratchThere = true;  // the copies, after a put back that failed
};

// How a settle of a torn save with the user's answer went.
enum class TornSettled : int32_t {
    done,          // as asked: the old copy put back, or the file kept
    writtenSince,  // the file was written since (or holds a whole picture): kept as it is, settled
    failed,        // nothing done and nothing settled: the facts say why
};

// The warning of a torn save, as its file was when last looked at: names
// the files; while the file is torn, how to put the old data back by hand;
// else why it is kept as it is.
std::string tornSaveWarning(const TornSaveFacts& facts);
// What a save that tore its own file kept, and the way back by hand, for
// the end of its failure: "its old copy '<old>' keeps what it held before
// and its scratch file '<scratch>' the new data. To put back ...".
std::string tornSaveCopies(const TornSaveFacts& facts);
// What a settle did instead of the answer: empty for done.
std::string tornSaveSettled(const TornSaveFacts& facts, TornSettled settled);

} // namespace hssdk
