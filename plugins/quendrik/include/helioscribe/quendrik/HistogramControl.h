#pragma once
// The histogram of the tone-mapping dialog: 256 bins of one channel of the
// preview (0 luminance, 1 red, 2 green, 3 blue) drawn as bars, with a low
// (black) and a high (white) marker per channel that the user drags and the
// dialog reads as output levels. Automatic mode (bit 0 of autoFlags for the
// luminance, bit 1 for the colours) places a channel's markers from the
// histogram itself, hides them and ignores clicks on them.
//
// HistogramState holds the numbers: geometry, bar heights, cumulative
// luminance counts, markers and the drag. HistogramControl is the window of
// item 1021 around it: it draws into a back buffer and tells its parent of
// marker changes with HistogramNotify records (event 8, synchronous).
//
// Every marker change keeps 0 <= low, high <= 255 and high - low >= 32.
//
// Threads: setHistogram (and the autoRange it runs) on the dialog's
// pipeline thread; it never draws but posts event 0x10009 to the control.
// Everything else on the GUI thread. mutex guards bars and cumulative.

#include "hssdk/gui/Controls.h"
#include "hssdk/gui/Rect.h"
#include "hssdk/gui/WindowEvents.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

namespace helioscribe::quendrik {

inline constexpr int64_t histogramControlId = 1021;
// Posted to the control by setHistogram; the parameter is 1 when autoRange
// changed the markers.
inline constexpr uint32_t histogramChangedEvent = 0x10009;

enum HistogramNotifyCode : uint64_t {
    histogramDragEnded = 0,
    histogramMarkerMoved = 1,
    histogramAutoFlagsChanged = 3,
};

enum HistogramMarker : int32_t { noMarker = 0, lowMarker = 1, highMarker = 3 };

// Event 8 from the control to its parent.
struct HistogramNotify {
    hssdk::NotifyEventRecord notify;  // code, the control's id and handle
    int32_t value = 0;                // the marker's value (codes 0 and 1)
    int32_t channel = 0;              // the channel shown (codes 0 and 1)
    int32_t marker = 0;               // HistogramMarker (codes 0 and 1)
};
static_assert(offsetof(HistogramNotify, value) == 24 && offsetof(HistogramNotify, channel) == 28 &&
              offsetof(HistogramNotify, marker) == 32);

// What a notification carries, before the control adds its id and handle.
struct HistogramChange {
    uint64_t code = 0;
    int32_t value = 0;
    int32_t channel = 0;
    int32_t marker = 0;
};

struct MarkerRect {
    int32_t x0, y0, x1, y1;
    bool contains(int32_t x, int32_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// One histogram of four channels: four pointers to 256 counts each.
using HistogramCounts = const uint64_t* const*;

class HistogramState {
public:
    HistogramState();

    // Geometry from the client rectangle and the height of the labels'
    // text; made once.
    void setUp(const hssdk::Rect& client, int32_t textHeight);
    // Bar heights of the channel's counts (and, for channel 0, the
    // cumulative counts); runs autoRange when the channel is automatic.
    // True when that changed the markers.
    bool setHistogram(HistogramCounts counts, int32_t channel);
    // Places the channel's markers from its histogram; true when they
    // changed.
    bool autoRange(int32_t channel);
    // Nothing when equal to the flags held; otherwise stores them and
    // ranges the automatic channels. The change to notify, if asked.
    std::optional<HistogramChange> setAutoFlags(uint64_t flags, bool notify);
    // Refused (false) when the marker would leave 0 to 255 or come closer
    // than 32 to the other.
    bool setLow(int32_t value, int32_t channel);
    bool setHigh(int32_t value, int32_t channel);
    bool isAutomatic(int32_t channel) const { return (autoFlags & (channel == 0 ? 1u : 2u)) != 0; }

    MarkerRect markerRect(int64_t value) const;
    // Mouse: true from beginDrag when the mouse is to be captured.
    bool beginDrag(int32_t x, int32_t y);
    std::optional<HistogramChange> dragTo(int32_t x);
    // The drag's end (release the capture); nothing when idle.
    std::optional<HistogramChange> endDrag();

    // The bars of the channel, copied under the mutex.
    std::array<int64_t, 256> barsOf(int32_t channel);

    int64_t bars[4][256] = {};
    int64_t cumulative[256] = {};
    hssdk::Rect plotRect{};
    int32_t binCount = 256;
    int64_t low[4] = {0, 0, 0, 0};
    int64_t high[4] = {255, 255, 255, 255};
    int32_t idle = 1;
    uint64_t autoFlags = 0;
    int32_t dragX = 0;
    int32_t grabbedMarker = noMarker;
    int32_t channel = 0;
    std::mutex mutex;
};

class HistogramControl : public hssdk::Control {
public:
    explicit HistogramControl(void* handle);
    ~HistogramControl() override;

    hssdk::EventTable& getEventSupport() override;
    void registerEvents() override;

    // From the pipeline thread: new counts of the channel; the drawing
    // follows on the GUI thread.
    void setHistogram(HistogramCounts counts, int32_t channel);
    void setChannel(int32_t channel);
    void setAutoFlags(uint64_t flags, bool notify);
    void setLow(int32_t value, int32_t channel);
    void setHigh(int32_t value, int32_t channel);

    HistogramState state;

private:
    void onPaint();
    bool onEraseBackground(hssdk::Dc& dc);
    void onMouse(intptr_t param);
    void onHistogramChanged(intptr_t changed);
    void endDrag();
    void onFocusLost(hssdk::Window* next);

    void drawHistogram();
    void drawMarkers();
    void refreshMarkers();
    void notifyParent(const HistogramChange& change);

    struct Drawing;
    Drawing* drawing_ = nullptr;
};

} // namespace helioscribe::quendrik
