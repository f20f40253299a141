#pragma once
// A menu as text, to compare menus read back from the system in one line.

#include "helioscribe/system/Utf.h"

#include <windows.h>

#include <string>

namespace editortest {

inline std::string describe(HMENU menu);

// One item: its text (with " (grayed)"), "-" for a separator, and
// "{...}" after the text of a pop-up with its items.
inline std::string describeItem(HMENU menu, int position) {
    wchar_t name[128] = {};
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU | MIIM_STRING;
    item.dwTypeData = name;
    item.cch = 127;
    if (!GetMenuItemInfoW(menu, UINT(position), TRUE, &item)) return "(none)";
    if (item.fType & MFT_SEPARATOR) return "-";
    std::string text = helioscribe::system::wideToUtf8(name);
    if (item.fState & MFS_GRAYED) text += " (grayed)";
    if (item.hSubMenu) text += "{" + describe(item.hSubMenu) + "}";
    return text;
}

// Every item, joined by '|'.
inline std::string describe(HMENU menu) {
    std::string text;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) text += (i ? "|" : "") + describeItem(menu, i);
    return text;
}

} // namespace editortest
