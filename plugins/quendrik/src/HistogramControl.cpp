/*
 * Shows a 256-bin histogram per channel with a draggable low and high marker. HistogramState does
 * the arithmetic on bars, ranges and drags, while HistogramControl draws its results into a back
 * buffer and reports changes to the parent window. New counts are scaled at once, but the drawing
 * waits for a posted event, and painting merely copies the back buffer. Bars and cumulative counts
 * are shared under the mutex. setUp has to run before anything is scaled or drawn, because the
 * plot rectangle sets both bar heights and positions.
 */
#include "helioscribe/quendrik/HistogramControl.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace helioscribe::quendrik {

HistogramState::HistogramState() = default;

// Leaves 4 pixels at either side, 9 below for the markers and a text row above for the labels. The
// 10 taken off the width are those margins plus the two frame columns: a client 210 wide gets 200
// bins, while one 300 wide is held to 256 bins in a plot 258 wide.
void HistogramState::setUp(const hssdk::Rect& client, int32_t textHeight) {
    plotRect = {client.left + 4, client.top, client.right - 4, client.bottom - 9};
    const int32_t width = client.right - client.left - 10;
    if (width < 0 || width > 256) plotRect.right = plotRect.left + 258;
    binCount = plotRect.right - plotRect.left - 2;
    if (binCount < 0 || binCount > 256) binCount = 256;
    plotRect.top += textHeight + 1;
}

// Needs 256 counts for the channel. Answers true only when the channel is automatic and its range
// moved, which tells the control to redraw the markers; a bad channel or null counts change
// nothing.
bool HistogramState::setHistogram(HistogramCounts counts, int32_t ch) {
    if (ch < 0 || ch > 3 || !counts || !counts[ch]) return false;
    const uint64_t* c = counts[ch];
    int64_t total = 0;
    for (int i = 0; i < 256; ++i) total += int64_t(c[i]);
    // Only channel 0 needs running sums, since autoRange finds its limits by share of pixels; the
    // other channels go by their bars.
    if (ch == 0) {
        std::lock_guard<std::mutex> lock(mutex);
        cumulative[0] = int64_t(c[0]);
        for (int i = 1; i < 256; ++i) cumulative[i] = cumulative[i - 1] + int64_t(c[i]);
    }
    // A bin above 1 % of the pixels is drawn as high as one of exactly 1 %,
    // so a few dominant values do not flatten the rest.
    const int64_t cap = total / 100;
    int64_t clipped[256];
    int64_t largest = -1;
    for (int i = 0; i < 256; ++i) {
        clipped[i] = std::min(int64_t(c[i]), cap);
        largest = std::max(largest, clipped[i]);
    }
    const int64_t plotHeight = plotRect.bottom - plotRect.top - 2;
    int64_t heights[256] = {};
    // An empty histogram, or one of fewer than 100 pixels, has a cap of 0; largest is then 0, the
    // division is skipped and the bars stay at zero height.
    if (largest > 0) {
        const double scale = double(plotHeight) / double(largest);
        for (int i = 0; i < 256; ++i) {
            // With 10000 pixels and a plot height of 40 the cap is 100 and the scale 0.4: a count
            // of 5000 is drawn 40 high and one of 30 is drawn 12 high. A count of 1 would round to
            // 0 but is raised to 1, so an occupied bin stays visible and autoRange can still find
            // it in the bars.
            int64_t bar = int64_t(double(clipped[i]) * scale + 0.5);
            if (bar == 0 && c[i] >= 1) bar = 1;
            heights[i] = std::min(bar, plotHeight);
        }
    }
    {
        // The scaling worked on local arrays, so the lock is held just for the copy and barsOf
        // cannot pick up a half-written row.
        std::lock_guard<std::mutex> lock(mutex);
        std::copy(heights, heights + binCount, bars[ch]);
    }
    return isAutomatic(ch) && autoRange(ch);
}

// Sets low and high from the stored data without looking at the automatic flags; callers test
// those first. Channel 0 takes the bins where the running sum reaches 0.5 % and 99.995 %, about
// 100 and 19999 of 20000 pixels. The others take their first and last non-empty bar, or 0 and 255
// if there is none. True means the range changed.
bool HistogramState::autoRange(int32_t ch) {
    int64_t newLow, newHigh;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (ch == 0) {
            // An empty histogram makes k infinite and every product NaN: 1, 255.
            const float k = 100.0f / float(cumulative[255]);
            newLow = 1;
            newHigh = 255;
            for (int i = 1; i < 256; ++i)
                if (float(cumulative[i]) * k >= 0.5f) {
                    newLow = i;
                    break;
                }
            for (int i = 1; i < 256; ++i)
                if (float(cumulative[i]) * k >= 99.995f) {
                    newHigh = i;
                    break;
                }
        } else {
            newLow = 0;
            newHigh = 255;
            for (int i = 0; i < 256; ++i)
                if (bars[ch][i] > 0) {
                    newLow = i;
                    break;
                }
            for (int i = 255; i >= 0; --i)
                if (bars[ch][i] > 0) {
                    newHigh = i;
                    break;
                }
        }
    }
    if (newHigh < newLow) return false;
    // Keeps the distance of at least 32 that setLow, setHigh and dragTo also keep. A range of 100
    // to 110 becomes 78 to 110; 10 to 20 would start at -12 and becomes 0 to 32.
    if (newHigh - newLow < 32) {
        newLow = newHigh - 32;
        if (newLow < 0) {
            newLow = 0;
            newHigh = 32;
        }
    }
    if (newLow == low[ch] && newHigh == high[ch]) return false;
    low[ch] = newLow;
    high[ch] = newHigh;
    return true;
}

// Bit 1 stands for channel 0 and bit 2 for channels 1 to 3. Setting a bit recomputes the range
// from the last histogram; clearing it leaves the range where it was, as the start for dragging by
// hand. Without notify the ranges still change, but no change is returned.
std::optional<HistogramChange> HistogramState::setAutoFlags(uint64_t flags, bool notify) {
    if (flags == autoFlags) return std::nullopt;
    autoFlags = flags;
    if (flags & 1) autoRange(0);
    if (flags & 2)
        for (int32_t ch = 1; ch < 4; ++ch) autoRange(ch);
    if (!notify) return std::nullopt;
    return HistogramChange{histogramAutoFlagsChanged, 0, 0, 0};
}

// Refuses a value that comes too close instead of clamping it: with high at 200, 168 is the
// largest low accepted.
bool HistogramState::setLow(int32_t value, int32_t ch) {
    if (ch < 0 || ch > 3 || value < 0 || value >= high[ch] - 31) return false;
    low[ch] = value;
    return true;
}

// The mirror of setLow: with low at 50, 82 is the smallest high accepted.
bool HistogramState::setHigh(int32_t value, int32_t ch) {
    if (ch < 0 || ch > 3 || value > 255 || value <= low[ch] + 31) return false;
    high[ch] = value;
    return true;
}

MarkerRect HistogramState::markerRect(int64_t value) const {
    // With fewer than 256 bins the values in the middle share the plot's
    // columns: the upper half is drawn shifted left by the missing bins.
    const int32_t w = plotRect.right - plotRect.left - 2;
    const int32_t e = (256 - w) / 2;
    // In a plot of 200 bins e is 28 and the threshold 156: value 100 stays at x 100, while 255
    // moves to 199. When the number of missing bins is odd, halving drops one, and the threshold
    // goes up by one to make up for it.
    int32_t threshold = 128 + e;
    if (256 - 2 * e > w) ++threshold;
    const int32_t x0 = int32_t(value < threshold ? value : value + w - 256);
    // The tip is 5 pixels right of x0. With the plot starting at x 4 and its frame 1 pixel wide,
    // it points at the bar column of the value.
    return {x0, plotRect.bottom + 3, x0 + 11, plotRect.bottom + 9};
}

// True means a drag has begun: grabbedMarker names the marker, dragX holds the pointer and idle is
// 0. Automatic channels have no markers on show, so nothing can be grabbed there.
bool HistogramState::beginDrag(int32_t x, int32_t y) {
    if (isAutomatic(channel)) return false;
    if (markerRect(low[channel]).contains(x, y))
        grabbedMarker = lowMarker;
    else if (markerRect(high[channel]).contains(x, y))
        grabbedMarker = highMarker;
    else if (grabbedMarker == noMarker)
        return false;
    dragX = x;
    if (idle == 1) {
        idle = 0;
        return true;
    }
    grabbedMarker = noMarker;
    return false;
}

std::optional<HistogramChange> HistogramState::dragTo(int32_t x) {
    if (grabbedMarker == noMarker || idle) return std::nullopt;
    // The distance is counted from the last handled move, not from the start of the drag.
    const int64_t dx = x - dragX;
    int64_t& marker = grabbedMarker == lowMarker ? low[channel] : high[channel];
    int64_t v;
    if (grabbedMarker == lowMarker) {
        v = std::max<int64_t>(low[channel] + dx, 0);
        // With high at 100, a low marker dragged to 80 stops at 68.
        if (v >= high[channel] - 31) v = high[channel] - 32;
    } else {
        v = std::min<int64_t>(high[channel] + dx, 255);
        if (v < low[channel] + 32) v = low[channel] + 32;
    }
    // When the value does not change, dragX stays at the marker instead of the pointer. A marker
    // held at its limit thus waits until the pointer comes back to it: low at 0 with the pointer
    // at -20 leaves dragX at 4, so x 3 still moves nothing and x 10 gives 6.
    dragX = markerRect(v).x0 + 4;
    if (v == marker) return std::nullopt;
    marker = v;
    const HistogramChange change{histogramMarkerMoved, int32_t(v), channel, grabbedMarker};
    dragX = x;
    return change;
}

std::optional<HistogramChange> HistogramState::endDrag() {
    if (idle == 1) return std::nullopt;
    // Read before grabbedMarker is reset below, since the choice of value depends on it.
    const int64_t value = grabbedMarker == lowMarker ? low[channel] : high[channel];
    const HistogramChange change{histogramDragEnded, int32_t(value), channel, grabbedMarker};
    idle = 1;
    grabbedMarker = noMarker;
    return change;
}

// Hands out a copy so that the drawing need not hold the mutex during its GDI calls. The channel
// is not checked and must be 0 to 3.
std::array<int64_t, 256> HistogramState::barsOf(int32_t ch) {
    std::array<int64_t, 256> copy{};
    std::lock_guard<std::mutex> lock(mutex);
    std::copy(bars[ch], bars[ch] + 256, copy.begin());
    return copy;
}

// --- The window ------------------------------------------------------------------

// The GDI objects of the control: the back buffer the whole control is
// drawn in, the labels' font and the picture of the parent's background.
struct HistogramControl::Drawing {
    HDC back = nullptr;
    HBITMAP backBitmap = nullptr;
    // The objects the device contexts held at first. They are selected back before the cleanup,
    // because GDI does not delete a bitmap or font properly while it is selected.
    HGDIOBJ oldBitmap = nullptr;
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
    // Null until the first histogram event; fillBand uses the plain button colour until then.
    HDC background = nullptr;
    HBITMAP backgroundBitmap = nullptr;
    HGDIOBJ oldBackgroundBitmap = nullptr;
    // Taken once in the constructor; both bitmaps are made to this size.
    RECT client{};
};

namespace {

RECT rectOf(const hssdk::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Source and target use the same coordinates, as the background picture has the size of the
// control. An empty band is left out.
void fillBand(HDC dc, HDC background, const RECT& band) {
    if (band.right <= band.left || band.bottom <= band.top) return;
    if (background)
        BitBlt(dc, band.left, band.top, band.right - band.left, band.bottom - band.top, background, band.left,
               band.top, SRCCOPY);
    else
        FillRect(dc, &band, GetSysColorBrush(COLOR_BTNFACE));
}

// LineTo leaves out the end point, and the callers' coordinates count on that.
void line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

void drawMarker(HDC dc, COLORREF fill, const MarkerRect& r) {
    HPEN fillPen = CreatePen(PS_SOLID, 1, fill);
    HGDIOBJ old = SelectObject(dc, fillPen);
    // For a marker 11 wide and 6 high this draws rows of 9, 7, 5, 3 and 1 pixels from the bottom
    // up; the black outline then goes over them.
    for (int k = 0; k <= r.y1 - r.y0 - 2; ++k) line(dc, r.x0 + 1 + k, r.y1 - 2 - k, r.x1 - 1 - k, r.y1 - 2 - k);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    line(dc, r.x0, r.y1 - 1, r.x1 - 1, r.y1 - 1);
    line(dc, r.x0, r.y1 - 1, r.x0 + (r.x1 - r.x0) / 2 + 1, r.y0 - 1);
    line(dc, r.x1 - 1, r.y1 - 1, r.x1 - (r.x1 - r.x0) / 2 - 2, r.y0 - 1);
    SelectObject(dc, old);
    DeleteObject(fillPen);
}

// Entry 0 is a placeholder: channel 0 is drawn in the system's shadow colour.
const COLORREF barColours[4] = {0, RGB(200, 20, 0), RGB(20, 162, 0), RGB(0, 20, 240)};

} // namespace

HistogramControl::HistogramControl(void* handle) : hssdk::Control(handle), drawing_(new Drawing) {
    HWND window = static_cast<HWND>(getHwnd());
    GetClientRect(window, &drawing_->client);
    HDC screen = GetDC(nullptr);
    // A negative height asks for the character height: 7 points at 96 dpi give -9.
    drawing_->font = CreateFontW(-MulDiv(7, GetDeviceCaps(screen, LOGPIXELSY), 72), 6, 0, 0, FW_NORMAL, FALSE, FALSE,
                                 FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH, L"Small Fonts");
    drawing_->back = CreateCompatibleDC(screen);
    // Made from the screen, because a new memory context holds a monochrome bitmap and would yield
    // another one. At least 1 by 1, as a size of 0 would also give a monochrome bitmap.
    drawing_->backBitmap = CreateCompatibleBitmap(screen, std::max<LONG>(drawing_->client.right, 1),
                                                  std::max<LONG>(drawing_->client.bottom, 1));
    ReleaseDC(nullptr, screen);
    drawing_->oldBitmap = SelectObject(drawing_->back, drawing_->backBitmap);
    drawing_->oldFont = SelectObject(drawing_->back, drawing_->font);
    SetTextColor(drawing_->back, RGB(0, 0, 128));
    SetBkMode(drawing_->back, TRANSPARENT);
    SIZE eight{};
    // Measured after the label font is selected, since this height decides how much room setUp
    // leaves above the plot.
    GetTextExtentPoint32W(drawing_->back, L"8", 1, &eight);
    const RECT& c = drawing_->client;
    state.setUp({c.left, c.top, c.right, c.bottom}, eight.cy);
    drawHistogram();
    drawMarkers();
}

HistogramControl::~HistogramControl() {
    if (!drawing_) return;
    SelectObject(drawing_->back, drawing_->oldFont);
    SelectObject(drawing_->back, drawing_->oldBitmap);
    DeleteDC(drawing_->back);
    DeleteObject(drawing_->backBitmap);
    DeleteObject(drawing_->font);
    if (drawing_->background) {
        SelectObject(drawing_->background, drawing_->oldBackgroundBitmap);
        DeleteDC(drawing_->background);
        DeleteObject(drawing_->backgroundBitmap);
    }
    delete drawing_;
}

hssdk::EventTable& HistogramControl::getEventSupport() {
    static hssdk::EventTable events;
    return events;
}

void HistogramControl::registerEvents() {
    // Static, because addLink receives their addresses and they must outlive this call.
    static hssdk::LinkVoid<HistogramControl> paint(&HistogramControl::onPaint);
    static hssdk::LinkEraseBkgnd<HistogramControl> erase(&HistogramControl::onEraseBackground);
    static hssdk::LinkMouse<HistogramControl> mouse(&HistogramControl::onMouse);
    static hssdk::LinkVoid<HistogramControl> cancelMode(&HistogramControl::endDrag);
    static hssdk::LinkFocus<HistogramControl> focusLost(&HistogramControl::onFocusLost);
    static hssdk::LinkParam<HistogramControl> changed(&HistogramControl::onHistogramChanged);
    addLink(hssdk::kEventPaint, &paint);
    addLink(hssdk::kEventEraseBackground, &erase);
    addLink(hssdk::kEventMouse, &mouse);
    addLink(hssdk::kEventCancelMode, &cancelMode);
    addLink(hssdk::kEventFocusLost, &focusLost);
    addLink(histogramChangedEvent, &changed);
}

// The counts are read before this returns, while the drawing is left to the posted event. The
// event is posted even when the range stayed the same, because the bars still need redrawing; its
// parameter says whether the markers do too.
void HistogramControl::setHistogram(HistogramCounts counts, int32_t ch) {
    const bool changed = state.setHistogram(counts, ch);
    postEvent(histogramChangedEvent, changed ? 1 : 0);
}

void HistogramControl::setChannel(int32_t ch) {
    if (ch < 0 || ch > 3) return;
    state.channel = ch;
    drawHistogram();
    drawMarkers();
    invalidate();
    update();
}

void HistogramControl::setAutoFlags(uint64_t flags, bool notify) {
    if (flags == state.autoFlags) return;
    if (auto change = state.setAutoFlags(flags, notify)) notifyParent(*change);
    // Runs without notify as well: the triangles appear or vanish with the automatic mode.
    refreshMarkers();
}

void HistogramControl::setLow(int32_t value, int32_t ch) {
    if (state.setLow(value, ch)) refreshMarkers();
}

void HistogramControl::setHigh(int32_t value, int32_t ch) {
    if (state.setHigh(value, ch)) refreshMarkers();
}

void HistogramControl::onPaint() {
    HWND window = static_cast<HWND>(getHwnd());
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (dc) {
        BitBlt(dc, 0, 0, drawing_->client.right, drawing_->client.bottom, drawing_->back, 0, 0, SRCCOPY);
        EndPaint(window, &paint);
    }
}

// Claims the erasing as done: onPaint covers the whole client area, and filling it first would
// flicker.
bool HistogramControl::onEraseBackground(hssdk::Dc&) { return true; }

void HistogramControl::onMouse(intptr_t param) {
    const auto* mouse = reinterpret_cast<const hssdk::MouseEventRecord*>(param);
    switch (mouse->kind) {
    case hssdk::kMouseLeftDown:
        // Capture is taken only for a real drag, so that moves and the release still arrive when
        // the pointer leaves the control.
        if (state.beginDrag(mouse->x, mouse->y)) setCapture();
        break;
    case hssdk::kMouseLeftUp:
        endDrag();
        break;
    case hssdk::kMouseMove:
        // An exact comparison: a move that carries further flags besides the left button does not
        // drag.
        if (mouse->flags == hssdk::kMouseFlagLeft) {
            if (auto change = state.dragTo(mouse->x)) {
                refreshMarkers();
                notifyParent(*change);
            }
        }
        break;
    default:
        defaultEvent(hssdk::kEventMouse, param);
        break;
    }
}

// Button release, cancel mode and loss of focus all end here. The state is idle again before the
// parent is notified, so a second call, even from within that notification, does nothing.
void HistogramControl::endDrag() {
    if (state.idle == 1) return;
    hssdk::Window::releaseCapture();
    if (auto change = state.endDrag()) notifyParent(*change);
}

void HistogramControl::onFocusLost(hssdk::Window*) { endDrag(); }

void HistogramControl::onHistogramChanged(intptr_t changed) {
    // The first event creates the background picture and fills it with the button colour; the
    // marker bands are then redrawn over it.
    if (!drawing_->background) {
        HDC screen = GetDC(nullptr);
        drawing_->background = CreateCompatibleDC(screen);
        drawing_->backgroundBitmap = CreateCompatibleBitmap(screen, std::max<LONG>(drawing_->client.right, 1),
                                                            std::max<LONG>(drawing_->client.bottom, 1));
        ReleaseDC(nullptr, screen);
        drawing_->oldBackgroundBitmap = SelectObject(drawing_->background, drawing_->backgroundBitmap);
        FillRect(drawing_->background, &drawing_->client, GetSysColorBrush(COLOR_BTNFACE));
        drawMarkers();
        invalidate();
    }
    if (changed == 1) refreshMarkers();
    drawHistogram();
    const RECT& c = drawing_->client;
    // Only the plot's band is invalidated here; refreshMarkers has already dealt with the bands
    // above and below if the range moved.
    invalidate(c.left, state.plotRect.top, c.right - c.left, state.plotRect.bottom - state.plotRect.top);
    update();
}

void HistogramControl::drawHistogram() {
    HDC dc = drawing_->back;
    const hssdk::Rect& plot = state.plotRect;
    const RECT& c = drawing_->client;
    fillBand(dc, drawing_->background, {c.left, plot.top, c.right, plot.bottom});
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, plot.left, plot.top, plot.right, plot.bottom);
    const int32_t ch = state.channel;
    HPEN barPen = CreatePen(PS_SOLID, 1, ch == 0 ? GetSysColor(COLOR_BTNSHADOW) : barColours[ch]);
    SelectObject(dc, barPen);
    const std::array<int64_t, 256> bars = state.barsOf(ch);
    // A bar of 3 with the plot's bottom at 100 covers rows 98, 97 and 96, as the end point is left
    // out. The tallest bar therefore stops right below the upper frame line.
    for (int32_t i = 0; i < state.binCount; ++i)
        if (bars[i] != 0)
            line(dc, plot.left + 1 + i, plot.bottom - 2, plot.left + 1 + i, int(plot.bottom - 2 - bars[i]));
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(barPen);
}

void HistogramControl::drawMarkers() {
    HDC dc = drawing_->back;
    const hssdk::Rect& plot = state.plotRect;
    const RECT& c = drawing_->client;
    const int32_t ch = state.channel;
    char lowText[24], highText[24];
    std::snprintf(lowText, sizeof lowText, "%d", int(state.low[ch]));
    std::snprintf(highText, sizeof highText, "%d", int(state.high[ch]));
    // Both bands are wiped first, or old labels, ticks and triangles would remain beside the new
    // ones.
    fillBand(dc, drawing_->background, {c.left, plot.bottom, c.right, c.bottom});
    fillBand(dc, drawing_->background, {c.left, 0, c.right, plot.top});
    if (!state.isAutomatic(ch)) {
        drawMarker(dc, RGB(0, 0, 0), state.markerRect(state.low[ch]));
        drawMarker(dc, RGB(255, 255, 255), state.markerRect(state.high[ch]));
    }
    HPEN tickPen = CreatePen(PS_SOLID, 1, RGB(128, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, tickPen);
    // The low tick stands over the bar column of its bin, with the label to its right.
    const int lowX = int(state.low[ch]) + plot.left;
    TextOutA(dc, lowX + 2, 1, lowText, int(std::strlen(lowText)));
    line(dc, lowX + 1, plot.top - 1, lowX + 1, plot.top - 3);
    SIZE highSize{};
    GetTextExtentPoint32A(dc, highText, int(std::strlen(highText)), &highSize);
    // The high tick is measured from the right edge: 255 puts it over the last column and 200 lies
    // 55 pixels further left. Its label ends just left of the tick.
    const int highShift = int(state.high[ch]) - 255;
    TextOutA(dc, plot.right - 3 - highSize.cx + highShift, 1, highText, int(std::strlen(highText)));
    line(dc, plot.right - 2 + highShift, plot.top - 1, plot.right - 2 + highShift, plot.top - 3);
    SelectObject(dc, oldPen);
    DeleteObject(tickPen);
}

// Redraws and shows the bands below and above the plot, leaving the bars between them alone.
void HistogramControl::refreshMarkers() {
    drawMarkers();
    const RECT& c = drawing_->client;
    invalidate(c.left, state.plotRect.bottom, c.right - c.left, c.bottom - state.plotRect.bottom);
    update();
    invalidate(c.left, 0, c.right - c.left, state.plotRect.top);
    update();
}

void HistogramControl::notifyParent(const HistogramChange& change) {
    hssdk::Window* parent = getParent();
    if (!parent) return;
    HistogramNotify record{};
    record.notify = {change.code, uint64_t(getId()), handle};
    record.value = change.value;
    record.channel = change.channel;
    record.marker = change.marker;
    // The record lives on this stack frame, so the parent must copy what it wants to keep.
    parent->sendEvent(hssdk::kEventNotify, reinterpret_cast<intptr_t>(&record));
}

} // namespace helioscribe::quendrik
