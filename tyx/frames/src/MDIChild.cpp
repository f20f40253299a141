// MDIChild: creation and destruction through the MDI client, activation with
// the merged menu bar, show state and the notifications to the client.

#include "tyx/MDIChild.h"

#include "tyx/Application.h"
#include "tyx/Links.h"
#include "tyx/MDIClient.h"
#include "tyx/Menu.h"
#include "tyx/Module.h"

namespace tyx {

namespace {

// WS_CHILD, WS_VISIBLE, WS_CLIPSIBLINGS, WS_CLIPCHILDREN, WS_CAPTION.
constexpr DWORD kChildStyle = 0x56C00000;

// The callers keep their result in a local before this call, since it may leave by an exception.
// Without an application nothing is rethrown.
void rethrowPending(Application* application) {
    if (application)
        application->RethrowPending();
}

} // namespace

TYX_DISPATCH_TOKEN(MDIChild)

void* MDIChild::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : FrameWindow::CastTo(token); }

// The links are function-local statics, built on the first call and shared by all MDIChild
// objects, so they must hold nothing that belongs to a single child.
void MDIChild::RegisterEvents() {
    static LinkParamL<MDIChild> mdiActivate(&MDIChild::OnMdiActivate);
    static LinkNCActivate<MDIChild> ncActivate(&MDIChild::OnNcActivate);
    static LinkSize<MDIChild> size(&MDIChild::OnSize);
    static LinkParam<MDIChild> destroy(&MDIChild::OnDestroy);
    AddLink(WM_MDIACTIVATE, &mdiActivate);
    AddLink(WM_NCACTIVATE, &ncActivate);
    AddLink(WM_SIZE, &size);
    AddLink(WM_DESTROY, &destroy);
    FrameWindow::RegisterEvents();
}

// --- Construction ---------------------------------------------------------------------

MDIChild::MDIChild(Window* parent, const char* title, Window* client, bool sizeToClient, DWORD style,
                   DWORD exStyle, int x, int y, int width, int height, Module* module)
    : FrameWindow(parent, title, client, sizeToClient, style, exStyle, x, y, width, height, module) {
    // Added after the base constructor, so a caller may pass style 0, as MDIClient::NewChild does.
    // The style sent with WM_MDICREATE is then not 0, and MDIClient::OnMdiCreate leaves it as it
    // is.
    Attributes().style |= kChildStyle;
    // The MDI client is the parent here; the client parameter is the window inside this child,
    // reached through GetClient().
    SetMDIClient(parent);
}

MDIChild::MDIChild(HWND hwnd, Application* application) : FrameWindow(hwnd, application) {
    Attributes().style = WS_CLIPSIBLINGS;
    SetMDIClient(GetParent());
}

// Destroy() can rethrow a pending exception, and one that left a destructor would end the program,
// so it is parked instead. A child already destroyed, as in CloseAllChildren, has no handle and
// skips this.
MDIChild::~MDIChild() {
    if (Window::GetHandle()) {
        try {
            Destroy();
        } catch (...) {
            ParkException();
        }
    }
}

// A null parent, or one that is no MDIClient, leaves client_ null; every use of client_ has to
// allow for that.
void MDIChild::SetMDIClient(Window* parent) { client_ = dynamic_cast<MDIClient*>(parent); }

// --- Creation and destruction -------------------------------------------------------

void MDIChild::CreateWindow(HMENU) {
    Window* parent = GetParent();
    HWND parentHandle = parent ? parent->Window::GetHandle() : nullptr;
    if (!parentHandle)
        return;  // no client window: Window::Create reports the failure
    // A named local, because szTitle points into its buffer until WM_MDICREATE returns.
    std::wstring title = utf8ToWide(GetText());
    const WindowAttributes& attributes = Attributes();
    MDICREATESTRUCTW create{};
    create.szClass = GetClassName();
    create.szTitle = title.c_str();
    create.hOwner = GetModule() ? GetModule()->GetInstance() : GetModuleHandleW(nullptr);
    create.x = attributes.x;
    create.y = attributes.y;
    create.cx = attributes.width;
    create.cy = attributes.height;
    create.style = attributes.style;
    create.lParam = reinterpret_cast<LPARAM>(attributes.param);
    // The first message binds the new window to this object.
    parent->SendMessage(WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create));
}

void MDIChild::SetupWindow() {
    FrameWindow::SetupWindow();
    // Read before registration, so that showState_ already holds the real state when OnSize first
    // compares against it.
    UpdateShowState();
    if (client_)
        client_->RegisterChild(this);
}

bool MDIChild::Destroy() {
    HWND own = Window::GetHandle();
    if (!own)
        return false;
    MarkChildrenForCreation();
    HWND clientHandle = client_ ? client_->Window::GetHandle() : nullptr;
    if (clientHandle) {
        // The client's OnMdiDestroy handles this message and gives no result, so success is read
        // from the handle: it must be null once the window has gone.
        client_->SendMessage(WM_MDIDESTROY, reinterpret_cast<WPARAM>(own), 0);
        return Window::GetHandle() == nullptr;
    }
    bool destroyed = DestroyWindow(own) != 0;
    rethrowPending(GetApplication());
    return destroyed;
}

LRESULT MDIChild::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (GetFlags() & kAttached)
        return Window::DefWindowProc(message, wParam, lParam);
    LRESULT result = DefMDIChildProcW(Window::GetHandle(), message, wParam, lParam);
    rethrowPending(GetApplication());
    return result;
}

// Unregistering here covers every way the window can go. CloseAllChildren depends on it: a child
// missing from the list is neither destroyed nor deleted there.
void MDIChild::OnDestroy(WPARAM wParam, LPARAM lParam) {
    if (client_)
        client_->UnregisterChild(this);
    Window::OnDestroy(wParam, lParam);
}

// --- Keys, showing and enabling ------------------------------------------------------

bool MDIChild::PreTranslateMessage(MSG* msg) {
    // With dialog navigation on, the client gets the key ahead of
    // FrameWindow::PreTranslateMessage, so the MDI keys keep working.
    if (HasDialogNavigation() && client_ && client_->PreTranslateMessage(msg))
        return true;
    // The accelerators' commands go to the MDI frame, which routes them.
    FrameWindow* frame = MdiFrame();
    HWND frameHandle = frame ? frame->Window::GetHandle() : nullptr;
    if (GetAccelerators() && frameHandle && TranslateAcceleratorW(frameHandle, GetAccelerators(), msg))
        return true;
    return FrameWindow::PreTranslateMessage(msg);
}

BOOL MDIChild::ShowWindow(int command) {
    HWND own = Window::GetHandle();
    BOOL was = Window::ShowWindow(command);
    // The style bit tells the child's own visibility; IsWindowVisible would also answer false
    // while a parent is hidden.
    bool visible = own && (GetWindowLongPtrW(own, GWL_STYLE) & WS_VISIBLE);
    // Only a real change goes on: showing a hidden child gives was FALSE and visible true, while
    // showing a visible one gives two equal values and returns.
    if (!own || (was != FALSE) == visible)
        return was;
    if (IsClientsActive()) {
        if (visible)
            SendMessage(WM_NCACTIVATE, TRUE, 0);
        else
            SendToClient(WM_MDINEXT, reinterpret_cast<WPARAM>(own), 0);
    }
    SendToClient(WM_MDIREFRESHMENU, 0, 0);
    return was;
}

BOOL MDIChild::Enable(bool enable) {
    HWND own = Window::GetHandle();
    BOOL wasDisabled = Window::Enable(enable);
    // The result tells whether the window was disabled before. Disabling an enabled child gives
    // false and false, a change, and goes on; enabling an enabled one gives false and true, and
    // returns.
    if (!own || (wasDisabled != FALSE) != enable)
        return wasDisabled;
    if (!enable && IsClientsActive())
        SendToClient(WM_MDINEXT, reinterpret_cast<WPARAM>(own), 0);
    SendToClient(WM_MDIREFRESHMENU, 0, 0);
    return wasDisabled;
}

// --- Activation and show state ---------------------------------------------------------

LRESULT MDIChild::OnMdiActivate(WPARAM deactivated, LPARAM activated) {
    HWND own = Window::GetHandle();
    FrameWindow* frame = MdiFrame();
    if (reinterpret_cast<HWND>(activated) == own) {
        Application* application = GetApplication();
        Window* main = application ? application->GetMainWindow() : nullptr;
        HWND focus = GetFocus();
        // No next sibling means that no other child lies below this one. Focus is passed on only
        // if the main window is in the foreground and the focus is not already in this child.
        if (main && GetForegroundWindow() == main->Window::GetHandle() && !GetWindow(own, GW_HWNDNEXT) &&
            focus != own && !IsChild(own, focus))
            SendMessage(WM_SETFOCUS, reinterpret_cast<WPARAM>(own), 0);
        if (GetMenuDescr() && frame)
            frame->MergeMenu(*GetMenuDescr());
    } else if (GetMenuDescr() && !activated && frame) {
        // The system sends this message to both the child losing and the child gaining activation.
        // On a switch between two children activated is not null, so the bar is not restored in
        // between.
        frame->RestoreMenu();  // the last active child goes
    }
    Window* client = GetClient();
    HWND clientHandle = client ? client->Window::GetHandle() : nullptr;
    if (clientHandle && IsWindow(clientHandle))
        return client->SendMessage(WM_MDIACTIVATE, deactivated, activated);
    return 0;
}

BOOL MDIChild::OnNcActivate(BOOL active) {
    // Shown only while a sibling is destroyed: never the active caption.
    BOOL answer = (GetFlags() & MDIClient::kShownForDestroy) ? FALSE : FrameWindow::OnNcActivate(active);
    // Refreshed before the notification, so the client gets the current state even if a size
    // change came while the child was inactive and OnSize skipped it.
    UpdateShowState();
    if (answer) {
        active_ = active ? 1 : 0;
        NotifyActivation(active != FALSE, showState_);
    }
    return answer;
}

void MDIChild::OnSize(UINT type, SIZE size) {
    FrameWindow::OnSize(type, size);
    // SIZE_RESTORED, SIZE_MINIMIZED and SIZE_MAXIMIZED are 0, 1 and 2, the same numbers as
    // GetShowState returns. Maximizing a restored active child compares 2 with 0, stores 2 and
    // notifies once; further sizing while maximized stays silent. Higher types concern other
    // windows.
    if (type <= SIZE_MAXIMIZED && int(type) != showState_ && active_ && IsClientsActive()) {
        showState_ = int(type);
        NotifyActivation(true, showState_);
    }
}

void MDIChild::NotifyActivation(bool active, int showState) {
    if (!client_)
        return;
    if (active)
        client_->OnChildActivated(this, showState);
    else
        client_->OnChildDeactivated(this, showState);
}

// Does nothing by default; MDIClient::NotifyChildren calls it on each registered child.
void MDIChild::OnNotify(UINT, LPARAM) {}

int MDIChild::GetShowState() const {
    HWND own = Window::GetHandle();
    if (own && IsIconic(own))
        return 1;
    if (own && IsZoomed(own))
        return 2;
    return 0;
}

int MDIChild::UpdateShowState() { return showState_ = GetShowState(); }

// --- Small lookups ------------------------------------------------------------------------------

bool MDIChild::IsClientsActive() const {
    HWND own = Window::GetHandle();
    HWND clientHandle = client_ ? client_->Window::GetHandle() : nullptr;
    return own && clientHandle && reinterpret_cast<HWND>(SendMessageW(clientHandle, WM_MDIGETACTIVE, 0, 0)) == own;
}

// Null when there is no client or its parent is not a FrameWindow; callers check before touching
// the menu.
FrameWindow* MDIChild::MdiFrame() const { return client_ ? dynamic_cast<FrameWindow*>(client_->GetParent()) : nullptr; }

// Answers 0 when the client has no window, which a caller cannot tell from a reply of 0.
LRESULT MDIChild::SendToClient(UINT message, WPARAM wParam, LPARAM lParam) const {
    return client_ && client_->Window::GetHandle() ? client_->SendMessage(message, wParam, lParam) : 0;
}

} // namespace tyx
