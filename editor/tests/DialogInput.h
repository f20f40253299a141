#pragma once
// A user's input to a dialog, sent from the dialog's thread or another:
// text typed key by key over a field's whole text, a list selection with
// its change notification, a button click, and the texts read back.

#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <string>

namespace helioscribe::testing {

inline std::string windowTextOf(HWND window) {
    std::wstring text(size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return helioscribe::system::wideToUtf8(text);
}

inline std::string itemText(HWND dialog, int id) { return windowTextOf(GetDlgItem(dialog, id)); }

// Replaces the field's text key by key, as typing over a selection does.
inline void typeInto(HWND dialog, int id, const char* text) {
    HWND field = GetDlgItem(dialog, id);
    SendMessageW(field, EM_SETSEL, 0, -1);
    SendMessageW(field, WM_CHAR, VK_BACK, 0);
    for (const char* c = text; *c; ++c) SendMessageW(field, WM_CHAR, WPARAM(*c), 0);
}

inline void selectItem(HWND dialog, int id, int index) {
    HWND combo = GetDlgItem(dialog, id);
    SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

inline void click(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

} // namespace helioscribe::testing
