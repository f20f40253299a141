// Menu items as command-state requests, and the walk over a popup menu's
// items that every window runs when the popup is about to open.

#include "tyx/MenuItemEnabler.h"

#include "tyx/CoreHooks.h"
#include "tyx/Menu.h"
#include "tyx/Window.h"

namespace tyx {

void MenuItemEnabler::Enable(bool enable) {
    handled = 1;
    if (!GetSubMenu(menu, position))
        EnableMenuItem(menu, UINT(position), MF_BYPOSITION | (enable ? MF_ENABLED : MF_GRAYED));
}

void MenuItemEnabler::SetText(const char* text) {
    handled = 1;
    std::wstring wide = utf8ToWide(text);
    UINT state = GetMenuState(menu, UINT(position), MF_BYPOSITION) & (MF_GRAYED | MF_CHECKED | MF_DISABLED);
    ModifyMenuW(menu, UINT(position), MF_BYPOSITION | MF_STRING | state, id, wide.c_str());
}

void MenuItemEnabler::SetCheck(int check) {
    handled = 1;
    CheckMenuItem(menu, UINT(position), MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
}

namespace {

// Each item up to the system commands or the MDI window list is offered to
// the window's EnableCommand; separators and submenus without an id of
// their own are passed over. The window's own menu bar is read by item id,
// any other menu through the ids its submenus derive.
void enableMenuItems(Window& window, HMENU menu, UINT, BOOL systemMenu) {
    if (systemMenu || !menu)
        return;
    HWND hwnd = window.Window::GetHandle();
    bool menuBar = hwnd && GetMenu(hwnd) == menu;
    int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        UINT id = menuBar ? GetMenuItemID(menu, position) : Menu::GetItemId(menu, position);
        if (id == 0 || id == 0xFFFFFFFF)
            continue;
        if (id > 0xF000 || id == 32001)
            break;  // system commands and the window list keep their states
        MenuItemEnabler enabler(id, hwnd, menu, position);
        window.EnableCommand(&enabler);
    }
}

[[maybe_unused]] const bool installed = (coreHooks().enableMenuItems = &enableMenuItems, true);

} // namespace

} // namespace tyx
