#pragma once
// ToolFrameWindow: a small floating frame with the tool-window look (small
// caption, no taskbar button) that belongs to another window. While it
// carries FrameWindow::kFollowsOwner its caption shows what the window-state
// message from its owner's frame family says, not its own activation: it
// stays active while the owner is. Clearing that flag before creation gives
// the system's own caption handling back. GUI thread only.

#include "tyx/FrameWindow.h"

namespace tyx {

class TYX_API ToolFrameWindow : public FrameWindow {
    TYX_DISPATCH_CLASS(ToolFrameWindow)
public:
    // A frame (FrameWindow's constructor with the same arguments) whose
    // style becomes WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME and
    // extended style WS_EX_TOOLWINDOW, whatever was given, following its
    // owner's caption. The parent is the owner.
    ToolFrameWindow(Window* parent, const char* title, Window* client, bool sizeToClient, DWORD style,
                    DWORD exStyle, int x, int y, int width, int height, Module* module = nullptr);

    // --- Own bindings (subclasses chain to them) -------------------------------
    // Starts with the caption of the family in the foreground: active when
    // that is the owner's, or a window that keeps the owner's active.
    int OnNcCreate(CREATESTRUCTW* create);
    // Hides, shows, enables or disables the window and sets its caption as
    // the bits say; answers the query (kQueryState) with whether the
    // caption follows the owner.
    LRESULT OnWindowState(UINT state, LPARAM);
    // Following the owner, the system's own activation leaves the caption
    // as the window-state message set it.
    BOOL OnNcActivate(BOOL active);
};

} // namespace tyx
