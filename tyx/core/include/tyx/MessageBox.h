#pragma once
// The one road by which tyx220 shows a message box: trace failures,
// exception reports and Window::MessageBox all call showMessageBox, which
// runs the installed function (by default MessageBoxW, with the box centred
// over its owner, see NextDialogCentred, and owned by the box or dialog
// that holds the owner disabled when one is shown, so that the box left
// takes the keys when the new one closes). Tests install a
// recorder that answers with a chosen button, so no run waits for a click.
// Install during start-up or a test's set-up, not while boxes are showing.

#include "tyx/Tyx.h"

namespace tyx {

// MessageBoxW's arguments and result.
using MessageBoxFunction = int (*)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

TYX_API int showMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
// Installs a function (null restores MessageBoxW) and returns the previous one.
TYX_API MessageBoxFunction setMessageBoxFunction(MessageBoxFunction function);

} // namespace tyx
