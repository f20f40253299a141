#pragma once
// MDIFrame: a frame window whose client is an MDIClient and whose default
// processing is DefFrameProcW. Its menu bar goes in through the client
// (WM_MDISETMENU), so that the system keeps the list of children in the
// bar's Window menu, and its command routing and command states start at
// the active child's client window (the view), or at the MDI client when
// no child is active. GUI thread only.

#include "tyx/FrameWindow.h"

namespace tyx {

class MDIClient;

class TYX_API MDIFrame : public FrameWindow {
    TYX_DISPATCH_CLASS(MDIFrame)
public:
    // Without a client a new MDIClient is made; the menu is a resource
    // name or number (MAKEINTRESOURCEA), or null for none. The style gets
    // WS_CAPTION, WS_CLIPSIBLINGS and WS_CLIPCHILDREN.
    MDIFrame(const char* title, const char* menu, MDIClient* client, DWORD style, DWORD exStyle, int x, int y,
             int width, int height, Module* module = nullptr);
    // Wraps an existing MDI frame and its client window.
    MDIFrame(HWND frame, HWND client, Application* application);

    MDIClient* GetMDIClient() const;
    // From the last item of the bar to the first: the first submenu that
    // holds cascade, tile or arrange icons (also in a nested submenu);
    // null for none or a null menu.
    static HMENU FindWindowMenu(HMENU menu);

    // --- FrameWindow's and Window's operations -----------------------------------
    // WM_MDISETMENU with the menu and its Window menu, and the bar redrawn;
    // true without a window. False when the bar is not the menu afterwards.
    bool SetMenu(HMENU menu) override;
    // The active child's routing start (its client's window, or its own),
    // else the MDI client's window.
    HWND GetHandle() const override;
    // DefFrameProcW; a system command Next or Previous (from the system menu
    // of a maximised child, which the menu bar shows) goes to the active
    // child, whose default processing switches to the next child.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Follows the menu bar: a command chosen in the system menu of a
    // maximised child, which the system posts to the frame as
    // WM_SYSCOMMAND, goes on to that child, so that Restore, Minimize,
    // Close and the others act on the child (by click or by letter).
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The MDI system keys (Ctrl+F6 and Ctrl+Tab to the next or previous
    // child, Ctrl+F4 to close it) through the client's TranslateMDISysAccel
    // whatever window inside the frame, or floating in front of it, has the
    // focus: panes and bars reach this through the frame. Not while the
    // frame is disabled (a modal dialog is up). Then the frame's own
    // accelerators and dialog keys.
    bool PreTranslateMessage(MSG* msg) override;

private:
    // The maximised child whose system menu holds the menu item
    // highlighted last, while the menu bar tracks; null otherwise.
    HWND childMenuChoice_ = nullptr;
};

} // namespace tyx
