// Captions that follow the owner's activation.

#include "OwnerCaption.h"

#include "tyx/FrameWindow.h"

namespace tyx::ownerCaption {

// Makes the caption of a window flagged kFollowsOwner show the activation of its top-level window
// instead of its own. OnNcCreate works out the first state and sends it to the window,
// OnWindowState turns such a state into WM_NCACTIVATE, and OnNcActivate holds back that message
// while the flag is set.
int OnNcCreate(Window& window) {
    if (!window.DefaultHandler())
        return FALSE;
    if (!(window.GetFlags() & FrameWindow::kFollowsOwner))
        return TRUE;
    Window* top = window.GetTopLevelWindow();
    Window* foreground = windowFromHandle(GetForegroundWindow());
    // Active means that the top-level window is in the foreground, or that its last active popup
    // is and answers the query with nonzero.
    if (top && foreground) {
        bool active = top == foreground ||
                      (foreground == windowFromHandle(GetLastActivePopup(top->Window::GetHandle())) &&
                       foreground->SendMessage(FrameWindow::kWindowStateMessage, FrameWindow::kQueryState, 0) != 0);
        window.SendMessage(FrameWindow::kWindowStateMessage,
                           active ? FrameWindow::kActiveState : FrameWindow::kInactiveState, 0);
    }
    return TRUE;
}

LRESULT OnWindowState(Window& window, UINT state) {
    HWND own = window.Window::GetHandle();
    // With both bits set, showing wins over hiding, as enabling does over disabling below.
    if (state & (FrameWindow::kHideState | FrameWindow::kShowState))
        SetWindowPos(own, nullptr, 0, 0, 0, 0,
                     SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE |
                         ((state & FrameWindow::kShowState) ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    if (state & (FrameWindow::kEnabledState | FrameWindow::kDisabledState))
        window.Enable((state & FrameWindow::kEnabledState) != 0);
    bool follows = (window.GetFlags() & FrameWindow::kFollowsOwner) != 0;
    if ((state & (FrameWindow::kActiveState | FrameWindow::kInactiveState)) && follows) {
        // Without the flag for the one message, the system draws the caption.
        window.ClearFlags(FrameWindow::kFollowsOwner);
        window.SendMessage(WM_NCACTIVATE, (state & FrameWindow::kActiveState) ? TRUE : FALSE, 0);
        window.SetFlags(FrameWindow::kFollowsOwner);
    }
    return follows && (state & FrameWindow::kQueryState);
}

BOOL OnNcActivate(Window& window) {
    // TRUE accepts the change, but without the default handler the caption is not redrawn.
    if (window.GetFlags() & FrameWindow::kFollowsOwner)
        return TRUE;
    return BOOL(window.DefaultHandler());
}

} // namespace tyx::ownerCaption
