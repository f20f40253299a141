#pragma once
// What the application asks of its document manager, which the frames part
// (DocManager) implements: its say in closing, the menu bar update, the
// menu commands no window took and the end of the command-state route. The
// application owns the manager and deletes it through this interface. GUI
// thread only.

#include "tyx/Dispatch.h"

namespace tyx {

class CommandEnabler;

class TYX_API IDocManager {
public:
    virtual ~IDocManager();
    // Called before the main window's menu bar is redrawn with that menu.
    virtual void UpdateMenus(HMENU menu) = 0;
    // Whether every open document agrees to close.
    virtual bool CanCloseAll(bool ask) = 0;
    // WM_COMMAND (id, code) with LPARAM 0: {handled, result}.
    virtual DispatchResult OnCommand(UINT id, UINT code) = 0;
    // The manager's command-enable binding for the request's id:
    // {handled, result}.
    virtual DispatchResult OnCommandEnable(CommandEnabler* enabler) = 0;
};

} // namespace tyx
