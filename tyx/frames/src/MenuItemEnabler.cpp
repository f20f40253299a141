// Menu items as command-state requests, and the walk over a popup menu's
// items that every window runs when the popup is about to open.

#include "tyx/MenuItemEnabler.h"

#include "tyx/CoreHooks.h"
#include "tyx/Menu.h"
#include "tyx/Window.h"

namespace tyx {

void MenuItemEnabler::Enable(bool enable) {
    if (GetSubMenu(menu, position))
        return;
    handled = 1;
    EnableMenuItem(menu, UINT(position), MF_BYPOSITION | (enable ? MF_ENABLED : MF_GRAYED));
}

void MenuItemEnabler::SetText(const char* text) {
    // ModifyMenuW sets the item anew: its states go along, so relabelling a
    // greyed item does not enable it, and so does its submenu, which would
    // otherwise be cut loose.
    std::wstring wide = utf8ToWide(text);
    UINT state = GetMenuState(menu, UINT(position), MF_BYPOSITION) & (MF_GRAYED | MF_CHECKED | MF_DISABLED);
    HMENU submenu = GetSubMenu(menu, position);
    UINT_PTR item = submenu ? reinterpret_cast<UINT_PTR>(submenu) : id;
    ModifyMenuW(menu, UINT(position), MF_BYPOSITION | (submenu ? MF_POPUP : MF_STRING) | state, item, wide.c_str());
}

void MenuItemEnabler::SetCheck(int check) {
    CheckMenuItem(menu, UINT(position), MF_BYPOSITION | (check == 1 ? MF_CHECKED : MF_UNCHECKED));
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
        UINT id = menuBar ? GetMenuItemID(menu, position) : UINT(Menu::GetItemId(menu, position));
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
