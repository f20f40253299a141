// The image view's drawing geometry and its title.
//
// Drawing: the display buffer (SR, buffer pixels) goes to DR in the client
// area CR. The destination is the image at the zoom, trunc(size x zoom) but
// at least one pixel, centred when the client area is larger. At zoom 1 or less a destination
// larger than the maximised window is cut to that size (and its source by
// the image pixels it loses), so painting never stretches more than a
// screenful; above zoom 1 the limit is the client area itself.

#include "views/ImageView.h"
#include "views/ViewMath.h"

#include "app/FormatText.h"

#include <algorithm>
#include <cmath>

namespace {

// One axis of ComputeLayout: the client edge, the drawn size and the limit.
void layoutAxis(LONG clientEnd, int drawn, int limit, double z, LONG& destinationStart, LONG& destinationEnd,
                LONG& sourceEnd) {
    if (clientEnd > drawn) {
        const int margin = (clientEnd - drawn) / 2;
        destinationStart = margin;
        destinationEnd = drawn + margin;
    } else if (limit < drawn) {
        const int cut = truncatedToInt((drawn - limit) / z);
        destinationEnd = drawn - truncatedToInt(cut * z);
        sourceEnd -= cut;
    }
}

} // namespace

ImageView::Layout ImageView::ComputeLayout(double z, const Geometry& g) {
    Layout layout{g.client, RECT{0, 0, g.image.cx, g.image.cy}, RECT{}};
    int limitWidth = g.maxDraw.cx;
    int limitHeight = g.maxDraw.cy;
    if (z > 1.0) {
        limitWidth = g.client.right - g.client.left;
        limitHeight = g.client.bottom - g.client.top;
    }
    const int drawnWidth = drawnExtent(g.image.cx, z);
    const int drawnHeight = drawnExtent(g.image.cy, z);
    layout.destination = RECT{0, 0, drawnWidth, drawnHeight};
    layoutAxis(g.client.right, drawnWidth, limitWidth, z, layout.destination.left, layout.destination.right,
               layout.source.right);
    layoutAxis(g.client.bottom, drawnHeight, limitHeight, z, layout.destination.top, layout.destination.bottom,
               layout.source.bottom);
    return layout;
}

RECT ImageView::ImageToClientRect(const RECT& image, double zoom, const Geometry& g) {
    const Layout layout = ComputeLayout(zoom, g);
    const DoubleRect visible = GetVisibleRect(zoom, g);
    const DoubleRect shown{std::max(visible.left, double(image.left)), std::max(visible.top, double(image.top)),
                           std::min(visible.right, double(image.right)),
                           std::min(visible.bottom, double(image.bottom))};
    if (shown.IsEmpty()) return RECT{0, 0, 0, 0};
    const double ox = layout.destination.left - visible.left * zoom;
    const double oy = layout.destination.top - visible.top * zoom;
    return RECT{truncatedToInt(shown.left * zoom + ox + 0.5), truncatedToInt(shown.top * zoom + oy + 0.5),
                truncatedToInt(shown.right * zoom + ox + 0.5), truncatedToInt(shown.bottom * zoom + oy + 0.5)};
}

double ImageView::ZoomPercent(double zoom) {
    if (!(zoom > 0.0)) return 0.0;
    const double thousandths = std::ceil(100000.0 * std::min(zoom, 1e9));
    return std::floor(double(int64_t(thousandths)) * 0.1) * 0.01;
}

std::string ImageView::ModeText(uint64_t photometric, int channels, const char* grayscales) {
    switch (photometric) {
    case 0:
    case 1: return grayscales ? grayscales : "";
    case 2: return channels > 3 ? "RGBA" : "RGB";
    case 5: return "CMYK";
    case 6: return "YCBCR";
    case 8: return "LAB";
    default: return std::string();
    }
}

std::string ImageView::FormatTitle(const TitleFacts& facts, const TitleTexts& texts) {
    std::string title = facts.documentName;
    if (facts.hasPixelData)
        title = formatText(texts.format, facts.documentName.c_str(), ZoomPercent(facts.zoom),
                           ModeText(facts.photometric, facts.channels, texts.grayscales).c_str(), facts.bitsPerSample);
    if (facts.modified) title += " *";
    return title;
}
