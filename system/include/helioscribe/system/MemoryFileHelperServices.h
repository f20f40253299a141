#pragma once
// "hssdk::MemoryFileHelper": fresh scratch-file names beside a given path or
// in the temporary directory, for exchange files, backups and files to map
// into memory. A name is the path's directory part, "~~helio~", the path's
// file name and "~<n>" with n counting from 1 in every call.
//
// With the create flag the file is created empty and exclusively (a name
// that another thread or process creates first is passed over), so the
// caller owns it and deletes it; without the flag nothing reserves the name.
// The search gives up after memoryFileMaxCandidates names, or after
// memoryFileMaxCreateFailures names that could not be created for another
// reason than already existing (a missing or read-only folder).
//
// Result blocks come from AllocatorServices::allocate and belong to the
// caller, who frees them with AllocatorServices::free. No exception leaves
// an entry; any failure answers null. Stateless; any thread.

#include <cstdint>
#include <string>

namespace helioscribe::system {

inline constexpr int32_t memoryFileMaxCandidates = 10000;
inline constexpr int32_t memoryFileMaxCreateFailures = 64;

struct MemoryFileHelperServices {
    // The first free name beside path; with create set the file exists,
    // empty, afterwards. Null for a null path, a path that is not UTF-8, an
    // exhausted search or a failed allocation.
    static char* createTempFile(const char* path, int32_t create);
    // createTempFile of the temporary directory, '\' and the name ("mmfile"
    // for null); null also when the temporary directory cannot be read.
    static char* createMemoryFile(const char* name, int32_t create);
};

// A save that writes through a scratch file beside its target (replacing
// the target with it once complete) and was killed midway leaves the
// scratch file and the scratch file's own new file ("<scratch>.~save<process
// id>-<n>", see SaveFile) behind. This removes, beside path, every such
// pair whose process has ended; the scratch files of this process and of
// running ones stay, as does one whose new files are not all gone. Quiet:
// what cannot be removed stays.
void removeKilledScratchSaves(const std::string& path);

// A save's scratch file beside its target: named as createTempFile names
// them ("~~helio~<name>~<n>"), created empty and exclusively, for the save to
// write completely before it takes the target's place. The save's mark
// goes beside it, "<scratch>.~save<process id>-0" in the form of SaveFile's
// new files, made before the scratch and removed after it: while the
// process runs the scratch is a running save's, once it has ended (killed
// at any moment) a dead save's, which removeKilledScratchSaves removes.
// Ownership: the object removes what it made unless told otherwise. One
// thread's object.
class ScratchSave {
public:
    // Removes what killed saves of the target left, then makes the scratch
    // beside the target (a UTF-8 path). When nothing can be made there,
    // made() is false and failure() names the folder and the reason.
    explicit ScratchSave(const std::string& target);
    // Removes the scratch (when neither placed nor kept) and the mark.
    ~ScratchSave();
    bool made() const { return !path_.empty(); }
    const std::string& failure() const { return failure_; }
    const std::string& path() const { return path_; }
    // The scratch has taken the target's place: nothing of it is left.
    void placed() { placed_ = true; }
    // The scratch is the only complete copy of the data (its target was
    // left incomplete): it stays, without the mark, so that no cleanup
    // takes it. Also the moment to call before writing the data into the
    // target.
    void keep();
    bool isKept() const { return kept_; }

    ScratchSave(const ScratchSave&) = delete;
    ScratchSave& operator=(const ScratchSave&) = delete;

private:
    std::string path_;
    std::string mark_;
    std::string failure_;
    bool placed_ = false;
    bool kept_ = false;
};

// The registered table, in slot order: createTempFile, createMemoryFile.
extern void* memoryFileHelperServiceTable[2];

} // namespace helioscribe::system
