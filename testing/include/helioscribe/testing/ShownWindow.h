#pragma once
// The first visible top-level window of a process (of those a test
// accepts, by default its unowned main window), for tests and benchmarks
// that drive a GUI program from outside its message loop; null while it
// has none.

#include <windows.h>

#include <cstdio>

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

// Ends a run that a driver gave up on (its window never showed, or it
// outlived its limit) with the code 0x5717, after writing why to the error
// stream with the process's top-level windows as they are: class, text,
// shown or hidden, enabled or not. The texts are read without a message to
// the windows, whose thread may be the one that hangs.
[[noreturn]] inline void endStuckRun(const char* why) {
    std::fprintf(stderr, "ended: %s; the windows of the process:\n", why);
    EnumWindows(
        [](HWND window, LPARAM) -> BOOL {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != GetCurrentProcessId()) return TRUE;
            wchar_t name[64]{}, text[256]{};
            GetClassNameW(window, name, 64);
            InternalGetWindowText(window, text, 256);
            std::fprintf(stderr, "  %ls \"%ls\"%s%s\n", name, text, IsWindowVisible(window) ? " shown" : " hidden",
                         IsWindowEnabled(window) ? "" : " disabled");
            return TRUE;
        },
        0);
    std::fflush(stderr);
    ExitProcess(0x5717);
}

} // namespace helioscribe::testing
