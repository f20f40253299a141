#pragma once
// The command-state request for one item of a menu, by position. Every
// window makes one for each item of a popup menu about to open (its
// WM_INITMENUPOPUP binding, Window::EnableMenuItems). GUI thread only.

#include "tyx/CommandEnabler.h"

namespace tyx {

class Window;

// Items that open a submenu are left alone.
class TYX_API MenuItemEnabler : public CommandEnabler {
public:
    MenuItemEnabler(UINT id, HWND target, HMENU menu, int position)
        : CommandEnabler(id, target), menu(menu), position(position) {}
    void Enable(bool enable) override;
    void SetText(const char* text) override;
    void SetCheck(int check) override;

    HMENU menu;
    int position;
};

} // namespace tyx
