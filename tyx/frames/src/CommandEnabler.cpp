// Command-state requests.

#include "tyx/CommandEnabler.h"

#include "tyx/Window.h"

namespace tyx {

// Answers to a command-state request: every setter marks the request handled, and the menu-item
// versions also change the item at their position in the menu.
CommandEnabler::~CommandEnabler() = default;

void CommandEnabler::Enable(bool) { handled = 1; }

void CommandEnabler::SetText(const char*) { handled = 1; }

void CommandEnabler::SetCheck(int) { handled = 1; }

void MenuItemEnabler::Enable(bool enable) {
    handled = 1;
    if (!GetSubMenu(menu, position))
        EnableMenuItem(menu, UINT(position), MF_BYPOSITION | (enable ? MF_ENABLED : MF_GRAYED));
}

void MenuItemEnabler::SetText(const char* text) {
    handled = 1;
    std::wstring wide = utf8ToWide(text);
    // ModifyMenuW replaces the item's state along with its text, so the grayed, checked and
    // disabled bits are read first and passed back in.
    UINT state = GetMenuState(menu, UINT(position), MF_BYPOSITION) & (MF_GRAYED | MF_CHECKED | MF_DISABLED);
    ModifyMenuW(menu, UINT(position), MF_BYPOSITION | MF_STRING | state, id, wide.c_str());
}

void MenuItemEnabler::SetCheck(int check) {
    handled = 1;
    CheckMenuItem(menu, UINT(position), MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
}

} // namespace tyx
