#pragma once
// Command-state requests: one command id, asked along windows and the
// application whether it is enabled, checked or renamed. Built on the stack
// by the asker and passed by pointer (the LPARAM of 0x7FFF); the core reads
// the id and the handled flag and calls Enable. The menus, tool bars and
// status bars derive the requests that change their items.

#include "tyx/Tyx.h"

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

} // namespace tyx
