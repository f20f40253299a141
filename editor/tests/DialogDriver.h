#pragma once
// Driving windows on the editor's GUI thread as a user would, for the tests
// that run the program in their own process: a driver of the modal dialogs
// that thread shows, reading controls' states, clicks, choices and texts,
// and pictures of windows left beside the test.

#include "ScreenShot.h"

#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace dialogdriver {

// --- The driver of the dialogs the GUI thread shows ----------------------------------

// While it lives on the GUI thread, each top-level dialog created there is
// handed to drive() once shown; drive ends it. A dialog still open after
// 20 s is cancelled.
class DialogDriver {
public:
    using Drive = std::function<void(HWND dialog)>;
    explicit DialogDriver(Drive drive) {
        current() = std::move(drive);
        hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, &DialogDriver::Hook, nullptr, GetCurrentThreadId());
    }
    ~DialogDriver() {
        UnhookWindowsHookEx(hook_);
        current() = nullptr;
    }
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

private:
    static constexpr UINT_PTR driveTimer = 0x5901, watchdogTimer = 0x5902;
    static Drive& current() {
        static Drive drive;
        return drive;
    }
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (code == HC_ACTION && call->message == WM_INITDIALOG && !(GetWindowLongW(call->hwnd, GWL_STYLE) & WS_CHILD)) {
            SetTimer(call->hwnd, driveTimer, 100, &DialogDriver::Fire);
            SetTimer(call->hwnd, watchdogTimer, 20000, &DialogDriver::Fire);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static void CALLBACK Fire(HWND dialog, UINT, UINT_PTR timer, DWORD) {
        KillTimer(dialog, timer);
        if (timer == watchdogTimer) {
            ADD_FAILURE() << "a dialog was left open";
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        if (current()) current()(dialog);
    }
    HHOOK hook_ = nullptr;
};

// --- What the driver does to a dialog ------------------------------------------------

inline bool checked(HWND dialog, int id) { return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
inline bool enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

// "c" checked, "e" enabled, "-" neither, "x" no such control: one letter
// pair per id.
inline std::string states(HWND dialog, std::initializer_list<int> ids) {
    std::string text;
    for (int id : ids) {
        if (!text.empty()) text += ' ';
        if (!GetDlgItem(dialog, id)) {
            text += 'x';
            continue;
        }
        const bool c = checked(dialog, id), e = enabled(dialog, id);
        text += c && e ? "ce" : c ? "c" : e ? "e" : "-";
    }
    return text;
}

// A click as the control reports it: automatic check boxes turn first.
inline void click(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    if ((GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX)
        SendMessageW(control, BM_SETCHECK, checked(dialog, id) ? BST_UNCHECKED : BST_CHECKED, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

inline void choose(HWND dialog, int id, int index) {
    HWND list = GetDlgItem(dialog, id);
    SendMessageW(list, CB_SETCURSEL, index, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

inline std::string text(HWND control) {
    wchar_t buffer[256] = L"";
    GetWindowTextW(control, buffer, 256);
    return helioscribe::system::wideToUtf8(buffer);
}

inline void leavePicture(HWND dialog, const char* name) {
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT area{};
    GetWindowRect(dialog, &area);
    tyx::testing::ScreenShot(area).Save(helioscribe::testing::executableDirectory() + "\\" + name);
}

inline void end(HWND dialog, int id) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id))); }


} // namespace dialogdriver
