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

// The registered table, in slot order: createTempFile, createMemoryFile.
extern void* memoryFileHelperServiceTable[2];

} // namespace helioscribe::system
