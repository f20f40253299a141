#pragma once
// What the console programs ask of the file names on their command lines
// before they read or write anything: whether two names reach one file, and
// whether a name can be written at all.
//
// Threads: no shared state; any thread.

#include <string>

namespace helioscribe::programs {

// True when the two UTF-8 names reach the same file: their full paths are
// equal ignoring letter case (".\in.tif" and "IN.TIF" are "in.tif"), or both
// exist and are one file (another spelling such as a short name or a second
// link). Names that cannot be resolved are compared by their full paths only.
bool sameFile(const std::string& first, const std::string& second);

// Why a file of this name cannot be created or replaced, or empty when
// nothing speaks against it: its folder does not exist, it names a folder,
// or its last component holds a character that no file name may hold.
// Permissions and free space are found only when the file is written.
std::string outputNameProblem(const std::string& path);

} // namespace helioscribe::programs
