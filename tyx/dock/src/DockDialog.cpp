// The dockable dialog: a child dialog with the default size limits and
// sizes of a docked pane and its size negotiation.

#include "tyx/DockDialog.h"

#include "tyx/DialogTemplate.h"
#include "tyx/Links.h"

namespace tyx {

TYX_DISPATCH_TOKEN(DockDialog)

void* DockDialog::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Dialog::CastTo(token); }

void DockDialog::RegisterEvents() {
    // A pane is not dismissed like a dialog: Enter and Esc (IDOK and
    // IDCANCEL from the dialog keys) and the WM_CLOSE a multi-line edit
    // sends on Esc reach the hooks but leave the pane's window alone.
    static LinkVoid<DockDialog> ok(&DockDialog::OnOKHook);
    static LinkVoid<DockDialog> cancel(&DockDialog::OnCancelHook);
    static LinkVoid<DockDialog> close(&DockDialog::OnPaneClose);
    AddLink(EventKey(WM_COMMAND, IDOK, IDOK, 0), &ok);
    AddLink(EventKey(WM_COMMAND, IDCANCEL, IDCANCEL, 0), &cancel);
    AddLink(WM_CLOSE, &close);
    Dialog::RegisterEvents();
}

DockDialog::DockDialog(Window* parent, const char* nameOrNumber, Module* module)
    : Dialog(parent, nameOrNumber, module) {
    InitDockDialog();
}

DockDialog::DockDialog(const void* dialogTemplate, Window* parent, Module* module)
    : Dialog(dialogTemplate, parent, module) {
    InitDockDialog();
}

DockDialog::~DockDialog() = default;

void DockDialog::InitDockDialog() {
    // The owner deletes the pane; closing it never does.
    ClearFlags(kAutoDelete);
    SetBackgroundColor(DockDialog::GetBackgroundColor());
    Attributes().style = (Attributes().style & ~DWORD(WS_POPUP)) | WS_CHILD;
}

// --- Dialog's operations -------------------------------------------------------------

bool DockDialog::PreTranslateMessage(MSG* msg) {
    if (FramePreTranslate(msg))
        return true;
    return Window::GetHandle() && IsDialogMessageW(Window::GetHandle(), msg);
}

void DockDialog::SetupWindow() { Dialog::SetupWindow(); }

void DockDialog::OnPaneClose() {}

const void* DockDialog::PrepareTemplate() {
    const void* run = Dialog::PrepareTemplate();
    if (run) {
        DWORD* style = DialogTemplateParser::GetStyleAddress(const_cast<void*>(run));
        *style = (*style & ~DWORD(WS_POPUP)) | WS_CHILD;
    }
    return run;
}

// --- Size negotiation ----------------------------------------------------------------

SIZE DockDialog::CurrentSize() const {
    RECT rect = Window::GetWindowRect(Window::GetHandle());
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

SIZE DockDialog::GetHorizontalSize() const { return SIZE{GetMaxWidth() - 100, GetMinHeight() + 20}; }

SIZE DockDialog::GetVerticalSize() const { return SIZE{GetMinWidth(), GetMaxHeight() - 100}; }

void DockDialog::CalcSize(const SIZE* available, SIZE* out, int mode) {
    auto clamp = [](int value, int least, int most) { return value < least ? least : value >= most ? most : value; };
    SIZE current = CurrentSize();
    int width = clamp(available->cx, GetMinWidth(), GetMaxWidth());
    int height = clamp(available->cy, GetMinHeight(), GetMaxHeight());
    switch (WORD(mode)) {
    case 0:
        *out = SIZE{width, current.cy};
        break;
    case 1:
        *out = SIZE{current.cx, height};
        break;
    case 6:
        *out = SIZE{0, current.cy};
        break;
    case 7:
        *out = SIZE{current.cx, 0};
        break;
    case 8:
    case 10:
    case 11:
        *out = SIZE{width, height};
        break;
    case 9:
        *out = current;
        break;
    case 12:
        *out = GetHorizontalSize();
        break;
    case 13:
        *out = GetVerticalSize();
        break;
    default:
        *out = SIZE{0, 0};
        break;
    }
}

void DockDialog::GetSize(RECT* out) const { *out = Window::GetWindowRect(Window::GetHandle()); }

void DockDialog::SetPosition(const POINT* position, bool show) { MoveDockWindow(Window::GetHandle(), position, show); }

void DockDialog::SetSize(const SIZE* size, bool show) { SizeDockWindow(Window::GetHandle(), size, show); }

void DockDialog::SetDockState(int previousSide) {
    int side = GetSide();
    SIZE size{};
    if (IsHorizontalSide(side)) {
        if (previousSide & (kDockTop | kDockBottom))
            return;
        size = GetHorizontalSize();
    } else if (IsVerticalSide(side)) {
        if (previousSide & (kDockLeft | kDockRight))
            return;
        size = GetVerticalSize();
    } else {
        return;
    }
    SetWindowPos(Window::GetHandle(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE);
}

COLORREF DockDialog::GetBackgroundColor() const { return GetSysColor(COLOR_BTNFACE); }

void DockDialog::RefreshBackground(WPARAM, const char*) { SetBackgroundColor(GetBackgroundColor()); }

bool DockDialog::OnIdle(int) { return true; }

bool DockDialog::IsCreated() const { return Window::GetHandle() != nullptr; }

bool DockDialog::Create() {
    // The dialog manager gives a new dialog's first control the keyboard
    // focus. A pane is made while the frame is being built, mostly hidden:
    // the focus goes back where it was, or the keys would go to a window
    // that nobody sees. When nothing had it, the grab activated the pane's
    // frame on the way; the frame takes it then, as an activated frame does.
    HWND focus = GetFocus();
    bool made = Dialog::Create();
    HWND own = Window::GetHandle();
    HWND now = GetFocus();
    if (own && now && now != focus && (now == own || IsChild(own, now))) {
        HWND frame = GetAncestor(own, GA_ROOT);
        if (focus && IsWindow(focus))
            SetFocus(focus);
        else
            SetFocus(frame != own && frame == GetActiveWindow() ? frame : nullptr);
    }
    return made;
}

void DockDialog::Show(bool show) { Window::ShowWindow(show ? SW_SHOW : SW_HIDE); }

} // namespace tyx
