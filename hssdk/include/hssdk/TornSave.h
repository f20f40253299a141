#pragma once
// A torn save: a save that ended while it wrote into its file, leaving the
// file part new and part old, its old copy and its scratch file beside it
// (the system library's TornSave; the image actions' texts). What its file
// is now, and the user's answer to its warning: only keep and putBack
// settle it; any other end of the warning leaves it to be told by the next
// program that meets the file.

#include <cstdint>

namespace hssdk {

enum class TornSaveAnswer : int32_t {
    unanswered = 0,  // the box ended otherwise (closed, or with its program): told again later
    keep = 1,        // the file and both copies stay as they are (No, or OK where nothing else was offered)
    putBack = 2,     // the old copy's bytes go back into the file, while it still is what the save left (Yes)
};

// What the file of a torn save is now; of several, the least sure.
enum class TornFileState : int32_t {
    writtenSince = 0,  // written whole since the save stopped: it opens as it is
    torn = 1,          // still what the save left, its old copy intact: it can be put back
    uncertain = 2,     // it may be torn and cannot be put back (a copy changed or gone, a
                       // mark of an earlier version, a file that cannot be read)
};

} // namespace hssdk
