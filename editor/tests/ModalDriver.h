#pragma once
// Ends the modal dialogs that the creating thread shows while the driver
// lives, so no test waits for a user: at each dialog's WM_INITDIALOG it sets
// the end timer and the watchdog of DialogTimers.h on the dialog. When the
// end timer fires the test looks at the dialog (its window fully painted),
// then the dialog ends with IDCANCEL; a run still going when the watchdog
// fires ends with kStuck, which no test expects. The timers carry their own
// procedures, so the dialog's class needs no test code.
//
// One driver per thread at a time.

#include "../../tyx/core/tests/DialogTimers.h"

#include <windows.h>

#include <functional>

namespace helioscribe::testing {

class ModalDriver {
public:
    using Look = std::function<void(HWND dialog)>;

    explicit ModalDriver(Look look, UINT endAfter = 300) {
        state() = State{std::move(look), endAfter, 0};
        hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, &ModalDriver::Hook, nullptr, GetCurrentThreadId());
    }
    ~ModalDriver() {
        UnhookWindowsHookEx(hook_);
        state() = State{};
    }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // Dialogs ended by the end timer so far.
    static int Ended() { return state().ended; }
    // For a look that pressed a button ending the dialog itself (OK): the
    // driver does not end it, and a dialog that stays open after all is
    // ended by the watchdog.
    static void LeaveOpen() { state().leaveOpen = true; }

private:
    struct State {
        Look look;
        UINT endAfter = 300;
        int ended = 0;
        bool leaveOpen = false;
    };
    static State& state() {
        static thread_local State s;
        return s;
    }
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        // Top-level dialogs only: dockable panes are child dialogs.
        if (code == HC_ACTION && call->message == WM_INITDIALOG &&
            !(GetWindowLongW(call->hwnd, GWL_STYLE) & WS_CHILD)) {
            SetTimer(call->hwnd, tyx::testing::kEndTimer, state().endAfter, &ModalDriver::End);
            SetTimer(call->hwnd, tyx::testing::kWatchdogTimer, 20000, &ModalDriver::End);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static void CALLBACK End(HWND dialog, UINT, UINT_PTR timer, DWORD) {
        if (tyx::testing::endStuckDialog(dialog, timer)) return;
        KillTimer(dialog, tyx::testing::kWatchdogTimer);
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
        state().leaveOpen = false;
        if (state().look) state().look(dialog);
        ++state().ended;
        if (!state().leaveOpen) {
            EndDialog(dialog, IDCANCEL);
        } else if (IsWindow(dialog)) {
            SetTimer(dialog, tyx::testing::kWatchdogTimer, 20000, &ModalDriver::End);
        }
    }

    HHOOK hook_ = nullptr;
};

} // namespace helioscribe::testing
