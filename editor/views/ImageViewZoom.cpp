// Zoom steps, the visible image rectangle, the scroll bars a zoom needs and
// the scroll codes of the image view.
//
// Scroll units: both bars count tenths of a display pixel. At zoom z the
// horizontal range is 0 to trunc(image width x z) x 10 and the page the
// client width x 10; a position p starts the visible area p x 0.1 / z image
// pixels from the image's left (top) edge.

#include "views/ImageView.h"
#include "views/ViewMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int lastStep = ImageView::ZoomStepCount - 1;

LONG width(const RECT& r) { return r.right - r.left; }
LONG height(const RECT& r) { return r.bottom - r.top; }

} // namespace

int ImageView::NearestZoomStep(double z) {
    if (z >= ZoomSteps[0]) return 0;
    if (!(z > ZoomSteps[lastStep])) return lastStep;
    int i = 1;
    while (!(ZoomSteps[i] < z)) ++i;
    return z >= (ZoomSteps[i] + ZoomSteps[i - 1]) * 0.5 ? i - 1 : i;
}

double ImageView::FitZoomStep(int imageWidth, int imageHeight, int availableWidth, int availableHeight) {
    if (imageWidth <= 0 || imageHeight <= 0) return 1.0;
    const double f = std::min(double(availableHeight) / imageHeight, double(availableWidth) / imageWidth);
    if (f >= 1.0) return 1.0;
    for (double step : ZoomSteps)
        if (step <= f) return step;
    return ZoomSteps[lastStep];
}

int ImageView::LineStep(double zoom) { return truncatedToInt(10.0 * zoom + 0.5); }

int ImageView::NeededScrollBars(double z, const Geometry& g) {
    const int zoomedWidth = truncatedToInt(g.image.cx * z);
    const int zoomedHeight = truncatedToInt(g.image.cy * z);
    RECT r = g.client;
    if (g.showsVerticalBar) r.right += g.verticalBarWidth;
    if (g.showsHorizontalBar) r.bottom += g.horizontalBarHeight;
    bool vertical = height(r) < zoomedHeight;
    if (vertical) r.right -= g.verticalBarWidth;
    const bool horizontal = width(r) < zoomedWidth;
    if (horizontal) r.bottom -= g.horizontalBarHeight;
    vertical = vertical || height(r) < zoomedHeight;
    if (vertical && horizontal) return BothScrollBars;
    if (vertical) return VerticalScrollBar;
    if (horizontal) return HorizontalScrollBar;
    return NoScrollBars;
}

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

POINT ImageView::ClientToImage(POINT p, double zoom, const Geometry& g) {
    const Layout layout = ComputeLayout(zoom, g);
    auto inside = [&p](const RECT& r) { return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom; };
    if (!(zoom > 0.0) || !inside(layout.client) || !inside(layout.destination)) return POINT{-1, -1};
    const DoubleRect visible = GetVisibleRect(zoom, g);
    return POINT{truncatedToInt((p.x - layout.destination.left) / zoom + visible.left),
                 truncatedToInt((p.y - layout.destination.top) / zoom + visible.top)};
}

double ImageView::ZoomInStep(double zoom) { return ZoomSteps[std::max(NearestZoomStep(zoom) - 1, 0)]; }

std::optional<double> ImageView::ZoomOutStep(double zoom, const Geometry& g) {
    const double z = ZoomSteps[std::min(NearestZoomStep(zoom) + 1, lastStep)];
    const RECT destination = ComputeLayout(z, g).destination;
    if (destination.right - destination.left > 4) return z;
    return std::nullopt;
}

std::optional<POINT> ImageView::CentredScrollPositions(double oldZoom, double newZoom, const Geometry& g) {
    const DoubleRect old = GetVisibleRect(oldZoom, g);
    if (old.IsEmpty()) return std::nullopt;
    const double cx = old.left + (old.right - old.left) * 0.5;
    const double cy = old.top + (old.bottom - old.top) * 0.5;
    const DoubleRect next = GetVisibleRect(newZoom, g);
    return POINT{truncatedToInt((cx - (next.right - next.left) * 0.5) * (10.0 * newZoom) + 0.5),
                 truncatedToInt((cy - (next.bottom - next.top) * 0.5) * (10.0 * newZoom) + 0.5)};
}

int ImageView::KeptScrollPosition(int position, int oldRangeMax, int newRangeMax) {
    if (newRangeMax == oldRangeMax) return position;
    if (oldRangeMax <= 0 || newRangeMax <= 0) return 0;
    return truncatedToInt(double(position) * newRangeMax / oldRangeMax + 0.5);
}

ImageView::ScrollStep ImageView::ScrollCommand(int code, int position, int page, int rangeMax, int trackPosition,
                                               double zoom) {
    const int last = rangeMax - page;
    const ScrollStep stay{ScrollStep::Stay, position};
    auto move = [](int to) { return ScrollStep{ScrollStep::Move, to}; };
    switch (code) {
    case SB_LINEUP: return position == 0 ? stay : move(std::max(position - LineStep(zoom), 0));
    case SB_LINEDOWN: return position >= last ? stay : move(std::min(position + LineStep(zoom), last));
    case SB_PAGEUP: return position <= 0 ? stay : move(std::max(position - page, 0));
    case SB_PAGEDOWN: return position >= last ? stay : move(std::min(position + page, last));
    case SB_THUMBPOSITION: return stay;
    case SB_THUMBTRACK: return trackPosition == position ? stay : move(std::min(trackPosition, last));
    case SB_TOP: return move(0);
    case SB_BOTTOM: return move(last);
    default: return ScrollStep{ScrollStep::Default, position};
    }
}
