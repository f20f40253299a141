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

// The registered table, in slot order: createTempFile, createMemoryFile.
extern void* memoryFileHelperServiceTable[2];

} // namespace helioscribe::system
