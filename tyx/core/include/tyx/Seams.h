#pragma once
// The few system answers that a test cannot arrange on a virtual display
// go through here: where the mouse pointer is (Window::GetCursorPos), which
// keys are down, and the system's popup-menu tracking (a modal loop that
// waits for the user). Framework code calls these functions, never the
// Win32 ones; by default they are the Win32 ones. Tests install their own
// for one scope (tyx/core/tests/Seams.h) and put back what they replaced.
// Install during start-up or a test's set-up, on the GUI thread; the
// visual-style binding has its own replacement (UxTheme::SetInstance).

#include "tyx/Tyx.h"

namespace tyx {

using CursorPosFunction = BOOL (*)(POINT* point);
using KeyStateFunction = SHORT (*)(int virtualKey);
// TrackPopupMenu's arguments (without the reserved one) and result.
using TrackPopupMenuFunction = BOOL (*)(HMENU menu, UINT flags, int x, int y, HWND owner, const RECT* exclude);

// GetKeyState of the installed function.
TYX_API SHORT keyState(int virtualKey);
// TrackPopupMenu of the installed function: the chosen command with
// TPM_RETURNCMD, else whether the menu was shown.
TYX_API BOOL trackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner, const RECT* exclude);

// Each installs a function (null: the system's again) and returns the
// previous one. Window::GetCursorPos asks the cursor function.
TYX_API CursorPosFunction setCursorPosFunction(CursorPosFunction function);
TYX_API KeyStateFunction setKeyStateFunction(KeyStateFunction function);
TYX_API TrackPopupMenuFunction setTrackPopupMenuFunction(TrackPopupMenuFunction function);

} // namespace tyx
