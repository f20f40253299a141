#pragma once
// Splitting and joining UTF-8 paths, and the file-system operations the rest
// of the system needs. Paths are UTF-8 text in which '/' and '\' are both
// separators and ':' ends a drive prefix. Every function that touches the
// file system first makes the path native (each '/' becomes '\'), converts it
// with utf8ToWide and calls the Win32 wide-character function; paths it
// returns come back through wideToUtf8. Operating-system failures are thrown
// as IoException carrying the Win32 error code; malformed UTF-8 fails with
// Utf8Exception before any system call.
//
// Stateless; any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "hssdk/FileStamp.h"

namespace helioscribe::system {

// File type codes of fileType.
enum FileTypeCode : int32_t {
    FileTypeNone = 0,       // nothing there, or not reachable
    FileTypeRegular = 1,    // a disk file
    FileTypeDirectory = 2,
    FileTypeCharacter = 5,  // character device
    FileTypePipe = 6,
    FileTypeOther = 8,      // something of another kind, or not openable for another reason
};

// Access-check modes of checkFile.
enum FileCheckMode : int32_t {
    FileCheckExists = 0,
    FileCheckWritable = 2,
    FileCheckReadable = 4,
};

// --- Path text (no file-system access) ---------------------------------

// The text after the last '/', '\' or ':'; the whole path when it has none;
// empty when the path is empty or ends in one of them.
std::string fileName(const std::string& path);
// fileName cut before its first '.'.
std::string baseName(const std::string& path);
// The text after the last '.' of fileName, without the dot; empty when none.
std::string extension(const std::string& path);
// The text before the last '/' or '\' (separator excluded), or up to and
// including the last ':' when that comes later; empty when there is none.
std::string directory(const std::string& path);
// Every '/' replaced by '\'.
std::string nativePath(const std::string& path);
// The native separator, '\'.
constexpr char separator() { return '\\'; }
// first without trailing separators, '\', second without leading separators.
// An empty first gives second alone, or the one leading separator first had;
// an empty second still gets the separator appended ("dir" + "" is "dir\").
std::string joinPath(const std::string& first, const std::string& second);

// True when the Win32 error code is one of the not-found errors
// 2, 3, 15, 53, 87, 123, 161.
bool isNotFoundError(uint32_t code);

// --- File system ---------------------------------------------------------

// Common body of the three access checks; never throws for a missing file.
bool checkFile(const std::string& path, int32_t mode);
// A file or a directory exists.
bool fileExists(const std::string& path);
// A file (not a directory) exists and opens for reading.
bool isReadable(const std::string& path);
// A file exists, is not read-only and opens for writing.
bool isWritable(const std::string& path);
// Creates one directory; the parent must exist; an existing one is an error.
void createDirectory(const std::string& path);
// Deletes a file or an empty directory; a missing path is no error.
void removeFile(const std::string& path);
// Renames or moves; an existing target is not replaced.
void moveFile(const std::string& from, const std::string& to);
// Size of a file in bytes; a directory throws IoException with code 2.
int64_t fileSize(const std::string& path);
// Last-write time in seconds since 1970-01-01 00:00:00 UTC.
int64_t modificationTime(const std::string& path);
void setModificationTime(const std::string& path, int64_t seconds);
// A FileTypeCode.
int32_t fileType(const std::string& path);
// Full path of the running process's executable ('\' separators).
std::string moduleFileName();
// The user's temporary directory without a trailing '\'. A folder whose
// path the system finds too long for that is named by its short (8.3) form;
// IoException with ERROR_FILENAME_EXCED_RANGE (206) when even that form is
// too long, with the system's error when the folder has none or no
// temporary folder can be had.
std::string tempPath();
// The temporary folder as it is set (TMP, else TEMP, else USERPROFILE, else
// the Windows folder): what to name when tempPath refuses it.
std::string tempPathSetting();
// A name of the path that a program which takes its command line and opens
// its files in the system's ANSI code page can use: the path itself when
// each of its characters has a form in that code page and the name stays
// below MAX_PATH, else its short (8.3) form when that one does. A file not
// made yet is named by its folder's short form and its own name. Empty when
// the path has no such name.
std::string ansiPath(const std::string& path);
// The process's current directory ('C:\' at a drive root).
std::string currentDirectory();
// The path made absolute against the current directory, '\' separators,
// "." and ".." resolved (no file-system access beyond that).
std::string fullPath(const std::string& path);
// The file that a save of the path replaces: its full path, or, where the
// path is a link to an existing file, that file's. Throws IoException when
// the path cannot be made full, or names a link that leads round in a
// circle.
std::string saveTarget(const std::string& path);
// Whether two paths name one file. Where both files can be opened, their
// identities decide (the file system's id of each, its size and last-write
// time): another spelling of one path ('/', "..", a relative path), a link
// to the other, a short form, a second hard link, another drive letter to
// its folder are one file; two files whose names differ only in case in a
// folder that tells case apart are two. Where either cannot be opened (a
// file that is not there), the files a save of each would write are
// compared by name, case ignored. False when either is empty. Nothing is
// thrown.
bool isSameFile(const std::string& a, const std::string& b);
// The file the path leads to now, as it is (hssdk::FileStamp); not known
// where it cannot be looked at (not there). Nothing is thrown.
hssdk::FileStamp fileStamp(const std::string& path);
// Whether the path leads now to a file that is not the stamp's file as it
// was stamped: written since, replaced, or made anew. False where it leads
// to the same file unchanged, to no file, or the stamp is not known.
// Nothing is thrown.
bool changedSince(const std::string& path, const hssdk::FileStamp& stamp);
// Paths matching the pattern (a directory name lists its entries), each
// joined to the pattern's directory part; unsorted, '.' and '..' included
// when the file system reports them; empty when nothing matches.
std::vector<std::string> listFiles(const std::string& pattern);

// FILETIME value (100 ns units since 1601) <-> seconds since 1970.
int64_t fileTimeToSeconds(int64_t fileTime);
int64_t secondsToFileTime(int64_t seconds);

} // namespace helioscribe::system
