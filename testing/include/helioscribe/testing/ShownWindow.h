#pragma once
// The first visible top-level window of a process (of those a test
// accepts, by default its unowned main window), for tests and benchmarks
// that drive a GUI program from outside its message loop; null while it
// has none.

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

// The process's main window: its first visible top-level window that no
// other window owns. A window the main one owns (a floating tool pane, a
// dialog) can come first in the z-order; it is never the main window.
inline HWND shownWindow(DWORD process) {
    return shownWindow(process, [](HWND window) { return GetWindow(window, GW_OWNER) == nullptr; });
}

// The first visible dialog box (class "#32770") of the process: a modal
// dialog, a common dialog or a message box it shows.
inline HWND shownDialog(DWORD process) {
    return shownWindow(process, [](HWND window) {
        wchar_t name[32]{};
        GetClassNameW(window, name, 32);
        return lstrcmpW(name, L"#32770") == 0;
    });
}

} // namespace helioscribe::testing
