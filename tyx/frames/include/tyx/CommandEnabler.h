#pragma once
// Command-state requests: one command id, asked along windows and the
// application whether it is enabled, checked or renamed. Built on the stack
// by the asker; the frame and menu classes complete the family.

#include "tyx/Menu.h"

namespace tyx {

class TYX_API CommandEnabler {
public:
    CommandEnabler(UINT id, HWND target) : id(id), target(target), handled(0) {}
    virtual ~CommandEnabler();
    // Every override marks the request handled too.
    virtual void Enable(bool enable);
    virtual void SetText(const char* text);
    virtual void SetCheck(int check);

    UINT id;
    HWND target;
    int handled;
};

// One item of a menu, by position; items that open a submenu are left alone.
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
