// Libraries the framework binds at run time, by name.
#pragma once

#include <windows.h>

#include <string>

namespace tyx {

// A bare file name is taken from the system folder only, never from the
// program's or the current folder, where a planted copy would be found
// first; a name with a folder part is loaded as given.
inline HMODULE loadSystemLibrary(const char* fileName) {
    std::string path = fileName ? fileName : "";
    if (path.find_first_of("\\/:") == std::string::npos) {
        char folder[MAX_PATH] = {};
        UINT length = GetSystemDirectoryA(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return nullptr;
        path = std::string(folder, length) + "\\" + path;
    }
    return LoadLibraryA(path.c_str());
}

// The library's export of that name as the function pointer's type, or null.
template <typename Function>
void bindExport(HMODULE library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

} // namespace tyx
