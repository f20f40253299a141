#pragma once
// The first visible top-level window of a process (of those a test
// accepts), for tests and benchmarks that drive a GUI program from outside
// its message loop; null while it has none.

#include <windows.h>

namespace helioscribe::testing {

// The first visible top-level window of the process that accept (HWND)
// takes.
template <typename Accept>
HWND shownWindow(DWORD process, Accept accept) {
    struct Search {
        DWORD process;
        Accept* accept;
        HWND found;
    } search{process, &accept, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != s->process || !IsWindowVisible(window) || !(*s->accept)(window)) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline HWND shownWindow(DWORD process) {
    return shownWindow(process, [](HWND) { return true; });
}

} // namespace helioscribe::testing
