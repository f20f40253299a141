#pragma once
// The command-state request for one item of a menu, by position. Every
// window makes one for each item of a popup menu about to open (its
// WM_INITMENUPOPUP binding, Window::EnableMenuItems). GUI thread only.

#include "tyx/CommandEnabler.h"

namespace tyx {

class Window;

// Only Enable decides the request: an item that opens a submenu is left
// alone and the request stays undecided, so the route never greys a
// submenu. Relabelling and checking leave the request undecided too.
class TYX_API MenuItemEnabler : public CommandEnabler {
public:
    MenuItemEnabler(UINT id, HWND target, HMENU menu, int position)
        : CommandEnabler(id, target), menu(menu), position(position) {}
    void Enable(bool enable) override;
    // The new label (null: empty); the item keeps its enabled and checked
    // state.
    void SetText(const char* text) override;
    // Checked for 1, unchecked for any other state.
    void SetCheck(int check) override;

    HMENU menu;
    int position;
};

} // namespace tyx
