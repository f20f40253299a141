// MDIClient: the Window-menu commands and their states, the routing to the
// active child, the list of registered children and the system's child
// creation and destruction.

#include "tyx/MDIClient.h"

#include "tyx/Application.h"
#include "tyx/CommandEnabler.h"
#include "tyx/Links.h"
#include "tyx/MDIChild.h"
#include "tyx/MDIFrame.h"

#include <algorithm>

namespace tyx {

namespace {

// WS_CLIPSIBLINGS, WS_CLIPCHILDREN, WS_GROUP, WS_TABSTOP, MDIS_ALLCHILDSTYLES.
constexpr DWORD kClientStyle = 0x06030001;
// WS_CHILD, WS_VISIBLE, WS_CLIPSIBLINGS, WS_CLIPCHILDREN, WS_OVERLAPPEDWINDOW.
constexpr DWORD kDefaultChildStyle = 0x56CF0000;

bool hasWindow(const MDIChild* child) { return child->Window::GetHandle() != nullptr; }

} // namespace

TYX_DISPATCH_TOKEN(MDIClient)

void* MDIClient::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

void MDIClient::RegisterEvents() {
    static LinkVoid<MDIClient> newWindow(&MDIClient::OnNewWindow);
    static LinkVoid<MDIClient> tile(&MDIClient::OnTile);
    static LinkVoid<MDIClient> cascade(&MDIClient::Cascade);
    static LinkVoid<MDIClient> arrange(&MDIClient::ArrangeIcons);
    static LinkBool<MDIClient> closeAll(&MDIClient::CloseAllChildren);
    static LinkCommandEnable<MDIClient> windowCommand(&MDIClient::EnableWindowCommand);
    static LinkMDICreate<MDIClient> mdiCreate(&MDIClient::OnMdiCreate);
    static LinkVoid_WHWND<MDIClient> mdiDestroy(&MDIClient::OnMdiDestroy);
    AddLink(EventKey(WM_COMMAND, kNewWindow, kNewWindow, 0), &newWindow);
    AddLink(EventKey(WM_COMMAND, kTile, kTile, 0), &tile);
    AddLink(EventKey(WM_COMMAND, kCascade, kCascade, 0), &cascade);
    AddLink(EventKey(WM_COMMAND, kArrangeIcons, kArrangeIcons, 0), &arrange);
    AddLink(EventKey(WM_COMMAND, kCloseAll, kCloseAll, 0), &closeAll);
    for (UINT id : {kTile, kCascade, kArrangeIcons, kCloseAll})
        AddLink(EventKey(0x7FFF, id, id, 0), &windowCommand);
    AddLink(WM_MDICREATE, &mdiCreate);
    AddLink(WM_MDIDESTROY, &mdiDestroy);
    Window::RegisterEvents();
}

// --- Construction ---------------------------------------------------------------------

MDIClient::MDIClient(Module* module) {
    Window::Init(nullptr, nullptr, module);
    creation_ = new CLIENTCREATESTRUCT{nullptr, kFirstChildId};
    WindowAttributes& attributes = Attributes();
    attributes.style |= kClientStyle;
    attributes.id = kClientId;
    attributes.exStyle |= WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE;
    attributes.param = creation_;
}

MDIClient::MDIClient(HWND hwnd, Application* application) { Window::Init(hwnd, application); }

MDIClient::~MDIClient() {
    if (Attributes().param == creation_)
        Attributes().param = nullptr;
    delete creation_;
}

bool MDIClient::Create() {
    if (creation_ && !Window::GetHandle()) {
        Window* frame = GetParent();
        HWND frameHandle = frame ? frame->Window::GetHandle() : nullptr;
        creation_->hWindowMenu = frameHandle ? MDIFrame::FindWindowMenu(GetMenu(frameHandle)) : nullptr;
    }
    return Window::Create();
}

bool MDIClient::PreTranslateMessage(MSG* msg) {
    HWND own = Window::GetHandle();
    if (!own)
        return false;
    // The system's own keyboard route to a child's system menu leads to
    // the frame's menu bar instead: the client opens it itself.
    if (msg->message == WM_SYSCHAR && msg->wParam == '-' && (HIWORD(msg->lParam) & KF_ALTDOWN))
        return OpenChildSystemMenu();
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)
        return false;
    return TranslateMDISysAccel(own, msg);
}

namespace {

// The system menu's items enabled as the window's state allows, as the
// system does before it shows the menu from the window's caption.
void enableSystemCommands(HMENU menu, HWND window) {
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    const bool zoomed = IsZoomed(window) != FALSE;
    const bool iconic = IsIconic(window) != FALSE;
    const struct {
        UINT command;
        bool enabled;
    } states[] = {
        {SC_RESTORE, zoomed || iconic},
        {SC_MOVE, !zoomed},
        {SC_SIZE, (style & WS_THICKFRAME) && !zoomed && !iconic},
        {SC_MINIMIZE, (style & WS_MINIMIZEBOX) && !iconic},
        {SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) && !zoomed},
    };
    for (const auto& state : states)
        EnableMenuItem(menu, state.command, MF_BYCOMMAND | (state.enabled ? MF_ENABLED : MF_GRAYED));
}

} // namespace

bool MDIClient::OpenChildSystemMenu() {
    HWND own = Window::GetHandle();
    HWND child = own ? reinterpret_cast<HWND>(::SendMessageW(own, WM_MDIGETACTIVE, 0, 0)) : nullptr;
    if (!child || !(GetWindowLongW(child, GWL_STYLE) & WS_SYSMENU))
        return false;
    HMENU menu = GetSystemMenu(child, FALSE);
    if (!menu)
        return false;
    enableSystemCommands(menu, child);
    // Where a click would open it: the child's icon in the menu bar, or
    // the left end of its caption.
    HWND frame = ::GetParent(own);
    HMENU bar = frame ? GetMenu(frame) : nullptr;
    RECT anchor{};
    POINT at{};
    if (IsZoomed(child) && bar && GetSubMenu(bar, 0) == menu && GetMenuItemRect(frame, bar, 0, &anchor)) {
        at = POINT{anchor.left, anchor.bottom};
    } else {
        ::GetWindowRect(child, &anchor);
        at = POINT{anchor.left + GetSystemMetrics(SM_CXFRAME),
                   anchor.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION)};
    }
    // A menu opened from the keyboard starts on its first item.
    PostMessageW(child, WM_KEYDOWN, VK_DOWN, 0);
    const UINT command = UINT(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON | TPM_RETURNCMD,
                                             at.x, at.y, 0, child, nullptr));
    if (command && IsWindow(child))
        ::SendMessageW(child, WM_SYSCOMMAND, command, 0);
    if (Application* application = GetApplication())
        application->RethrowPending();
    return true;
}

// --- Window-menu commands ---------------------------------------------------------------

void MDIClient::Tile(UINT flags) { CallWindowProc(WM_MDITILE, flags, 0); }

void MDIClient::OnTile() { Tile(0); }

void MDIClient::Cascade() { CallWindowProc(WM_MDICASCADE, 0, 0); }

void MDIClient::ArrangeIcons() { CallWindowProc(WM_MDIICONARRANGE, 0, 0); }

void MDIClient::OnNewWindow() { CreateChild(); }

bool MDIClient::CloseAllChildren() {
    // Closing a child unregisters it: the walks go over copies, and a child
    // that went while another closed is passed over.
    std::vector<MDIChild*> children = children_;
    for (MDIChild* child : children)
        if (!child->CanClose())
            return false;
    for (MDIChild* child : children) {
        if (std::find(children_.begin(), children_.end(), child) == children_.end())
            continue;
        child->Destroy();
        delete child;
    }
    return true;
}

void MDIClient::EnableWindowCommand(CommandEnabler* enabler) {
    HWND own = Window::GetHandle();
    enabler->Enable(own && GetWindow(own, GW_CHILD) != nullptr);
}

// --- Children ------------------------------------------------------------------------------

MDIChild* MDIClient::NewChild() {
    return new MDIChild(this, "", nullptr, false, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        GetModule());
}

MDIChild* MDIClient::CreateChild() {
    MDIChild* child = NewChild();
    if (!child)
        return nullptr;
    if (AddChild(child))
        return child;
    delete child;
    return nullptr;
}

MDIChild* MDIClient::AddChild(MDIChild* child) {
    if (!child)
        return nullptr;
    try {
        child->Create();
    } catch (const Window::XWindow&) {
        return nullptr;  // the system made no child window
    }
    return hasWindow(child) ? child : nullptr;
}

MDIChild* MDIClient::GetActiveChild() const {
    HWND own = Window::GetHandle();
    if (!own)
        return nullptr;
    auto active = reinterpret_cast<HWND>(const_cast<MDIClient*>(this)->CallWindowProc(WM_MDIGETACTIVE, 0, 0));
    return active ? dynamic_cast<MDIChild*>(windowFromHandle(active)) : nullptr;
}

MDIChild* MDIClient::GetChild(int index) const {
    return index >= 0 && size_t(index) < children_.size() ? children_[size_t(index)] : nullptr;
}

bool MDIClient::RegisterChild(MDIChild* child) {
    children_.push_back(child);
    return true;
}

bool MDIClient::UnregisterChild(MDIChild* child) {
    auto found = std::find(children_.begin(), children_.end(), child);
    if (found == children_.end())
        return false;
    children_.erase(found);
    return true;
}

void MDIClient::OnChildActivated(MDIChild*, int) {}

void MDIClient::OnChildDeactivated(MDIChild*, int) {}

void MDIClient::SetChildrenMdiFlags(UINT flags) {
    for (MDIChild* child : children_)
        child->SetMdiFlags(flags);
}

void MDIClient::AddChildrenMdiFlags(UINT flags) {
    for (MDIChild* child : children_)
        child->AddMdiFlags(flags);
}

void MDIClient::RemoveChildrenMdiFlags(UINT flags) {
    for (MDIChild* child : children_)
        child->RemoveMdiFlags(flags);
}

UINT MDIClient::GetChildrenMdiFlags() const {
    UINT flags = 0;
    for (MDIChild* child : children_)
        flags |= child->GetMdiFlags();
    return flags;
}

void MDIClient::NotifyChildren(UINT code, LPARAM value) {
    for (MDIChild* child : children_)
        child->OnNotify(code, value);
}

// --- Creation and destruction of child windows ----------------------------------------

LRESULT MDIClient::OnMdiCreate(MDICREATESTRUCTW* create) {
    if (create && create->style == 0 && (Attributes().style & MDIS_ALLCHILDSTYLES))
        create->style = kDefaultChildStyle;
    return DefaultHandler();
}

void MDIClient::OnMdiDestroy(HWND going) {
    // The system activates the next child that is visible and enabled:
    // every sibling is made one for the time of the destruction.
    std::vector<MDIChild*> others;
    for (MDIChild* child : children_) {
        HWND hwnd = child->Window::GetHandle();
        if (!hwnd || hwnd == going)
            continue;
        others.push_back(child);
        // The child's own visibility, whatever its frame's.
        if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE)) {
            child->SetFlags(kShownForDestroy);
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
        }
        if (!IsWindowEnabled(hwnd)) {
            child->SetFlags(kEnabledForDestroy);
            child->Window::Enable(true);
        }
    }
    DefaultHandler();
    for (MDIChild* child : others) {
        if (std::find(children_.begin(), children_.end(), child) == children_.end())
            continue;
        if (child->GetFlags() & kShownForDestroy) {
            child->ClearFlags(kShownForDestroy);
            child->Window::ShowWindow(SW_HIDE);
        }
        if (child->GetFlags() & kEnabledForDestroy) {
            child->ClearFlags(kEnabledForDestroy);
            child->Window::Enable(false);
        }
    }
    CallWindowProc(WM_MDIREFRESHMENU, 0, 0);
}

void MDIClient::OnDestroyed(WPARAM wParam, LPARAM lParam) {
    // The system's client frees its list of children at its WM_DESTROY,
    // while the children of a window that goes get theirs after it: a child
    // that then updates the Window menu would read the freed list. So the
    // children go first, while the client still knows them.
    std::vector<HWND> windows;
    HWND own = Window::GetHandle();
    for (HWND child = own ? GetWindow(own, GW_CHILD) : nullptr; child; child = GetWindow(child, GW_HWNDNEXT))
        windows.push_back(child);
    for (HWND child : windows)
        if (IsWindow(child))
            DestroyWindow(child);
    Window::OnDestroyed(wParam, lParam);
}

// --- Routing ---------------------------------------------------------------------------------

LRESULT MDIClient::OnCommand(UINT id, HWND control, UINT code) {
    if (Link* link = FindCommandLink(id, code))
        return InvokeLink(link, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
    if (MDIChild* child = GetActiveChild())
        return child->FrameWindow::OnCommand(id, control, code);
    return Window::OnCommand(id, control, code);
}

LRESULT MDIClient::EnableCommand(CommandEnabler* enabler) {
    if (Link* link = FindCommandEnableLink(enabler->id))
        return InvokeLink(link, 0, reinterpret_cast<LPARAM>(enabler));
    if (MDIChild* child = GetActiveChild())
        return child->FrameWindow::EnableCommand(enabler);
    RouteEnableCommand(Window::GetHandle(), enabler);
    return 0;
}

} // namespace tyx
