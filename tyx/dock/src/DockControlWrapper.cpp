// The docked wrapper: its decorations' geometry, its size negotiation with
// the dockable, its painting, and the press-and-hold that starts a drag.

#include "tyx/DockControlWrapper.h"

#include "tyx/Dc.h"
#include "tyx/DockBar.h"
#include "tyx/DockButton.h"
#include "tyx/DockManager.h"
#include "tyx/DockSizeBar.h"
#include "tyx/Gdi.h"
#include "tyx/Links.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>

namespace tyx {

namespace {

using Geometry = DockWrapperGeometry;
using Dockable = DockControlInterface;

bool horizontal(int side) { return Dockable::IsHorizontalSide(side); }
bool vertical(int side) { return Dockable::IsVerticalSide(side); }
bool hasGripper(unsigned flags) { return (flags & Dockable::kDraggable) != 0; }
bool hasSizeBar(unsigned flags) { return (flags & Dockable::kFrameSizing) != 0; }
bool hasClose(unsigned flags) { return (flags & Dockable::kCloseButton) != 0; }

// Used on the wrapper's own window, this sends WM_WINDOWPOSCHANGING, so OnWindowPosChanging may
// replace the size asked for here with the one it works out with the dockable.
void setWindowSize(HWND hwnd, SIZE size) {
    SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Both values are in screen coordinates. A null window contains no point, and PtInRect leaves out
// the right and bottom edges.
bool pointIn(HWND window, POINT point) {
    if (!window)
        return false;
    RECT rect = Window::GetWindowRect(window);
    return PtInRect(&rect, point) != FALSE;
}

void invalidate(HWND hwnd, RECT rect) { InvalidateRect(hwnd, &rect, TRUE); }

} // namespace

// --- Geometry ----------------------------------------------------------------------------

bool DockWrapperGeometry::HasButton(unsigned flags) {
    return (flags & (Dockable::kCloseButton | Dockable::kExpandButton)) != 0;
}

int DockWrapperGeometry::ButtonCount(unsigned flags) {
    return ((flags & Dockable::kCloseButton) ? 1 : 0) + ((flags & Dockable::kExpandButton) ? 1 : 0);
}

// The strip is as deep as its deepest part: 16 with a button, with or without a gripper, 11 with a
// gripper alone, 3 with neither.
int DockWrapperGeometry::StripDepth(unsigned flags) { return HasButton(flags) ? 16 : hasGripper(flags) ? 11 : 3; }

namespace {
// This is StripDepth plus a margin of 3 at the far end: 16 + 3 = 19, 11 + 3 = 14, 3 + 3 = 6. A
// change to one set of numbers has to be made in the other.
int along(unsigned flags) { return Geometry::HasButton(flags) ? 19 : hasGripper(flags) ? 14 : 6; }
int across(unsigned flags) { return hasSizeBar(flags) ? 13 : 6; }
} // namespace

// The sides are tested as a mask, with top and bottom taking precedence. A top pane with a close
// button and a size bar gets 19 in width and 13 in height; a left pane with the same flags gets
// them swapped.
int DockWrapperGeometry::ExtraWidth(unsigned flags, int sides) {
    if (sides & (kDockTop | kDockBottom))
        return along(flags);
    if (sides & (kDockLeft | kDockRight))
        return across(flags);
    return 1;
}

int DockWrapperGeometry::ExtraHeight(unsigned flags, int sides) {
    if (sides & (kDockTop | kDockBottom))
        return across(flags);
    if (sides & (kDockLeft | kDockRight))
        return along(flags);
    return 1;
}

// The strip with buttons and gripper lies left of the dockable on horizontal sides and above it on
// vertical ones. The size bar precedes the dockable just in bottom and right panes, so only they
// use the larger inner offset of 9.
POINT DockWrapperGeometry::ClientOffset(int side, unsigned flags) {
    int depth = StripDepth(flags);
    int inner = hasSizeBar(flags) ? 9 : 3;
    switch (side) {
    case kDockTop:
        return POINT{depth, 3};
    case kDockBottom:
        return POINT{depth, inner};
    case kDockLeft:
        return POINT{3, depth};
    case kDockRight:
        return POINT{inner, depth};
    default:
        return POINT{0, 0};
    }
}

// On a horizontal side the height is handed back as it came, so clamping against the result
// affects the width alone. On a vertical side the width is 0 and the height is the limit.
SIZE DockWrapperGeometry::MinimumSize(int side, unsigned flags, int height) {
    int least = HasButton(flags) ? 16 : hasGripper(flags) ? 11 : 4;
    if (horizontal(side))
        return SIZE{least, height};
    return SIZE{0, least};
}

namespace {
// x of the first button on a vertical side, counted from the right end.
int verticalButtonX(int side, unsigned flags, SIZE window) {
    // A left pane has its size bar on the right edge, so the button moves in by a further 6: in a
    // window 200 wide it stands at 179 instead of 185. A right pane has the bar on the other edge
    // and uses 184 either way.
    if (side == kDockLeft)
        return window.cx - (hasSizeBar(flags) ? 21 : 15);
    return window.cx - 16;
}
} // namespace

POINT DockWrapperGeometry::CloseButtonOrigin(int side, unsigned flags, SIZE window) {
    if (horizontal(side))
        return POINT{2, ClientOffset(side, flags).y};
    return POINT{verticalButtonX(side, flags, window), 2};
}

// The expand button gives way to the close button by one step, downwards on a horizontal side and
// to the left on a vertical one. Without a close button the shift is 0 and it takes that button's
// place.
POINT DockWrapperGeometry::ExpandButtonOrigin(int side, unsigned flags, SIZE window) {
    int shift = hasClose(flags) ? kButtonStep : 0;
    if (horizontal(side))
        return POINT{2, ClientOffset(side, flags).y + shift};
    return POINT{verticalButtonX(side, flags, window) - shift, 2};
}

// On a horizontal side the buttons come first and push the gripper down. On a vertical side they
// stand at the right end, so they shorten the gripper in GripperSize but leave its origin alone.
POINT DockWrapperGeometry::GripperOrigin(int side, unsigned flags) {
    POINT offset = ClientOffset(side, flags);
    if (horizontal(side))
        return POINT{2, offset.y + kButtonStep * ButtonCount(flags)};
    return POINT{offset.x, 2};
}

// The length is what the window leaves after the buttons and the size bar. A top pane 100 high
// with a size bar and no buttons gives 100 - (4 + 0 + 9) = 87, a bottom one 86. In a small window
// the result can be zero or negative, which callers have to expect.
SIZE DockWrapperGeometry::GripperSize(int side, unsigned flags, SIZE window) {
    int buttons = kButtonStep * ButtonCount(flags);
    bool sizeBar = hasSizeBar(flags);
    if (horizontal(side)) {
        int end = !sizeBar ? 3 : side == kDockBottom ? 10 : 9;
        return SIZE{kGripper, window.cy - (4 + buttons + end)};
    }
    int end = !sizeBar ? 3 : side == kDockRight ? 11 : 9;
    return SIZE{window.cx - (4 + buttons + end), kGripper};
}

// The size bar lies on the edge that faces the middle of the frame: the far edge for top and left
// panes, the near edge at 0, 0 for bottom and right ones.
POINT DockWrapperGeometry::SizeBarOrigin(int side, SIZE window) {
    switch (side) {
    case kDockTop:
        return POINT{0, window.cy - kSizeBar};
    case kDockLeft:
        return POINT{window.cx - kSizeBar, 0};
    default:
        return POINT{0, 0};
    }
}

SIZE DockWrapperGeometry::SizeBarSize(int side, SIZE window) {
    if (horizontal(side))
        return SIZE{window.cx, kSizeBar};
    return SIZE{kSizeBar, window.cy};
}

// --- Class services ----------------------------------------------------------------------

TYX_DISPATCH_TOKEN(DockControlWrapper)

void* DockControlWrapper::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : Window::CastTo(token);
}

void DockControlWrapper::RegisterEvents() {
    using W = DockControlWrapper;
    // The links are function statics, built on the first call and alive until the program ends, so
    // the addresses given to AddLink stay valid. They hold member pointers, not an instance, and
    // serve every wrapper.
    static LinkWindowPosChanging<W> changing(&W::OnWindowPosChanging);
    static LinkWindowPosChanging<W> changed(&W::OnWindowPosChanged);
    static LinkVoid<W> paint(&W::OnPaint);
    static LinkButton<W> rightDown(&W::OnRButtonDown);
    static LinkButton<W> leftDown(&W::OnLButtonDown);
    static LinkButton<W> leftUp(&W::OnLButtonUp);
    static LinkButton<W> doubleClick(&W::OnLButtonDblClk);
    static LinkDrawItemReflect<W> drawItem(&W::OnDrawItem);
    static LinkVoid<W> close(&W::OnCloseClicked);
    static LinkVoid<W> expand(&W::OnExpandClicked);
    static LinkShowWindow<W> show(&W::OnShowWindow);
    static LinkTimer<W> timer(&W::OnTimer);
    static LinkNotify<W> toolTipText(&W::OnToolTipText);
    AddLink(WM_WINDOWPOSCHANGING, &changing);
    AddLink(WM_WINDOWPOSCHANGED, &changed);
    AddLink(WM_PAINT, &paint);
    AddLink(WM_RBUTTONDOWN, &rightDown);
    AddLink(WM_LBUTTONDOWN, &leftDown);
    AddLink(WM_LBUTTONUP, &leftUp);
    AddLink(WM_LBUTTONDBLCLK, &doubleClick);
    AddLink(WM_DRAWITEM, &drawItem);
    AddLink(EventKey(WM_COMMAND, kCloseId, kCloseId, BN_CLICKED), &close);
    AddLink(EventKey(WM_COMMAND, kExpandId, kExpandId, BN_CLICKED), &expand);
    AddLink(WM_SHOWWINDOW, &show);
    AddLink(WM_TIMER, &timer);
    // A tool of TTF_IDISHWND reports the wrapper's handle as its id, which
    // lies above 0xFFFF: every id is taken.
    AddLink(EventKey(WM_NOTIFY, 0, ~uint64_t(0), int64_t(uint32_t(TTN_GETDISPINFOW))), &toolTipText);
    Window::RegisterEvents();
}

// --- Construction -----------------------------------------------------------------------

DockControlWrapper::DockControlWrapper(Window* parent, DockControlInterface* control)
    : Window(parent, "", nullptr), DockBaseControlWrapper(control) {
    WindowAttributes& attributes = Attributes();
    // The window is created hidden and becomes visible through Show(). WS_CLIPCHILDREN keeps the
    // wrapper's own painting off the buttons, the size bar and the dockable.
    attributes.style = (attributes.style & ~DWORD(WS_VISIBLE)) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    // The buttons are made only when a dockable is given. UpdateButtons and ToggleExpanded test
    // the dockable and then use the buttons directly, so they count on a wrapper with a dockable
    // having been built with one.
    if (control) {
        SetBackgroundColor(control->GetBackgroundColor());
        closeButton_ = new DockCloseButton(this, kCloseId, control, -1);
        expandButton_ = new DockExpandButton(this, kExpandId, control);
    }
    // Made for every wrapper, whatever the flags say; SetupWindow and PlaceSizeBar show it only
    // for a dockable with kFrameSizing.
    sizeBar_ = new DockSizeBar(this);
}

DockControlWrapper::~DockControlWrapper() {
    if (toolTip_)
        DestroyWindow(toolTip_);
}

// The tool tip is owned by the wrapper's window and goes with it: its
// handle is dropped here, so that the destructor never destroys a later
// window that got the same handle.
void DockControlWrapper::OnDestroyed(WPARAM wParam, LPARAM lParam) {
    if (toolTip_ && IsWindow(toolTip_))
        DestroyWindow(toolTip_);
    toolTip_ = nullptr;
    Window::OnDestroyed(wParam, lParam);
}

const wchar_t* DockControlWrapper::GetClassName() const { return L"TYX:DockControlWrapper"; }

void DockControlWrapper::SetupWindow() {
    Window::SetupWindow();
    // Runs after the base setup because it resizes the real window and so needs its handle. With a
    // dockable present it also reads the client area of bar_, so the wrapper must belong to a bar
    // by now.
    RecalcSize();
    UpdateButtons();
    if (GetControl() && hasSizeBar(GetControl()->GetFlags()))
        sizeBar_->Window::ShowWindow(SW_SHOW);
    AddToolTip();
}

// Does nothing, so that visibility changes go through Show(), which keeps the kShown bit in step
// with the window.
BOOL DockControlWrapper::ShowWindow(int) { return 0; }

// --- Layout rectangle ----------------------------------------------------------------

void DockControlWrapper::UpdateSize() { RecalcSize(); }
// The rectangle layout_ is the wrapper's planned place and may differ from the real window until a
// resize is applied. OnWindowPosChanging copies each negotiated size back into it.
int DockControlWrapper::GetWidth() const { return layout_.right - layout_.left; }
int DockControlWrapper::GetHeight() const { return layout_.bottom - layout_.top; }
int DockControlWrapper::GetTop() const { return layout_.top; }
int DockControlWrapper::GetLeft() const { return layout_.left; }

// Shifts the planned rectangle and keeps its size; the window itself is not moved.
void DockControlWrapper::MoveTo(int x, int y) {
    int width = GetWidth(), height = GetHeight();
    layout_ = RECT{x, y, x + width, y + height};
}

// The top edge stays and the bottom follows: a rectangle from 10 to 50 given a height of 60 then
// runs from 10 to 70. SetWidth does the same from the left edge.
void DockControlWrapper::SetHeight(int height) { layout_.bottom = layout_.top + height; }
void DockControlWrapper::SetWidth(int width) { layout_.right = layout_.left + width; }
RECT DockControlWrapper::GetRect() const { return layout_; }
// The real window in screen coordinates, unlike GetRect, which returns the planned rectangle.
RECT DockControlWrapper::GetWindowRect() const { return Window::GetWindowRect(GetHandle()); }

// --- Dockable-facing operations -----------------------------------------------------

int DockControlWrapper::Show(bool show) {
    DockControlInterface* control = GetControl();
    if (!control)
        return 0;
    unsigned state = control->GetState();
    // The state bit changes before ControlChanged and before the window does, so code reached from
    // either already finds the new value. The final system call raises WM_SHOWWINDOW, which
    // OnShowWindow passes on to the dockable.
    control->SetState(show ? state | DockControlInterface::kShown : state & ~unsigned(DockControlInterface::kShown));
    ControlChanged(show ? 1 : 0);
    // The system's call: this class's ShowWindow does nothing.
    return ::ShowWindow(GetHandle(), show ? SW_SHOW : SW_HIDE);
}

void DockControlWrapper::Detach() {
    // The base part runs first, while the window still exists; the window is destroyed after it.
    DockBaseControlWrapper::Detach();
    Window::Destroy();
}

void DockControlWrapper::SettingChanged(WPARAM wParam, const char* section) {
    if (DockControlInterface* control = GetControl()) {
        // The dockable refreshes its colour first and the wrapper copies it afterwards. The other
        // way round the wrapper would keep the old background.
        control->RefreshBackground(wParam, section);
        SetBackgroundColor(control->GetBackgroundColor());
    }
}

void DockControlWrapper::ActiveChildChanged(Window* child, int state) {
    if (DockControlInterface* control = GetControl())
        control->ActiveChildChanged(child, state);
}

void DockControlWrapper::ExpandEnabledChanged() { UpdateButtons(); }

// Lets a press on a child count as a press on the wrapper, so that a hold there can start a drag
// too. The point goes through screen coordinates: with the child's client origin at 3, 16 in the
// wrapper, a press at 5, 5 arrives as 8, 21. Other messages are dropped.
void DockControlWrapper::ForwardMouseDown(Window* source, MSG* msg) {
    if (!source || !msg || msg->message != WM_LBUTTONDOWN)
        return;
    // Signed: a press left of or above the source's client origin stays negative.
    POINT point{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
    ClientToScreen(source->GetHandle(), &point);
    ScreenToClient(GetHandle(), &point);
    // WORD keeps the low 16 bits, so a negative coordinate survives the packing and can be read
    // back as signed: -5 travels as 0xFFFB.
    SendMessage(WM_LBUTTONDOWN, msg->wParam, MAKELPARAM(WORD(point.x), WORD(point.y)));
}

void DockControlWrapper::RequestLayout() {
    if (DockManager* manager = GetManager())
        if (Window* frame = manager->GetFrame())
            frame->SendMessage(DOCKM_RELAYOUT, 0, 0);
}

// Reads both settings from the dockable afresh each time, so a caller need not say which of them
// changed.
void DockControlWrapper::UpdateButtons() {
    DockControlInterface* control = GetControl();
    if (!control)
        return;
    closeButton_->Enable(control->GetCloseEnabled() != 0);
    expandButton_->Enable(control->GetExpandEnabled() != 0);
}

// Flips the flag and refreshes the button only. The change of size is the work of ApplyExpanded,
// which OnExpandClicked calls next.
void DockControlWrapper::ToggleExpanded() {
    DockControlInterface* control = GetControl();
    if (!control)
        return;
    control->SetExpanded(control->GetExpanded() ? 0 : 1);
    // Disabled and enabled again, so that it repaints with its other picture.
    expandButton_->Enable(false);
    expandButton_->Enable(true);
}

void DockControlWrapper::ToggleShow() {
    DockControlInterface* control = GetControl();
    if (!control)
        return;
    Show(!control->IsShown());
    RequestLayout();
}

void DockControlWrapper::AddToolTip() {
    DockControlInterface* control = GetControl();
    // A handle is required because the tip is owned by this window and the window is also its
    // tool. SetupWindow therefore calls this last.
    if (!control || !(control->GetFlags() & DockControlInterface::kToolTip) || !GetHandle())
        return;
    if (!toolTip_) {
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&classes);
        toolTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, GetHandle(), nullptr, nullptr,
                                   nullptr);
    }
    if (!toolTip_)
        return;
    TOOLINFOW tool{};
    tool.cbSize = 72;
    // With TTF_IDISHWND the id is a window handle and the whole window is the tool. TTF_SUBCLASS
    // lets the tip watch the mouse messages itself, so none have to be relayed to it.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetHandle();
    tool.uId = reinterpret_cast<UINT_PTR>(GetHandle());
    // No text is stored. The tip asks for it through TTN_GETDISPINFOW when it needs it and
    // OnToolTipText answers, so a changed title needs no update here.
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    ::SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void DockControlWrapper::ApplySize(const SIZE* size) {
    DockControlInterface* control = GetControl();
    if (!control || !size)
        return;
    // While kResizing is set, FitToLength, PlaceSizeBar and StartDrag turn their callers away. The
    // bit must be cleared again at the end or they would stay blocked. Just layout_ changes here;
    // ResizeWindowToRect carries it over to the window.
    control->SetState(control->GetState() | DockControlInterface::kResizing);
    SetWidth(size->cx);
    SetHeight(size->cy);
    control->SetState(control->GetState() & ~unsigned(DockControlInterface::kResizing));
}

void DockControlWrapper::ResizeWindowToRect() {
    setWindowSize(GetHandle(), SIZE{GetWidth(), GetHeight()});
    RequestLayout();
}

// Tries a change of thickness without applying it. On success it returns 1 with the new outer size
// and, in screen coordinates, a corner on the outer edge, which stays put. On refusal it returns
// 0, the size is 0 by 0 and the anchor is left untouched.
int DockControlWrapper::ResizeBy(int delta, SIZE* size, POINT* anchor) {
    *size = SIZE{0, 0};
    DockControlInterface* control = GetControl();
    if (!control)
        return 0;
    int side = control->GetSide();
    int extraWidth = GetExtraWidth(), extraHeight = GetExtraHeight();
    RECT window = GetWindowRect();
    SIZE out{};
    if (horizontal(side)) {
        // The dockable is asked about its own area, without decorations. For a top pane with a
        // size bar, planned 113 high and given a delta of 10, it is asked for 113 + 10 - 13 = 110,
        // and 13 is added back for an outer height of 123.
        SIZE p{GetWidth() - extraWidth, GetHeight() + delta - extraHeight};
        control->CalcSize(&p, &out, 1);
        // The change is accepted only if the dockable takes exactly the height asked for; one that
        // snaps to other heights refuses the step. The vertical branch tests the width in the same
        // way.
        if (out.cy != p.cy)
            return 0;
        *size = SIZE{p.cx + extraWidth, out.cy + extraHeight};
        ClampToMinimum(size);
        *anchor = side == kDockTop ? POINT{window.left, window.top} : POINT{window.left, window.bottom};
        return 1;
    }
    if (vertical(side)) {
        SIZE p{GetWidth() + delta - extraWidth, GetHeight() - extraHeight};
        control->CalcSize(&p, &out, 0);
        if (out.cx != p.cx)
            return 0;
        *size = SIZE{out.cx + extraWidth, p.cy + extraHeight};
        ClampToMinimum(size);
        *anchor = side == kDockLeft ? POINT{window.left, window.top} : POINT{window.right, window.top};
        return 1;
    }
    return 0;
}

// --- Geometry of this wrapper --------------------------------------------------------

int DockControlWrapper::Side() const { return GetControl() ? GetControl()->GetSide() : 0; }
unsigned DockControlWrapper::Flags() const { return GetControl() ? GetControl()->GetFlags() : 0; }

// Measures the real window, not layout_, so during OnWindowPosChanging it still gives the old
// size.
SIZE DockControlWrapper::WindowSize() const {
    RECT rect = GetWindowRect();
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

int DockControlWrapper::CalcExtraWidth(const DockControlInterface* control, int sides) {
    // A null dockable counts as one without flags, which gives 6 on a docked side and 1 on none.
    return Geometry::ExtraWidth(control ? control->GetFlags() : 0, sides);
}

int DockControlWrapper::CalcExtraHeight(const DockControlInterface* control, int sides) {
    return Geometry::ExtraHeight(control ? control->GetFlags() : 0, sides);
}

int DockControlWrapper::GetExtraWidth() const { return CalcExtraWidth(GetControl(), Side()); }
int DockControlWrapper::GetExtraHeight() const { return CalcExtraHeight(GetControl(), Side()); }

POINT DockControlWrapper::GetClientOffset() const {
    return GetControl() ? Geometry::ClientOffset(Side(), Flags()) : POINT{};
}

SIZE DockControlWrapper::GetMinimumSize() const {
    return Geometry::MinimumSize(Side(), Flags(), WindowSize().cy);
}

POINT DockControlWrapper::GetGripperOrigin() const {
    return GetControl() ? Geometry::GripperOrigin(Side(), Flags()) : POINT{};
}

SIZE DockControlWrapper::GetGripperSize() const { return Geometry::GripperSize(Side(), Flags(), WindowSize()); }

POINT DockControlWrapper::GetCloseButtonOrigin() const {
    return GetControl() ? Geometry::CloseButtonOrigin(Side(), Flags(), WindowSize()) : POINT{};
}

POINT DockControlWrapper::GetExpandButtonOrigin() const {
    return GetControl() ? Geometry::ExpandButtonOrigin(Side(), Flags(), WindowSize()) : POINT{};
}

POINT DockControlWrapper::GetSizeBarOrigin() const {
    return GetControl() ? Geometry::SizeBarOrigin(Side(), WindowSize()) : POINT{};
}

SIZE DockControlWrapper::GetSizeBarSize() const { return Geometry::SizeBarSize(Side(), WindowSize()); }

// Limits just the length along the docked side and leaves the thickness alone. A top pane with a
// button that comes out 10 wide becomes 16 wide.
void DockControlWrapper::ClampToMinimum(SIZE* size) const {
    SIZE least = GetMinimumSize();
    if (horizontal(Side()))
        size->cx = std::max(size->cx, least.cx);
    else if (vertical(Side()))
        size->cy = std::max(size->cy, least.cy);
}

int DockControlWrapper::GetBarAvailableWidth() const {
    // The client rectangle starts at 0, so its right edge is the width. With a bar 300 wide and
    // decorations of 19 the dockable may have 300 + 2 - 19 = 283. There is no check of bar_, so it
    // must be set before this is called.
    return Window::GetClientRect(bar_->GetHandle()).right + 2 - GetExtraWidth();
}

int DockControlWrapper::GetBarAvailableHeight() const {
    return Window::GetClientRect(bar_->GetHandle()).bottom + 2 - GetExtraHeight();
}

void DockControlWrapper::PassSizeToControl(const SIZE* size) {
    DockControlInterface* control = GetControl();
    if (control && (control->GetFlags() & (DockControlInterface::kSizable | DockControlInterface::kFrameSizing)))
        control->SetSize(size, false);
}

// Turns a requested outer size into one the dockable agrees to: decorations off, ask, decorations
// back on, clamp. Without a dockable the request is returned unchanged.
void DockControlWrapper::CalcWrapperSize(SIZE requested, SIZE* out) {
    DockControlInterface* control = GetControl();
    if (!control) {
        *out = requested;
        return;
    }
    int side = Side();
    SIZE available{requested.cx - GetExtraWidth(), requested.cy - GetExtraHeight()};
    int mode = (control->GetState() & DockControlInterface::kCollapsed) ? (horizontal(side) ? 6 : 7) : 8;
    control->CalcSize(&available, out, mode);
    // The dockable gets its own answer before the stretch below, so in a lane of its own the
    // wrapper can become longer than the dockable in it.
    PassSizeToControl(out);
    // The wrapper fills the bar's whole length here. With 283 available and an answer of 100, the
    // width becomes 283, and adding decorations of 19 gives 302.
    if (control->GetFlags() & DockControlInterface::kOwnLane) {
        if (horizontal(side))
            out->cx = std::max<LONG>(out->cx, GetBarAvailableWidth());
        else if (vertical(side))
            out->cy = std::max<LONG>(out->cy, GetBarAvailableHeight());
    }
    out->cx += GetExtraWidth();
    out->cy += GetExtraHeight();
    ClampToMinimum(out);
}

// Works out a size from the bar's length instead of from a request, leaving the thickness open as
// 0. It serves the first setup, UpdateSize and the return from the collapsed state.
void DockControlWrapper::RecalcSize() {
    DockControlInterface* control = GetControl();
    if (!control)
        return;
    int side = Side();
    bool isHorizontal = horizontal(side);
    SIZE available = isHorizontal ? SIZE{GetBarAvailableWidth(), 0} : SIZE{0, GetBarAvailableHeight()};
    SIZE out{};
    bool collapsed = (control->GetState() & DockControlInterface::kCollapsed) != 0;
    bool ownLane = (control->GetFlags() & DockControlInterface::kOwnLane) != 0;
    // These are two separate tests: a collapsed dockable in its own lane is asked twice, with the
    // lane's call coming last and writing to the same result.
    if (collapsed)
        control->CalcSize(&available, &out, isHorizontal ? 6 : 7);
    if (ownLane)
        control->CalcSize(&available, &out, isHorizontal ? 2 : 3);
    if (!collapsed && !ownLane)
        control->CalcSize(&available, &out, 9);
    out.cx += GetExtraWidth();
    out.cy += GetExtraHeight();
    ClampToMinimum(&out);
    // The resize passes through OnWindowPosChanging, which negotiates once more and updates
    // layout_. The buttons are placed only afterwards, since on vertical sides their origins
    // depend on the window's real width.
    setWindowSize(GetHandle(), out);
    if (isHorizontal)
        PlaceButtonsHorizontalSide();
    else
        PlaceButtonsVerticalSide();
}

// Takes and returns an outer width, decorations included. The result is 0 when FitToLength
// declines, so a caller must not take it for a real width. FitToHeight works alike.
int DockControlWrapper::FitToWidth(int width) { return FitToLength(SIZE{width - GetExtraWidth(), 0}, 0).cx; }

int DockControlWrapper::FitToHeight(int height) { return FitToLength(SIZE{0, height - GetExtraHeight()}, 1).cy; }

SIZE DockControlWrapper::FitToLength(SIZE available, int mode) {
    DockControlInterface* control = GetControl();
    // Only a sizable dockable is fitted, and not while it is collapsed or inside ApplySize.
    // Otherwise layout_ stays as it was and 0 by 0 is returned.
    if (!control || !(control->GetFlags() & DockControlInterface::kSizable) ||
        (control->GetState() & (DockControlInterface::kResizing | DockControlInterface::kCollapsed)))
        return SIZE{0, 0};
    SIZE out{};
    control->CalcSize(&available, &out, mode);
    out.cx += GetExtraWidth();
    out.cy += GetExtraHeight();
    ClampToMinimum(&out);
    // Records the result in layout_ alone; the window keeps its size until someone applies the
    // rectangle.
    SetWidth(out.cx);
    SetHeight(out.cy);
    return out;
}

// --- Placing the children --------------------------------------------------------------

void DockControlWrapper::PlaceControl() {
    if (DockControlInterface* control = GetControl()) {
        POINT offset = GetClientOffset();
        control->SetPosition(&offset, false);
    }
}

void DockControlWrapper::PlaceSizeBar() {
    DockControlInterface* control = GetControl();
    if (!control || !hasSizeBar(control->GetFlags()) || (control->GetState() & DockControlInterface::kResizing))
        return;
    HWND bar = sizeBar_->GetHandle();
    // IsWindowVisible also says no while a parent is hidden, so the bar may be told to show more
    // than once.
    if (!IsWindowVisible(bar))
        ::ShowWindow(bar, SW_SHOW);
    POINT origin = GetSizeBarOrigin();
    SIZE size = GetSizeBarSize();
    SetWindowPos(bar, nullptr, origin.x, origin.y, size.cx, size.cy, SWP_NOZORDER);
}

void DockControlWrapper::PlaceButton(Window* button, unsigned flag, POINT origin) {
    // A button whose flag is missing is neither moved nor shown. For the others SWP_SHOWWINDOW
    // makes the first placing also the moment they appear.
    if ((Flags() & flag) && button)
        SetWindowPos(button->GetHandle(), nullptr, origin.x, origin.y, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOZORDER);
}

void DockControlWrapper::PlaceButtonsHorizontalSide() {
    // Checks the side itself, as its vertical counterpart does, so RecalcSize can pick between the
    // two with a plain else even when there is no docked side.
    if (!horizontal(Side()))
        return;
    PlaceButton(closeButton_, DockControlInterface::kCloseButton, GetCloseButtonOrigin());
    PlaceButton(expandButton_, DockControlInterface::kExpandButton, GetExpandButtonOrigin());
}

void DockControlWrapper::PlaceButtonsVerticalSide() {
    if (!vertical(Side()))
        return;
    PlaceButton(expandButton_, DockControlInterface::kExpandButton, GetExpandButtonOrigin());
    PlaceButton(closeButton_, DockControlInterface::kCloseButton, GetCloseButtonOrigin());
}

void DockControlWrapper::ArrangeChildren(SIZE size) {
    int side = Side();
    if (!horizontal(side) && !vertical(side))
        return;
    // On vertical sides the buttons hang from the right end and must follow each change of width.
    // On horizontal sides their place does not depend on the window's size, so the placing done by
    // RecalcSize is enough.
    if (vertical(side))
        PlaceButtonsVerticalSide();
    // Compares thickness with the size noted in OnWindowPosChanging; an equal size counts as not
    // grown. A top pane going from 100 to 120 places the bar first, going back to 100 the dockable
    // first, so neither is moved onto the other.
    bool grew = horizontal(side) ? previousSize_.cy < size.cy : previousSize_.cx < size.cx;
    // A top or left pane that grows moves its size bar out of the way
    // first; a bottom or right one the other way round.
    if ((side == kDockTop || side == kDockLeft) == grew) {
        PlaceSizeBar();
        PlaceControl();
    } else {
        PlaceControl();
        PlaceSizeBar();
    }
}

// The bits of borderEdges_ are 1 top, 2 left, 4 right and 8 bottom, as DrawBorder uses them. Only
// the right and bottom lines move when the size changes, so only they are handled, and force
// repaints them even at an equal size.
void DockControlWrapper::InvalidateBorders(SIZE size, bool force) {
    HWND hwnd = GetHandle();
    SIZE previous = previousSize_;
    if ((borderEdges_ & 4) && (force || previous.cx != size.cx)) {
        // Both the new and the old place of the line are marked, one to draw it and one to wipe
        // it. Going from 200 to 220 wide marks columns 218 to 219 and 198 to 199.
        invalidate(hwnd, RECT{size.cx - 2, 0, size.cx, size.cy});
        invalidate(hwnd, RECT{previous.cx - 2, 0, previous.cx, previous.cy});
    }
    if ((borderEdges_ & 8) && (force || previous.cy != size.cy)) {
        invalidate(hwnd, RECT{0, previous.cy - 1, previous.cx, previous.cy});
        invalidate(hwnd, RECT{0, size.cy - 1, size.cx, size.cy});
    }
    // Paints at once instead of waiting for the next WM_PAINT from the queue.
    UpdateWindow(hwnd);
}

void DockControlWrapper::InvalidateDecorations(SIZE size, bool force) {
    unsigned flags = Flags();
    if (!((hasGripper(flags) && (flags & DockControlInterface::kSizable)) || hasSizeBar(flags)))
        return;
    HWND hwnd = GetHandle();
    SIZE previous = previousSize_;
    POINT origin = GetGripperOrigin();
    SIZE gripper = GetGripperSize();
    if (horizontal(Side())) {
        if (force || previous.cy != size.cy) {
            // Covers the end of the gripper in its old and its new place: going from 100 to 140
            // high, it runs from 84 to 140.
            invalidate(hwnd, RECT{origin.x, std::min(previous.cy, size.cy) - 16, origin.x + gripper.cx,
                                  std::max(previous.cy, size.cy)});
            UpdateWindow(hwnd);
        }
    } else if (vertical(Side())) {
        if (force || previous.cx != size.cx) {
            // On a vertical side the buttons stand between the gripper's end and the window's
            // edge, so the area reaches back by one more step for each of them.
            int k = 16 + DockWrapperGeometry::kButtonStep * DockWrapperGeometry::ButtonCount(flags);
            invalidate(hwnd, RECT{std::min(previous.cx, size.cx) - k, origin.y, std::max(previous.cx, size.cx),
                                  origin.y + gripper.cy});
            UpdateWindow(hwnd);
            if (closeButton_ && closeButton_->GetHandle()) {
                // Two moves make the close button paint itself again.
                RECT button = Window::GetWindowRect(closeButton_->GetHandle());
                // SetWindowPos takes a child's position in its parent's client coordinates, so the
                // screen rectangle is converted first.
                MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&button), 2);
                SetWindowPos(closeButton_->GetHandle(), nullptr, button.left + 1, button.top,
                             button.right - button.left - 2, button.bottom - button.top, SWP_NOZORDER);
                SetWindowPos(closeButton_->GetHandle(), nullptr, button.left, button.top,
                             button.right - button.left, button.bottom - button.top, SWP_NOZORDER);
            }
        }
    }
}

// --- Bindings ------------------------------------------------------------------------------

void DockControlWrapper::OnWindowPosChanging(WINDOWPOS* position) {
    // A plain move with zero sizes must pass untouched; otherwise the dockable would be asked
    // about an empty area and layout_ would be overwritten.
    if (!position->cx || !position->cy)
        return;
    SIZE out{};
    // Whoever resizes the window, the size is settled here with the dockable before the system
    // applies it, so the limits need not be repeated by each caller.
    CalcWrapperSize(SIZE{position->cx, position->cy}, &out);
    position->cx = out.cx;
    position->cy = out.cy;
    layout_.right = layout_.left + out.cx;
    layout_.bottom = layout_.top + out.cy;
    // The change has not been applied yet, so this is still the old size. OnWindowPosChanged
    // compares the new one with it.
    previousSize_ = WindowSize();
}

// All three calls compare with previousSize_, so it must keep the old size until they are done.
// The old and new borders are marked and painted before the children move.
void DockControlWrapper::OnWindowPosChanged(WINDOWPOS* position) {
    SIZE size{position->cx, position->cy};
    InvalidateBorders(size, false);
    InvalidateDecorations(size, false);
    ArrangeChildren(size);
}

void DockControlWrapper::OnPaint() {
    PAINTSTRUCT paint{};
    // BeginPaint and EndPaint run even for a hidden window, because they validate the update
    // region; without them WM_PAINT would keep coming. The inner block ends the Dc object before
    // EndPaint gives the handle back.
    HDC hdc = BeginPaint(GetHandle(), &paint);
    if (IsWindowVisible(GetHandle())) {
        Dc dc(hdc);
        RECT client = Window::GetClientRect(GetHandle());
        Draw(dc, client);
    }
    EndPaint(GetHandle(), &paint);
}

// The title must come after the gripper, because DrawTitle wipes part of the gripper's row to make
// room for its text.
void DockControlWrapper::Draw(Dc& dc, const RECT& client) {
    DrawBorder(dc, client);
    DrawGripper(dc, client);
    DrawTitle(dc, client);
}

WideString DockControlWrapper::TitleText(const DockControlInterface& control) {
    // The wide title wins; the narrow one is converted only when the wide one is empty.
    if (!control.GetWideTitle().IsEmpty())
        return control.GetWideTitle();
    return WideString(control.GetTitle().CStr());
}

RECT DockControlWrapper::TitleRect(int side, unsigned flags, SIZE window) {
    if (!vertical(side))
        return RECT{0, 0, 0, 0};
    POINT o = DockWrapperGeometry::GripperOrigin(side, flags);
    SIZE size = DockWrapperGeometry::GripperSize(side, flags, window);
    int depth = DockWrapperGeometry::StripDepth(flags);
    // A depth below 12 means a strip without buttons, 11 or 3 deep, which is too shallow for text.
    // With a button it is 16 and the title gets rows 1 to 14. The width test catches a window too
    // narrow for any gripper.
    if (size.cx <= 0 || depth < 12)
        return RECT{0, 0, 0, 0};
    return RECT{o.x, 1, o.x + size.cx, depth - 1};
}

void DockControlWrapper::DrawTitle(Dc& dc, const RECT& client) {
    DockControlInterface* control = GetControl();
    if (!control)
        return;
    RECT area = TitleRect(control->GetSide(), control->GetFlags(), SIZE{client.right, client.bottom});
    const WideString title = TitleText(*control);
    if (IsRectEmpty(&area) || title.IsEmpty())
        return;
    HDC hdc = dc.GetDc();
    HGDIOBJ previousFont = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    RECT measured = area;
    // DT_CALCRECT draws nothing and only adjusts the rectangle to the text, so the font has to be
    // selected beforehand.
    DrawTextW(hdc, title.CStr(), int(title.Length()), &measured, format | DT_CALCRECT);
    // The text stands at the start of the gripper's row, its dots after it.
    RECT text = area;
    // A title wider than the strip is cut to it, and DT_END_ELLIPSIS then marks the cut with dots.
    text.right = std::min(area.right, measured.right);
    RECT cleared = text;
    // Four more pixels are wiped as a gap before the first visible dot of the gripper: text ending
    // at 63 clears up to 67, or up to the end of the area if that comes first.
    cleared.right = std::min(area.right, text.right + 4);
    FillRect(hdc, &cleared, GetSysColorBrush(COLOR_BTNFACE));
    int previousMode = SetBkMode(hdc, TRANSPARENT);
    COLORREF previousColour = SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(hdc, title.CStr(), int(title.Length()), &text, format);
    // The device context belongs to the caller, so colour, mode and font are put back as they
    // were. The font is a stock object and needs no deleting.
    SetTextColor(hdc, previousColour);
    SetBkMode(hdc, previousMode);
    SelectObject(hdc, previousFont);
}

void DockControlWrapper::DrawBorder(Dc& dc, const RECT& client) {
    DockControlInterface* control = GetControl();
    if (!control)
        return;
    HDC hdc = dc.GetDc();
    Brush shadow(GetSysColor(COLOR_BTNSHADOW));
    Brush light(GetSysColor(COLOR_BTNHIGHLIGHT));
    int side = control->GetSide();
    LONG w = client.right, h = client.bottom;
    auto fill = [hdc](const Brush& brush, RECT rect) { FillRect(hdc, &rect, brush.GetBrush()); };
    // The order decides the corners, as later fills cover earlier ones: the highlights go over the
    // shadows, and the top line comes last. The right line starts at row 1 and leaves the top
    // corner free.
    if ((borderEdges_ & 4) && (horizontal(side) || vertical(side)))
        fill(shadow, RECT{w - 1, 1, w, h});
    if (borderEdges_ & 8)
        fill(shadow, RECT{0, h - 1, w, h});
    if (borderEdges_ & 2)
        fill(light, RECT{0, 0, 1, h});
    if (borderEdges_ & 1)
        fill(light, RECT{0, 0, w, 1});
}

void DockControlWrapper::DrawGripper(Dc& dc, const RECT& client) {
    DockControlInterface* control = GetControl();
    if (!control || !hasGripper(control->GetFlags()))
        return;
    HDC hdc = dc.GetDc();
    int side = control->GetSide();
    POINT o = DockWrapperGeometry::GripperOrigin(side, control->GetFlags());
    SIZE size = DockWrapperGeometry::GripperSize(side, control->GetFlags(), SIZE{client.right, client.bottom});
    Brush shadow(GetSysColor(COLOR_BTNSHADOW));
    Brush light(GetSysColor(COLOR_BTNHIGHLIGHT));
    // On a horizontal side the dots run down a column, on a vertical side along a row, so the
    // length is taken from the height or from the width.
    bool column = horizontal(side);
    int length = column ? size.cy : size.cx;
    int n = DockWrapperGeometry::DotCount(length);
    int first = DockWrapperGeometry::FirstDot(length);
    // Highlights first; the shadows overlap them up and to the left.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < n; ++i) {
            int at = first + DockWrapperGeometry::kDotPitch * i;
            // Each dot is 2 by 2 pixels. In a column with at = 0 the highlight covers x 4 to 5 and
            // y 1 to 2 from the origin, the shadow x 3 to 4 and y 0 to 1, so a light edge remains
            // at the lower right.
            RECT dot = column ? (pass == 0 ? RECT{o.x + 4, o.y + at + 1, o.x + 6, o.y + at + 3}
                                           : RECT{o.x + 3, o.y + at, o.x + 5, o.y + at + 2})
                              : (pass == 0 ? RECT{o.x + at, o.y + 5, o.x + at + 2, o.y + 7}
                                           : RECT{o.x + at - 1, o.y + 4, o.x + at + 1, o.y + 6});
            FillRect(hdc, &dot, (pass == 0 ? light : shadow).GetBrush());
        }
}

void DockControlWrapper::OnRButtonDown(UINT, POINT point) { ContextMenu(this, &point); }

void DockControlWrapper::OnLButtonDown(UINT, POINT point) {
    // The press is kept in screen coordinates because OnTimer compares it with the cursor, which
    // is given in those. The drag waits for the timer, and OnLButtonUp cancels it for a short
    // click.
    ClientToScreen(GetHandle(), &point);
    pressPoint_ = point;
    SetTimer(GetHandle(), kHoldTimer, kHoldDelay, nullptr);
}

void DockControlWrapper::OnLButtonUp(UINT, POINT) { KillTimer(GetHandle(), kHoldTimer); }

void DockControlWrapper::OnTimer(UINT_PTR id) {
    if (id != kHoldTimer)
        return;
    // A window timer repeats until it is killed, so it is stopped at its first tick, before a drag
    // can begin.
    KillTimer(GetHandle(), kHoldTimer);
    POINT cursor{};
    Window::GetCursorPos(&cursor);
    // The cursor must be on exactly the same pixel: pressed at 300, 200 and found at 301, 200, no
    // drag starts, and a new press is needed.
    if (cursor.x == pressPoint_.x && cursor.y == pressPoint_.y)
        StartDrag();
}

// Returns 0 when there is nothing to drag or the drag is refused, otherwise the manager's own
// result.
int DockControlWrapper::StartDrag() {
    DockControlInterface* control = GetControl();
    if (!control)
        return 0;
    RECT window = GetWindowRect();
    POINT cursor{};
    Window::GetCursorPos(&cursor);
    // This is the spot at which the window is held, measured from its top left corner: a cursor at
    // 130, 58 over a window at 100, 50 gives 30, 8.
    POINT offset{cursor.x - window.left, cursor.y - window.top};
    unsigned flags = control->GetFlags();
    unsigned state = control->GetState();
    if (!(flags & DockControlInterface::kDraggable))
        return 0;
    // A button is tested only if its flag is set. With the cursor over one, the hold belongs to
    // the button and no drag starts.
    if ((flags & DockControlInterface::kCloseButton) && closeButton_ && pointIn(closeButton_->GetHandle(), cursor))
        return 0;
    if ((flags & DockControlInterface::kExpandButton) && expandButton_ &&
        pointIn(expandButton_->GetHandle(), cursor))
        return 0;
    // A collapsed, hidden or currently resizing dockable stays where it is, even if it is
    // draggable.
    if ((state & (DockControlInterface::kCollapsed | DockControlInterface::kResizing)) ||
        !(state & DockControlInterface::kShown))
        return 0;
    DockManager* manager = control->GetManager();
    if (!manager)
        return 0;
    int inner = bar_ && bar_->IsInnerWrapper(this) ? 1 : 0;
    return manager->StartDrag(control->GetSide(), control, &cursor, &offset, inner);
}

void DockControlWrapper::OnLButtonDblClk(UINT, POINT) {
    // The hold timer is stopped first, so that a press still being timed cannot start a drag once
    // the dockable has been floated.
    KillTimer(GetHandle(), kHoldTimer);
    FloatOnDoubleClick();
}

void DockControlWrapper::FloatOnDoubleClick() {
    DockControlInterface* control = GetControl();
    if (!control)
        return;
    unsigned wanted = DockControlInterface::kFloatAllowed | DockControlInterface::kDoubleClickFloats;
    // Both bits are needed: floating must be allowed at all, and the double click must be enabled
    // as a way to do it.
    if ((control->GetFlags() & wanted) != wanted)
        return;
    DockManager* manager = control->GetManager();
    if (!manager || !manager->GetFrame())
        return;
    DockControlContainer* floating = manager->GetArea(kDockFloating);
    if (!floating)
        return;
    POINT cursor{};
    Window::GetCursorPos(&cursor);
    RECT empty{};
    floating->Drop(control, &cursor, &empty, kSideFloating, manager->GetFrame());
}

void DockControlWrapper::OnDrawItem(UINT, DRAWITEMSTRUCT*) {}

void DockControlWrapper::OnCloseClicked() {
    // Closing hides the wrapper and keeps the dockable, so ToggleShow can bring it back. The
    // layout is requested afterwards so that the frame sees the cleared kShown bit.
    Show(false);
    RequestLayout();
}

void DockControlWrapper::OnExpandClicked() {
    DockControlInterface* control = GetControl();
    if (!control)
        return;
    // Noted before the change, so that the border lines at this extent can be repainted at the end
    // even where the sizes compared are equal.
    SIZE noted = WindowSize();
    ToggleExpanded();
    // ToggleExpanded has already flipped the value, so this reads the new state and applies it.
    ApplyExpanded(control->GetExpanded());
    InvalidateBorders(noted, true);
}

void DockControlWrapper::ApplyExpanded(int expanded) {
    DockControlInterface* control = GetControl();
    if (!control)
        return;
    int side = control->GetSide();
    if (!horizontal(side) && !vertical(side))
        return;
    SIZE noted = WindowSize();
    if (!expanded) {
        RECT current{};
        control->GetSize(&current);
        // Kept so that the next expansion can restore it. The value has meaning only between a
        // collapse and that expansion, which sets it back to 0 by 0.
        savedSize_ = SIZE{current.right - current.left, current.bottom - current.top};
        SIZE none{0, 0}, out{};
        control->CalcSize(&none, &out, horizontal(side) ? 6 : 7);
        // The bit must be set before the window is resized, because CalcWrapperSize, reached
        // through OnWindowPosChanging, reads it to choose the collapsed modes 6 and 7.
        control->SetState(control->GetState() | DockControlInterface::kCollapsed);
        control->SetSize(&out, false);
        // Just the decorations remain along the docked side, 19 pixels with a button; the
        // thickness is kept at its noted value.
        setWindowSize(GetHandle(), horizontal(side) ? SIZE{GetExtraWidth(), noted.cy} : SIZE{noted.cx, GetExtraHeight()});
        RequestLayout();
        return;
    }
    // Cleared first, so that RecalcSize no longer asks for the collapsed size. The dockable then
    // gets its saved size back before it is asked again.
    control->SetState(control->GetState() & ~unsigned(DockControlInterface::kCollapsed));
    control->SetSize(&savedSize_, false);
    RecalcSize();
    RequestLayout();
    savedSize_ = SIZE{0, 0};
}

// The dockable follows the wrapper's window here, whether Show() or something else changed its
// visibility.
void DockControlWrapper::OnShowWindow(BOOL shown, UINT) {
    if (DockControlInterface* control = GetControl())
        control->Show(shown != 0);
}

int DockControlWrapper::OnToolTipText(UINT, NMHDR* header) {
    DockControlInterface* control = GetControl();
    if (!control || !header || header->code != TTN_GETDISPINFOW || !(control->GetFlags() & DockControlInterface::kToolTip))
        return 0;
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
    const WideString& title = control->GetWideTitle();
    // The tip gets a pointer, not a copy, so the title has to stay alive while the notification is
    // handled. Unlike in TitleText, the narrow title is no substitute: an empty wide title gives a
    // null text.
    info->lpszText = title.IsEmpty() ? nullptr : const_cast<wchar_t*>(title.CStr());
    return 0;
}

} // namespace tyx
