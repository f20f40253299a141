// The image view's window-free arithmetic: zoom steps and fitting, drawing
// layout, visible rectangle and scroll bars, coordinate conversions, scroll
// codes, the title, and the band merge of queued redraw rectangles.

#include "views/ImageView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The bar sizes are parameters here; the window reads them from Windows.
constexpr int bar = 17;

// Every test builds its view state here. The client area starts at the origin, h and v are scroll
// positions in tenths of a display pixel, and maxDraw is the drawing limit that applies at zoom 1
// and below. The flags for bars already shown are left at their defaults, so a case that needs
// them sets them itself.
ImageView::Geometry geometry(int imageWidth, int imageHeight, int clientWidth, int clientHeight, int h = 0, int v = 0) {
    ImageView::Geometry g;
    g.image = SIZE{imageWidth, imageHeight};
    g.client = RECT{0, 0, clientWidth, clientHeight};
    g.verticalBarWidth = bar;
    g.horizontalBarHeight = bar;
    g.horizontalPosition = h;
    g.verticalPosition = v;
    g.maxDraw = SIZE{1280, 1024};
    return g;
}

// RECT has no comparison operator of its own, so rectangles are compared as text. A failed check
// then prints all four edges of both sides.
std::string text(const RECT& r) {
    return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + "}";
}

// This uses EXPECT, not ASSERT, so one wrong rectangle does not hide the remaining cases of a
// table.
void expectRect(const RECT& actual, const RECT& expected, const char* what) {
    EXPECT_EQ(text(actual), text(expected)) << what;
}

// The result is an index into ZoomSteps, which runs from the largest factor to the smallest: 0 is
// 20.0, 10 is 1.5, 11 is 1.0 and 32 is 0.0008. At 1.2 the distances are 0.3 to 1.5 and 0.2 to 1.0,
// so index 11 wins. Values outside the table, zero included, end at its first or last entry.
TEST(ImageViewZoomTest, NearestZoomStep) {
    const struct {
        double zoom;
        int step;
    } cases[] = {
        {1.25, 10},      // halfway between 1.5 and 1.0: the tie goes to the larger factor
        {1.2, 11},       // nearer to 1.0
        {25.0, 0},       // above the largest step
        {20.0, 0},
        {0.0005, 32},    // below the smallest
        {0.0008, 32},
        {0.4166666, 14}, // just below halfway between 0.5 and 0.3333333
        {0.42, 13},
        {0.0, 32},
    };
    for (const auto& c : cases) EXPECT_EQ(ImageView::NearestZoomStep(c.zoom), c.step) << c.zoom;
    // An exact factor has distance zero, so this fails if two entries are equal or if the search
    // lets a neighbour win over an exact match.
    for (int i = 0; i < ImageView::ZoomStepCount; ++i)
        EXPECT_EQ(ImageView::NearestZoomStep(ImageView::ZoomSteps[i]), i) << "every step is its own nearest";
    // Every ordered comparison with NaN is false, so a search by distance finds no winner. The
    // result must still be a valid index, here the last one.
    EXPECT_EQ(ImageView::NearestZoomStep(std::nan("")), 32);
}

// The tighter side decides: 4000 x 3000 in 1000 x 700 gives ratios 0.25 and 0.2333, and the
// largest step not above 0.2333 is 0.1666667. Steps above 1.0 are not used for fitting. When even
// the smallest step is too large, as with 100000 pixels in a room of 5, that step is returned
// although the image does not fit.
TEST(ImageViewZoomTest, FitZoomStep) {
    const struct {
        const char* what;
        int w, h, aw, ah;
        double step;
    } cases[] = {
        {"ratio 0.2333 between 0.25 and 0.1666667", 4000, 3000, 1000, 700, 0.1666667},
        {"ratio 0.33333333 just above the step", 3000, 2000, 1000, 800, 0.3333333},
        {"exactly a step", 2000, 1000, 1000, 500, 0.5},
        {"smaller than the room: never enlarged", 500, 400, 1000, 800, 1.0},
        {"exactly the room", 1000, 800, 1000, 800, 1.0},
        {"below every step", 100000, 10, 5, 5, 0.0008},
        {"no room at all", 100, 100, 0, 0, 0.0008},
        {"an image without pixels", 0, 0, 1000, 800, 1.0},
    };
    // Exact comparison of doubles works because the result is expected to be a table entry and not
    // the computed ratio.
    for (const auto& c : cases) EXPECT_EQ(ImageView::FitZoomStep(c.w, c.h, c.aw, c.ah), c.step) << c.what;
}

// Scroll positions count tenths of a display pixel, so one image pixel is 10 * zoom units, rounded
// to the nearest integer with halves going up: 0.0625 gives 0.625 and so 1, 0.05 gives 0.5 and so
// 1, 0.04 gives 0.4 and so 0. The zero step is what makes a line command below zoom 0.05 leave the
// position where it is.
TEST(ImageViewZoomTest, LineStepIsOneImagePixel) {
    const struct {
        double zoom;
        int step;
    } cases[] = {{20.0, 200}, {1.0, 10}, {0.0625, 1}, {0.05, 1}, {0.04, 0}, {0.0008, 0}};
    for (const auto& c : cases) EXPECT_EQ(ImageView::LineStep(c.zoom), c.step) << c.zoom;
}

TEST(ImageViewLayoutTest, WorkedExamples) {
    const struct {
        const char* what;
        ImageView::Geometry g;
        double zoom;
        RECT source, destination;
    } cases[] = {
        {"centred; odd margins put the extra pixel right and below", geometry(100, 50, 201, 101), 1.0,
         {0, 0, 100, 50}, {50, 25, 150, 75}},
        {"wider than the maximised window at zoom 1 or less: cut source", geometry(3000, 100, 800, 600), 0.5,
         {0, 0, 2560, 100}, {0, 275, 1280, 325}},
        {"above zoom 1 the client area is the limit", geometry(300, 200, 400, 300), 2.0, {0, 0, 200, 150},
         {0, 0, 400, 300}},
        {"larger than the client but within the limit: whole source", geometry(1000, 800, 600, 400), 1.0,
         {0, 0, 1000, 800}, {0, 0, 1000, 800}},
        {"a side less than a pixel at the zoom keeps one", geometry(1, 60000, 1000, 700), 0.01, {0, 0, 1, 60000},
         {499, 50, 500, 650}},
    };
    for (const auto& c : cases) {
        const ImageView::Layout layout = ImageView::ComputeLayout(c.zoom, c.g);
        // The layout hands the client rectangle through unchanged.
        expectRect(layout.client, c.g.client, c.what);
        expectRect(layout.source, c.source, c.what);
        expectRect(layout.destination, c.destination, c.what);
    }
}

TEST(ImageViewLayoutTest, SourceMatchesDestinationAtEveryStep) {
    // Whatever the zoom: the destination is centred or starts at the edge,
    // never exceeds its limit by more than a pixel, and shows the source at
    // the zoom within the two truncations.
    for (const SIZE client : {SIZE{1000, 700}, SIZE{301, 211}, SIZE{5000, 4000}}) {
        for (double z : ImageView::ZoomSteps) {
            const ImageView::Geometry g = geometry(4000, 3000, client.cx, client.cy);
            const ImageView::Layout l = ImageView::ComputeLayout(z, g);
            const RECT& s = l.source;
            const RECT& d = l.destination;
            // Above zoom 1 the client width is the limit, otherwise the maxDraw width. The
            // branches below check the horizontal direction only.
            const int limit = z > 1.0 ? client.cx : g.maxDraw.cx;
            const int drawn = int(4000 * z);
            const std::string what = "zoom " + std::to_string(z) + " client " + std::to_string(client.cx);
            // Fitting the client area comes before the drawing limit: at zoom 1 in the client 5000
            // wide, all 4000 columns are expected even though maxDraw is 1280.
            if (client.cx > drawn) {
                const int right = client.cx - d.right;
                // An odd margin cannot be split evenly. At zoom 0.0625 the image is 250 wide,
                // which leaves 51 pixels in a client of 301: 25 on the left and 26 on the right.
                EXPECT_TRUE(right == d.left || right == d.left + 1) << what;
                EXPECT_EQ(d.right - d.left, drawn) << what;
            } else if (drawn > limit) {
                EXPECT_EQ(d.left, 0) << what;
                // The cut image has to reach the limit, or a strip at the edge would stay undrawn.
                EXPECT_GE(d.right, limit) << what;
                // The source is cut at whole image pixels, so the last one may stick out past the
                // limit. At zoom 20 and a limit of 301, 15 pixels cover just 300, while 16 cover
                // 320, within the allowed 322.
                EXPECT_LE(d.right, limit + int(z) + 1) << what;
            } else {
                // Wider than the client but within the limit, the image is drawn at its full
                // width, so the part outside the client area belongs to the destination too.
                EXPECT_EQ(d.right - d.left, drawn) << what;
            }
            // The source size is scaled to display pixels first, so the tolerance is two display
            // pixels at every zoom.
            EXPECT_LE(std::abs((s.right - s.left) * z - (d.right - d.left)), 2.0) << what;
            // This is the only check of the vertical direction in this test.
            EXPECT_LE(std::abs((s.bottom - s.top) * z - (d.bottom - d.top)), 2.0) << what;
        }
    }
}

// A bar takes room from the other direction, so one missing pixel can call for both bars: at 800 x
// 599 the height does not fit, the vertical bar leaves 800 - 17 = 783 columns, and the width no
// longer fits either. A wide, short image gets one bar, because 600 - 17 = 583 rows still hold its
// 100.
TEST(ImageViewScrollBarsTest, NeededScrollBars) {
    // The geometry is taken by value, so the flags are set on a copy that goes into the table.
    auto showing = [](ImageView::Geometry g, bool vertical, bool horizontal) {
        g.showsVerticalBar = vertical;
        g.showsHorizontalBar = horizontal;
        return g;
    };
    const struct {
        const char* what;
        ImageView::Geometry g;
        double zoom;
        int needed;
    } cases[] = {
        {"exact fit", geometry(800, 600, 800, 600), 1.0, ImageView::NoScrollBars},
        {"one pixel less in height: the vertical bar takes width", geometry(800, 600, 800, 599), 1.0,
         ImageView::BothScrollBars},
        {"one pixel less in width: the horizontal bar takes height", geometry(800, 600, 799, 600), 1.0,
         ImageView::BothScrollBars},
        {"wide and short", geometry(2000, 100, 800, 600), 1.0, ImageView::HorizontalScrollBar},
        {"tall and narrow", geometry(100, 2000, 800, 600), 1.0, ImageView::VerticalScrollBar},
        {"bars shown count as room", showing(geometry(800, 600, 800 - bar, 600 - bar), true, true), 1.0,
         ImageView::NoScrollBars},
        {"the zoom decides", geometry(1600, 1200, 800, 600), 0.5, ImageView::NoScrollBars},
    };
    // Bars already on screen have been taken off the client size and must be added back. With both
    // shown, 783 x 583 becomes 800 x 600, and the image fits once they go.
    for (const auto& c : cases) EXPECT_EQ(ImageView::NeededScrollBars(c.zoom, c.g), c.needed) << c.what;
}

// The result is in image pixels, with fractions. The left edge is position / 10 / zoom, so 1000
// gives 100 display pixels and 400 image pixels, and the width is 800 / 0.25 = 3200, which puts
// the right edge at 3600. In a direction that needs no bar the whole image side is visible,
// whatever stale position the geometry still holds.
TEST(ImageViewScrollBarsTest, VisibleRect) {
    const struct {
        const char* what;
        ImageView::Geometry g;
        double zoom;
        ImageView::DoubleRect visible;
    } cases[] = {
        {"scrolled: 1000 tenths at zoom 0.25 are 400 image pixels", geometry(4000, 3000, 800, 600, 1000, 500), 0.25,
         {400, 200, 3600, 2600}},
        {"no bar needed: positions do not count", geometry(100, 100, 800, 600, 1000, 500), 1.0, {0, 0, 100, 100}},
        {"only the horizontal bar: the vertical position does not count", geometry(2000, 100, 800, 600, 100, 500),
         1.0, {10, 0, 810, 100}},
    };
    for (const auto& c : cases) {
        const ImageView::DoubleRect v = ImageView::GetVisibleRect(c.zoom, c.g);
        EXPECT_DOUBLE_EQ(v.left, c.visible.left) << c.what;
        EXPECT_DOUBLE_EQ(v.top, c.visible.top) << c.what;
        EXPECT_DOUBLE_EQ(v.right, c.visible.right) << c.what;
        EXPECT_DOUBLE_EQ(v.bottom, c.visible.bottom) << c.what;
    }
}

// The rectangle is first cut to the visible part, then moved and scaled. In the second case the
// left edge is (3500 - 400) * 0.25 = 775 and the right edge stops at 800. The centred image is 200
// x 100 on screen and starts at (100, 100), so image pixel 10 lands on 100 + 10 * 2 = 120. With
// nothing left to show, the result is all zeros.
TEST(ImageViewCoordinatesTest, ImageToClientRect) {
    const ImageView::Geometry scrolled = geometry(4000, 3000, 800, 600, 1000, 500);
    const ImageView::Geometry centred = geometry(100, 50, 400, 300);
    const struct {
        const char* what;
        ImageView::Geometry g;
        double zoom;
        RECT image, client;
    } cases[] = {
        {"top left of the visible area", scrolled, 0.25, {400, 200, 800, 600}, {0, 0, 100, 100}},
        {"cut at the visible area", scrolled, 0.25, {3500, 2500, 4000, 3000}, {775, 575, 800, 600}},
        {"outside the visible area", scrolled, 0.25, {0, 0, 100, 100}, {0, 0, 0, 0}},
        {"centred image, zoomed in", centred, 2.0, {10, 10, 20, 20}, {120, 120, 140, 140}},
        {"an empty rectangle", centred, 2.0, {10, 10, 10, 20}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) expectRect(ImageView::ImageToClientRect(c.image, c.zoom, c.g), c.client, c.what);
}

// The division by the zoom is cut down to a whole pixel: (101 - 100) / 2 = 0.5 belongs to pixel 0,
// and (299 - 100) / 2 = 99.5 to pixel 99. Any point off the image gives {-1, -1}, so callers have
// to test for that before using the result as an index.
TEST(ImageViewCoordinatesTest, ClientToImage) {
    const ImageView::Geometry centred = geometry(100, 50, 400, 300);  // drawn at {100, 100, 300, 200} at zoom 2
    const struct {
        const char* what;
        POINT client;
        POINT image;
    } cases[] = {
        {"first pixel", {100, 100}, {0, 0}},
        {"second display pixel of the first image pixel", {101, 101}, {0, 0}},
        {"last pixel", {299, 199}, {99, 49}},
        {"right edge excluded", {300, 150}, {-1, -1}},
        {"grey margin", {50, 50}, {-1, -1}},
        {"outside the client area", {-5, 120}, {-1, -1}},
    };
    for (const auto& c : cases) {
        const POINT p = ImageView::ClientToImage(c.client, 2.0, centred);
        EXPECT_EQ(p.x, c.image.x) << c.what;
        EXPECT_EQ(p.y, c.image.y) << c.what;
    }
    // A zoom of 0 must be caught before the division.
    EXPECT_EQ(ImageView::ClientToImage(POINT{0, 0}, 0.0, centred).x, -1) << "before the first fit";
}

// This can hold only from zoom 1 upwards: below it several image pixels share one display pixel,
// and the way back is ambiguous.
TEST(ImageViewCoordinatesTest, PixelsRoundTripAtZoomsFromOne) {
    // The client rectangle of an image pixel leads back to that pixel, also
    // scrolled and with the image cut at the client area.
    for (double z : {1.0, 2.0, 4.0, 8.0, 20.0}) {
        const ImageView::Geometry g = geometry(640, 480, 700, 500, 800, 400);
        const ImageView::DoubleRect v = ImageView::GetVisibleRect(z, g);
        // Rounding up starts at the first pixel that is visible in full. The strides 7 and 11
        // sample the area instead of visiting every pixel.
        for (int y = int(std::ceil(v.top)); y < int(v.bottom) && y < 480; y += 7) {
            for (int x = int(std::ceil(v.left)); x < int(v.right) && x < 640; x += 11) {
                const RECT r = ImageView::ImageToClientRect(RECT{x, y, x + 1, y + 1}, z, g);
                // Pixels cut away or reaching beyond the client area have no complete rectangle to
                // aim at.
                if (r.right <= r.left || r.bottom <= r.top || r.right > 700 || r.bottom > 500) continue;
                // The middle of the rectangle keeps clear of its excluded right and bottom edges.
                // At zoom 1 the rectangle is one pixel wide and the integer division falls back to
                // its left edge, which is still inside.
                const POINT p = ImageView::ClientToImage(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, z, g);
                ASSERT_EQ(p.x, x) << "zoom " << z;
                ASSERT_EQ(p.y, y) << "zoom " << z;
            }
        }
    }
}

// Zooming in goes to the next larger step and stays at the largest one. Zooming out returns an
// empty optional when it should stop, either because the image would get too small on screen or
// because there is no smaller step.
TEST(ImageViewZoomTest, ZoomInAndOutStop) {
    EXPECT_EQ(ImageView::ZoomInStep(25.0), 20.0) << "from a fitted zoom above 20: a reduction to 20";
    EXPECT_EQ(ImageView::ZoomInStep(20.0), 20.0);
    EXPECT_EQ(ImageView::ZoomInStep(1.0), 1.5);
    EXPECT_EQ(ImageView::ZoomInStep(0.0008), 0.001);

    const ImageView::Geometry g = geometry(100, 100, 400, 400);
    // The optional has to be checked with ASSERT before it is dereferenced, since reading an empty
    // one is undefined behaviour.
    ASSERT_TRUE(ImageView::ZoomOutStep(1.0, g));
    EXPECT_EQ(*ImageView::ZoomOutStep(1.0, g), 0.666667);
    ASSERT_TRUE(ImageView::ZoomOutStep(0.0625, g)) << "5 display pixels wide at 0.05";
    EXPECT_EQ(*ImageView::ZoomOutStep(0.0625, g), 0.05);
    EXPECT_FALSE(ImageView::ZoomOutStep(0.05, g)) << "4 display pixels wide at 0.04: stop";
    EXPECT_FALSE(ImageView::ZoomOutStep(0.0008, g));
}

// The centre starts at image point (2000, 1400). At zoom 0.5 the client shows 1600 x 1200 image
// pixels, so the visible part has to start at (1200, 800), which is scroll positions 6000 and
// 4000. The zooms chosen all keep the image larger than the client in both directions; without a
// bar the position would have no effect.
TEST(ImageViewZoomTest, ZoomKeepsTheCentre) {
    ImageView::Geometry g = geometry(4000, 3000, 800, 600, 1000, 500);
    const ImageView::DoubleRect before = ImageView::GetVisibleRect(0.25, g);
    for (double z : {0.5, 1.0, 0.3333333}) {
        const std::optional<POINT> positions = ImageView::CentredScrollPositions(0.25, z, g);
        ASSERT_TRUE(positions);
        ImageView::Geometry after = g;
        after.horizontalPosition = positions->x;
        after.verticalPosition = positions->y;
        const ImageView::DoubleRect v = ImageView::GetVisibleRect(z, after);
        // Positions are whole tenths of a display pixel, so the centre may be off by one such
        // unit, which is 0.1 / z image pixels. At 0.3333333 the exact horizontal position is about
        // 2666.67, which no integer can hit.
        EXPECT_NEAR((v.left + v.right) / 2, (before.left + before.right) / 2, 0.1 / z) << z;
        EXPECT_NEAR((v.top + v.bottom) / 2, (before.top + before.bottom) / 2, 0.1 / z) << z;
    }
    EXPECT_FALSE(ImageView::CentredScrollPositions(0.25, 0.5, geometry(4000, 3000, 0, 0))) << "nothing visible";
}

// The arguments are the position, the old range and the new range. The position grows with the
// range, 1234 * 20000 / 10000 = 2468, and an old range of 0 gives 0 instead of a division by zero.
TEST(ImageViewScrollBarsTest, KeptScrollPosition) {
    EXPECT_EQ(ImageView::KeptScrollPosition(1234, 10000, 10000), 1234) << "a resize at constant zoom";
    EXPECT_EQ(ImageView::KeptScrollPosition(1234, 10000, 20000), 2468);
    EXPECT_EQ(ImageView::KeptScrollPosition(1234, 0, 20000), 0);
}

// Move carries a new position, Stay means there is nothing to do, and Default marks a code that is
// not handled as a scroll. Targets are held between 0 and 1000 - 50 = 950. A line down at zoom
// 0.04 still counts as Move, since the end is not reached, but its step is 0. SB_THUMBPOSITION
// stays put because Windows reports the drag through SB_THUMBTRACK beforehand.
TEST(ImageViewScrollBarsTest, ScrollCodes) {
    using Step = ImageView::ScrollStep;
    // Position 100, page 50, range maximum 1000 (last position 950), zoom 1
    // (line step 10), unless a case says otherwise.
    const struct {
        const char* what;
        int code, position, track;
        double zoom;
        Step::Kind kind;
        int to;
    } cases[] = {
        {"line up", SB_LINEUP, 100, 0, 1.0, Step::Move, 90},
        {"line up near the top", SB_LINEUP, 5, 0, 1.0, Step::Move, 0},
        {"line up at the top", SB_LINEUP, 0, 0, 1.0, Step::Stay, 0},
        {"line down", SB_LINEDOWN, 100, 0, 1.0, Step::Move, 110},
        {"line down near the end", SB_LINEDOWN, 945, 0, 1.0, Step::Move, 950},
        {"line down at the end", SB_LINEDOWN, 950, 0, 1.0, Step::Stay, 950},
        {"line down below zoom 0.05 does not move", SB_LINEDOWN, 100, 0, 0.04, Step::Move, 100},
        {"page up", SB_PAGEUP, 100, 0, 1.0, Step::Move, 50},
        {"page up near the top", SB_PAGEUP, 30, 0, 1.0, Step::Move, 0},
        {"page up at the top", SB_PAGEUP, 0, 0, 1.0, Step::Stay, 0},
        {"page down", SB_PAGEDOWN, 100, 0, 1.0, Step::Move, 150},
        {"page down near the end", SB_PAGEDOWN, 920, 0, 1.0, Step::Move, 950},
        {"page down at the end", SB_PAGEDOWN, 950, 0, 1.0, Step::Stay, 950},
        {"thumb position", SB_THUMBPOSITION, 100, 300, 1.0, Step::Stay, 100},
        {"thumb track", SB_THUMBTRACK, 100, 300, 1.0, Step::Move, 300},
        {"thumb track beyond the end", SB_THUMBTRACK, 100, 2000, 1.0, Step::Move, 950},
        {"thumb track in place", SB_THUMBTRACK, 100, 100, 1.0, Step::Stay, 100},
        {"top", SB_TOP, 100, 0, 1.0, Step::Move, 0},
        {"bottom", SB_BOTTOM, 100, 0, 1.0, Step::Move, 950},
        {"end scroll", SB_ENDSCROLL, 100, 0, 1.0, Step::Default, 100},
    };
    for (const auto& c : cases) {
        const Step step = ImageView::ScrollCommand(c.code, c.position, 50, 1000, c.track, c.zoom);
        EXPECT_EQ(step.kind, c.kind) << c.what;
        // The position is checked only for Move, so the last column of the Stay and Default rows
        // has no influence on the result.
        if (step.kind == Step::Move) {
            EXPECT_EQ(step.position, c.to) << c.what;
        }
    }
}

// The percentage is cut, not rounded: 66.6667 shows as 66.66, not 66.67. Cutting must not lose a
// hundredth to floating-point error either, so 0.0008 has to come out as 0.08.
TEST(ImageViewTitleTest, ZoomPercentIsCutToTwoDecimals) {
    const struct {
        double zoom;
        const char* shown;
    } cases[] = {{0.666667, "66.66"}, {0.3333333, "33.33"}, {0.1666667, "16.66"}, {1.0, "100"},
                 {0.0008, "0.08"},    {20.0, "2000"},       {1.5, "150"},        {0.0833, "8.33"}};
    for (const auto& c : cases) {
        char text[32];
        // The comparison is made on the %g text because 66.66 has no exact double, and %g drops
        // trailing zeros, giving "100" rather than "100.00".
        std::snprintf(text, sizeof text, "%g", ImageView::ZoomPercent(c.zoom));
        EXPECT_STREQ(text, c.shown) << c.zoom;
    }
}

TEST(ImageViewTitleTest, Title) {
    // The photometric argument uses the numbers of the TIFF PhotometricInterpretation tag. The
    // channel count matters for RGB, where a fourth channel turns the mode into RGBA.
    auto facts = [](uint64_t photometric, int channels, bool pixels, bool modified) {
        ImageView::TitleFacts f;
        f.documentName = "C:\\photos\\hall.hdr";
        f.hasPixelData = pixels;
        f.zoom = 0.666667;
        f.photometric = photometric;
        f.channels = channels;
        f.bitsPerSample = 32;
        f.modified = modified;
        return f;
    };
    const struct {
        const char* what;
        ImageView::TitleFacts facts;
        const char* title;
    } cases[] = {
        {"RGB", facts(2, 3, true, false), "C:\\photos\\hall.hdr (66.66%|RGB|32-Bit)"},
        {"RGBA", facts(2, 4, true, false), "C:\\photos\\hall.hdr (66.66%|RGBA|32-Bit)"},
        {"grey", facts(1, 1, true, false), "C:\\photos\\hall.hdr (66.66%|Grayscales|32-Bit)"},
        {"white is zero", facts(0, 1, true, false), "C:\\photos\\hall.hdr (66.66%|Grayscales|32-Bit)"},
        {"palette: empty mode", facts(3, 1, true, false), "C:\\photos\\hall.hdr (66.66%||32-Bit)"},
        {"CMYK", facts(5, 4, true, false), "C:\\photos\\hall.hdr (66.66%|CMYK|32-Bit)"},
        {"YCbCr", facts(6, 3, true, false), "C:\\photos\\hall.hdr (66.66%|YCBCR|32-Bit)"},
        {"Lab", facts(8, 3, true, false), "C:\\photos\\hall.hdr (66.66%|LAB|32-Bit)"},
        {"modified", facts(2, 3, true, true), "C:\\photos\\hall.hdr (66.66%|RGB|32-Bit) *"},
        {"no pixel data", facts(2, 3, false, false), "C:\\photos\\hall.hdr"},
        {"no pixel data, modified", facts(2, 3, false, true), "C:\\photos\\hall.hdr *"},
    };
    // An unnamed mode leaves its field empty but keeps both separators. Without pixel data the
    // whole bracket goes, while the modified mark stays.
    for (const auto& c : cases) EXPECT_EQ(ImageView::FormatTitle(c.facts), c.title) << c.what;

    // The texts come from the string table.
    const ImageView::TitleTexts texts{"%s [%g%%] %s/%d", "Grau"};
    EXPECT_EQ(ImageView::FormatTitle(facts(1, 1, true, false), texts), "C:\\photos\\hall.hdr [66.66%] Grau/32");
    ImageView::TitleFacts percent = facts(2, 3, true, false);
    // The name may only be passed as an argument. If it were ever used as a format itself, its
    // "%s" would read an argument that is not there.
    percent.documentName = "100%s";
    EXPECT_EQ(ImageView::FormatTitle(percent), "100%s (66.66%|RGB|32-Bit)") << "a name is not a format";
}

// This empties the queue it is given: PopBand hands out one merged rectangle per call and returns
// false when nothing is left.
std::vector<RECT> bands(ImageView::RegionQueue& queue) {
    std::vector<RECT> out;
    RECT band;
    while (ImageView::PopBand(queue, band)) out.push_back(band);
    return out;
}

void expectBands(const std::vector<RECT>& actual, const std::vector<RECT>& expected, const char* what) {
    // The sizes must match before the loop indexes both vectors. A failed ASSERT leaves only this
    // helper, so the calling test goes on with its next case.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) expectRect(actual[i], expected[i], what);
}

// Only regions that follow each other in the queue and share both top and bottom are joined. Order
// is kept over merging: a tile of the same band that arrives after another band starts a new
// rectangle. The joined rectangle also covers gaps, so two tiles 10 wide at 0 and 900 become one
// of 910.
TEST(ImageViewRefreshTest, RegionsOfOneBandMerge) {
    const struct {
        const char* what;
        std::vector<RECT> queued;
        std::vector<RECT> drawn;
    } cases[] = {
        {"two tiles of one band, then the next band",
         {{0, 0, 64, 64}, {64, 0, 128, 64}, {0, 64, 64, 128}},
         {{0, 0, 128, 64}, {0, 64, 64, 128}}},
        {"one band split by another stays apart",
         {{0, 0, 64, 64}, {0, 64, 64, 128}, {64, 0, 128, 64}},
         {{0, 0, 64, 64}, {0, 64, 64, 128}, {64, 0, 128, 64}}},
        {"far apart in one band: their bounding rectangle", {{0, 0, 10, 64}, {900, 0, 910, 64}}, {{0, 0, 910, 64}}},
        {"same top, other bottom", {{0, 0, 64, 64}, {64, 0, 128, 32}}, {{0, 0, 64, 64}, {64, 0, 128, 32}}},
        {"nothing queued", {}, {}},
    };
    for (const auto& c : cases) {
        ImageView::RegionQueue shared, local;
        for (const RECT& r : c.queued) shared.pushBack(r);
        // Moving takes everything out of the shared queue, and merging then works on the local one
        // alone.
        ImageView::MoveRegions(shared, local);
        EXPECT_TRUE(shared.empty()) << c.what;
        expectBands(bands(local), c.drawn, c.what);
    }
}

TEST(ImageViewRefreshTest, QueueGrowsPastItsFirstBlockInOrder) {
    // 2000 regions arrive before the GUI thread drains any: the queue grows
    // (with the ring wrapped round by earlier pops) and hands them on in
    // order.
    ImageView::RegionQueue shared, local;
    std::vector<RECT> queued;
    for (int i = 0; i < 200; ++i) {
        // Each region has a top of its own, so none of them merge and the drained list can be
        // compared one to one.
        shared.pushBack(RECT{0, -1000 - i, 1, -999 - i});
        // The first 100 are popped again below, so only the later ones are expected to come out.
        if (i >= 100) queued.push_back(RECT{0, -1000 - i, 1, -999 - i});
    }
    for (int i = 0; i < 100; ++i) shared.popFront();
    for (int i = 0; i < 2000; ++i) {
        queued.push_back(RECT{i % 7, i, i % 7 + 3, i + 1});  // one band each
        // pushBack reports whether the region was stored; going on after a failure would only
        // produce follow-up errors.
        ASSERT_TRUE(shared.pushBack(queued.back()));
    }
    // At this point 100 + 2000 regions are waiting at once.
    EXPECT_GE(shared.capacity(), 2100u);
    ImageView::MoveRegions(shared, local);
    expectBands(bands(local), queued, "every region, in order");

    // Tiles of 8 bands, row by row: one invalidation per band.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 125; ++x) shared.pushBack(RECT{x * 16, y * 16, x * 16 + 16, y * 16 + 16});
    ImageView::MoveRegions(shared, local);
    std::vector<RECT> rows;
    // The 125 tiles of 16 pixels join to a width of 2000.
    for (int y = 0; y < 8; ++y) rows.push_back(RECT{0, y * 16, 2000, y * 16 + 16});
    expectBands(bands(local), rows, "1000 tiles in 8 bands");
}

} // namespace
