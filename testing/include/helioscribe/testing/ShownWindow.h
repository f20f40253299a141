#pragma once
// The first visible top-level window of a process, for tests and
// benchmarks that drive a GUI program from outside its message loop; null
// while it has none.

#include <windows.h>

namespace helioscribe::testing {

inline HWND shownWindow(DWORD process) {
    struct Search {
        DWORD process;
        HWND found;
    } search{process, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != s->process || !IsWindowVisible(window)) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace helioscribe::testing
