// Tool frames: a caption that follows the owner's activation.

#include "tyx/ToolFrameWindow.h"

#include "tyx/Links.h"

#include "OwnerCaption.h"

namespace tyx {

// Routes three messages of a tool frame to the shared ownerCaption functions, so that its caption
// shows the owner's activation. The constructor marks the window with kFollowsOwner,
// RegisterEvents binds the messages, and each handler hands on only the window and, for the
// window-state message, the state bits.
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
    // Set during construction, so the flag is in place when WM_NCCREATE arrives and the caption
    // gets its first state.
    SetFlags(kFollowsOwner);
}

int ToolFrameWindow::OnNcCreate(CREATESTRUCTW*) { return ownerCaption::OnNcCreate(*this); }

LRESULT ToolFrameWindow::OnWindowState(UINT state, LPARAM) { return ownerCaption::OnWindowState(*this, state); }

// The activation value is dropped here: a caption that follows its owner must not react to it.
BOOL ToolFrameWindow::OnNcActivate(BOOL) { return ownerCaption::OnNcActivate(*this); }

} // namespace tyx
