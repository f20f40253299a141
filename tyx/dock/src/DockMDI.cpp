// The docking MDI client (the bars menu on its empty area, minimised
// children that follow its bottom edge) and the docking MDI child.

#include "tyx/DockMDI.h"

#include "tyx/Application.h"
#include "tyx/DockManager.h"
#include "tyx/Links.h"

#include <vector>

namespace tyx {

// --- Client ------------------------------------------------------------------------------

TYX_DISPATCH_TOKEN(DockMDIClient)

void* DockMDIClient::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : MDIClient::CastTo(token);
}

void DockMDIClient::RegisterEvents() {
    // The links are static, so they are built on the first call and their addresses stay valid
    // after this function returns.
    static LinkButton<DockMDIClient> rightButton(&DockMDIClient::OnRButtonDown);
    static LinkWindowPosChanging<DockMDIClient> posChanging(&DockMDIClient::OnWindowPosChanging);
    static LinkSize<DockMDIClient> size(&DockMDIClient::OnSize);
    AddLink(WM_RBUTTONDOWN, &rightButton);
    AddLink(WM_WINDOWPOSCHANGING, &posChanging);
    AddLink(WM_SIZE, &size);
    MDIClient::RegisterEvents();
}

DockMDIClient::DockMDIClient(Application* application) : MDIClient(application) {}

DockMDIClient::~DockMDIClient() = default;

void DockMDIClient::ShowBarMenu(POINT* point) {
    // Without a manager, or without a point, the right click shows no menu.
    if (!manager_ || !point)
        return;
    // A button message carries client coordinates while the menu is tracked in screen ones; the
    // copy keeps the caller's point unchanged.
    POINT screen = *point;
    ClientToScreen(Window::GetHandle(), &screen);
    manager_->TrackBarMenu(&screen);
}

void DockMDIClient::OnRButtonDown(UINT, POINT point) { ShowBarMenu(&point); }

// This message arrives before the window changes, so the rectangle noted here is the old one that
// OnSize compares with.
void DockMDIClient::OnWindowPosChanging(WINDOWPOS*) { lastWindowRect_ = Window::GetWindowRect(Window::GetHandle()); }

void DockMDIClient::OnSize(UINT type, SIZE size) {
    // The window already has its new size here. A bottom edge that went from 620 to 600 gives a
    // delta of -20.
    RECT now = Window::GetWindowRect(Window::GetHandle());
    ArrangeIconic(now.bottom - lastWindowRect_.bottom);
    Window::OnSize(type, size);
}

void DockMDIClient::ArrangeIconic(int delta) {
    HWND own = Window::GetHandle();
    if (!own)
        return;
    // The frame thickness is kept free under a minimised child that would otherwise reach the
    // bottom.
    int border = GetSystemMetrics(SM_CYFRAME);
    RECT client = Window::GetWindowRect(own);
    int clientHeight = client.bottom - client.top;
    HDWP positions = BeginDeferWindowPos(GetChildCount());
    for (int i = 0; i < GetChildCount(); ++i) {
        MDIChild* child = GetChild(i);
        HWND window = child ? child->Window::GetHandle() : nullptr;
        // Children that are not minimised, or have no window yet, keep their place.
        if (!window || !IsIconic(window))
            continue;
        RECT rect = Window::GetWindowRect(window);
        POINT at{rect.left, rect.top};
        ScreenToClient(own, &at);
        int height = rect.bottom - rect.top;
        // A child at least as tall as the client cannot be fitted in, so it stays where it is.
        if (height >= clientHeight)
            continue;
        // With a client height of 400, a border of 4 and a child 30 high at 380, a delta of -20
        // would end at 390, within 396, so the child moves to 360. From 390 it would end at 400,
        // so it is set to 366.
        if (at.y + height + delta > clientHeight - border)
            at.y = clientHeight - height - border;
        else
            at.y += delta;
        // The top of the child stays inside the client even when the client gets very low.
        if (at.y <= 0)
            at.y = 1;
        // DeferWindowPos returns null on failure and the batch is then lost; the remaining
        // children are skipped and EndDeferWindowPos must not be called.
        if (positions)
            positions = DeferWindowPos(positions, window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    }
    if (positions)
        EndDeferWindowPos(positions);
}

// --- Child -------------------------------------------------------------------------------

TYX_DISPATCH_TOKEN(DockMDIChild)

void* DockMDIChild::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : MDIChild::CastTo(token);
}

void DockMDIChild::RegisterEvents() { MDIChild::RegisterEvents(); }

DockMDIChild::DockMDIChild(Window* parent, const char* title, Window* client, bool sizeToClient, DWORD style,
                           DWORD exStyle, int x, int y, int width, int height, Module* module)
    : MDIChild(parent, title, client, sizeToClient, style, exStyle, x, y, width, height, module) {}

DockMDIChild::DockMDIChild(HWND hwnd, Application* application) : MDIChild(hwnd, application) {}

DockMDIChild::~DockMDIChild() = default;

} // namespace tyx
