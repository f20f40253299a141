// Zoom steps, the visible image rectangle, the scroll bars a zoom needs and
// the scroll codes of the image view.
//
// Scroll units: both bars count tenths of a display pixel. At zoom z the
// horizontal range is 0 to trunc(image width x z) x 10 and the page the
// client width x 10; a position p starts the visible area p x 0.1 / z image
// pixels from the image's left (top) edge.

#include "views/ImageView.h"
#include "views/ViewMath.h"

#include "document/ImageDoc.h"

#include <algorithm>
#include <cmath>

namespace {

// ZoomSteps has to run from the largest zoom down to the smallest: the searches below depend on
// that order, so a lower index means a larger picture and lastStep is the strongest reduction.
constexpr int lastStep = ImageView::ZoomStepCount - 1;

LONG width(const RECT& r) { return r.right - r.left; }
LONG height(const RECT& r) { return r.bottom - r.top; }

} // namespace

// Maps an arbitrary zoom, such as one left by FitToView, to the index of the closest step. Values
// beyond either end take the end step.
int ImageView::NearestZoomStep(double z) {
    if (z >= ZoomSteps[0]) return 0;
    // Written as a negated comparison so that a NaN also ends here. It guarantees that z lies
    // above the last step, which is what stops the loop below inside the table.
    if (!(z > ZoomSteps[lastStep])) return lastStep;
    int i = 1;
    while (!(ZoomSteps[i] < z)) ++i;
    // Step i is now the first one below z and i - 1 the one at or above it. The midpoint between
    // them decides, and a tie goes to the larger zoom.
    return z >= (ZoomSteps[i] + ZoomSteps[i - 1]) * 0.5 ? i - 1 : i;
}

// Picks the largest step at which the whole image fits, without enlarging it. An image of 1000 x
// 500 in 600 x 400 gives f = min(0.8, 0.6) = 0.6, so the first step not above 0.6 is returned. If
// even the smallest step is too large, that step is returned anyway.
double ImageView::FitZoomStep(int imageWidth, int imageHeight, int availableWidth, int availableHeight) {
    if (imageWidth <= 0 || imageHeight <= 0) return 1.0;
    const double f = std::min(double(availableHeight) / imageHeight, double(availableWidth) / imageWidth);
    if (f >= 1.0) return 1.0;
    for (double step : ZoomSteps)
        if (step <= f) return step;
    return ZoomSteps[lastStep];
}

// One line moves by one image pixel, rounded to whole scroll units: 10 units at zoom 1, 25 at zoom
// 2.5.
int ImageView::LineStep(double zoom) { return truncatedToInt(10.0 * zoom + 0.5); }

// Decides which bars zoom z needs, regardless of which ones are showing now. Each bar takes room
// from the other direction, so one can force the other. With 100 x 100 free, bars 17 thick and an
// image of 110 x 90, the width needs a horizontal bar, which leaves a height of 83, less than 90,
// so both are needed.
int ImageView::NeededScrollBars(double z, const Geometry& g) {
    const int zoomedWidth = truncatedToInt(g.image.cx * z);
    const int zoomedHeight = truncatedToInt(g.image.cy * z);
    RECT r = g.client;
    // Adds back the room taken by bars now on screen, so the test starts from the area without
    // bars. Otherwise the answer would depend on the previous state.
    if (g.showsVerticalBar) r.right += g.verticalBarWidth;
    if (g.showsHorizontalBar) r.bottom += g.horizontalBarHeight;
    bool vertical = height(r) < zoomedHeight;
    if (vertical) r.right -= g.verticalBarWidth;
    const bool horizontal = width(r) < zoomedWidth;
    if (horizontal) r.bottom -= g.horizontalBarHeight;
    // The height is tested again because the horizontal bar may just have reduced it. The width
    // needs no second test: if the vertical bar is first found necessary here, the horizontal one
    // is already set.
    vertical = vertical || height(r) < zoomedHeight;
    if (vertical && horizontal) return BothScrollBars;
    if (vertical) return VerticalScrollBar;
    if (horizontal) return HorizontalScrollBar;
    return NoScrollBars;
}

// Returns the visible part in image pixels, limited in size to the image. z must be above zero,
// since it is a divisor. The scroll position counts just for a direction that needs a bar at z;
// otherwise the area starts at 0. Position 250 at zoom 2 is 25 display pixels, so the shift is
// 12.5 image pixels.
ImageView::DoubleRect ImageView::GetVisibleRect(double z, const Geometry& g) {
    const int needed = NeededScrollBars(z, g);
    DoubleRect v{0.0, 0.0, std::min(width(g.client) / z, double(g.image.cx)),
                 std::min(height(g.client) / z, double(g.image.cy))};
    if (NeedsHorizontalBar(needed)) {
        const double shift = g.horizontalPosition * 0.1 / z;
        v.left += shift;
        v.right += shift;
    }
    if (NeedsVerticalBar(needed)) {
        const double shift = g.verticalPosition * 0.1 / z;
        v.top += shift;
        v.bottom += shift;
    }
    return v;
}

// Returns the image pixel under a client point, or {-1, -1} when the point is off the picture.
// Callers pass that pair on as "no pixel". Right and bottom edges count as outside.
POINT ImageView::ClientToImage(POINT p, double zoom, const Geometry& g) {
    const Layout layout = ComputeLayout(zoom, g);
    auto inside = [&p](const RECT& r) { return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom; };
    if (!(zoom > 0.0) || !inside(layout.client) || !inside(layout.destination)) return POINT{-1, -1};
    const DoubleRect visible = GetVisibleRect(zoom, g);
    return POINT{truncatedToInt((p.x - layout.destination.left) / zoom + visible.left),
                 truncatedToInt((p.y - layout.destination.top) / zoom + visible.top)};
}

double ImageView::ZoomInStep(double zoom) { return ZoomSteps[std::max(NearestZoomStep(zoom) - 1, 0)]; }

// Gives the next smaller step, or nothing if the picture would then be drawn 4 pixels wide or
// less.
std::optional<double> ImageView::ZoomOutStep(double zoom, const Geometry& g) {
    const double z = ZoomSteps[std::min(NearestZoomStep(zoom) + 1, lastStep)];
    const RECT destination = ComputeLayout(z, g).destination;
    if (destination.right - destination.left > 4) return z;
    return std::nullopt;
}

// Finds the scroll positions that keep the image point in the middle of the view there after a
// zoom change. With a 1000 pixel wide image, a 200 pixel client and position 4000 at zoom 1, the
// view spans 400 to 600 and its centre is 500. At zoom 2 it is 100 wide, so the position becomes
// (500 - 50) x 20 = 9000, which starts the view at 450.
std::optional<POINT> ImageView::CentredScrollPositions(double oldZoom, double newZoom, const Geometry& g) {
    const DoubleRect old = GetVisibleRect(oldZoom, g);
    if (old.IsEmpty()) return std::nullopt;
    const double cx = old.left + (old.right - old.left) * 0.5;
    const double cy = old.top + (old.bottom - old.top) * 0.5;
    // Just the size of this rectangle is used; its offset, still based on the old position,
    // cancels out in the subtraction.
    const DoubleRect next = GetVisibleRect(newZoom, g);
    return POINT{truncatedToInt((cx - (next.right - next.left) * 0.5) * (10.0 * newZoom) + 0.5),
                 truncatedToInt((cy - (next.bottom - next.top) * 0.5) * (10.0 * newZoom) + 0.5)};
}

// Scales a position with its range, so 3000 of 10000 becomes 6000 of 20000. An empty range on
// either side gives 0, which also avoids dividing by zero. The product is formed in double so that
// it can't overflow an int.
int ImageView::KeptScrollPosition(int position, int oldRangeMax, int newRangeMax) {
    if (newRangeMax == oldRangeMax) return position;
    if (oldRangeMax <= 0 || newRangeMax <= 0) return 0;
    return truncatedToInt(double(position) * newRangeMax / oldRangeMax + 0.5);
}

// Turns a scroll code into a decision without touching the bar; Scroll carries it out. Stay means
// there is nothing to do, and Default leaves the code to the window's default handling.
ImageView::ScrollStep ImageView::ScrollCommand(int code, int position, int page, int rangeMax, int trackPosition,
                                               double zoom) {
    // The furthest position that still fills the page. With range 20000 and page 5000 it is 15000,
    // so a page down from 12000 stops at 15000 instead of 17000.
    const int last = rangeMax - page;
    const ScrollStep stay{ScrollStep::Stay, position};
    auto move = [](int to) { return ScrollStep{ScrollStep::Move, to}; };
    switch (code) {
    case SB_LINEUP: return position == 0 ? stay : move(std::max(position - LineStep(zoom), 0));
    case SB_LINEDOWN: return position >= last ? stay : move(std::min(position + LineStep(zoom), last));
    case SB_PAGEUP: return position <= 0 ? stay : move(std::max(position - page, 0));
    case SB_PAGEDOWN: return position >= last ? stay : move(std::min(position + page, last));
    // The tracking codes have already moved the view during the drag, so releasing the thumb needs
    // no further move.
    case SB_THUMBPOSITION: return stay;
    case SB_THUMBTRACK: return trackPosition == position ? stay : move(std::min(trackPosition, last));
    case SB_TOP: return move(0);
    case SB_BOTTOM: return move(last);
    default: return ScrollStep{ScrollStep::Default, position};
    }
}

// --- The window's zoom, scroll bars, panning and reports -----------------------------------

ImageView::Geometry ImageView::CurrentGeometry() {
    Geometry g;
    g.image = ImageSize();
    g.client = tyx::Window::GetClientRect(GetHandle());
    const DWORD style = GetHandle() ? DWORD(GetWindowLongW(GetHandle(), GWL_STYLE)) : 0;
    g.showsVerticalBar = (style & WS_VSCROLL) != 0;
    g.showsHorizontalBar = (style & WS_HSCROLL) != 0;
    g.verticalBarWidth = GetSystemMetrics(SM_CXVSCROLL);
    g.horizontalBarHeight = GetSystemMetrics(SM_CYHSCROLL);
    if (GetHandle()) {
        g.horizontalPosition = horizontalBar_.GetPos();
        g.verticalPosition = verticalBar_.GetPos();
    }
    g.maxDraw = SIZE{maxDrawWidth_, maxDrawHeight_};
    return g;
}

ImageView::DoubleRect ImageView::GetVisibleRect(double z) { return GetVisibleRect(z, CurrentGeometry()); }

POINT ImageView::ClientToImage(POINT at) { return ClientToImage(at, zoom_, CurrentGeometry()); }

// Changes the zoom about the centre of the view. The new positions must be worked out while zoom_
// and the bars still hold the old state, so this comes before the assignment.
void ImageView::SetZoom(double z, bool redraw) {
    if (z == zoom_) return;
    if (const auto positions = CentredScrollPositions(zoom_, z, CurrentGeometry())) {
        horizontalBar_.SetPos(positions->x);
        verticalBar_.SetPos(positions->y);
    }
    zoom_ = z;
    UpdateTitle();
    // Passing false keeps the centred positions just set; true would scale them a second time to
    // the new range.
    UpdateScrollBars(false);
    if (redraw) InvalidateRect(GetHandle(), nullptr, TRUE);
    // The mouse may not have moved, but the image pixel beneath it has changed, so the document is
    // told the new one.
    POINT cursor{};
    if (GetHandle() && tyx::Window::GetCursorPos(&cursor) && ScreenToClient(GetHandle(), &cursor))
        if (ImageDoc* doc = GetImageDoc()) {
            const POINT at = ClientToImage(cursor);
            doc->NotifyCursorMoved(0, at.x, at.y);
        }
}

void ImageView::ZoomIn() { SetZoom(ZoomInStep(zoom_), true); }

void ImageView::ZoomOut() {
    if (const auto z = ZoomOutStep(zoom_, CurrentGeometry())) SetZoom(*z, true);
}

void ImageView::ActualSize() { SetZoom(1.0, true); }

// Fits the image to the window as it would be without scroll bars. The result isn't tied to
// ZoomSteps and may enlarge the image.
void ImageView::FitToView() {
    const Geometry g = CurrentGeometry();
    double w = width(g.client), h = height(g.client);
    if (g.showsVerticalBar) w += g.verticalBarWidth;
    if (g.showsHorizontalBar) h += g.horizontalBarHeight;
    if (g.image.cx <= 0 || g.image.cy <= 0) return;
    // The extra half pixel keeps truncation from losing a pixel. For a width of 100 and an image
    // of 300, the zoom is 0.335 and 300 x 0.335 = 100.5 truncates to 100, which fits exactly and
    // needs no bar.
    SetZoom(std::min((h + 0.5) / g.image.cy, (w + 0.5) / g.image.cx), true);
}

// Brings both bars in line with zoom, image and window size. With keep, positions are scaled to
// the new range; without it, they stay as the caller set them.
void ImageView::UpdateScrollBars(bool keep) {
    if (!displayBuffer_.handle || IsReducedPreview() || scrollUpdateDepth_ || !GetHandle()) {
        NotifyVisibleArea();
        return;
    }
    // Showing or hiding a bar resizes the client area, which can re-enter through OnSize while the
    // bars are half updated. The counter makes such a nested call report the visible area and
    // return.
    ++scrollUpdateDepth_;
    const Geometry g = CurrentGeometry();
    RECT r = g.client;
    const int needed = NeededScrollBars(zoom_, g);
    const bool horizontal = NeedsHorizontalBar(needed), vertical = NeedsVerticalBar(needed);
    // A bar about to appear will shrink the client area, so its thickness is taken off before the
    // page sizes are computed. A bar already showing is excluded from g.client.
    if (horizontal && !g.showsHorizontalBar) r.bottom -= g.horizontalBarHeight;
    if (vertical && !g.showsVerticalBar) r.right -= g.verticalBarWidth;
    auto update = [keep](tyx::ScrollBarImp& bar, bool needed, int imageSize, double zoom, LONG page) {
        if (!needed) {
            bar.Hide();
            bar.SetPos(0).Update();
            return;
        }
        const int range = truncatedToInt(truncatedToInt(imageSize * zoom) * 10.0);
        // The old range has to be read here, before SetRange replaces it.
        if (keep) bar.SetPos(KeptScrollPosition(bar.GetPos(), bar.GetRange().second, range));
        bar.SetRange(0, range).SetPage(int(page) * 10);
        bar.Update();
        bar.Show();
    };
    update(horizontalBar_, horizontal, g.image.cx, zoom_, width(r));
    update(verticalBar_, vertical, g.image.cy, zoom_, height(r));
    --scrollUpdateDepth_;
    NotifyVisibleArea();
}

// The size passed in excludes the bars, so their thickness is added back before comparing with the
// zoomed image. A full repaint is requested if a bar is showing or the image doesn't exceed the
// window in both directions.
void ImageView::OnSize(UINT, SIZE size) {
    const DWORD style = DWORD(GetWindowLongW(GetHandle(), GWL_STYLE));
    LONG cw = size.cx, ch = size.cy;
    bool invalidate = false;
    if (style & WS_VSCROLL) {
        cw += GetSystemMetrics(SM_CXVSCROLL);
        invalidate = true;
    }
    if (style & WS_HSCROLL) {
        ch += GetSystemMetrics(SM_CYHSCROLL);
        invalidate = true;
    }
    const SIZE image = ImageSize();
    if (cw >= truncatedToInt(image.cx * zoom_) || ch >= truncatedToInt(image.cy * zoom_)) invalidate = true;
    if (invalidate) InvalidateRect(GetHandle(), nullptr, TRUE);
    UpdateScrollBars(true);
}

// With redraw false the bar moves but nothing is painted or reported, which lets Pan move both
// bars and then paint once.
void ImageView::ScrollTo(int position, bool vertical, bool redraw) {
    tyx::ScrollBarImp& bar = vertical ? verticalBar_ : horizontalBar_;
    bar.SetPos(position).Update();
    if (redraw) {
        InvalidateRect(GetHandle(), nullptr, TRUE);
        UpdateWindow(GetHandle());
        NotifyVisibleArea();
    }
}

void ImageView::Scroll(UINT code, tyx::IScrollBar& bar, bool vertical) {
    const ScrollStep step = ScrollCommand(int(code), bar.GetPos(), bar.GetPage(), bar.GetRange().second,
                                          code == SB_THUMBTRACK ? bar.GetTrackPos() : 0, zoom_);
    if (step.kind == ScrollStep::Move)
        ScrollTo(step.position, vertical, true);
    else if (step.kind == ScrollStep::Default)
        DefaultHandler();
}

void ImageView::OnHScroll(UINT code, tyx::IScrollBar& bar) {
    if (GetWindowLongW(GetHandle(), GWL_STYLE) & WS_HSCROLL) Scroll(code, bar, false);
}

void ImageView::OnVScroll(UINT code, tyx::IScrollBar& bar) {
    if (GetWindowLongW(GetHandle(), GWL_STYLE) & WS_VSCROLL) Scroll(code, bar, true);
}

// Tells the document which image area is visible, unless it equals the last one reported, so
// callers may call this freely.
void ImageView::NotifyVisibleArea() {
    ImageDoc* doc = GetImageDoc();
    if (!doc || !(zoom_ > 0.0)) return;
    const DoubleRect v = GetVisibleRect(zoom_);
    const int x = truncatedToInt(v.left + 0.5), y = truncatedToInt(v.top + 0.5);
    // The size is rounded on its own rather than from the rounded edges, so it doesn't vary with
    // the scroll position. A view from 0.4 to 10.6 gives width 10 here, while OnQueryVisibleRect,
    // which rounds each edge, answers 0 to 11.
    const int w = truncatedToInt(v.right + 0.5 - v.left), h = truncatedToInt(0.5 + v.bottom - v.top);
    const RECT area{x, y, x + w, y + h};
    if (EqualRect(&area, &lastVisibleRect_)) return;
    lastVisibleRect_ = area;
    doc->NotifyViewAreaChanged(x, y, w, h);
}

// The message's LPARAM carries the address of a RECT to fill in. Returns 1 when it was filled and
// 0 for a null address.
UINT ImageView::OnQueryVisibleRect(UINT, LPARAM out) {
    auto* answer = reinterpret_cast<RECT*>(out);
    if (!answer) return 0;
    const DoubleRect v = GetVisibleRect(zoom_);
    *answer = RECT{truncatedToInt(v.left + 0.5), truncatedToInt(v.top + 0.5), truncatedToInt(v.right + 0.5),
                   truncatedToInt(v.bottom + 0.5)};
    return 1;
}

void ImageView::ReportCursor(UINT keys, POINT at) {
    const POINT image = ClientToImage(at);
    if (ImageDoc* doc = GetImageDoc()) doc->NotifyCursorMoved(int(keys), image.x, image.y);
    // Mouse moves stop arriving once the cursor leaves the window, so a 100 ms timer watches for
    // that. The flag keeps further moves from starting it again.
    if (!cursorTimerActive_ && image.x != -1 && image.y != -1) {
        SetTimer(GetHandle(), reinterpret_cast<UINT_PTR>(this), 100, nullptr);
        cursorTimerActive_ = 1;
    }
}

// Does nothing while the cursor is over the client area. Once it has left, reports "no pixel" and
// stops the timer, which the next move over the picture restarts.
void ImageView::OnTimer(UINT_PTR) {
    if (!cursorTimerActive_) return;
    POINT cursor{};
    tyx::Window::GetCursorPos(&cursor);
    ScreenToClient(GetHandle(), &cursor);
    const RECT client = tyx::Window::GetClientRect(GetHandle());
    if (PtInRect(&client, cursor)) return;
    if (ImageDoc* doc = GetImageDoc()) doc->NotifyCursorMoved(0, -1, -1);
    KillTimer(GetHandle(), reinterpret_cast<UINT_PTR>(this));
    cursorTimerActive_ = 0;
}

void ImageView::OnLButtonDown(UINT, POINT at) {
    // A press on the picture takes the keys, out of the strip's edit too.
    if (GetFocus() != GetHandle()) SetFocus(GetHandle());
    const DWORD style = DWORD(GetWindowLongW(GetHandle(), GWL_STYLE));
    // A drag needs at least one scroll bar, as otherwise there is nothing to pan.
    if (panningEnabled_ != 1 || dragging_ || !(style & (WS_HSCROLL | WS_VSCROLL))) return;
    dragging_ = 1;
    dragPoint_ = at;
    // Capture keeps moves and the button release coming here when the cursor leaves the window
    // during the drag.
    SetCapture(GetHandle());
}

void ImageView::OnMouseMove(UINT keys, POINT at) {
    if (panningEnabled_ && dragging_ == 1)
        Pan(at);
    else
        ReportCursor(keys, at);
}

// Moves the view against the mouse, so the picture follows the cursor. Resetting dragPoint_ makes
// the next call measure from this point.
void ImageView::Pan(POINT at) {
    const LONG dx = dragPoint_.x - at.x, dy = dragPoint_.y - at.y;
    dragPoint_ = at;
    auto move = [this](tyx::ScrollBarImp& bar, LONG d, bool vertical) {
        if (!d) return;
        const int now = bar.GetPos();
        // The zoom cancels out: 3 display pixels to the left add 30 units at whatever zoom.
        // Positions below 0 are cut to 0.
        const int q = truncatedToInt(std::max(now + d / zoom_ * (10.0 * zoom_), 0.0));
        if (q != now) ScrollTo(q, vertical, false);
    };
    move(horizontalBar_, dx, false);
    move(verticalBar_, dy, true);
    if (dx || dy) {
        InvalidateRect(GetHandle(), nullptr, TRUE);
        UpdateWindow(GetHandle());
        NotifyVisibleArea();
    }
}

void ImageView::OnLButtonUp(UINT, POINT) {
    if (panningEnabled_ == 1 && dragging_ == 1) {
        dragging_ = 0;
        ReleaseCapture();
    }
}

// Ends the drag when no button release will follow, so later moves report the cursor instead of
// panning.
void ImageView::OnCancelMode() { dragging_ = 0; }

// Just the sign of delta counts: one message is one zoom step, however far the wheel turned.
UINT ImageView::OnMouseWheel(UINT, short delta, POINT) {
    if (IsReducedPreview()) return 0;
    if (delta < 0)
        ZoomOut();
    else if (delta > 0)
        ZoomIn();
    return 0;
}
