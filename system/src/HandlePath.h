#pragma once
// How the file system names the file behind an open handle, for the code
// that must know which file it holds (a link followed or not, a name that
// leads elsewhere). Internal to the system library; any thread.

#include <windows.h>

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

} // namespace helioscribe::system
