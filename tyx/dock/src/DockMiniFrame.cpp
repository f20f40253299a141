// The floating frame of a dockable.

#include "tyx/DockMiniFrame.h"

#include "tyx/DockManager.h"
#include "tyx/Links.h"

namespace tyx {

// Gives a single dockable control its own top-level window and keeps the two in step. Creation
// sizes the window around the control and takes the control in as a child. After that, size
// changes pass through OnWindowPosChanging and CalcFrameSize, which asks the control what size it
// accepts and adds the borders and caption. The edge noted in OnSetCursor tells that calculation
// which way the user is sizing. A caption press is handed to the manager as a dock drag, and
// closing merely hides the frame.
TYX_DISPATCH_TOKEN(DockMiniFrame)

void* DockMiniFrame::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : ToolFrameWindow::CastTo(token);
}

// AddLink is given addresses, so the links are static: they are built on the first call, outlive
// it and are shared by every frame. They hold member pointers, not an instance.
void DockMiniFrame::RegisterEvents() {
    using M = DockMiniFrame;
    static LinkWindowPosChanging<M> changing(&M::OnWindowPosChanging);
    static LinkSetCursor<M> setCursor(&M::OnSetCursor);
    static LinkVoid<M> close(&M::OnClose);
    static LinkNCActivate<M> ncActivate(&M::OnNcActivate);
    static LinkShowWindow<M> show(&M::OnShowWindow);
    static LinkButton<M> ncDown(&M::OnNcButtonDown);
    static LinkButton<M> down(&M::OnButtonDown);
    static LinkMouseActivate<M> mouseActivate(&M::OnMouseActivate);
    static LinkNCHitTest<M> hitTest(&M::OnNcHitTest);
    static LinkVoid_LHWND<M> setFocus(&M::OnSetFocus);
    AddLink(WM_WINDOWPOSCHANGING, &changing);
    AddLink(WM_SETCURSOR, &setCursor);
    AddLink(WM_CLOSE, &close);
    AddLink(WM_NCACTIVATE, &ncActivate);
    AddLink(WM_SHOWWINDOW, &show);
    AddLink(WM_NCLBUTTONDOWN, &ncDown);
    AddLink(WM_LBUTTONDOWN, &down);
    AddLink(WM_MOUSEACTIVATE, &mouseActivate);
    AddLink(WM_NCHITTEST, &hitTest);
    AddLink(WM_SETFOCUS, &setFocus);
    ToolFrameWindow::RegisterEvents();
}

// The position is in client coordinates of the manager's frame, and null means (0, 0); SetupWindow
// converts it. The control may be null, which gives an empty title and a frame that Create
// refuses. The title comes from the parameter because the wrapper base is built after the window
// base.
DockMiniFrame::DockMiniFrame(Window* parent, const POINT* position, DockManager* manager,
                             DockControlInterface* control)
    : ToolFrameWindow(parent, control ? control->GetTitle().CStr() : "", nullptr, false,
                      WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT),
      DockBaseControlWrapper(manager, control), position_(position ? *position : POINT{}) {
    if (!control)
        return;
    control->SetSide(kDockFloating);
    SetBackgroundColor(control->GetBackgroundColor());
}

DockMiniFrame::~DockMiniFrame() = default;

const wchar_t* DockMiniFrame::GetClassName() const { return L"TYX:DockMiniFrame"; }

// SetupWindow and TrimSystemMenu use the control without a test, so a frame without one must not
// get past this point.
bool DockMiniFrame::Create() {
    // Everything the frame does rests on its dockable.
    if (!GetControl())
        return false;
    return ToolFrameWindow::Create();
}

// --- Metrics ---------------------------------------------------------------------------------

int DockMiniFrame::GetSmallIconWidth() { return GetSystemMetrics(SM_CXSMICON); }

// Counts the left and right borders: a 4-pixel border gives 8.
int DockMiniFrame::CalcFrameWidth(const DockControlInterface*) { return 2 * GetSystemMetrics(SM_CXFRAME); }

int DockMiniFrame::CalcFrameHeight(const DockControlInterface*) {
    // One small caption plus the top and bottom borders: a 17-pixel caption and 4-pixel borders
    // give 25.
    return GetSystemMetrics(SM_CYSMCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
}

// --- Setting up --------------------------------------------------------------------------------

void DockMiniFrame::SetupWindow() {
    ToolFrameWindow::SetupWindow();
    DockControlInterface* control = GetControl();
    TrimSystemMenu();
    RECT rect{};
    // Just the extent of this rectangle is used; where it lies does not matter.
    control->GetSize(&rect);
    SIZE size{rect.right - rect.left, rect.bottom - rect.top};
    // Works on a copy, so position_ stays in client coordinates. Without a manager or its frame
    // the point is used as a screen position unchanged.
    POINT at = position_;
    if (DockManager* manager = GetManager(); manager && manager->GetFrame())
        ClientToScreen(manager->GetFrame()->Window::GetHandle(), &at);
    POINT origin{0, 0};
    control->SetPosition(&origin, false);
    // The outer size is the control plus the frame: a 200 x 100 control with metrics of 8 and 25
    // gives 208 x 125. The call sends WM_WINDOWPOSCHANGING, so OnWindowPosChanging can still
    // correct it.
    SetWindowPos(Window::GetHandle(), nullptr, at.x, at.y, size.cx + GetFrameWidth(), size.cy + GetFrameHeight(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // A dockable need not be a Window, hence the cast; one that is becomes a child of this frame.
    if (auto* window = dynamic_cast<Window*>(control))
        window->SetParent(this);
}

void DockMiniFrame::TrimSystemMenu() {
    // FALSE asks for this window's own copy of the menu, so the changes touch no other window.
    HMENU menu = GetSystemMenu(Window::GetHandle(), FALSE);
    if (!menu)
        return;
    RemoveMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
    RemoveMenu(menu, SC_MINIMIZE, MF_BYCOMMAND);
    RemoveMenu(menu, SC_RESTORE, MF_BYCOMMAND);
    // Close is greyed rather than removed, so that UpdateCloseItem can enable it again later.
    if (!(GetControl()->GetFlags() & DockControlInterface::kCloseButton))
        EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
}

void DockMiniFrame::UpdateCloseItem(int enable) {
    DockControlInterface* control = GetControl();
    HMENU menu = control ? GetSystemMenu(Window::GetHandle(), FALSE) : nullptr;
    if (!menu)
        return;
    // The argument alone is not enough: a control without kCloseButton keeps Close greyed whatever
    // is asked.
    bool enabled = (control->GetFlags() & DockControlInterface::kCloseButton) && enable;
    EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
}

// --- Wrapper operations --------------------------------------------------------------------

int DockMiniFrame::Show(bool show) {
    // The kShown bit changes before the window does, because ShowWindow sends WM_SHOWWINDOW and
    // OnShowWindow then calls into the control. The other state bits are kept. The result is
    // nonzero if the window was visible before, and 0 also when there is no control.
    DockControlInterface* control = GetControl();
    if (!control)
        return 0;
    unsigned state = control->GetState();
    control->SetState(show ? state | DockControlInterface::kShown : state & ~unsigned(DockControlInterface::kShown));
    return ::ShowWindow(Window::GetHandle(), show ? SW_SHOW : SW_HIDE);
}

// Any nonzero command becomes SW_SHOW, so minimise and maximise commands have no such effect here.
// Unlike Show, it leaves kShown alone.
BOOL DockMiniFrame::ShowWindow(int command) { return ::ShowWindow(Window::GetHandle(), command ? SW_SHOW : SW_HIDE); }

// The wrapper detaches while the window still exists; the window is destroyed last.
void DockMiniFrame::Detach() {
    DockBaseControlWrapper::Detach();
    Window::Destroy();
}

void DockMiniFrame::MoveTo(int x, int y) {
    SetWindowPos(Window::GetHandle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT DockMiniFrame::GetWindowRect() const { return Window::GetWindowRect(Window::GetHandle()); }

// Hands the manager the cursor and its offset from the window's corner: a cursor at (310, 205)
// over a window at (300, 200) gives (10, 5). Returns 0 if there is no control or manager, or the
// control is not draggable.
int DockMiniFrame::StartDrag() {
    DockControlInterface* control = GetControl();
    POINT cursor{};
    Window::GetCursorPos(&cursor);
    RECT window = GetWindowRect();
    POINT offset{cursor.x - window.left, cursor.y - window.top};
    DockManager* manager = GetManager();
    if (!control || !(control->GetFlags() & DockControlInterface::kDraggable) || !manager)
        return 0;
    return manager->StartDrag(control->GetSide(), control, &cursor, &offset, 0);
}

void DockMiniFrame::CloseEnabledChanged() {
    if (DockControlInterface* control = GetControl())
        UpdateCloseItem(control->GetCloseEnabled());
}

void DockMiniFrame::SettingChanged(WPARAM wParam, const char* section) {
    if (DockControlInterface* control = GetControl()) {
        // The control refreshes first, so the colour read next is the one it holds after the
        // change.
        control->RefreshBackground(wParam, section);
        SetBackgroundColor(control->GetBackgroundColor());
    }
    RECT window = GetWindowRect();
    SIZE size{};
    CalcFrameSize(SIZE{window.right - window.left, window.bottom - window.top}, &size);
    SetWindowPos(Window::GetHandle(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
}

void DockMiniFrame::ActiveChildChanged(Window* child, int state) {
    if (DockControlInterface* control = GetControl())
        control->ActiveChildChanged(child, state);
}

void DockMiniFrame::FitToControl() {
    // CalcFrameSize leaves its output untouched without a control, so the size below would stay 0
    // x 0.
    if (!GetControl())
        return;
    RECT window = GetWindowRect();
    SIZE current{window.right - window.left, window.bottom - window.top}, size{};
    CalcFrameSize(current, &size);
    // Skips the call when the control already accepts the present size, which avoids a needless
    // round through OnWindowPosChanging.
    if (size.cx != current.cx || size.cy != current.cy)
        SetWindowPos(Window::GetHandle(), nullptr, 0, 0, size.cx, size.cy, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOZORDER);
}

bool DockMiniFrame::PreTranslateMessage(MSG* msg) {
    DockControlInterface* control = GetControl();
    // The control gets the message first, then the manager's frame; false means neither took it.
    if (control && control->PreTranslateMessage(msg))
        return true;
    DockManager* manager = GetManager();
    if (manager && manager->GetFrame())
        return manager->GetFrame()->PreTranslateMessage(msg);
    return false;
}

bool DockMiniFrame::OnIdle(long count) {
    DockControlInterface* control = GetControl();
    return control ? control->OnIdle(int(count)) : false;
}

LRESULT DockMiniFrame::OnCommand(UINT id, HWND control, UINT code) {
    // The id is narrowed to a signed 16-bit value, so 40000 reaches ToggleBar as -25536. A bar
    // that was toggled ends the command here.
    if (DockManager* manager = GetManager(); manager && manager->ToggleBar(short(id)))
        return 0;
    return Window::OnCommand(id, control, code);
}

// --- Size negotiation -----------------------------------------------------------------------

void DockMiniFrame::PassSizeToControl(const SIZE* size) {
    DockControlInterface* control = GetControl();
    // Either flag is enough to be resized; a control with neither keeps its own size.
    if (control && (control->GetFlags() & (DockControlInterface::kSizable | DockControlInterface::kFrameSizing)))
        control->SetSize(size, false);
}

// Turns a proposed outer size into the one the control accepts, also outer. It is no pure
// calculation: the control is resized on the way through PassSizeToControl.
void DockMiniFrame::CalcFrameSize(SIZE window, SIZE* out) {
    DockControlInterface* control = GetControl();
    if (!control)
        return;
    int frameWidth = GetFrameWidth(), frameHeight = GetFrameHeight();
    SIZE available{window.cx - frameWidth, window.cy - frameHeight};
    // sizingEdge_ is 0 after a left or right edge and 1 after a top or bottom edge, as OnSetCursor
    // leaves it.
    int mode = sizingEdge_ == 0 ? 11 : sizingEdge_ == 1 ? 10 : 8;
    control->CalcSize(&available, out, mode);
    unsigned both = DockControlInterface::kSizable | DockControlInterface::kFrameSizing;
    // Controls with both flags are widened until the frame is as wide as a small icon: with an
    // icon of 16 and a frame of 8, a width of 5 becomes 8.
    if (out->cx + frameWidth < GetSmallIconWidth() && (control->GetFlags() & both) == both)
        out->cx = GetSmallIconWidth() - frameWidth;
    // Must come before the frame is added, since the control takes the inner size.
    PassSizeToControl(out);
    out->cx += frameWidth;
    out->cy += frameHeight;
}

void DockMiniFrame::CentreControl(const SIZE* frameSize) {
    DockControlInterface* control = GetControl();
    if (!control || !frameSize)
        return;
    // Half the icon width less half the frame width: 16 and 10 give x = 3.
    POINT at{(GetSmallIconWidth() >> 1) - (frameSize->cx >> 1), 0};
    control->SetPosition(&at, false);
}

// Runs before the window changes and edits the proposal in place. lastSize_ takes the outer size
// still in force. Moves, zero extents and unchanged sizes pass through untouched.
void DockMiniFrame::OnWindowPosChanging(WINDOWPOS* position) {
    RECT window = GetWindowRect();
    lastSize_ = SIZE{window.right - window.left, window.bottom - window.top};
    if (!position->cx || !position->cy || (position->flags & SWP_NOSIZE) ||
        (position->cx == lastSize_.cx && position->cy == lastSize_.cy) || !GetControl())
        return;
    SIZE out{};
    CalcFrameSize(SIZE{position->cx, position->cy}, &out);
    // Reached by controls lacking one of the two sizing flags, as CalcFrameSize has already
    // widened the others. The window gets the minimum width and the control is centred in it.
    if (out.cx < GetSmallIconWidth()) {
        CentreControl(&out);
        out.cx = GetSmallIconWidth();
    }
    position->cx = out.cx;
    position->cy = out.cy;
}

// --- Mouse and keyboard --------------------------------------------------------------------

BOOL DockMiniFrame::OnSetCursor(HWND, UINT hitTest, UINT) {
    // Remembers the edge under the cursor for CalcFrameSize. Hits elsewhere keep the last edge,
    // and OnNcHitTest has already turned corners into edges.
    if (hitTest == HTTOP || hitTest == HTBOTTOM)
        sizingEdge_ = 1;
    else if (hitTest == HTLEFT || hitTest == HTRIGHT)
        sizingEdge_ = 0;
    DefaultHandler();
    POINT cursor{};
    return ::GetCursorPos(&cursor) ? TRUE : FALSE;
}

// Resolves each corner to one edge, so sizing runs in one direction at a time. With the bottom at
// 500 and d = 4, y = 497 in the bottom right corner gives HTBOTTOM and y = 490 gives HTRIGHT.
UINT DockMiniFrame::OnNcHitTest(POINT point) {
    UINT code = UINT(DefaultHandler());
    RECT frame = GetWindowRect();
    int d = GetSystemMetrics(SM_CYFRAME);
    switch (code) {
    case HTGROWBOX:
    case HTBOTTOMRIGHT:
        return point.y > frame.bottom - d ? HTBOTTOM : HTRIGHT;
    case HTTOPLEFT:
        return point.y < frame.top + d ? HTTOP : HTLEFT;
    case HTTOPRIGHT:
        return point.y < frame.top + d ? HTTOP : HTRIGHT;
    case HTBOTTOMLEFT:
        return point.y > frame.bottom - d ? HTBOTTOM : HTLEFT;
    default:
        return code;
    }
}

void DockMiniFrame::PressAt(POINT screen) {
    // WM_NCHITTEST packs screen coordinates into 16 bits each; a negative x, as on a monitor to
    // the left, keeps its low word, so -5 travels as 0xFFFB.
    LRESULT hit = SendMessage(WM_NCHITTEST, 0, MAKELPARAM(WORD(screen.x), WORD(screen.y)));
    // A caption press skips the default handler, which would start the system's own move loop in
    // place of the dock drag.
    if (hit == HTCAPTION) {
        StartDrag();
        return;
    }
    DefaultHandler();
}

void DockMiniFrame::OnNcButtonDown(UINT, POINT point) { PressAt(point); }

void DockMiniFrame::OnButtonDown(UINT, POINT point) {
    // Client presses arrive in client coordinates, while PressAt needs screen ones.
    ClientToScreen(Window::GetHandle(), &point);
    PressAt(point);
}

int DockMiniFrame::OnMouseActivate(HWND, UINT hitTest, UINT) {
    // The sizing hit codes are consecutive. MA_NOACTIVATE keeps the press, so sizing starts
    // without activating the frame.
    if (hitTest >= HTLEFT && hitTest <= HTBOTTOMRIGHT)
        return MA_NOACTIVATE;
    return int(DefaultHandler());
}

// The default handler, which would destroy the window, is not called; the frame is hidden and can
// be shown again.
void DockMiniFrame::OnClose() {
    if (DockControlInterface* control = GetControl(); control && control->IsShown())
        Show(false);
}

BOOL DockMiniFrame::OnNcActivate(BOOL active) { return ToolFrameWindow::OnNcActivate(active); }

void DockMiniFrame::OnShowWindow(BOOL shown, UINT) {
    // Only showing is passed on; for hiding, Show has already cleared the state bit.
    if (shown)
        if (DockControlInterface* control = GetControl())
            control->Show(true);
}

void DockMiniFrame::OnSetFocus(HWND) {
    // Passes the keyboard on to the topmost child, so focus does not rest on the bare frame.
    if (HWND child = ::GetWindow(Window::GetHandle(), GW_CHILD))
        SetFocus(child);
}

} // namespace tyx
