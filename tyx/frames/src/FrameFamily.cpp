// FrameWindow: icons and the minimised frame's painting, the focus and
// dialog navigation, and the frame family: the frame that speaks for a
// window, its owned top-level windows and the caption state they share
// through the window-state message.

#include "tyx/FrameWindow.h"

#include "tyx/Application.h"
#include "tyx/Dc.h"
#include "tyx/Module.h"

#include <cstring>
#include <vector>

namespace tyx {

namespace {

DWORD styleOf(HWND hwnd) { return hwnd ? DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)) : 0; }

// A child window that is visible and not disabled.
bool canTakeFocus(Window* child) {
    return (styleOf(child->Window::GetHandle()) & (WS_CHILD | WS_VISIBLE | WS_DISABLED)) == (WS_CHILD | WS_VISIBLE);
}

// The first descendant of parent, depth first in child order, that can
// take the focus and is a tab stop; the children of one that can but is
// not are searched.
Window* tabStopIn(const Window& parent) {
    Window* found = nullptr;
    parent.FindChild(
        [](Window* child, void* data) {
            if (!canTakeFocus(child))
                return false;
            auto& result = *static_cast<Window**>(data);
            result = (styleOf(child->Window::GetHandle()) & WS_TABSTOP) ? child : tabStopIn(*child);
            return result != nullptr;
        },
        &found);
    return found;
}

FrameWindow* frameOf(HWND hwnd) { return dynamic_cast<FrameWindow*>(windowFromHandle(hwnd)); }

void drawIcon(HDC dc, HICON icon) { DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL); }

} // namespace

// --- Icons -------------------------------------------------------------------------------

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
    // Only the small icon that LoadImageW made is the frame's to destroy;
    // LoadIconW's are shared.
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

// --- Painting ------------------------------------------------------------------------------

// A minimised frame shows its icon, or what its client paints.
void FrameWindow::OnPaint() {
    HWND own = OwnHandle();
    if (!IsIconic(own)) {
        Window::OnPaint();
        return;
    }
    PaintDc dc(own);
    if (largeIcon_) {
        drawIcon(dc.GetDc(), largeIcon_);
    } else if (client_) {
        RECT update = dc.GetPaintStruct().rcPaint;
        client_->Paint(dc, dc.GetPaintStruct().fErase != 0, update);
    } else {
        drawIcon(dc.GetDc(), GetDefaultIcon());
    }
}

BOOL FrameWindow::OnEraseBackground(HDC dc) {
    if (!IsIconic(OwnHandle()))
        return Window::OnEraseBackground(dc);
    if (largeIcon_ && client_)
        return BOOL(client_->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0));
    CallWindowProc(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    return TRUE;
}

LRESULT FrameWindow::OnQueryDragIcon() {
    if (HICON icon = largeIcon_ ? largeIcon_ : GetDefaultIcon())
        return reinterpret_cast<LRESULT>(icon);
    return DefaultHandler();
}

// --- Focus and dialog navigation --------------------------------------------------------

Window* FrameWindow::FindFocusChild() const {
    if (Window* stop = tabStopIn(*this))
        return stop;
    return FindChild([](Window* child, void*) { return canTakeFocus(child); }, nullptr);
}

void FrameWindow::OnSetFocus(HWND) {
    DefaultHandler();
    HWND next = focus_;
    focus_ = nullptr;
    if (next && IsWindow(next))
        SetFocus(next);
    else if (HWND client = HandleOf(client_))
        SetFocus(client);
}

bool FrameWindow::ChildKillFocus(HWND, HWND receiving) { return receiving && receiving == OwnHandle(); }

bool FrameWindow::PreTranslateMessage(MSG* msg) {
    if (Window::PreTranslateMessage(msg))
        return true;
    if (!dialogNavigation_ || msg->message < WM_KEYFIRST || msg->message > WM_SYSDEADCHAR)
        return false;
    // The dialog of the focus window; an edit inside a combo box belongs to
    // the combo box's dialog.
    HWND dialog = ::GetParent(msg->hwnd);
    char name[16]{};
    if (dialog && GetClassNameA(dialog, name, sizeof name) && _stricmp(name, "combobox") == 0)
        dialog = ::GetParent(dialog);
    return dialog && IsDialogMessageW(dialog, msg);
}

// --- The frame family ---------------------------------------------------------------------

FrameWindow* FrameWindow::GetParentFrame() const {
    for (Window* ancestor = GetParent(); ancestor; ancestor = ancestor->GetParent())
        if (auto* frame = dynamic_cast<FrameWindow*>(ancestor))
            return frame;
    return nullptr;
}

FrameWindow* FrameWindow::GetTopLevelFrame(FrameWindow* frame) {
    while (frame) {
        FrameWindow* up = frame->GetParentFrame();
        if (!up)
            break;
        frame = up;
    }
    return frame;
}

// A child frame (an MDI child) speaks for itself; any other for the
// topmost frame above it.
FrameWindow* FrameWindow::FamilyFrame() {
    return (styleOf(OwnHandle()) & WS_CHILD) ? this : GetTopLevelFrame(this);
}

void FrameWindow::BroadcastWindowState(WPARAM state) {
    FrameWindow* family = FamilyFrame();
    HWND head = family ? HandleOf(family) : nullptr;
    if (!head)
        return;
    if (state & (kActiveState | kInactiveState))
        family->SendMessage(WM_NCACTIVATE, IsWindowEnabled(head) && state != kInactiveState, 0);
    // Collected first: a receiver may change the z order.
    std::vector<HWND> owned;
    for (HWND top = GetWindow(GetDesktopWindow(), GW_CHILD); top; top = GetWindow(top, GW_HWNDNEXT))
        if (IsChildOf(head, top))
            owned.push_back(top);
    for (HWND top : owned) {
        SendMessageW(top, kWindowStateMessage, state, 0);
        if (Application* application = GetApplication())
            application->RethrowPending();
    }
}

void FrameWindow::OnActivate(WPARAM state, LPARAM other) {
    FrameWindow* family = FamilyFrame();
    FrameWindow* active = LOWORD(state) != WA_INACTIVE ? this : frameOf(reinterpret_cast<HWND>(other));
    DefaultHandler();
    // The family's caption stays active while its own frame is active, or
    // a frame under it that follows its activation.
    bool keep = family && active &&
                (active == family || (GetTopLevelFrame(active) == family &&
                                      active->SendMessage(kWindowStateMessage, kQueryState, 0) != 0));
    if (family) {
        if (keep)
            family->SetFlags(kKeepsActive);
        else
            family->ClearFlags(kKeepsActive);
    }
    BroadcastWindowState(keep ? kActiveState : kInactiveState);
}

BOOL FrameWindow::OnNcActivate(BOOL active) {
    HWND own = OwnHandle();
    BOOL shown = !IsWindowEnabled(own) ? FALSE : (GetFlags() & kKeepsActive) ? TRUE : active;
    return BOOL(DefWindowProc(WM_NCACTIVATE, shown, GetCurrentMessage().lParam));
}

// The owned windows follow the frame: enabled with it, and disabled with it
// (a modal dialog disables the frame and so its tool windows).
void FrameWindow::OnEnable(WPARAM enabled, LPARAM) {
    if (enabled && (GetFlags() & kKeepsActive))
        SendMessage(WM_NCACTIVATE, TRUE, 0);
    BroadcastWindowState(enabled ? kEnabledState : kDisabledState);
}

} // namespace tyx
