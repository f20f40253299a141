// The size bar of a docked pane and its outline drag.

#include "tyx/DockSizeBar.h"

#include "tyx/DockControlWrapper.h"
#include "tyx/Gdi.h"
#include "tyx/Links.h"
#include "tyx/Module.h"

#include <cstdint>

namespace tyx {

namespace {

// 32 x 32 cursor masks, one bit a pixel, rows of 4 bytes: AND clear and
// XOR clear paint black, AND clear and XOR set white, AND set transparent.
// Each cursor: two bars across the drag direction with an arrowhead on
// each outer side, black with a white rim.
struct CursorMasks {
    uint8_t andMask[128];
    uint8_t xorMask[128];
};

// Draws the left-right shape (transposed for up-down) into the masks.
CursorMasks makeMasks(bool upDown) {
    bool black[32][32] = {};
    // Swapping the indices for up-down lets the shape below be written once. Points outside the 32
    // x 32 grid are dropped.
    auto set = [&](int x, int y) {
        if (x >= 0 && x < 32 && y >= 0 && y < 32) {
            if (upDown)
                black[x][y] = true;
            else
                black[y][x] = true;
        }
    };
    // Two vertical bars, 2 wide, 14 high, at x 14-15 and 17-18.
    for (int y = 9; y < 23; ++y)
        for (int x : {14, 15, 17, 18})
            set(x, y);
    // Shafts and arrowheads to the left and right.
    for (int x = 6; x < 14; ++x)
        set(x, 16);
    for (int x = 19; x < 27; ++x)
        set(x, 16);
    // Widens each arrowhead from tip to base: i = 1 fills rows 15-17 of columns 6 and 25, i = 4
    // fills rows 12-20 of columns 9 and 22.
    for (int i = 1; i <= 4; ++i)
        for (int y = 16 - i; y <= 16 + i; ++y) {
            set(5 + i, y);
            set(26 - i, y);
        }
    CursorMasks masks{};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool ink = black[y][x];
            // A rim pixel is not black itself but has a black pixel among its eight neighbours;
            // for a black pixel the search is skipped.
            bool rim = false;
            for (int dy = -1; dy <= 1 && !ink; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && nx < 32 && ny >= 0 && ny < 32 && black[ny][nx])
                        rim = true;
                }
            // The leftmost pixel is the high bit: pixel (18, 9) is bit 0x20 of byte 9 * 4 + 2 =
            // 38.
            uint8_t bit = uint8_t(0x80 >> (x % 8));
            // Both masks start at zero, so black needs no write. Rim sets just the XOR bit and the
            // rest just the AND bit; setting both would invert the screen.
            if (!ink && !rim)
                masks.andMask[y * 4 + x / 8] |= bit;
            if (rim && !ink)
                masks.xorMask[y * 4 + x / 8] |= bit;
        }
    return masks;
}

HINSTANCE libraryInstance() {
    Module* library = Module::LibraryModule();
    // Without a library module the cursors belong to the running executable.
    return library ? library->GetInstance() : GetModuleHandleW(nullptr);
}

} // namespace

TYX_DISPATCH_TOKEN(DockSizeBar)

void* DockSizeBar::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

void DockSizeBar::RegisterEvents() {
    using S = DockSizeBar;
    static LinkVoid<S> paint(&S::OnPaint);
    static LinkButton<S> move(&S::OnMouseMove);
    static LinkSetCursor<S> cursor(&S::OnSetCursor);
    // A cancelled mode ends the drag just as a button release does, and the size reached so far is
    // kept.
    static LinkVoid<S> cancel(&S::EndTrack);
    static LinkButton<S> down(&S::OnLButtonDown);
    static LinkButton<S> up(&S::OnLButtonUp);
    static LinkWindowPosChanging<S> changing(&S::OnWindowPosChanging);
    // WM_WINDOWPOSCHANGED carries the same WINDOWPOS structure, so the same link type serves both
    // messages.
    static LinkWindowPosChanging<S> changed(&S::OnWindowPosChanged);
    AddLink(WM_PAINT, &paint);
    AddLink(WM_MOUSEMOVE, &move);
    AddLink(WM_SETCURSOR, &cursor);
    AddLink(WM_CANCELMODE, &cancel);
    AddLink(WM_LBUTTONDOWN, &down);
    AddLink(WM_LBUTTONUP, &up);
    AddLink(WM_WINDOWPOSCHANGING, &changing);
    AddLink(WM_WINDOWPOSCHANGED, &changed);
    Window::RegisterEvents();
}

// The bar starts as a hidden, borderless child of the wrapper, whatever the default style held.
DockSizeBar::DockSizeBar(DockControlWrapper* wrapper) : Window(wrapper, "", nullptr), wrapper_(wrapper) {
    WindowAttributes& attributes = Attributes();
    attributes.style = (attributes.style & ~DWORD(WS_VISIBLE | WS_BORDER)) | WS_CHILD | WS_CLIPSIBLINGS |
                       WS_CLIPCHILDREN;
    // A 50 % checkerboard; monochrome rows are WORD aligned.
    static const WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    // The first byte of each row holds its 8 pixels: 0xAA is 10101010 and 0x55 is 01010101, so
    // neighbouring rows are shifted by one pixel.
    Bitmap pattern(8, 8, 1, 1, rows, nullptr);
    patternBrush_ = new Brush(pattern);
}

// The bar owns the cursors and the brush. The cursors are null if the window was never set up,
// hence the tests.
DockSizeBar::~DockSizeBar() {
    if (leftRightCursor_)
        DestroyCursor(leftRightCursor_);
    if (upDownCursor_)
        DestroyCursor(upDownCursor_);
    delete patternBrush_;
}

void DockSizeBar::SetupWindow() {
    Window::SetupWindow();
    SetWindowPos(GetHandle(), nullptr, 0, 0, 0, 0, SWP_NOZORDER);
    CreateCursors();
}

// Made once for the object: a window made again keeps them.
void DockSizeBar::CreateCursors() {
    HINSTANCE instance = libraryInstance();
    // Each cursor is tested by itself, so one that could not be made is tried again at the next
    // setup.
    if (!leftRightCursor_) {
        CursorMasks leftRight = makeMasks(false);
        // The hot spot (16, 16) is the middle of the shape, in the white gap between the two bars.
        leftRightCursor_ = CreateCursor(instance, 16, 16, 32, 32, leftRight.andMask, leftRight.xorMask);
    }
    if (!upDownCursor_) {
        CursorMasks upDown = makeMasks(true);
        upDownCursor_ = CreateCursor(instance, 16, 16, 32, 32, upDown.andMask, upDown.xorMask);
    }
}

// Asked of the control each time rather than stored, so a change of side takes effect at once; 0
// when there is no wrapper or control.
int DockSizeBar::Side() const {
    DockControlInterface* control = wrapper_ ? wrapper_->GetControl() : nullptr;
    return control ? control->GetSide() : 0;
}

// A collapsed pane offers neither the sizing cursor nor a drag. With no control the answer is
// false.
bool DockSizeBar::Collapsed() const {
    DockControlInterface* control = wrapper_ ? wrapper_->GetControl() : nullptr;
    return control && (control->GetState() & DockControlInterface::kCollapsed);
}

// --- Cursor ------------------------------------------------------------------------------

BOOL DockSizeBar::OnSetCursor(HWND window, UINT hitTest, UINT mouseMessage) {
    // TRUE keeps the cursor that OnMouseMove has set; the base handler could put another one back
    // over it.
    if (hitTest == HTCLIENT && window == GetHandle())
        return TRUE;
    if (tracking_ && !Collapsed())
        return TRUE;
    return Window::OnSetCursor(window, hitTest, mouseMessage);
}

void DockSizeBar::OnMouseMove(UINT, POINT point) {
    // During a drag a move resizes; otherwise it merely picks the cursor for the current side.
    if (tracking_) {
        Track(point);
        return;
    }
    if (Collapsed())
        return;
    int side = Side();
    ::SetCursor(DockControlInterface::IsHorizontalSide(side) ? upDownCursor_ : leftRightCursor_);
}

// --- The drag ------------------------------------------------------------------------------

void DockSizeBar::OnLButtonDown(UINT, POINT point) {
    // Set before tracking starts, as the first Track measures its delta from here.
    lastPoint_ = point;
    BeginTrack();
}

// Starts the drag that Track continues and EndTrack finishes. The outline is inverted onto the
// screen, so drawing it a second time erases it. For that, dragRect_ must always match the
// rectangle now on the screen while tracking_ is set.
void DockSizeBar::BeginTrack() {
    if (tracking_ || Collapsed())
        return;
    RECT rect = GetDragRect();
    DrawDragFrame(rect, kOutline);
    tracking_ = 1;
    dragRect_ = rect;
    // With the capture, moves and the release reach the bar even when the cursor has left it.
    SetCapture(GetHandle());
}

// Gives the wrapper's outline in screen coordinates. The corner comes from the window, the extent
// from the clip box of its window DC, whose own origin is dropped. A 200 x 300 clip box at (50,
// 40) gives right 250 and bottom 340, and kDockRight makes that 252 and 341.
RECT DockSizeBar::GetDragRect() const {
    HWND wrapper = wrapper_->GetHandle();
    RECT window = Window::GetWindowRect(wrapper);
    HDC dc = GetWindowDC(wrapper);
    RECT clip{};
    GetClipBox(dc, &clip);
    ReleaseDC(wrapper, dc);
    RECT r{window.left, window.top, window.left + (clip.right - clip.left), window.top + (clip.bottom - clip.top)};
    switch (Side()) {
    case kDockRight:
        r.right += 2;
        r.bottom += 1;
        break;
    case kDockLeft:
        r.bottom += 1;
        break;
    case kDockBottom:
        r.right += 1;
        r.bottom += 1;
        r.top += 2;
        break;
    case kDockTop:
        r.right += 1;
        break;
    default:
        break;
    }
    return r;
}

void DockSizeBar::Track(POINT point) {
    if (!tracking_)
        return;
    int side = Side();
    int delta = 0;
    // Down is positive on the top side and right on the left side; the opposite sides are
    // mirrored. On the bottom side a move from y 10 to y 4 gives 6.
    switch (side) {
    case kDockTop:
        delta = point.y - lastPoint_.y;
        break;
    case kDockBottom:
        delta = lastPoint_.y - point.y;
        break;
    case kDockLeft:
        delta = point.x - lastPoint_.x;
        break;
    case kDockRight:
        delta = lastPoint_.x - point.x;
        break;
    default:
        break;
    }
    SIZE size{};
    POINT anchor{};
    // Nothing is redrawn when the pointer has not moved along the sizing axis or ResizeBy refuses
    // the change.
    if (delta != 0 && wrapper_->ResizeBy(delta, &size, &anchor)) {
        RECT now = GetDragRect();
        RECT next{};
        // The anchor fixes one edge and the size sets the other: on the right side, anchor x 800
        // with a width of 200 spans 600 to 800. Only kDockRight reaches the default, since an
        // unknown side leaves delta at 0.
        switch (side) {
        case kDockTop:
            next = RECT{anchor.x, anchor.y, now.right, anchor.y + size.cy};
            break;
        case kDockBottom:
            next = RECT{anchor.x, anchor.y - size.cy, now.right, now.bottom};
            break;
        case kDockLeft:
            next = RECT{anchor.x, now.top - 1, anchor.x + size.cx, now.bottom + 1};
            break;
        default:
            next = RECT{anchor.x - size.cx, now.top - 1, anchor.x, now.bottom + 1};
            break;
        }
        // Needs the old dragRect_ to erase the outline, so the member is replaced only after this
        // call.
        MoveDragFrame(next, dragRect_);
        wrapper_->ApplySize(&size);
        dragRect_ = next;
    }
    // Updated after a refused resize too, so each delta covers one move: on the left side, x 10,
    // 14, 13 give 4 and then -1.
    lastPoint_ = point;
}

void DockSizeBar::OnLButtonUp(UINT, POINT) { EndTrack(); }

void DockSizeBar::EndTrack() {
    if (!tracking_)
        return;
    // Cleared first, so a further call during or after the release returns at once.
    tracking_ = 0;
    ReleaseCapture();
    // The second inversion erases the outline. It must come before the resize, which repaints the
    // pixels underneath and would leave traces of the pattern.
    DrawDragFrame(dragRect_, kOutline);
    wrapper_->ResizeWindowToRect();
    dragRect_ = RECT{};
}

// Inverts a frame t pixels thick inside the rectangle, in screen coordinates. It uses the screen
// DC, so the outline may cross other windows.
void DockSizeBar::DrawDragFrame(const RECT& r, int t) {
    HDC screen = GetDC(nullptr);
    if (!screen || !patternBrush_ || !patternBrush_->GetBrush()) {
        if (screen)
            ReleaseDC(nullptr, screen);
        return;
    }
    HGDIOBJ previous = SelectObject(screen, patternBrush_->GetBrush());
    LONG height = r.bottom - r.top;
    PatBlt(screen, r.left, r.top, t, height, PATINVERT);
    PatBlt(screen, r.right - t, r.top, t, height, PATINVERT);
    // The horizontal strips lie between the vertical ones, so no corner is inverted twice and
    // thereby lost: with a width of 100 and t = 4 they are 92 wide.
    PatBlt(screen, r.left + t, r.top, r.right - r.left - 2 * t, t, PATINVERT);
    PatBlt(screen, r.left + t, r.bottom - t, r.right - r.left - 2 * t, t, PATINVERT);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
}

namespace {
// The 4-pixel ring of a rectangle as a region (the caller deletes it).
HRGN ringRegion(const RECT& r) {
    HRGN outer = CreateRectRgnIndirect(&r);
    RECT inside{r.left + DockSizeBar::kOutline, r.top + DockSizeBar::kOutline, r.right - DockSizeBar::kOutline,
                r.bottom - DockSizeBar::kOutline};
    // A rectangle under 8 pixels wide or high would turn the inset inside out; the intersection
    // makes it empty, and the ring is then the whole rectangle.
    IntersectRect(&inside, &inside, &r);
    HRGN inner = CreateRectRgnIndirect(&inside);
    // The inner region lies within the outer one, so XOR just cuts it out.
    CombineRgn(outer, outer, inner, RGN_XOR);
    DeleteObject(inner);
    return outer;
}
} // namespace

// Moves the outline in one inversion, without erasing it whole first, which would flicker.
void DockSizeBar::MoveDragFrame(const RECT& next, const RECT& previous) {
    HDC screen = GetDC(nullptr);
    if (!screen || !patternBrush_ || !patternBrush_->GetBrush()) {
        if (screen)
            ReleaseDC(nullptr, screen);
        return;
    }
    HRGN fresh = ringRegion(next);
    HRGN old = ringRegion(previous);
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // Keeps the pixels that lie in just one ring. Inverting those erases the old outline and draws
    // the new one, while shared pixels stay as they are: when only the right edge moves, the left
    // strip is not touched.
    if (clip)
        CombineRgn(clip, old, fresh, RGN_XOR);
    SelectClipRgn(screen, clip ? clip : fresh);
    RECT box{};
    // The fill covers the bounding box of the clip region, and the clipping confines it to the
    // ring pixels.
    GetClipBox(screen, &box);
    HGDIOBJ brush = SelectObject(screen, patternBrush_->GetBrush());
    PatBlt(screen, box.left, box.top, box.right - box.left, box.bottom - box.top, PATINVERT);
    // SelectClipRgn works with a copy, so the regions are still ours to delete below.
    SelectClipRgn(screen, nullptr);
    SelectObject(screen, brush);
    if (clip)
        DeleteObject(clip);
    DeleteObject(fresh);
    DeleteObject(old);
    ReleaseDC(nullptr, screen);
}

// --- Painting and invalidation ---------------------------------------------------------

void DockSizeBar::OnPaint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(GetHandle(), &paint);
    RECT client = Window::GetClientRect(GetHandle());
    LONG w = client.right, h = client.bottom;
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    HBRUSH light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
    // The pens are created here and must be deleted; the system colour brushes above belong to
    // Windows and must not be.
    HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN lightPen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    FillRect(dc, &client, face);
    HGDIOBJ previous = SelectObject(dc, dark);
    auto line = [dc](int x0, int y0, int x1, int y1) {
        MoveToEx(dc, x0, y0, nullptr);
        LineTo(dc, x1, y1);
    };
    switch (Side()) {
    case kDockTop:
    case kDockBottom: {
        RECT frame{1, 0, w, h - 1};
        FrameRect(dc, &frame, light);
        // Drawn over the light frame. LineTo omits its end point: in a 100 x 6 bar this darkens
        // row 4 from x 0 to 98 and the next line darkens column 98, leaving column 99 light.
        line(0, h - 2, w - 1, h - 2);
        line(w - 2, 0, w - 2, h - 1);
        break;
    }
    case kDockLeft: {
        RECT frame{1, 0, w - 1, h};
        FrameRect(dc, &frame, light);
        // Covers the right column of the light frame, so light remains at the left, top and
        // bottom.
        line(w - 2, 0, w - 2, h);
        break;
    }
    case kDockRight:
        SelectObject(dc, lightPen);
        line(0, 0, 0, h);
        SelectObject(dc, dark);
        line(w - 2, 0, w - 2, h);
        break;
    default:
        break;
    }
    // A pen must not be deleted while selected, so the old one goes back first.
    SelectObject(dc, previous);
    DeleteObject(dark);
    DeleteObject(lightPen);
    EndPaint(GetHandle(), &paint);
}

void DockSizeBar::OnWindowPosChanging(WINDOWPOS*) {
    RECT rect = Window::GetWindowRect(GetHandle());
    // The window still has its old size at this point; OnWindowPosChanged needs it to find the old
    // edge.
    previousSize_ = SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Repaints just the 2-pixel ends where the edge lines sit, for both sizes. When a horizontal bar
// grows from 100 to 140, x 98-100 still shows the old edge and x 138-140 needs the new one. On the
// other sides the bottom ends are used.
void DockSizeBar::OnWindowPosChanged(WINDOWPOS* position) {
    HWND hwnd = GetHandle();
    SIZE n{position->cx, position->cy}, p = previousSize_;
    RECT rects[2];
    if (DockControlInterface::IsHorizontalSide(Side())) {
        rects[0] = RECT{n.cx - 2, 0, n.cx, n.cy};
        rects[1] = RECT{p.cx - 2, 0, p.cx, p.cy};
    } else {
        rects[0] = RECT{0, p.cy - 2, p.cx, p.cy};
        rects[1] = RECT{0, n.cy - 2, n.cx, n.cy};
    }
    InvalidateRect(hwnd, &rects[0], TRUE);
    InvalidateRect(hwnd, &rects[1], TRUE);
    // Paints at once, without waiting for the queue to run empty, so the edges keep up with the
    // resize.
    UpdateWindow(hwnd);
}

} // namespace tyx
