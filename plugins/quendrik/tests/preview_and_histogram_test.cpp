// The numbers of the dialog's preview and histogram controls: the preview's
// fit, the bar heights, the automatic range, the marker geometry with
// fewer than 256 bins, the markers' limits and a drag's notifications.
#include "helioscribe/quendrik/HistogramControl.h"
#include "helioscribe/quendrik/PreviewControl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace helioscribe::quendrik;

TEST(PreviewFit, ImagesShrinkToTheClientAndAreNeverEnlarged) {
    struct Case {
        int32_t clientW, clientH, imageW, imageH, width, height, x, y;
    };
    for (const Case& c : {Case{300, 200, 100, 80, 100, 80, 100, 60},    // fits: unscaled, centred
                          Case{300, 200, 4000, 3000, 262, 196, 19, 2},  // s = 196.5 / 3000
                          Case{300, 200, 3000, 100, 296, 9, 2, 95}}) {  // the width limits
        const hssdk::Size size = fitPreview(c.clientW, c.clientH, c.imageW, c.imageH);
        EXPECT_EQ(size.cx, c.width) << c.imageW;
        EXPECT_EQ(size.cy, c.height) << c.imageW;
        const hssdk::Point at = centredOrigin({0, 0, c.clientW, c.clientH}, size.cx, size.cy);
        EXPECT_EQ(at.x, c.x) << c.imageW;
        EXPECT_EQ(at.y, c.y) << c.imageW;
    }
    EXPECT_EQ(fitPreview(300, 200, 0, 0).cx, 0);
}

// A state over a client of the width, with labels 10 pixels high.
struct Histogram {
    explicit Histogram(int32_t width = 266, int32_t height = 100) { state.setUp({0, 0, width, height}, 10); }

    // Counts of one channel, all others empty.
    bool set(int32_t channel, const std::vector<std::pair<int, uint64_t>>& bins) {
        counts.assign(4, std::vector<uint64_t>(256, 0));
        for (auto [bin, count] : bins) counts[size_t(channel)][size_t(bin)] = count;
        for (int i = 0; i < 4; ++i) pointers[i] = counts[size_t(i)].data();
        return state.setHistogram(pointers, channel);
    }

    HistogramState state;
    std::vector<std::vector<uint64_t>> counts;
    const uint64_t* pointers[4] = {};
};

TEST(HistogramBars, CappedAtOnePercentScaledToThePlotAndNeverLost) {
    Histogram h;
    const int64_t plotHeight = h.state.plotRect.bottom - h.state.plotRect.top - 2;
    ASSERT_EQ(h.state.binCount, 256);
    // 10,000,000 pixels: bin 5 far above 1 %, bin 6 exactly 1 %, bin 7 half
    // of it, bin 8 a single pixel.
    h.set(1, {{5, 9'849'999}, {6, 100'000}, {7, 50'000}, {8, 1}});
    EXPECT_EQ(h.state.bars[1][5], plotHeight);
    EXPECT_EQ(h.state.bars[1][6], plotHeight);
    EXPECT_EQ(h.state.bars[1][7], (plotHeight + 1) / 2);
    EXPECT_EQ(h.state.bars[1][8], 1);
    EXPECT_EQ(h.state.bars[1][9], 0);

    h.set(2, {});
    for (int64_t bar : h.state.bars[2]) EXPECT_EQ(bar, 0);
}

TEST(HistogramAutoRange, MarkersFromTheHistogramAtLeast32Apart) {
    struct Case {
        int32_t channel;
        std::vector<std::pair<int, uint64_t>> bins;
        int64_t low, high;
    };
    const Case cases[] = {
        {0, {{100, 5000}}, 68, 100},        // one bin: widened downwards
        {0, {{10, 5000}}, 0, 32},           // no room below: 0 to 32
        {0, {}, 1, 255},                    // empty luminance
        {2, {}, 0, 255},                    // empty colour channel
        {0, {{20, 500}, {200, 500}}, 20, 200},
        {3, {{40, 1000}, {180, 1000}}, 40, 180},  // colours: first and last bar
    };
    for (const Case& c : cases) {
        Histogram h;
        h.state.autoFlags = 3;
        h.set(c.channel, c.bins);
        EXPECT_EQ(h.state.low[c.channel], c.low) << c.channel << " " << c.bins.size();
        EXPECT_EQ(h.state.high[c.channel], c.high) << c.channel << " " << c.bins.size();
    }

    // A channel not automatic keeps its hand-set markers; a second identical
    // histogram changes nothing.
    Histogram h;
    h.state.autoFlags = 1;
    EXPECT_FALSE(h.set(1, {{100, 50}}));
    EXPECT_EQ(h.state.low[1], 0);
    EXPECT_TRUE(h.set(0, {{100, 50}}));
    EXPECT_FALSE(h.set(0, {{100, 50}}));
}

TEST(HistogramMarkers, FewerBinsShiftTheUpperValuesLeft) {
    Histogram h(200);
    EXPECT_EQ(h.state.binCount, 190);
    EXPECT_EQ(h.state.markerRect(160).x0, 160);
    EXPECT_EQ(h.state.markerRect(161).x0, 95);
    EXPECT_EQ(h.state.markerRect(255).x0, 189);
    EXPECT_EQ(Histogram(266).state.markerRect(200).x0, 200);
    EXPECT_EQ(Histogram(400).state.binCount, 256);
}

TEST(HistogramMarkers, SetLowAndHighKeepTheirDistanceAndRange) {
    Histogram h;
    EXPECT_FALSE(h.state.setLow(224, 0));  // 31 below 255
    EXPECT_TRUE(h.state.setLow(223, 0));
    EXPECT_FALSE(h.state.setHigh(254, 0));  // 31 above 223
    EXPECT_TRUE(h.state.setHigh(255, 0));
    EXPECT_FALSE(h.state.setLow(-1, 2));
    EXPECT_FALSE(h.state.setHigh(256, 2));
    EXPECT_EQ(h.state.low[0], 223);
    EXPECT_EQ(h.state.high[0], 255);
}

TEST(HistogramDrag, MovesSendCodeOneTheReleaseCodeZeroAndLimitsHold) {
    Histogram h;
    h.state.channel = 2;
    const MarkerRect low = h.state.markerRect(0);
    ASSERT_TRUE(h.state.beginDrag(low.x0 + 5, low.y0 + 2));
    EXPECT_EQ(h.state.grabbedMarker, lowMarker);

    auto moved = h.state.dragTo(low.x0 + 5 + 30);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->code, histogramMarkerMoved);
    EXPECT_EQ(moved->value, 30);
    EXPECT_EQ(moved->channel, 2);
    EXPECT_EQ(moved->marker, lowMarker);
    // Far to the right: stops 32 below the high marker; a move that changes
    // nothing sends nothing.
    auto stopped = h.state.dragTo(low.x0 + 5 + 1000);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->value, 255 - 32);
    EXPECT_FALSE(h.state.dragTo(low.x0 + 5 + 2000));

    auto ended = h.state.endDrag();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, histogramDragEnded);
    EXPECT_EQ(ended->value, 223);
    EXPECT_EQ(ended->marker, lowMarker);
    EXPECT_FALSE(h.state.endDrag());

    // The high marker stops at 255.
    const MarkerRect high = h.state.markerRect(255);
    ASSERT_TRUE(h.state.beginDrag(high.x1, high.y1));
    h.state.high[2] = 250;
    auto right = h.state.dragTo(high.x1 + 50);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->value, 255);
    h.state.endDrag();

    // Automatic markers cannot be grabbed.
    h.state.autoFlags = 2;
    EXPECT_FALSE(h.state.beginDrag(low.x0 + 5, low.y0 + 2));
    EXPECT_EQ(h.state.grabbedMarker, noMarker);
    EXPECT_FALSE(h.state.dragTo(100));
}

TEST(HistogramAutoFlags, ChangingThemRangesAndAsksForANotification) {
    Histogram h;
    h.set(0, {{100, 5000}});
    EXPECT_EQ(h.state.low[0], 0);
    auto change = h.state.setAutoFlags(1, true);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->code, histogramAutoFlagsChanged);
    EXPECT_EQ(h.state.low[0], 68);
    EXPECT_EQ(h.state.high[0], 100);
    EXPECT_FALSE(h.state.setAutoFlags(1, true));  // unchanged
    EXPECT_FALSE(h.state.setAutoFlags(0, false)); // no notification asked
}

} // namespace
