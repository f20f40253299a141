#pragma once
// Scratch files that programs of the system make in a folder that others
// share: a set of numbered names ("#<n>...") claimed for one job so that no
// two jobs, of one process or of several, ever hold the same set, and no
// file that was there before is taken for the job's or overwritten; and the
// folder of one running program's scratch files, which the next program to
// start removes once that program has ended, however it ended.
//
// Any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace helioscribe::system {

// The paths of job number n, UTF-8; empty paths are left out of the claim.
using NumberedNames = std::function<std::vector<std::string>(int32_t n)>;

// Claims the files of the first number from n on whose first file can be
// created, empty and exclusively (the check and the creation one step), while
// none of the others exists: the first file marks the number as held until
// its owner deletes it, the others are written later by the job. At most
// 10000 numbers are tried. True with n set to the number taken; false when
// the first file cannot be created for another reason than a name taken (or
// every number tried was), with the Win32 last error set and n unchanged.
bool claimNumberedFiles(int32_t& n, const NumberedNames& names);

// The folder of one running program's scratch files, below a root that
// other programs share (the temporary folder): "~~helio~session~<process
// id>-<n>", with the lock file of the same name and ".lock" beside it. The
// program holds the lock open, exclusively, for as long as the folder is
// its own; the system closes it when the program ends in any way, killed
// or crashed included. So a lock that can be opened exclusively belongs to
// a program that has ended, whatever process now bears its id, and its
// folder is left-overs. The lock is made before the folder and deleted only
// once the folder is gone, so that a folder without its lock is never one
// of a program that has just begun (such a folder is left alone). The
// folder itself is held open too, so that a cleaner of the temporary folder
// cannot remove it; one that removes it all the same (outside the system's
// sharing rules) finds it made again by the next scratch file's creation
// (remakeSessionFolder).
class SessionFolder {
public:
    // Makes the folder below root (a UTF-8 path) and takes its lock; null
    // when neither can be made (the Win32 last error tells why).
    static std::unique_ptr<SessionFolder> create(const std::string& root);
    // Removes the folder with everything in it, then the lock; a file some
    // process still holds open stays, and with it the folder and its lock
    // file, for a later removeEndedSessions. A link in the folder goes as a
    // link, never what it leads to; where the system cannot delete a link
    // as itself, the link stays, and so does the folder.
    ~SessionFolder();

    const std::string& path() const { return path_; }

    SessionFolder(const SessionFolder&) = delete;
    SessionFolder& operator=(const SessionFolder&) = delete;

private:
    SessionFolder(std::string path, void* lock, void* hold) : path_(std::move(path)), lock_(lock), hold_(hold) {}

    std::string path_;
    void* lock_;  // the lock file's handle
    void* hold_;  // the folder's handle, null when it could not be held
};

// Makes the folder (a UTF-8 path) again when it is a session folder of this
// program ("~~helio~session~<this process id>-<n>") and has gone, as a
// cleaner of the temporary folder may remove it while the program runs;
// true when it made it. Every other path is left as it is. The creators of
// scratch files call it when a file cannot be made for a missing folder.
bool remakeSessionFolder(const std::string& folder);

// Removes below root the session folders of programs that have ended, with
// everything in them, and their locks: only names of the form create gives
// them. A folder whose lock is held (its program runs), one without a lock,
// and everything else stay; links in a folder are never followed. A lock
// file that is a link is opened and deleted as the link, never as what it
// leads to; where the system cannot open a link as itself (Wine opens its
// target), such a lock and its folder stay. Failures leave what they concern
// as it is; nothing is thrown.
void removeEndedSessions(const std::string& root);

} // namespace helioscribe::system
