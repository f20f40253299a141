// Tool frames: a caption that follows the owner's activation.

#include "tyx/ToolFrameWindow.h"

#include "tyx/Links.h"

namespace tyx {

TYX_DISPATCH_TOKEN(ToolFrameWindow)

void* ToolFrameWindow::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : FrameWindow::CastTo(token);
}

void ToolFrameWindow::RegisterEvents() {
    static LinkTYXWindowState<ToolFrameWindow> windowState(&ToolFrameWindow::OnWindowState);
    static LinkNCCreate<ToolFrameWindow> ncCreate(&ToolFrameWindow::OnNcCreate);
    static LinkNCActivate<ToolFrameWindow> ncActivate(&ToolFrameWindow::OnNcActivate);
    AddLink(kWindowStateMessage, &windowState);
    AddLink(WM_NCCREATE, &ncCreate);
    AddLink(WM_NCACTIVATE, &ncActivate);
    FrameWindow::RegisterEvents();
}

ToolFrameWindow::ToolFrameWindow(Window* parent, const char* title, Window* client, bool sizeToClient, DWORD style,
                                 DWORD exStyle, int x, int y, int width, int height, Module* module)
    : FrameWindow(parent, title, client, sizeToClient, style, exStyle, x, y, width, height, module) {
    Attributes().style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    Attributes().exStyle = WS_EX_TOOLWINDOW;
    SetFlags(kFollowsOwner);
}

int ToolFrameWindow::OnNcCreate(CREATESTRUCTW*) {
    if (!DefaultHandler())
        return FALSE;
    if (!(GetFlags() & kFollowsOwner))
        return TRUE;
    Window* top = GetTopLevelWindow();
    Window* foreground = windowFromHandle(GetForegroundWindow());
    if (top && foreground) {
        bool active = top == foreground ||
                      (foreground == windowFromHandle(GetLastActivePopup(top->Window::GetHandle())) &&
                       foreground->SendMessage(kWindowStateMessage, kQueryState, 0) != 0);
        SendMessage(kWindowStateMessage, active ? kActiveState : kInactiveState, 0);
    }
    return TRUE;
}

LRESULT ToolFrameWindow::OnWindowState(UINT state, LPARAM) {
    HWND own = Window::GetHandle();
    if (state & (kHideState | kShowState))
        SetWindowPos(own, nullptr, 0, 0, 0, 0,
                     SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE |
                         ((state & kShowState) ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    if (state & (kEnabledState | kDisabledState))
        Enable((state & kEnabledState) != 0);
    if ((state & (kActiveState | kInactiveState)) && (GetFlags() & kFollowsOwner)) {
        // Without the flag for the one message, the system draws the caption.
        ClearFlags(kFollowsOwner);
        SendMessage(WM_NCACTIVATE, (state & kActiveState) ? TRUE : FALSE, 0);
        SetFlags(kFollowsOwner);
    }
    return (GetFlags() & kFollowsOwner) && (state & kQueryState);
}

BOOL ToolFrameWindow::OnNcActivate(BOOL) {
    if (GetFlags() & kFollowsOwner)
        return TRUE;
    return BOOL(DefaultHandler());
}

} // namespace tyx
