#pragma once
// Which file a path or a handle names, for the code that must know which
// file it holds (a link followed or not, a name that leads elsewhere, two
// names of one file): the file system's name of a handle's file, the file a
// save of a path writes, and what tells one file from every other. Paths
// are native UTF-16 here, converted once by their callers. Internal to the
// system library; any thread.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace helioscribe::system {

// The path the file system gives the file of a handle ("\\?\C:\..."), empty
// when it gives none. Wine's GetFinalPathNameByHandleW fails for a name
// longer than MAX_PATH (a temporary folder of a long path, even one taken
// by its short name, is named in full): the object manager's name, which
// it would have converted, stands in.
std::wstring handlePath(HANDLE handle);

// Two paths that name the same file for the file system (its case ignored);
// false when the first is empty.
bool samePath(const std::wstring& a, const std::wstring& b);

// The path made full (GetFullPathNameW, any length); false with the system's
// last error when it cannot be.
bool fullNativePath(const std::wstring& name, std::wstring& full);

// A final path as a plain one; one too long for programs that know no other
// form keeps its "\\?\" form, which every call takes.
std::wstring usablePath(const std::wstring& named);

// The file that a save of the path replaces: the full path, or, where it
// is a link to an existing file, that file as the file system names it, so
// that a save replaces what the link leads to and leaves the link in place.
// False, error set, where the path cannot be made full (target empty) or
// names a link that leads round in a circle (target the full path).
bool saveTargetOf(const std::wstring& path, std::wstring& target, DWORD& error);

// What tells one file from every other: the volume's serial number and the
// file's id on it (the 128-bit id where the system gives one, else the
// 64-bit index), and beside them the size and the last-write time. A serial
// of 0 says that the volume could not be told: Wine gives it for a file
// system that has none, and now and then for a drive whose serial it gave a
// moment before (while its drives are being listed anew), so a 0 on either
// side leaves the volume out and the rest decides. Several file systems
// under one drive letter may so share the serial 0, and their files an id:
// where both serials are 0 and the file has one name, its final path (the
// file system's one name of it, links and case resolved) tells them apart
// too; a file with several names has several final paths, and is told by
// its id, size and time alone.
struct FileIdentity {
    uint64_t volume = 0;
    uint8_t id[16] = {};
    uint64_t size = 0;
    uint64_t written = 0;
    uint32_t links = 0;  // names of the file; not part of what tells it apart
    std::wstring path;   // the final path, read only for a file of one name on an untold volume

    bool sameFile(const FileIdentity& other) const;
    // Whether this is the file of the volume and id (its size and time
    // aside), the volume left out where either serial is 0.
    bool isFile(uint64_t otherVolume, const uint8_t (&otherId)[16]) const;
};

// The identity of the file of a handle opened with at least
// FILE_READ_ATTRIBUTES; none where the system gives none.
std::optional<FileIdentity> fileIdentity(HANDLE file);
// The identity of the file a path names (through a link, the file it leads
// to); none where it cannot be opened or read.
std::optional<FileIdentity> fileIdentity(const std::wstring& path);

} // namespace helioscribe::system
