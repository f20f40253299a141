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
// stream with the process's top-level windows as they are (class, text,
// shown or hidden, enabled or not; the texts are read without a message to
// the windows, whose thread may be the one that hangs), and then each of
// its threads' stack, innermost frame first, the main thread marked and the
// caller named. What the run wrote to stdout and stderr is flushed first,
// on a thread of its own within a bound (a stuck thread may hold a stream's
// lock); the stacks are walked likewise; the process ends with
// TerminateProcess whether or not either got through. In the shared test
// library (helio_gtest_main).
[[noreturn]] void endStuckRun(const char* why);

// Notes the calling thread as the one that runs main, for endStuckRun to
// mark; the shared test main calls it first.
void noteMainThread();

} // namespace helioscribe::testing
