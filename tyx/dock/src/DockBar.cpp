// The dock bar: one edge's dock area, its lanes of docked wrappers, its
// place in the frame and its drop rules.

#include "tyx/DockBar.h"

#include "tyx/DockBarMenu.h"
#include "tyx/DockControlWrapper.h"
#include "tyx/DockManager.h"
#include "tyx/Links.h"

#include <algorithm>

namespace tyx {

// Runs the window that docks controls along one edge of a frame. Visible wrappers live in lanes_,
// a list of lanes that are lists of wrappers, while hidden_ keeps those taken out of view.
// InsertControl and Drop build a wrapper and let the layouter choose its slot; a layout pass then
// enters at Layout, where the layouter computes sizes, the bar places its own window and
// RepositionWrappers moves the wrappers. A released wrapper has lost its control but stays in its
// lane until PurgeReleased takes it out. manager_ turns null once DetachAll has run, so code that
// uses it tests it first.
TYX_DISPATCH_TOKEN(DockBar)

void* DockBar::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

void DockBar::RegisterEvents() {
    using B = DockBar;
    // The links are static and hold only member pointers, so one set serves every bar.
    static LinkNCPaint<B> ncPaint(&B::OnNcPaint);
    static LinkNCCalcSize<B> ncCalcSize(&B::OnNcCalcSize);
    static LinkMouseActivate<B> mouseActivate(&B::OnMouseActivate);
    static LinkButton<B> rightDown(&B::OnRButtonDown);
    static LinkDrawItem<B> drawItem(&B::OnDrawItem);
    static LinkMeasureItem<B> measureItem(&B::OnMeasureItem);
    static LinkSize<B> size(&B::OnSize);
    AddLink(WM_NCPAINT, &ncPaint);
    AddLink(WM_NCCALCSIZE, &ncCalcSize);
    AddLink(WM_MOUSEACTIVATE, &mouseActivate);
    AddLink(WM_RBUTTONDOWN, &rightDown);
    AddLink(WM_DRAWITEM, &drawItem);
    AddLink(WM_MEASUREITEM, &measureItem);
    AddLink(WM_SIZE, &size);
    Window::RegisterEvents();
}

DockBar::DockBar(Window* frame, DockManager* manager, int side)
    : Window(frame, "", nullptr), side_(side), manager_(manager), layouter_(new DockLayouter(this)) {
    // Clipping children keeps the bar's own background painting off the wrappers that sit on it.
    Attributes().style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    SetBackgroundColor(GetSysColor(COLOR_BTNFACE));
}

DockBar::~DockBar() {
    // RemoveArea has to come before DetachAll, which clears manager_ and so would leave the
    // manager holding a dead area.
    if (manager_)
        manager_->RemoveArea(this);
    DetachAll();
    delete layouter_;
}

const wchar_t* DockBar::GetClassName() const { return L"TYX:DockBar"; }

void DockBar::SetupWindow() {
    Window::SetupWindow();
    Window* frame = GetParent();
    RECT client = frame ? Window::GetClientRect(frame->GetHandle()) : RECT{};
    LONG w = client.right, h = client.bottom;
    // Used as x, y, width and height rather than as four edges. The bar starts with zero thickness
    // on its edge: in an 800 by 600 client area a right bar gets {800, 0, 0, 600}. The first
    // layout gives it its real thickness.
    RECT place{};
    switch (side_) {
    case kDockTop:
        place = RECT{0, 0, w, 0};
        break;
    case kDockBottom:
        place = RECT{0, h, w, 0};
        break;
    case kDockRight:
        place = RECT{w, 0, 0, h};
        break;
    default:
        place = RECT{0, 0, 0, h};
        break;
    }
    SetWindowPos(GetHandle(), nullptr, place.left, place.top, place.right, place.bottom, 0);
}

// --- Non-client edge, activation, menu ------------------------------------------------

void DockBar::OnNcPaint(HRGN) {
    HWND hwnd = GetHandle();
    // A window DC is needed because the two-pixel edge lies outside the client area; its origin is
    // the window's top left corner, hence the rectangle reduced to w and h.
    HDC dc = GetWindowDC(hwnd);
    if (!dc)
        return;
    RECT window = Window::GetWindowRect(hwnd);
    LONG w = window.right - window.left, h = window.bottom - window.top;
    HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    HBRUSH light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
    auto row = [&](LONG y, HBRUSH brush) {
        RECT line{0, y, w, y + 1};
        FillRect(dc, &line, brush);
    };
    // The sides tested here and below must match those in OnNcCalcSize, which reserves exactly
    // these rows. Otherwise the lines would be covered by the client area or leave an unpainted
    // strip.
    if (side_ == kDockTop || DockControlInterface::IsVerticalSide(side_)) {
        row(0, shadow);
        row(1, light);
    }
    if (side_ == kDockBottom || DockControlInterface::IsVerticalSide(side_)) {
        row(h - 2, shadow);
        row(h - 1, light);
    }
    ReleaseDC(hwnd, dc);
}

void DockBar::OnNcCalcSize(BOOL, RECT* rect) {
    // Top and bottom bars lose two rows at one end, vertical bars at both: a window 100 high
    // leaves a client height of 98 for a top bar and 96 for a left one.
    if (side_ == kDockTop || DockControlInterface::IsVerticalSide(side_))
        rect->top += 2;
    if (side_ == kDockBottom || DockControlInterface::IsVerticalSide(side_))
        rect->bottom -= 2;
    // A bar of zero height keeps an empty client rectangle, never an inverted one.
    if (rect->bottom < rect->top)
        rect->bottom = rect->top;
}

// Brings the frame forward but answers MA_NOACTIVATE, so the bar itself does not become the active
// window; the mouse message is still delivered.
int DockBar::OnMouseActivate(HWND, UINT, UINT) {
    if (manager_ && manager_->GetFrame())
        SetForegroundWindow(manager_->GetFrame()->GetHandle());
    return MA_NOACTIVATE;
}

void DockBar::OnRButtonDown(UINT, POINT point) {
    if (!manager_ || !manager_->GetBarMenu())
        return;
    // The point arrives in client coordinates, while a popup menu is placed in screen coordinates.
    ClientToScreen(GetHandle(), &point);
    manager_->GetBarMenu()->Track(this, &point);
}

// The bar passes itself as owner in OnRButtonDown, so Windows sends the owner-draw messages of the
// popup here. Anything but a menu item is left alone.
void DockBar::OnDrawItem(UINT, DRAWITEMSTRUCT* item) {
    if (manager_ && item && item->CtlType == ODT_MENU && manager_->GetBarMenu())
        manager_->GetBarMenu()->DrawItem(item);
}

void DockBar::OnMeasureItem(UINT, MEASUREITEMSTRUCT* item) {
    if (manager_ && item && item->CtlType == ODT_MENU && manager_->GetBarMenu())
        manager_->GetBarMenu()->MeasureItem(item);
}

// Keeps a running maximum: after widths of 800 and then 600 it is still 800.
void DockBar::OnSize(UINT, SIZE size) { widestWidth_ = std::max(widestWidth_, int(size.cx)); }

LRESULT DockBar::OnCommand(UINT id, HWND control, UINT code) {
    // Menu ids are offered to the manager first and go to the base only if it declines. The cast
    // to short matches the type of the command ids, so an id of 40000 is looked up as -25536.
    if (manager_ && manager_->ToggleBar(short(id)))
        return 0;
    return Window::OnCommand(id, control, code);
}

// Passes idle time to the controls in the lanes, not to hidden ones, and asks for no further idle
// calls by returning false.
bool DockBar::OnIdle(long count) {
    for (DockLane& lane : lanes_)
        for (DockBaseControlWrapper* wrapper : lane)
            if (!wrapper->IsReleased())
                if (DockControlInterface* control = wrapper->GetControl())
                    control->OnIdle(int(count));
    return false;
}

// --- By command id ------------------------------------------------------------------------

DockBaseControlWrapper* DockBar::FindWrapper(short id, bool inHidden) const {
    auto matches = [id](DockBaseControlWrapper* wrapper) {
        return !wrapper->IsReleased() && wrapper->GetControl() && wrapper->GetControl()->GetCommandId() == id;
    };
    if (inHidden) {
        for (DockBaseControlWrapper* wrapper : hidden_)
            if (matches(wrapper))
                return wrapper;
        return nullptr;
    }
    for (const DockLane& lane : lanes_)
        for (DockBaseControlWrapper* wrapper : lane)
            if (matches(wrapper))
                return wrapper;
    return nullptr;
}

bool DockBar::IsControlVisible(short id) { return FindWrapper(id, false) != nullptr; }

bool DockBar::UpdateControl(short id) {
    DockBaseControlWrapper* wrapper = FindWrapper(id, false);
    if (!wrapper)
        return false;
    wrapper->UpdateSize();
    return true;
}

bool DockBar::ShowControl(short id) {
    DockBaseControlWrapper* wrapper = FindWrapper(id, true);
    if (!wrapper)
        return false;
    wrapper->Show(true);
    RequestLayout();
    return true;
}

bool DockBar::HideControl(short id) {
    DockBaseControlWrapper* wrapper = FindWrapper(id, false);
    if (!wrapper)
        return false;
    wrapper->Show(false);
    RequestLayout();
    return true;
}

// Show is tried first, and it succeeds only for a hidden control. The short circuit matters:
// running HideControl after a successful show could undo it.
bool DockBar::ToggleControl(short id) { return ShowControl(id) || HideControl(id); }

// An id is taken even while its control is hidden, so both lists are searched.
bool DockBar::IsIdFree(short id) { return !FindWrapper(id, false) && !FindWrapper(id, true); }

// --- Broadcasts -------------------------------------------------------------------------------

void DockBar::NotifyClose(unsigned code, ULONG_PTR data) {
    for (DockLane& lane : lanes_)
        for (DockBaseControlWrapper* wrapper : lane)
            wrapper->NotifyClose(code, data);
    for (DockBaseControlWrapper* wrapper : hidden_)
        wrapper->NotifyClose(code, data);
}

// Stops at the first refusal, so later wrappers are not asked. Wrappers without a control are
// skipped because the base QueryClose answers 0 for them, which would count as a refusal and block
// closing.
bool DockBar::QueryClose(unsigned code, ULONG_PTR data) {
    for (DockLane& lane : lanes_)
        for (DockBaseControlWrapper* wrapper : lane)
            if (wrapper->GetControl() && !wrapper->QueryClose(code, data))
                return false;
    for (DockBaseControlWrapper* wrapper : hidden_)
        if (wrapper->GetControl() && !wrapper->QueryClose(code, data))
            return false;
    return true;
}

// The first control that takes the message ends the walk, so lane order decides priority. Hidden
// wrappers are not offered it.
bool DockBar::PreTranslateMessage(const MSG* msg) {
    for (DockLane& lane : lanes_)
        for (DockBaseControlWrapper* wrapper : lane)
            if (DockControlInterface* control = wrapper->GetControl())
                if (control->PreTranslateMessage(msg))
                    return true;
    return false;
}

void DockBar::ActiveChildChanged(Window* child, int state) {
    for (DockLane& lane : lanes_)
        for (DockBaseControlWrapper* wrapper : lane)
            wrapper->ActiveChildChanged(child, state);
}

void DockBar::SettingChanged(WPARAM wParam, const char* section) {
    for (DockLane& lane : lanes_)
        for (DockBaseControlWrapper* wrapper : lane)
            wrapper->SettingChanged(wParam, section);
    // The background was read from the system colours at construction and has to be read again
    // when settings change.
    SetBackgroundColor(GetSysColor(COLOR_BTNFACE));
    SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0, SWP_NOCOPYBITS | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
}

void DockBar::ControlChanged(DockBaseControlWrapper* wrapper, int how) {
    // Both lists go to the layouter by name, since a change may concern a wrapper in a lane or a
    // hidden one.
    layouter_->ControlChanged(wrapper, how, lanes_, hidden_);
}

// --- Layout ---------------------------------------------------------------------------------

void DockBar::Layout(RECT* available, int) { PlaceInRect(available); }

void DockBar::PlaceInRect(RECT* r) {
    // The layouter receives r itself and may shrink it, so the placement below works from this
    // copy of the space as it was on entry.
    const RECT entry = *r;
    SIZE size{};
    layouter_->Layout(&size, r, lanes_);
    HWND hwnd = GetHandle();
    switch (side_) {
    case kDockTop:
        // Across the edge the bar fills the whole entry rectangle; only its thickness comes from
        // the layouter.
        SetWindowPos(hwnd, nullptr, entry.left, entry.top, entry.right - entry.left, size.cy, SWP_NOZORDER);
        break;
    case kDockBottom: {
        DockControlContainer* top = manager_ ? manager_->GetArea(kDockTop) : nullptr;
        // A bottom bar is put behind the top bar in the z-order. Without a top bar the handle is
        // null, which SetWindowPos would read as HWND_TOP, so SWP_NOZORDER is set instead.
        HWND after = top && top->GetWindow() ? top->GetWindow()->GetHandle() : nullptr;
        SetWindowPos(hwnd, after, entry.left, entry.bottom - size.cy, entry.right - entry.left, size.cy,
                     after ? 0 : SWP_NOZORDER);
        break;
    }
    case kDockRight:
        // Vertical bars are two pixels narrower than the computed size, and the remaining
        // rectangle gets those two back below. With an entry right edge of 800 and a size of 102
        // the window starts at 700 and is 100 wide.
        SetWindowPos(hwnd, nullptr, entry.right - size.cx + 2, entry.top, size.cx - 2, entry.bottom - entry.top,
                     SWP_NOZORDER);
        if (!lanes_.empty())
            r->right += 2;
        break;
    case kDockLeft:
        SetWindowPos(hwnd, nullptr, entry.left, entry.top, size.cx - 2, entry.bottom - entry.top, SWP_NOZORDER);
        if (!lanes_.empty())
            r->left -= 2;
        break;
    default:
        break;
    }
    RepositionWrappers(0);
}

void DockBar::RepositionWrappers(UINT flags) {
    int count = 0;
    for (const DockLane& lane : lanes_)
        count += int(lane.size());
    // The count is only an initial capacity, so including released wrappers does no harm, and 1
    // stands in for an empty bar.
    HDWP positions = BeginDeferWindowPos(count > 0 ? count : 1);
    for (DockLane& lane : lanes_)
        for (DockBaseControlWrapper* wrapper : lane)
            if (!wrapper->IsReleased() && wrapper->GetWindow() && positions)
                positions = DeferWindowPos(positions, wrapper->GetWindow()->GetHandle(), nullptr, wrapper->GetLeft(),
                                           wrapper->GetTop(), wrapper->GetWidth(), wrapper->GetHeight(),
                                           flags | SWP_NOZORDER);
    if (positions)
        EndDeferWindowPos(positions);
    // Showing comes after the batch has moved the windows, so a wrapper does not first appear at
    // its old place.
    for (DockLane& lane : lanes_)
        for (DockBaseControlWrapper* wrapper : lane)
            if (!wrapper->IsReleased() && wrapper->GetControl() && wrapper->GetControl()->IsShown())
                wrapper->Show(true);
}

// --- Insertion, removal, drop ---------------------------------------------------------------

DockBaseControlWrapper* DockBar::MakeWrapper(DockControlInterface* control) {
    auto* wrapper = new DockControlWrapper(this, control);
    wrapper->SetBar(this);
    wrapper->Create();
    return wrapper;
}

bool DockBar::InsertControl(DockControlInterface* control, int x, int y) {
    if (!manager_ || !control)
        return false;
    // The control needs its window before a wrapper is built around it.
    if (!control->IsCreated())
        control->Create();
    control->SetDockState(0);
    DockBaseControlWrapper* wrapper = MakeWrapper(control);
    // The coordinates are handed on as they come, and no hit-test details exist for a direct
    // insertion, hence the null.
    if (!layouter_->Insert(x, y, lanes_, wrapper, nullptr)) {
        wrapper->Detach();
        return false;
    }
    // The control moves under the wrapper's window only after the layouter has accepted the
    // wrapper.
    AdoptControl(control, wrapper->GetWindow());
    RequestLayout();
    RepositionWrappers(0);
    return true;
}

// Takes the wrapper out of its lane without deleting it. A lane left empty is erased too, so
// removal leaves no empty lanes behind and later lanes move down by one index.
bool DockBar::RemoveWrapper(DockBaseControlWrapper* wrapper) {
    for (size_t i = 0; i < lanes_.size(); ++i) {
        auto found = std::find(lanes_[i].begin(), lanes_[i].end(), wrapper);
        if (found == lanes_[i].end())
            continue;
        lanes_[i].erase(found);
        if (lanes_[i].empty())
            lanes_.erase(lanes_.begin() + std::ptrdiff_t(i));
        return true;
    }
    return false;
}

bool DockBar::RemoveControl(DockControlInterface* control) {
    for (DockLane& lane : lanes_)
        for (DockBaseControlWrapper* wrapper : lane)
            if (!wrapper->IsReleased() && wrapper->GetControl() == control) {
                // This may erase the lane being walked, so the loops must not go on afterwards;
                // each path below returns. The wrapper pointer is a copy and remains usable.
                RemoveWrapper(wrapper);
                wrapper->Dismiss(manager_ ? manager_->GetFrame() : nullptr);
                RequestLayout();
                return true;
            }
    return false;
}

// Handles one released wrapper per call, because removal invalidates the loops. True means there
// may be more, so a caller that wants them all gone repeats until it gets false.
bool DockBar::PurgeReleased() {
    for (DockLane& lane : lanes_)
        for (DockBaseControlWrapper* wrapper : lane)
            if (wrapper->IsReleased()) {
                RemoveWrapper(wrapper);
                wrapper->Discard();
                RequestLayout();
                return true;
            }
    return false;
}

// Drops the bar's pointer to a wrapper from whichever list has it. It neither deletes the wrapper
// nor asks for a layout.
bool DockBar::ForgetWrapper(DockBaseControlWrapper* wrapper) {
    if (RemoveWrapper(wrapper))
        return true;
    auto found = std::find(hidden_.begin(), hidden_.end(), wrapper);
    if (found == hidden_.end())
        return false;
    hidden_.erase(found);
    return true;
}

void DockBar::DetachAll() {
    if (!manager_)
        return;
    // Unbinding may reach ForgetWrapper of this bar: walk copies.
    DockLanes lanes = lanes_;
    for (DockLane& lane : lanes)
        for (DockBaseControlWrapper* wrapper : lane)
            wrapper->Unbind();
    std::vector<DockBaseControlWrapper*> hidden = hidden_;
    for (DockBaseControlWrapper* wrapper : hidden)
        wrapper->Unbind();
    // Marks the bar as detached: a second DetachAll returns at once, and layout requests go
    // nowhere.
    manager_ = nullptr;
}

bool DockBar::HitTest(const RECT* r) {
    RECT b = GetRect();
    // Rectangles that only touch do not overlap: a bar spanning 0 to 30 vertically is missed by a
    // rectangle whose top is 30.
    return r->left < b.right && b.left < r->right && r->top < b.bottom && b.top < r->bottom;
}

RECT DockBar::GetRect() const { return Window::GetWindowRect(GetHandle()); }

void DockBar::RequestLayout() {
    if (manager_)
        manager_->RequestLayout();
}

// Returns 16 when r lies wholly inside the bar, borders included. Otherwise it adds 1, 2, 4 and 8
// for the top, right, bottom and left bar edges that r straddles. For a bar {0, 0, 800, 30} and r
// {100, 20, 200, 60} only the bottom edge is crossed, giving 4; with no edge crossed the result is
// 0.
int DockBar::EdgeFlags(const RECT& r) const {
    RECT b = GetRect();
    if (r.left >= b.left && r.right <= b.right && r.top >= b.top && r.bottom <= b.bottom)
        return 16;
    int flags = 0;
    if (r.top < b.top && b.top <= r.bottom)
        flags |= 1;
    if (r.left < b.right && b.right <= r.right)
        flags |= 2;
    if (r.top <= b.bottom && b.bottom < r.bottom)
        flags |= 4;
    if (r.left <= b.left && b.left < r.right)
        flags |= 8;
    return flags;
}

POINT DockBar::HitPosition(DockControlInterface* control, POINT cursor, const RECT& dragRect, int edgeFlags,
                           BarHittestInfo* info) {
    // Stays at {-1, -1} unless the layouter finds a place, and Drop reads a -1 in either
    // coordinate as a refusal.
    POINT position{-1, -1};
    layouter_->HitTest(&position, control, lanes_, GetRect(), cursor, dragRect, edgeFlags, info);
    return position;
}

POINT DockBar::FindControl(const DockControlInterface* control) const {
    for (size_t l = 0; l < lanes_.size(); ++l)
        for (size_t s = 0; s < lanes_[l].size(); ++s)
            if (!lanes_[l][s]->IsReleased() && lanes_[l][s]->GetControl() == control)
                return DockControlInterface::IsHorizontalSide(side_) ? POINT{LONG(s), LONG(l)} : POINT{LONG(l), LONG(s)};
    return POINT{-1, -1};
}

// Tells whether a window reaches the bar's inner edge, the one facing the middle of the frame. For
// a top bar ending at 60, a wrapper ending at 60 qualifies and one ending at 30 does not.
bool DockBar::IsInnerWrapper(const Window* window) const {
    if (!window)
        return false;
    RECT w = Window::GetWindowRect(window->GetHandle());
    RECT bar = GetRect();
    switch (side_) {
    case kDockTop:
        return w.bottom >= bar.bottom;
    case kDockLeft:
        return w.right >= bar.right;
    case kDockRight:
        return bar.left >= w.left;
    case kDockBottom:
        return bar.top >= w.top;
    default:
        return false;
    }
}

void DockBar::AdoptControl(DockControlInterface* control, Window* wrapper) {
    // A dockable need not be a window; one that is not has no parent to change.
    if (auto* window = dynamic_cast<Window*>(control))
        window->SetParent(wrapper);
}

bool DockBar::Drop(DockControlInterface* control, const POINT* cursor, const RECT* dragRect, int sideCode,
                   Window*) {
    // The drop code uses its own side values, which are translated here; an unknown code refuses
    // the drop.
    int newSide = 0;
    switch (sideCode) {
    case kSideTop:
        newSide = kDockTop;
        break;
    case kSideRight:
        newSide = kDockRight;
        break;
    case kSideBottom:
        newSide = kDockBottom;
        break;
    case kSideLeft:
        newSide = kDockLeft;
        break;
    default:
        return false;
    }
    if (!control || !cursor || !dragRect)
        return false;
    BarHittestInfo info;
    int edges = EdgeFlags(*dragRect);
    POINT p = HitPosition(control, *cursor, *dragRect, edges, &info);
    // Dropping a control where it already sits is refused, so nothing is rebuilt. The exception is
    // position {0, 0}, which goes through on a horizontal bar, or on a vertical one when the hit
    // kind is kHitTouch.
    if (control->GetSide() == side_) {
        POINT current = FindControl(control);
        if (p.x == current.x && p.y == current.y) {
            bool origin = p.x == 0 && p.y == 0;
            bool keep = origin && (DockControlInterface::IsHorizontalSide(side_) ||
                                   info.GetKind() == BarHittestInfo::kHitTouch);
            if (!keep)
                p = POINT{-1, -1};
        }
    }
    if (p.x == -1 || p.y == -1)
        return false;
    // The old wrapper is released only after the position is accepted. It lets go of the control
    // here and keeps its slot until PurgeReleased, so its later destruction cannot clear the
    // control's link to the new wrapper.
    if (DockBaseControlWrapper* old = control->GetWrapper())
        old->Release();
    // Read before SetSide overwrites it, because the side the control came from becomes its dock
    // state.
    int previous = control->GetSide();
    control->SetSide(newSide);
    control->SetDockState(previous);
    DockBaseControlWrapper* wrapper = MakeWrapper(control);
    AdoptControl(control, wrapper->GetWindow());
    return layouter_->Insert(int(p.x), int(p.y), lanes_, wrapper, &info);
}

} // namespace tyx
