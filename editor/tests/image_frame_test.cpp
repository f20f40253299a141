// The image frame's automatic exposure: the luminance measure over float
// regions against a double reference, the target exposure, the inset
// measuring area, the area queue and its limit, and the exposure text;
// and the place of a new frame in its MDI client.

#include "views/ImageFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using helioscribe::image::BufferDescriptor;
using helioscribe::image::LockedRegion;

namespace {

// A float region of an image, with padding bytes after each row.
struct FloatRegion {
    // Rows lie rowFloats apart in samples, but the region's second value is only the padding after
    // a row in bytes: the default 3 floats give 12, not the full row pitch.
    FloatRegion(int channels, int x, int y, int width, int height, int padFloats = 3)
        : rowFloats(size_t(width) * channels + padFloats), samples(rowFloats * height) {
        descriptor.width = 1000;
        descriptor.height = 1000;
        descriptor.channels = uint64_t(channels);
        descriptor.bitsPerSample = 32;
        descriptor.sampleFormat = helioscribe::image::sampleFormatFloat;
        descriptor.bytesPerPixel = 4u * channels;
        region = LockedRegion{samples.data(), int64_t(padFloats) * 4, x, y, width, height, &descriptor};
        // Samples vary by position and channel; padding holds garbage that
        // must not count.
        for (int r = 0; r < height; ++r) {
            // Real samples run from 0.01 to 0.97, so a single padding float of 1e6 read by mistake
            // would throw the sum far outside the tolerance of the tests.
            for (size_t i = 0; i < rowFloats; ++i)
                samples[r * rowFloats + i] = i < size_t(width) * channels ? float(0.01 * (1 + (r * 7 + i * 13) % 97)) : 1e6f;
        }
    }

    // The region holds pointers to this object's own samples and descriptor; a copy's region would
    // still point into the object it was copied from.
    FloatRegion(const FloatRegion&) = delete;
    FloatRegion& operator=(const FloatRegion&) = delete;

    // Takes image coordinates, not offsets within the region, and checks no bounds: the caller
    // must stay inside the region.
    float* pixel(int px, int py) { return &samples[size_t(py - region.y) * rowFloats + size_t(px - region.x) * descriptor.channels]; }

    // The measure in double precision.
    ImageFrame::MeasureSum reference(const RECT& area) {
        ImageFrame::MeasureSum sum;
        const int channels = int(descriptor.channels);
        // Two channels give no luminance, so the sum stays empty; going on would read p[2], which
        // belongs to the next pixel or the padding.
        if (channels == 2) return sum;
        // Right and bottom are exclusive. Where region and area do not overlap, or the area is
        // inverted, the start is not below the end and the loops do not run.
        for (int py = std::max<int>(region.y, area.top); py < std::min<int>(region.y + region.height, area.bottom); ++py) {
            for (int px = std::max<int>(region.x, area.left); px < std::min<int>(region.x + region.width, area.right); ++px) {
                const float* p = pixel(px, py);
                // The three weights add up to 1, so a grey pixel measures as its own value. A
                // fourth channel is skipped over by pixel() but never weighed in.
                sum.sum += channels == 1 ? p[0] : 0.212656 * p[0] + 0.715158 * p[1] + 0.072186 * p[2];
                ++sum.count;
            }
        }
        return sum;
    }

    // Must stay declared before samples: members are initialised in declaration order, and the
    // size of samples is computed from this value.
    size_t rowFloats;
    std::vector<float> samples;
    BufferDescriptor descriptor{};
    LockedRegion region{};
};

TEST(ImageFrameExposureTest, MeasureAgainstDoubleReference) {
    const RECT area{15, 25, 35, 60};  // cuts every region below on all sides but one
    for (int channels : {1, 2, 3, 4}) {
        FloatRegion r(channels, 10, 20, 30, 17);
        ImageFrame::MeasureSum sum;
        ImageFrame::MeasureRegion(r.region, area, sum);
        const ImageFrame::MeasureSum expected = r.reference(area);
        EXPECT_EQ(sum.count, expected.count) << channels << " channels";
        // The tolerance is relative for large sums, with a floor of 1e-5 so that the empty
        // two-channel sum does not demand a tolerance of zero.
        EXPECT_NEAR(sum.sum, expected.sum, 1e-5 * std::max(1.0, expected.sum)) << channels << " channels";
        // Columns 15 to 35 lie inside the region's 10 to 40, which gives 20. Rows start at 25 but
        // end with the region at 37, not at the area's 60, which gives 12.
        EXPECT_EQ(sum.count, channels == 2 ? 0u : 20u * 12u) << channels << " channels (two add nothing)";
    }
}

TEST(ImageFrameExposureTest, WorkersShareOneMean) {
    // Four regions measured into two workers' sums give the mean of the
    // whole area; a region that only touches the area adds nothing.
    const RECT area{5, 5, 55, 35};
    FloatRegion tiles[] = {{3, 0, 0, 32, 20}, {3, 32, 0, 32, 20}, {3, 0, 20, 32, 20}, {3, 32, 20, 32, 20}};
    // Starts at x 55, the area's exclusive right edge, so not one of its columns counts.
    FloatRegion touching(3, 55, 0, 10, 40);
    ImageFrame::MeasureSum workers[2];
    ImageFrame::MeasureSum expected;
    for (int i = 0; i < 4; ++i) {
        // Worker 0 gets the two left tiles, 2 * 27 * 15 = 810 pixels, and worker 1 the two right
        // ones, 2 * 23 * 15 = 690. With unequal counts, averaging the two workers' means would be
        // wrong; sums and counts must be added before the division.
        ImageFrame::MeasureRegion(tiles[i].region, area, workers[i % 2]);
        const ImageFrame::MeasureSum part = tiles[i].reference(area);
        expected.count += part.count;
        expected.sum += part.sum;
    }
    ImageFrame::MeasureRegion(touching.region, area, workers[0]);
    EXPECT_EQ(workers[0].count + workers[1].count, 50u * 30u);
    EXPECT_NEAR(ImageFrame::ReduceMeasure(workers, 2), expected.sum / double(expected.count), 1e-6);
}

TEST(ImageFrameExposureTest, AreasWithoutPixelsMeasureNothing) {
    // Covers 0 to 200 both ways, so a zero count comes from the area itself and not from a region
    // lying elsewhere.
    FloatRegion big(1, 0, 0, 200, 200);
    const struct {
        const char* what;
        RECT area;
    } cases[] = {
        {"visible width 20: inverted area inside the region", ImageFrame::MeasuringArea(50, 50, 20, 100)},
        {"visible height 12", ImageFrame::MeasuringArea(50, 50, 100, 12)},
        {"no area", RECT{0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ImageFrame::MeasureSum sum;
        ImageFrame::MeasureRegion(big.region, c.area, sum);
        EXPECT_EQ(sum.count, 0u) << c.what;
        EXPECT_EQ(sum.sum, 0.0) << c.what;
        // A mean over no pixels is NaN rather than 0, and TargetExposure must turn that into an
        // empty optional instead of passing it on as an exposure.
        EXPECT_TRUE(std::isnan(ImageFrame::ReduceMeasure(&sum, 1))) << c.what;
        EXPECT_FALSE(ImageFrame::TargetExposure(ImageFrame::ReduceMeasure(&sum, 1))) << c.what;
    }
}

TEST(ImageFrameExposureTest, OnlyFloatSamplesAreMeasured) {
    FloatRegion r(3, 0, 0, 10, 10);
    // The region points to this descriptor, so the change reaches MeasureRegion. The buffer still
    // holds floats: only the declared format can make the measure skip it.
    r.descriptor.bitsPerSample = 16;
    r.descriptor.sampleFormat = helioscribe::image::sampleFormatUnsigned;
    ImageFrame::MeasureSum sum;
    ImageFrame::MeasureRegion(r.region, RECT{0, 0, 10, 10}, sum);
    EXPECT_EQ(sum.count, 0u);
}

TEST(ImageFrameExposureTest, TargetMapsTheMeanToPoint35) {
    // The expected value is log2(0.35 / mean): a mean of 0.7 has to be halved, hence -1, and 0.35
    // / 1024 needs ten doublings. Zero, negative and NaN means have no usable logarithm and give
    // no value.
    const struct {
        double mean;
        std::optional<double> ev;
    } cases[] = {
        {0.35, 0.0}, {0.7, -1.0}, {0.175, 1.0}, {0.35 / 1024, 10.0}, {0.0, std::nullopt}, {-0.5, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<double> ev = ImageFrame::TargetExposure(c.mean);
        // ASSERT leaves the test on a mismatch, so the dereference of c.ev below is reached only
        // when both optionals hold a value.
        ASSERT_EQ(bool(ev), bool(c.ev)) << c.mean;
        if (ev) {
            EXPECT_NEAR(*ev, *c.ev, 1e-12) << c.mean;
        }
    }
}

TEST(ImageFrameExposureTest, MeasuringAreaIsInset) {
    // The fifth is a whole-number division: 21 / 5 is 4, which leaves 4 to 17. At 20 pixels the
    // inset is the full 20 instead, so left becomes 5 + 20 = 25 and right 5 + 20 - 20 = 5, an
    // inverted area that measures nothing.
    const struct {
        const char* what;
        int x, y, w, h;
        RECT area;
    } cases[] = {
        {"a fifth off each side", 0, 0, 100, 50, {20, 10, 80, 40}},
        {"offset", 300, 200, 500, 250, {400, 250, 700, 400}},
        {"21 pixels", 0, 0, 21, 21, {4, 4, 17, 17}},
        {"20 pixels: nothing left", 5, 7, 20, 20, {25, 27, 5, 7}},
    };
    for (const auto& c : cases) {
        const RECT a = ImageFrame::MeasuringArea(c.x, c.y, c.w, c.h);
        // Compared side by side because RECT has no equality operator.
        EXPECT_EQ(a.left, c.area.left) << c.what;
        EXPECT_EQ(a.top, c.area.top) << c.what;
        EXPECT_EQ(a.right, c.area.right) << c.what;
        EXPECT_EQ(a.bottom, c.area.bottom) << c.what;
    }
}

TEST(ImageFrameExposureTest, QueueLimitFollowsTheRunsPerSecond) {
    const double infinity = std::numeric_limits<double>::infinity();
    // The limits are half the runs per second, rounded up and kept within 1 to 7: 5 / 2 = 2.5
    // gives 3, 12.5 / 2 = 6.25 gives 7. Infinity needs the upper bound before any conversion to
    // int, which is undefined for it.
    const struct {
        const char* what;
        double runs;
        int limit;
    } cases[] = {
        {"no run yet", 0.0, 1}, {"2 runs", 2.0, 1}, {"just above 2", 2.0001, 2}, {"4", 4.0, 2},
        {"5", 5.0, 3},          {"6", 6.0, 3},      {"8", 8.0, 4},            {"10", 10.0, 5},
        {"12", 12.0, 6},        {"12.5", 12.5, 7},  {"fastest", infinity, 7},
    };
    for (const auto& c : cases) EXPECT_EQ(ImageFrame::AreaQueueLimit(c.runs), c.limit) << c.what;

    // The rate is 1000 over the elapsed milliseconds. Unsigned subtraction carries over the wrap:
    // 0x64 - 0xFFFFFF00 is 0x164, or 356 ms, about 2.8 runs and a limit of 2.
    const struct {
        const char* what;
        DWORD start, end;
        int limit;
    } runs[] = {
        {"2.5 runs a second (whole-number division would give 2)", 1000, 1400, 2},
        {"a run under a tick counts as fastest", 5000, 5000, 7},
        {"a wrap of the tick counter", 0xFFFFFF00u, 0x64u, 2},  // 356 ms
        {"slow", 0, 2000, 1},
    };
    for (const auto& r : runs)
        EXPECT_EQ(ImageFrame::AreaQueueLimit(ImageFrame::RunsPerSecond(r.start, r.end)), r.limit) << r.what;
    // The limit of 2 would hold for any rate above 2 and up to 4, so the rate is checked on its
    // own as well.
    EXPECT_DOUBLE_EQ(ImageFrame::RunsPerSecond(1000, 1400), 2.5);
}

TEST(ImageFrameExposureTest, AreaQueue) {
    const RECT a{0, 0, 10, 10}, b{10, 0, 20, 10}, c{20, 0, 30, 10};
    // Empties the queue, so it can tell its content only once. The left edges 0, 10 and 20 stand
    // for a, b and c.
    auto drain = [](ImageFrame::AreaQueue& queue) {
        std::vector<LONG> lefts;
        RECT r;
        while (queue.Take(r)) lefts.push_back(r.left);
        return lefts;
    };

    ImageFrame::AreaQueue slow;
    // Add returns true even when it pushes out a waiting area to keep the limit; the result tells
    // that the new area was queued, not that there was room.
    EXPECT_TRUE(slow.Add(a, 1));
    EXPECT_TRUE(slow.Add(b, 1));
    EXPECT_TRUE(slow.Add(c, 1));
    EXPECT_EQ(drain(slow), std::vector<LONG>({20})) << "below 2 runs a second only the newest area waits";

    ImageFrame::AreaQueue fast;
    // The fourth area exceeds the limit of 3 and drops the first a, leaving b, c, a.
    for (const RECT& r : {a, b, c, a}) EXPECT_TRUE(fast.Add(r, 3));
    EXPECT_EQ(drain(fast), std::vector<LONG>({10, 20, 0})) << "the oldest leaves first";

    ImageFrame::AreaQueue repeated;
    EXPECT_TRUE(repeated.Add(a, 7));
    EXPECT_TRUE(repeated.Add(b, 7));
    // Only the newest entry is compared, so the next Add of a is accepted although a still waits
    // at the front.
    EXPECT_FALSE(repeated.Add(b, 7)) << "the newest area is waiting already";
    EXPECT_TRUE(repeated.Add(a, 7)) << "back to the first area: it must be measured last";
    EXPECT_EQ(drain(repeated), std::vector<LONG>({0, 10, 0}));
    EXPECT_TRUE(repeated.IsEmpty());
}

TEST(ImageFrameExposureTest, ExposureText) {
    const struct {
        // One decimal, with a plus for positive values; zero carries no sign, which a plain
        // "%+.1f" would give it.
        double ev;
        const char* text;
    } cases[] = {{1.26, "+1.3"}, {16.0, "+16.0"}, {0.0, "0.0"}, {-2.0, "-2.0"}, {-15.94, "-15.9"}};
    for (const auto& c : cases) EXPECT_EQ(ImageFrame::ExposureText(c.ev), c.text) << c.ev;
}

// A new frame goes to (10, 10), or to the first step of the cascade that
// no shown frame holds, within the upper left half of the client.
TEST(ImageFramePlaceTest, CascadesFromTheFirstPlaceToAFreeStep) {
    const struct {
        std::vector<POINT> taken;
        SIZE client;
        // One number serves for x and y, as the cascade runs down the diagonal: 10, 36, 62 with
        // the step of 26.
        LONG at;
    } cases[] = {
        {{}, {1000, 800}, 10},
        {{{10, 10}}, {1000, 800}, 36},
        {{{36, 36}, {10, 10}}, {1000, 800}, 62},
        {{{36, 36}}, {1000, 800}, 10},     // a place left free is taken again
        {{{200, 300}}, {1000, 800}, 10},   // a frame moved away holds no step
        {{{10, 10}, {36, 36}}, {100, 120}, 10},  // two steps fit: all taken, the cascade starts again
        {{{10, 10}, {36, 36}, {62, 62}}, {100, 120}, 36},
        {{}, {0, 0}, 10},
    };
    for (const auto& c : cases) {
        // In the 100 x 120 client the half is 50 x 60, so 10 and 36 fit and 62 does not. Once both
        // are taken, two frames lead back to 10 and three to 36. An empty client still yields the
        // first place.
        const POINT place = ImageFrame::PlaceOf(c.taken, c.client, 26);
        EXPECT_EQ(place.x, c.at) << c.taken.size() << " " << c.client.cx;
        EXPECT_EQ(place.y, c.at) << c.taken.size() << " " << c.client.cx;
    }
}

} // namespace
