// FrameWindow: the client and its layout, command-state routing from the
// menu bar, idle processing and icons.

#include "tyx/FrameWindow.h"

#include "tyx/Application.h"
#include "tyx/CommandEnabler.h"
#include "tyx/CoreHooks.h"
#include "tyx/Links.h"
#include "tyx/Menu.h"
#include "tyx/Module.h"

#include <cstdlib>
#include <cstring>

namespace tyx {

namespace {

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

// The application's default main window: overlapped, titled with the
// application's name, at the system's default place and size.
Window* makeMainWindow(Application& application) {
    return new FrameWindow(nullptr, application.GetName().CStr(), nullptr, false,
                           WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, &application);
}

[[maybe_unused]] const bool installed = (coreHooks().mainWindow = &makeMainWindow, true);

bool isToolBar(HWND control) {
    char name[50]{};
    GetClassNameA(control, name, sizeof name);
    return _stricmp(name, "toolbarwindow32") == 0;
}

} // namespace

TYX_DISPATCH_TOKEN(FrameWindow)

void* FrameWindow::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

void FrameWindow::RegisterEvents() {
    static LinkInitMenuPopup<FrameWindow> initMenuPopup(&FrameWindow::OnInitMenuPopup);
    static LinkVoid_WHWND<FrameWindow> setFocus(&FrameWindow::OnSetFocus);
    static LinkSize<FrameWindow> size(&FrameWindow::OnSize);
    static LinkParam<FrameWindow> parentNotify(&FrameWindow::OnParentNotify);
    static LinkCtlColorReflect<Window> ctlColor(&Window::OnCtlColor);
    AddLink(WM_INITMENUPOPUP, &initMenuPopup);
    AddLink(WM_SETFOCUS, &setFocus);
    AddLink(WM_SIZE, &size);
    AddLink(WM_PARENTNOTIFY, &parentNotify);
    AddLink(WM_CTLCOLOR, &ctlColor);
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
    WindowAttributes& attributes = Attributes();
    attributes.style = style | WS_CAPTION | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    attributes.exStyle = exStyle;
    attributes.x = x;
    attributes.y = y;
    attributes.width = width;
    attributes.height = height;
    attributes.id = 0;
    if (sizeToClient)
        SetFlags(kSizeToClient);
    Init(client);
}

FrameWindow::FrameWindow(HWND hwnd, Application* application) { Window::Init(hwnd, application); }

void FrameWindow::Init(Window* client) {
    client_ = client;
    if (!client)
        return;
    client->SetParent(this);
    client->SetFlags(kCreateOnDemand);
    SetBackgroundColor(kNoErase);  // the client covers the whole client area
}

FrameWindow::~FrameWindow() {
    delete menuDescr_;
    // The large icon is a shared resource icon; only the small one is ours.
    if (smallIcon_ && smallIcon_ != largeIcon_)
        DestroyIcon(smallIcon_);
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
    if (child == client_)
        client_ = nullptr;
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
    RECT area{};
    ::GetClientRect(own, &area);
    SIZE frame{area.right - area.left, area.bottom - area.top};
    RECT rect{};
    ::GetWindowRect(client, &rect);
    SIZE size{rect.right - rect.left, rect.bottom - rect.top};
    bool bordered = (GetWindowLongPtrW(client, GWL_STYLE) & WS_BORDER) != 0;
    if (bordered) {
        ::GetClientRect(client, &rect);
        size = {rect.right - rect.left, rect.bottom - rect.top};
    }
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
        if (HWND parent = HandleOf(GetParent()))
            ScreenToClient(parent, &topLeft);
        MoveWindow(own, topLeft.x, topLeft.y, size.cx + extraWidth, size.cy + extraHeight, repaint);
        resized = false;
    } else {
        size = frame;
    }
    if (GetWindowLongPtrW(own, GWL_STYLE) & WS_THICKFRAME)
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

void FrameWindow::SetupWindow() {
    Window::SetupWindow();
    // The library has no icon 32000: the default icon until the program
    // sets its own.
    SetIcon(MAKEINTRESOURCEW(32000), Module::LibraryModule());
    RecalcLayout(true);
    if ((GetFlags() & kMainWindow) && menuDescr_)
        InstallMenu();
}

// --- Menus ------------------------------------------------------------------------------

bool FrameWindow::SetMenu(HMENU menu) {
    if ((GetFlags() & kMainWindow) && GetApplication())
        GetApplication()->UpdateMenus(menu);
    HWND own = OwnHandle();
    return own && ::SetMenu(own, menu);
}

void FrameWindow::SetMenuDescr(const MenuDescr& description) {
    auto* copy = new MenuDescr(description);
    delete menuDescr_;
    menuDescr_ = copy;
    HWND own = OwnHandle();
    if (own && !::GetParent(own))
        InstallMenu();
}

bool FrameWindow::InstallMenu() {
    HMENU old = GetMenu(OwnHandle());
    Menu bar(*menuDescr_, false);
    if (!SetMenu(bar.GetHandle())) {
        DestroyMenu(bar.GetHandle());
        return false;
    }
    if (old)
        DestroyMenu(old);
    return true;
}

// --- Idle processing and command states ---------------------------------------------

bool FrameWindow::OnIdle(long count) {
    if (count != 0)
        return false;
    HWND own = OwnHandle();
    if (own && GetFocus() && !(GetWindowLongPtrW(own, GWL_STYLE) & WS_CHILD)) {
        HMENU bar = GetMenu(own);
        if (bar && IsMenu(bar))
            CallWindowProc(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(bar), 0);
    }
    ForEachChild([](Window* child, void*) { child->OnIdle(0); }, nullptr);
    return false;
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

// --- Own bindings ----------------------------------------------------------------------

void FrameWindow::OnSize(UINT type, SIZE size) {
    Window::OnSize(type, size);
    if (client_ && type != SIZE_MINIMIZED)
        RecalcLayout(true);
}

void FrameWindow::OnSetFocus(HWND) {
    DefaultHandler();
    if (HWND client = HandleOf(client_))
        SetFocus(client);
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

// --- Icons ------------------------------------------------------------------------------

bool FrameWindow::SetIcon(const wchar_t* nameOrNumber, Module* module) {
    if (!module)
        module = GetModule();
    HINSTANCE instance = module ? module->GetInstance() : nullptr;
    HICON large = LoadIconW(instance, nameOrNumber);
    auto small = static_cast<HICON>(LoadImageW(instance, nameOrNumber, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    if (!small)
        small = large;
    if (OwnHandle()) {
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large ? large : GetDefaultIcon()));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small ? small : GetDefaultIcon()));
    }
    if (smallIcon_ && smallIcon_ != largeIcon_)
        DestroyIcon(smallIcon_);
    largeIcon_ = large;
    smallIcon_ = small;
    return true;
}

HICON FrameWindow::GetDefaultIcon() {
    static const HICON icon = [] {
        // The system's application icon as a window class of the library
        // gets it.
        Module* library = Module::LibraryModule();
        HINSTANCE instance = library ? library->GetInstance() : GetModuleHandleW(nullptr);
        const wchar_t* name = L"TyxDefaultIcon";
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
        windowClass.lpszClassName = name;
        HICON kept = nullptr;
        if (RegisterClassW(&windowClass)) {
            WNDCLASSW found{};
            if (GetClassInfoW(instance, name, &found))
                kept = found.hIcon;
            UnregisterClassW(name, instance);
        }
        return kept ? kept : LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    }();
    return icon;
}

} // namespace tyx
