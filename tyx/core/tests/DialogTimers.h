#pragma once
// The two timers that keep a modal test dialog from waiting for a user: an
// end timer, set at WM_INITDIALOG, after which the test ends the run its own
// way, and a watchdog that ends a run still going much later with kStuck,
// which no test expects. The watchdog leaves room for Wine's slow end of a
// modal run on a busy machine.

#include <windows.h>

namespace tyx::testing {

constexpr UINT_PTR kEndTimer = 1;
constexpr UINT_PTR kWatchdogTimer = 2;
constexpr INT_PTR kStuck = 0x5717;

// Sets both timers on the dialog's window.
inline void startDialogTimers(HWND dialog, UINT endAfter = 10) {
    SetTimer(dialog, kEndTimer, endAfter, nullptr);
    SetTimer(dialog, kWatchdogTimer, 20000, nullptr);
}

// For the dialog's WM_TIMER: kills the timer; the watchdog ends the run
// with kStuck and answers true, any other timer answers false.
inline bool endStuckDialog(HWND dialog, WPARAM timer) {
    KillTimer(dialog, timer);
    if (timer != kWatchdogTimer)
        return false;
    EndDialog(dialog, kStuck);
    return true;
}

} // namespace tyx::testing
