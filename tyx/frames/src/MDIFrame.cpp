// MDIFrame: the menu bar through the MDI client, the routing start at the
// active child and DefFrameProcW.

#include "tyx/MDIFrame.h"

#include "tyx/Application.h"
#include "tyx/MDIChild.h"
#include "tyx/MDIClient.h"

namespace tyx {

TYX_DISPATCH_TOKEN(MDIFrame)

void* MDIFrame::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : FrameWindow::CastTo(token); }

// No bindings of its own.
void MDIFrame::RegisterEvents() { FrameWindow::RegisterEvents(); }

MDIFrame::MDIFrame(const char* title, const char* menu, MDIClient* client, DWORD style, DWORD exStyle, int x, int y,
                   int width, int height, Module* module)
    : FrameWindow(nullptr, title, client ? client : new MDIClient, false, style, exStyle, x, y, width, height,
                  module) {
    if (menu)
        LoadMenu(menu);
}

MDIFrame::MDIFrame(HWND frame, HWND client, Application* application) : FrameWindow(frame, application) {
    auto* wrapper = new MDIClient(client, application);
    Init(wrapper);
    wrapper->ClearFlags(kCreateOnDemand);  // its window exists
}

MDIClient* MDIFrame::GetMDIClient() const { return dynamic_cast<MDIClient*>(GetClient()); }

HMENU MDIFrame::FindWindowMenu(HMENU menu) {
    if (!menu)
        return nullptr;
    for (int position = GetMenuItemCount(menu) - 1; position >= 0; --position) {
        HMENU popup = GetSubMenu(menu, position);
        if (!popup)
            continue;
        // GetMenuState by command searches the nested submenus too.
        for (UINT id : {MDIClient::kCascade, MDIClient::kTile, MDIClient::kArrangeIcons})
            if (GetMenuState(popup, id, MF_BYCOMMAND) != UINT(-1))
                return popup;
    }
    return nullptr;
}

bool MDIFrame::SetMenu(HMENU menu) {
    if ((GetFlags() & kMainWindow) && GetApplication())
        GetApplication()->UpdateMenus(menu);
    HWND own = Window::GetHandle();
    if (!own)
        return true;
    MDIClient* client = GetMDIClient();
    if (!client || !client->Window::GetHandle())
        return false;
    client->CallWindowProc(WM_MDISETMENU, reinterpret_cast<WPARAM>(menu),
                           reinterpret_cast<LPARAM>(FindWindowMenu(menu)));
    DrawMenuBar(own);
    // WM_MDISETMENU answers the previous bar, which is null for a frame
    // that had none: whether the menu is the bar now tells the success.
    return GetMenu(own) == menu;
}

HWND MDIFrame::GetHandle() const {
    MDIClient* client = GetMDIClient();
    if (MDIChild* child = client ? client->GetActiveChild() : nullptr)
        return child->FrameWindow::GetHandle();
    return FrameWindow::GetHandle();
}

bool MDIFrame::PreTranslateMessage(MSG* msg) {
    HWND own = Window::GetHandle();
    MDIClient* client = GetMDIClient();
    if (own && client && IsWindowEnabled(own) && client->PreTranslateMessage(msg))
        return true;
    return FrameWindow::PreTranslateMessage(msg);
}

LRESULT MDIFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MENUSELECT && !(HIWORD(wParam) == 0xFFFF && !lParam)) {
        // An item highlighted: one of the maximised child's system menu,
        // which the bar holds as its first popup, or another.
        childMenuChoice_ = nullptr;
        MDIClient* client = GetMDIClient();
        HWND clientHandle = client ? client->Window::GetHandle() : nullptr;
        HWND active = clientHandle ? reinterpret_cast<HWND>(::SendMessageW(clientHandle, WM_MDIGETACTIVE, 0, 0))
                                   : nullptr;
        HMENU menu = reinterpret_cast<HMENU>(lParam);
        if (active && menu && IsZoomed(active) && !(HIWORD(wParam) & MF_POPUP) &&
            GetSystemMenu(active, FALSE) == menu)
            childMenuChoice_ = active;
    } else if (message == WM_EXITMENULOOP && childMenuChoice_) {
        // The system has posted the chosen command to the frame by now; it
        // is the child's.
        HWND child = childMenuChoice_;
        childMenuChoice_ = nullptr;
        MSG chosen;
        if (PeekMessageW(&chosen, Window::GetHandle(), WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE | PM_NOYIELD) &&
            IsWindow(child))
            ::PostMessageW(child, WM_SYSCOMMAND, chosen.wParam, chosen.lParam);
    }
    return FrameWindow::WindowProc(message, wParam, lParam);
}

LRESULT MDIFrame::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    MDIClient* client = GetMDIClient();
    // Next and Previous of a maximised child's system menu, which the menu
    // bar holds, arrive here; a frame has no such commands of its own.
    const WPARAM command = wParam & 0xFFF0;
    if (message == WM_SYSCOMMAND && (command == SC_NEXTWINDOW || command == SC_PREVWINDOW) && client &&
        client->Window::GetHandle()) {
        HWND active = reinterpret_cast<HWND>(client->CallWindowProc(WM_MDIGETACTIVE, 0, 0));
        if (active)
            ::SendMessageW(active, WM_SYSCOMMAND, wParam, lParam);
        if (Application* application = GetApplication())
            application->RethrowPending();
        return 0;
    }
    LRESULT result = DefFrameProcW(Window::GetHandle(), client ? client->Window::GetHandle() : nullptr, message,
                                   wParam, lParam);
    if (Application* application = GetApplication())
        application->RethrowPending();
    return result;
}

} // namespace tyx
