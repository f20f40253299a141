// FrameWindow: construction, the client and its layout, the menu bar and
// its merges, command routing and command states, idle processing. The
// icons, painting, focus and the activation of a frame family live in
// FrameFamily.cpp.

#include "tyx/FrameWindow.h"

#include "tyx/Application.h"
#include "tyx/CommandEnabler.h"
#include "tyx/CoreHooks.h"
#include "tyx/FrameCreator.h"
#include "tyx/Links.h"
#include "tyx/MDIChild.h"
#include "tyx/MDIClient.h"
#include "tyx/Menu.h"
#include "tyx/Module.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace tyx {

namespace {

// WS_POPUP, WS_DLGFRAME and WS_THICKFRAME: a client made as a window of its
// own, which the frame turns into a bordered child.
constexpr DWORD kFramedStyles = 0x80440000;
// What a framed client keeps of its style before it becomes WS_CHILD,
// WS_VISIBLE and WS_BORDER: not WS_POPUP, WS_VISIBLE, WS_CHILD, WS_CAPTION
// or WS_THICKFRAME.
constexpr DWORD kAdoptedStyleMask = 0x2F3BFFFF;
constexpr DWORD kAdoptedStyle = 0x50800000;

// One bit per position of the first 32 items: set when the item is neither
// grayed nor disabled.
DWORD enabledItems(HMENU menu) {
    DWORD mask = 0;
    int count = GetMenuItemCount(menu);
    for (int position = 0; position < count && position < 32; ++position) {
        UINT state = GetMenuState(menu, UINT(position), MF_BYPOSITION);
        if (state != UINT(-1) && !(state & (MF_GRAYED | MF_DISABLED)))
            mask |= DWORD(1) << position;
    }
    return mask;
}

SIZE windowSize(HWND hwnd) {
    RECT rect{};
    ::GetWindowRect(hwnd, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

SIZE clientSize(HWND hwnd) {
    RECT rect{};
    ::GetClientRect(hwnd, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

DWORD styleOf(HWND hwnd) { return DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

// The client area of a window without its scroll bars; the bars that
// showed show again.
SIZE sizeWithoutScrollBars(HWND hwnd) {
    SIZE with = clientSize(hwnd);
    ShowScrollBar(hwnd, SB_BOTH, FALSE);
    SIZE without = clientSize(hwnd);
    if (without.cx != with.cx)
        ShowScrollBar(hwnd, without.cy == with.cy ? SB_VERT : SB_BOTH, TRUE);
    else if (without.cy != with.cy)
        ShowScrollBar(hwnd, SB_HORZ, TRUE);
    return without;
}

// The application's default main window: overlapped, titled with the
// application's name, at the system's default place and size.
Window* makeMainWindow(Application& application) {
    return new FrameWindow(nullptr, application.GetName().CStr(), nullptr, false,
                           WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, &application);
}

// MDI children under an MDI client, else frames.
FrameCreator* makeFrameCreator(Window* parent) {
    if (dynamic_cast<MDIClient*>(parent))
        return new FrameCreatorExT<MDIChild>(parent);
    return new FrameCreatorExT<FrameWindow>(parent);
}

[[maybe_unused]] const bool installed =
    (coreHooks().mainWindow = &makeMainWindow, coreHooks().frameCreator = &makeFrameCreator, true);

bool isToolBar(HWND control) {
    char name[50]{};
    GetClassNameA(control, name, sizeof name);
    return _stricmp(name, "toolbarwindow32") == 0;
}

} // namespace

TYX_DISPATCH_TOKEN(FrameWindow)

void* FrameWindow::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

void FrameWindow::RegisterEvents() {
    static LinkVoid<FrameWindow> paint(&FrameWindow::OnPaint);
    static LinkEraseBkgnd<FrameWindow> erase(&FrameWindow::OnEraseBackground);
    static LinkLResult<FrameWindow> queryDragIcon(&FrameWindow::OnQueryDragIcon);
    static LinkInitMenuPopup<FrameWindow> initMenuPopup(&FrameWindow::OnInitMenuPopup);
    static LinkVoid_WHWND<FrameWindow> setFocus(&FrameWindow::OnSetFocus);
    static LinkSize<FrameWindow> size(&FrameWindow::OnSize);
    static LinkParam<FrameWindow> parentNotify(&FrameWindow::OnParentNotify);
    static LinkParam<FrameWindow> enterIdle(&FrameWindow::OnEnterIdle);
    static LinkParam<FrameWindow> enable(&FrameWindow::OnEnable);
    static LinkCtlColorReflect<Window> ctlColor(&Window::OnCtlColor);
    static LinkNCActivate<FrameWindow> ncActivate(&FrameWindow::OnNcActivate);
    static LinkParam<FrameWindow> activate(&FrameWindow::OnActivate);
    AddLink(WM_PAINT, &paint);
    AddLink(WM_ERASEBKGND, &erase);
    AddLink(WM_QUERYDRAGICON, &queryDragIcon);
    AddLink(WM_INITMENUPOPUP, &initMenuPopup);
    AddLink(WM_SETFOCUS, &setFocus);
    AddLink(WM_SIZE, &size);
    AddLink(WM_PARENTNOTIFY, &parentNotify);
    AddLink(WM_ENTERIDLE, &enterIdle);
    AddLink(WM_ENABLE, &enable);
    AddLink(WM_CTLCOLOR, &ctlColor);
    AddLink(WM_NCACTIVATE, &ncActivate);
    AddLink(WM_ACTIVATE, &activate);
    Window::RegisterEvents();
}

// --- Construction -------------------------------------------------------------

// Window is a virtual base: whichever class is the most derived, it is made
// by its default constructor here and set up through Init (a class that
// constructs it itself keeps what it made). Frames are made by Create,
// never with their parent's children.
FrameWindow::FrameWindow(Window* parent, const char* title, Window* client, bool sizeToClient, DWORD style,
                         DWORD exStyle, int x, int y, int width, int height, Module* module) {
    Window::Init(parent, title, module);
    ClearFlags(kCreateOnDemand);
    Init(client, sizeToClient);
    WindowAttributes& attributes = Attributes();
    attributes.exStyle = exStyle;
    attributes.id = 0;
    attributes.style = style | WS_CAPTION | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    attributes.x = x;
    attributes.y = y;
    attributes.width = width;
    attributes.height = height;
}

FrameWindow::FrameWindow(HWND hwnd, Application* application) {
    Window::Init(hwnd, application);
    Init(nullptr);
}

FrameWindow::FrameWindow() = default;

void FrameWindow::Init(Window* client, bool sizeToClient) {
    WindowAttributes& attributes = Attributes();
    attributes.style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    attributes.x = CW_USEDEFAULT;
    attributes.width = CW_USEDEFAULT;
    if (sizeToClient)
        SetFlags(kSizeToClient);
    Init(client);
}

void FrameWindow::Init(Window* client) {
    focus_ = nullptr;
    dialogNavigation_ = 0;
    client_ = client;
    minimizedPosition_ = {-1, -1};
    if (!client)
        return;
    client->SetParent(this);
    client->SetFlags(kCreateOnDemand);
    SetBackgroundColor(kNoErase);  // the client covers the whole client area
}

FrameWindow::~FrameWindow() {
    delete menuDescr_;
    // The large icon is a shared resource icon; only a small one loaded
    // apart from it is ours.
    if (smallIcon_ && smallIcon_ != largeIcon_)
        DestroyIcon(smallIcon_);
}

void FrameWindow::CreateWindow(HMENU menu) {
    const char* name = Attributes().menu;
    HMENU loaded = nullptr;
    if (name && IS_INTRESOURCE(name) && !(Attributes().style & WS_CHILD) && GetModule()) {
        loaded = GetModule()->LoadMenu(MAKEINTRESOURCEW(reinterpret_cast<uintptr_t>(name)));
        if (loaded)
            menu = loaded;
    }
    Window::CreateWindow(menu);
    if (loaded && !OwnHandle())
        DestroyMenu(loaded);
}

// --- Client and layout ------------------------------------------------------------

HWND FrameWindow::GetHandle() const { return client_ ? client_->GetHandle() : OwnHandle(); }

Window* FrameWindow::SetClient(Window* client) {
    Window* previous = client_;
    if (client == previous)
        return previous;
    if (previous)
        RemoveChild(previous);
    client_ = client;
    if (client) {
        client->SetParent(this);
        if (!OwnHandle())
            client->SetFlags(kCreateOnDemand);  // made with the frame
        else if (!HandleOf(client))
            client->Create();
        if (HandleOf(client))
            client->ShowWindow(SW_SHOWNORMAL);
        SetBackgroundColor(kNoErase);
        RecalcLayout(true);
    } else {
        SetBackgroundColor(kDefaultErase);
    }
    if (HWND focus = client ? HandleOf(client) : OwnHandle())
        SetFocus(focus);
    return previous;
}

void FrameWindow::RemoveChild(Window* child) {
    Window::RemoveChild(child);
    if (child != client_)
        return;
    client_ = nullptr;
    if (focus_ && focus_ == HandleOf(child))
        focus_ = nullptr;
}

void FrameWindow::AdoptClient(HWND own, HWND client) {
    DWORD style = styleOf(client);
    if (style & kFramedStyles) {
        // Into the frame first: the window turns visible as a child and is
        // never shown on its own.
        if (style & WS_POPUP)
            ::SetParent(client, own);
        DWORD adopted = (style & kAdoptedStyleMask) | kAdoptedStyle;
        SetWindowLongPtrW(client, GWL_STYLE, LONG_PTR(adopted));
        client_->Attributes().style = adopted;
    }
    DWORD exStyle = DWORD(GetWindowLongPtrW(client, GWL_EXSTYLE)) & ~DWORD(WS_EX_DLGMODALFRAME);
    SetWindowLongPtrW(client, GWL_EXSTYLE, LONG_PTR(exStyle));
    client_->Attributes().exStyle = exStyle;
    SetWindowPos(client, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

bool FrameWindow::RecalcLayout(bool repaint) {
    if (!client_)
        return false;
    if (client_->GetFlags() & kLayoutBusy)
        return true;  // re-entered through the client's own WM_SIZE
    HWND own = OwnHandle();
    HWND client = HandleOf(client_);
    if (!own || !client)
        return false;
    client_->SetFlags(kLayoutBusy);
    SIZE frame = clientSize(own);
    SIZE size = windowSize(client);
    if ((styleOf(client) & kFramedStyles) || (GetWindowLongPtrW(client, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME)) {
        if (GetFlags() & kSizeToClient)
            size = sizeWithoutScrollBars(client);
        AdoptClient(own, client);
    }
    bool bordered = (styleOf(client) & WS_BORDER) != 0;
    if (bordered)
        size = clientSize(client);
    if (size.cx == frame.cx && size.cy == frame.cy) {
        client_->ClearFlags(kLayoutBusy);
        return false;
    }
    bool resized = true;
    if (GetFlags() & kSizeToClient) {
        // The frame around the client: its non-client extent added, its
        // top-left corner kept.
        RECT probe{100, 100, 200, 200};
        AdjustWindowRectEx(&probe, Attributes().style, FALSE, Attributes().exStyle);
        int extraWidth = std::abs(probe.right - probe.left - 100);
        int extraHeight = std::abs(probe.bottom - probe.top - 100);
        RECT window{};
        ::GetWindowRect(own, &window);
        POINT topLeft{window.left, window.top};
        // A child frame moves in its parent's client area; a pop-up on the
        // screen, whoever owns it.
        HWND parent = HandleOf(GetParent());
        if (parent && (styleOf(own) & WS_CHILD))
            ScreenToClient(parent, &topLeft);
        MoveWindow(own, topLeft.x, topLeft.y, size.cx + extraWidth, size.cy + extraHeight, repaint);
        resized = false;
    } else {
        size = frame;
    }
    if (styleOf(own) & WS_THICKFRAME)
        ClearFlags(kSizeToClient);  // a sizable frame follows its client once
    if (bordered) {
        size.cx += 2 * GetSystemMetrics(SM_CXBORDER);
        size.cy += 2 * GetSystemMetrics(SM_CYBORDER);
    }
    ResizeClient(size.cx, size.cy, repaint);
    return resized;
}

bool FrameWindow::ResizeClient(int width, int height, bool repaint) {
    if (!client_)
        return false;
    bool moved = MoveWindow(HandleOf(client_), 0, 0, width, height, repaint) != 0;
    client_->ClearFlags(kLayoutBusy);
    return moved;
}

void FrameWindow::OnSize(UINT type, SIZE size) {
    Window::OnSize(type, size);
    if (client_ && type != SIZE_MINIMIZED)
        RecalcLayout(true);
}

void FrameWindow::OnParentNotify(WPARAM event, LPARAM handle) {
    auto child = reinterpret_cast<HWND>(handle);
    switch (LOWORD(event)) {
    case WM_DESTROY:
        // A frame does not outlive its client.
        if (client_ && child == HandleOf(client_))
            PostMessageW(OwnHandle(), WM_CLOSE, 0, 0);
        if (Window* window = windowFromHandle(child))
            window->ClearFlags(kCreated);
        break;
    case 5:  // a child's restored size changed (Window::OnSize)
        if ((GetFlags() & kSizeToClient) && client_ && child == HandleOf(client_) && !IsIconic(OwnHandle()))
            RecalcLayout(true);
        break;
    }
    DefaultHandler();
}

void FrameWindow::SetupWindow() {
    Window::SetupWindow();
    // The library has no icon 32000: the default icon until the program
    // sets its own.
    SetIcon(MAKEINTRESOURCEW(32000), Module::LibraryModule());
    RecalcLayout(true);
    HWND own = OwnHandle();
    if (minimizedPosition_.x != -1 || minimizedPosition_.y != -1) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        GetWindowPlacement(own, &placement);
        placement.flags = WPF_SETMINPOSITION;
        placement.showCmd = SW_SHOWNA;
        placement.ptMinPosition = minimizedPosition_;
        SetWindowPlacement(own, &placement);
    }
    if ((GetFlags() & kMainWindow) && menuDescr_)
        InstallMenu();
    if (!focus_) {
        Window* child = FindFocusChild();
        focus_ = child ? HandleOf(child) : own;
    }
}

// --- Menus ------------------------------------------------------------------------------

bool FrameWindow::LoadMenu(const char* menu) {
    SetMenuName(menu);
    if (!OwnHandle())
        return true;  // loaded when the window is made
    Module* module = GetModule();
    if (!module || !menu)
        return false;
    std::wstring name = IS_INTRESOURCE(menu) ? std::wstring() : utf8ToWide(menu);
    HMENU loaded = module->LoadMenu(IS_INTRESOURCE(menu) ? MAKEINTRESOURCEW(reinterpret_cast<uintptr_t>(menu))
                                                         : name.c_str());
    // A menu that does not load leaves the bar as it is.
    return loaded && ReplaceMenu(loaded);
}

bool FrameWindow::SetMenu(HMENU menu) {
    if ((GetFlags() & kMainWindow) && GetApplication())
        GetApplication()->UpdateMenus(menu);
    HWND own = OwnHandle();
    return own && ::SetMenu(own, menu);
}

bool FrameWindow::ReplaceMenu(HMENU menu) {
    HMENU old = GetMenu(OwnHandle());
    if (!SetMenu(menu)) {
        DestroyMenu(menu);
        return false;
    }
    if (old && old != menu)
        DestroyMenu(old);
    return true;
}

void FrameWindow::SetMenuDescr(const MenuDescr& description) {
    MenuDescr* copy = nullptr;
    try {
        copy = new MenuDescr(description);
    } catch (const Menu::XMenu&) {
        return;  // no menu for the copy: the description stays
    }
    delete menuDescr_;
    menuDescr_ = copy;
    HWND own = OwnHandle();
    if (own && !::GetParent(own))
        InstallMenu();
}

bool FrameWindow::InstallMenu() {
    try {
        Menu bar(*menuDescr_, false);
        return ReplaceMenu(bar.GetHandle());
    } catch (const Menu::XMenu&) {
        return false;
    }
}

bool FrameWindow::MergeMenu(const MenuDescr& child) {
    if (!menuDescr_ || !OwnHandle())
        return false;
    Menu merged(CreateMenu(), false);
    if (!merged.IsValid())
        return false;
    menuDescr_->BuildMerged(child, merged);
    return ReplaceMenu(merged.GetHandle());
}

bool FrameWindow::RestoreMenu() { return menuDescr_ && InstallMenu(); }

// --- Idle processing, commands and command states ------------------------------------

bool FrameWindow::OnIdle(long count) {
    if (count != 0)
        return false;
    HWND own = OwnHandle();
    if (own && GetFocus() && !(styleOf(own) & WS_CHILD)) {
        HMENU bar = GetMenu(own);
        if (bar && IsMenu(bar))
            CallWindowProc(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(bar), 0);
    }
    ForEachChild([](Window* child, void*) { child->OnIdle(0); }, nullptr);
    return false;
}

void FrameWindow::KeepOwnedInFront() {
    HWND own = OwnHandle();
    if (!own || (styleOf(own) & WS_CHILD))
        return;
    // Some window systems raise a top-level window over the windows it owns
    // whenever the focus goes into it, and take the new order over later,
    // when they are told what came to light. Each owned window is put under
    // the frame and then on top, so that the system raises it in turn: the
    // frame's own order still has it on top at this moment, and a move to
    // where it already is would change nothing there. Topmost windows keep
    // their band.
    std::vector<HWND> owned;
    for (HWND top = ::GetWindow(GetDesktopWindow(), GW_CHILD); top; top = ::GetWindow(top, GW_HWNDNEXT))
        if (top != own && ::GetWindow(top, GW_OWNER) == own && ::IsWindowVisible(top) &&
            !(GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_TOPMOST))
            owned.push_back(top);
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        ::SetWindowPos(*it, own, 0, 0, 0, 0, flags);
        ::SetWindowPos(*it, HWND_TOP, 0, 0, 0, 0, flags);
    }
}

void FrameWindow::OnEnterIdle(WPARAM reason, LPARAM) {
    if (reason == MSGF_DIALOGBOX && (GetFlags() & kMainWindow))
        OnIdle(0);
    DefaultHandler();
}

LRESULT FrameWindow::EnableCommand(CommandEnabler* enabler) {
    auto request = reinterpret_cast<LPARAM>(enabler);
    if (Link* link = FindCommandEnableLink(enabler->id))
        return InvokeLink(link, 0, request);
    if (client_)
        if (Link* link = client_->FindCommandEnableLink(enabler->id))
            return client_->InvokeLink(link, 0, request);
    RouteEnableCommand(GetHandle(), enabler);
    return 0;
}

LRESULT FrameWindow::OnCommand(UINT id, HWND control, UINT code) {
    if (!control || isToolBar(control)) {
        HWND own = OwnHandle();
        for (HWND hwnd = GetHandle(); hwnd && hwnd != own; hwnd = ::GetParent(hwnd))
            if (Window* window = windowFromHandle(hwnd))
                return window->OnCommand(id, nullptr, code);
    }
    return Window::OnCommand(id, control, code);
}

void FrameWindow::OnInitMenuPopup(HMENU menu, UINT index, BOOL systemMenu) {
    if (systemMenu || !menu)
        return;
    HWND own = OwnHandle();
    bool bar = own && GetMenu(own) == menu;
    DWORD before = bar ? enabledItems(menu) : 0;
    EnableMenuItems(menu, index, systemMenu);
    if (bar && enabledItems(menu) != before)
        DrawMenuBar(own);
}

} // namespace tyx
