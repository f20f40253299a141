/*
 * Checks copying, importing, scaling and photometric conversion of pixels between image buffers. A
 * typical case fills a source buffer with known values, marks the destination with a value the
 * source does not hold, runs one operation and compares the destination's samples with values
 * worked out in the test. Refused operations have to answer false, and the copy tests also check
 * that a refusal leaves the destination as it was. The global pool is state shared by the whole
 * process, so the tests that start it also stop it before the next one runs.
 */
#include "helioscribe/image/RegionCopy.h"

#include "helioscribe/core/GlobalActionVector.h"
#include "ops_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace helioscribe::image;
using namespace helioscribe::image::test;
namespace core = helioscribe::core;

namespace {

// Runs each case once on the calling thread and once with the global pool
// started, whose workers then take the pieces.
class RegionCopyTest : public ::testing::TestWithParam<bool> {
protected:
    // Only the "GlobalPool" variant starts the pool. TearDown stops it in both variants, so
    // stopping has to work when nothing was started.
    void SetUp() override {
        if (GetParam()) core::startGlobalActionVector(4);
    }
    void TearDown() override { core::stopGlobalActionVector(); }
};

// The remainder keeps values between 0 and 250, which 8 bits hold exactly and which never equal
// the 255 background. A piece read from the wrong block shows up as well: 256 columns further on
// the value shifts by 256 * 7 % 251 = 35, and 256 rows further down by 256 * 13 % 251 = 65.
float pattern(int x, int y, int c) { return float((x * 7 + y * 13 + c * 5) % 251); }

} // namespace

// Bool() yields false and then true, so every TEST_P below runs twice; the plain TEST cases take
// no parameter and run once.
INSTANTIATE_TEST_SUITE_P(Pool, RegionCopyTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "GlobalPool" : "Inline"; });

// Rectangles across the source's 256-pixel blocks land at the destination
// origin; whatever lies outside the copied rectangle stays as it was.
TEST_P(RegionCopyTest, CopiesRectanglesAcrossBlocks) {
    // 700 x 300 pixels span three block columns (256, 256, 188) and two block rows (256, 44), so a
    // rectangle can cross block edges in both directions.
    auto source = makeBuffer(700, 300, 3, 8);
    fill(*source, pattern);
    struct Case {
        const char* name;
        ImageRect sourceRect;
        bool withDestination;
        ImageRect destinationRect;
        // Where the copy's first pixel has to land. Without a destination rectangle that is the
        // source rectangle's own origin. With one, its top left corner counts and its size does
        // not limit the copy: {0, 0, 1, 1} still receives 700 x 20 pixels.
        int32_t originX, originY;
        ImageRect copied;  // the source rectangle after clipping
    } cases[] = {
        {"two pieces 246 + 44", {10, 10, 300, 20}, false, {}, 10, 10, {10, 10, 300, 20}},
        {"two pieces 6 + 14", {250, 0, 270, 10}, false, {}, 250, 0, {250, 0, 270, 10}},
        {"three pieces", {200, 0, 600, 10}, false, {}, 200, 0, {200, 0, 600, 10}},
        {"rows across blocks, cut at the destination's edge", {0, 250, 700, 300}, true, {3, 1, 700, 300}, 3, 1,
         {0, 250, 697, 300}},
        {"clipped source", {-20, -20, 900, 20}, true, {0, 0, 1, 1}, 0, 0, {0, 0, 700, 20}},
        {"one pixel fits at the far corner", {0, 0, 700, 300}, true, {699, 299, 800, 800}, 699, 299, {0, 0, 1, 1}},
        {"destination origin raised to 0", {5, 5, 270, 9}, true, {-5, -5, 100, 100}, 0, 0, {5, 5, 270, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto destination = makeBuffer(700, 300, 3, 8);
        fill(*destination, [](int, int, int) { return 255; });
        ASSERT_TRUE(copyRegion(*source, &c.sourceRect, *destination, c.withDestination ? &c.destinationRect : nullptr,
                               nullptr, 0.0f, 0.0f));
        std::vector<float> out = samples(*destination);
        for (int32_t y = 0; y < 300; ++y)
            for (int32_t x = 0; x < 700; ++x) {
                // Maps a destination pixel back to the source pixel it should hold. In the case
                // with origin 3, 1 and copied {0, 250, 697, 300}, pixel 3, 1 maps to 0, 250 and is
                // inside, while pixel 2, 1 maps to -1, 250 and must still be 255.
                const int32_t sx = x - c.originX + c.copied.x0, sy = y - c.originY + c.copied.y0;
                const bool inside = sx >= c.copied.x0 && sx < c.copied.x1 && sy >= c.copied.y0 && sy < c.copied.y1;
                const float expected = inside ? pattern(sx, sy, 1) : 255.0f;
                // One channel of the three is compared, the middle one, which is why the pattern
                // is taken for channel 1.
                ASSERT_EQ(out[(size_t(y) * 700 + x) * 3 + 1], expected) << x << "," << y;
            }
    }
}

TEST_P(RegionCopyTest, EmptyRectanglesAndFailedPiecesAnswerFalse) {
    auto source = makeBuffer(600, 40, 1, 8);
    auto destination = makeBuffer(600, 40, 1, 8);
    fill(*source, [](int, int, int) { return 1; });
    fill(*destination, [](int, int, int) { return 9; });
    // A null rectangle stands for the whole image, but an all-zero one is empty and refused. The
    // second has a height but no width, and the third starts at column 700 of a 600-pixel-wide
    // image, so clipping leaves nothing.
    const ImageRect zero{0, 0, 0, 0}, empty{20, 20, 20, 30}, outside{700, 0, 800, 10}, whole{0, 0, 600, 40};
    EXPECT_FALSE(copyRegion(*source, &zero, *destination, nullptr, nullptr, 0, 0));
    EXPECT_FALSE(copyRegion(*source, &empty, *destination, nullptr, nullptr, 0, 0));
    EXPECT_FALSE(copyRegion(*source, &outside, *destination, nullptr, nullptr, 0, 0));
    EXPECT_FALSE(copyRegion(*source, nullptr, *destination, &zero, nullptr, 0, 0));
    // None of the four refusals may have written a sample, so the 9s are all still there.
    for (float v : samples(*destination)) ASSERT_EQ(v, 9.0f);

    // A buffer cannot be locked twice by one thread: a copy onto itself fails.
    EXPECT_FALSE(copyRegion(*source, &whole, *source, nullptr, nullptr, 0, 0));
}

// Two threads copying at once: each copy either has the pool to itself or
// converts on its own thread, and no piece is lost.
TEST(RegionCopy, ConcurrentCopiesOnTheGlobalPoolLoseNothing) {
    core::startGlobalActionVector(4);
    auto source = makeBuffer(1024, 512, 1, 8);
    // Values run from 1 to 200 and are never 0, so a piece that was not copied stays visible as
    // zeros.
    fill(*source, [](int x, int y, int) { return (x + y) % 200 + 1; });
    const std::vector<float> expected = samples(*source);
    // The threads only count failures; the check itself runs on the test's thread after both have
    // ended.
    std::atomic<int> failures{0};
    auto copier = [&] {
        auto destination = makeBuffer(1024, 512, 1, 8);
        for (int round = 0; round < 20; ++round) {
            // Clearing before every round keeps the correct pixels of the previous round from
            // hiding a lost piece.
            fill(*destination, [](int, int, int) { return 0; });
            if (!copyRegion(*source, nullptr, *destination, nullptr, nullptr, 0, 0) ||
                samples(*destination) != expected)
                failures.fetch_add(1);
        }
    };
    std::thread a(copier), b(copier);
    // Both copiers must have ended before the pool is stopped, because their copies may still be
    // running on it.
    a.join();
    b.join();
    core::stopGlobalActionVector();
    EXPECT_EQ(failures.load(), 0);
}

TEST(RegionCopy, ImportsCallerMemoryIntoARectangle) {
    auto destination = makeBuffer(10, 10, 1, 8);
    fill(*destination, [](int, int, int) { return 0; });
    std::vector<uint8_t> pixels = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE};  // two rows of three, one byte of skip
    BufferDescriptor descriptor{3, 2, 1, 1, 8, 1, "", 1, 4, 1, 1};
    // The region only points at the vector's memory and at the descriptor, so both must outlive
    // the imports. Its rows start 4 bytes apart, three samples plus the skipped byte.
    LockedRegion region{pixels.data(), 1, 0, 0, 3, 2, &descriptor};
    const ImageRect rect{7, 8, 12, 12}, zero{0, 0, 0, 0};
    ASSERT_TRUE(importRegion(region, *destination, &rect, nullptr, 0, 0));
    std::vector<float> out = samples(*destination);
    // Row 8, column 7 of a 10-pixel-wide image is sample 87, and the next row starts at 97. If the
    // skip were ignored, the second row would begin with 0xEE, which is 238, instead of 4.
    EXPECT_EQ(std::vector<float>(out.begin() + 87, out.begin() + 90), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(out.begin() + 97, out.begin() + 100), (std::vector<float>{4, 5, 6}));
    EXPECT_FALSE(importRegion(region, *destination, &zero, nullptr, 0, 0));
    const ImageRect outside{20, 20, 30, 30};
    EXPECT_FALSE(importRegion(region, *destination, &outside, nullptr, 0, 0));
}

TEST(RegionCopy, ScaleCopiesEqualRectanglesAndResamplesOthers) {
    auto source = makeBuffer(100, 100, 3, 32);
    fill(*source, [](int x, int y, int c) { return x * 0.01f + y * 0.02f + c; });
    const ImageRect rect{0, 0, 100, 100}, half{0, 0, 50, 50}, off{200, 0, 300, 10};

    auto copy = makeBuffer(100, 100, 3, 32);
    ASSERT_TRUE(scaleRegion(*source, &rect, *copy, &rect));
    // Rectangles of equal size have to give the samples back exactly, without a filter's rounding.
    EXPECT_EQ(samples(*copy), samples(*source));

    auto scaled = makeBuffer(50, 50, 3, 32);
    auto reference = makeBuffer(50, 50, 3, 32);
    ASSERT_TRUE(scaleRegion(*source, &rect, *scaled, &half));
    ImageBufferAllocator allocator;
    // Fixes what scaleRegion does for unequal sizes: the "triangle" filter with blur 0.8. Changing
    // either value there makes the exact comparison below fail.
    resampleImage(*source, &rect, *reference, &half, allocator, 0.8, "triangle", nullptr);
    EXPECT_EQ(samples(*scaled), samples(*reference));

    // The rectangle starts at column 200, past both images. scaleRegion answers false for it,
    // where resampleImage reports a rectangle outside the image by throwing.
    EXPECT_FALSE(scaleRegion(*source, &off, *scaled, &half));
    EXPECT_FALSE(scaleRegion(*source, &rect, *scaled, &off));
    auto bytes = makeBuffer(50, 50, 3, 8);
    EXPECT_FALSE(scaleRegion(*source, &rect, *bytes, &half));  // resampling cannot change the sample type
}

// Grey from RGB is 0.59 G + 0.3 R + 0.11 B; RGB from grey repeats it, with
// the grey alpha or 0 as alpha.
TEST(RegionCopy, ConvertPhotometricBetweenGreyAndRgb) {
    // For {100, 200, 50} grey is 118 + 30 + 5.5 = 153.5, and 153 is expected, not 154. The float
    // case adds its products in the order G, R, B, since the comparison is exact and another order
    // could change the last bit.
    struct Case {
        const char* name;
        uint64_t bits, inChannels;
        int32_t inPhotometric;
        std::vector<float> in;
        uint64_t outChannels;
        int32_t outPhotometric;
        std::vector<float> out;
    } cases[] = {
        {"rgb to grey", 8, 3, 2, {100, 200, 50}, 1, 1, {153}},
        {"rgba to grey alpha", 16, 4, 2, {100, 200, 50, 77}, 2, 0, {153, 77}},
        {"rgb to grey alpha", 8, 3, 2, {100, 200, 50}, 2, 1, {153, 0}},
        {"float rgb to grey", 32, 3, 2, {1.0f, 2.0f, 4.0f}, 1, 1, {0.59f * 2.0f + 0.3f * 1.0f + 0.11f * 4.0f}},
        {"grey to rgb", 8, 1, 1, {42}, 3, 2, {42, 42, 42}},
        {"grey to rgba", 8, 1, 1, {42}, 4, 2, {42, 42, 42, 0}},
        {"grey alpha to rgba", 16, 2, 0, {42, 9}, 4, 2, {42, 42, 42, 9}},
        {"grey 0 to grey 1 copies", 8, 1, 0, {42}, 1, 1, {42}},
        {"grey 1 to grey 0 copies", 32, 2, 1, {0.5f, 0.25f}, 2, 0, {0.5f, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 300 x 2 pixels: two regions, and a row longer than the pixel.
        BufferPtr in(allocateImageBuffer(300, 2, c.inChannels, c.bits, c.bits == 32 ? 3 : 1, c.inPhotometric, "in",
                                         nullptr, 0));
        BufferPtr out(allocateImageBuffer(300, 2, c.outChannels, c.bits, c.bits == 32 ? 3 : 1, c.outPhotometric,
                                          "out", nullptr, 0));
        // Every pixel gets the same channel values, so one expected pixel serves for all 600.
        fill(*in, [&](int, int, int k) { return c.in[k]; });
        ASSERT_TRUE(convertPhotometric(*in, c.inPhotometric, *out, c.outPhotometric, nullptr));
        std::vector<float> v = samples(*out);
        for (size_t p = 0; p < 600; ++p)
            ASSERT_EQ(std::vector<float>(v.begin() + p * c.outChannels, v.begin() + (p + 1) * c.outChannels), c.out)
                << "pixel " << p;
    }
}

TEST(RegionCopy, ConvertPhotometricRefusals) {
    auto rgb8 = makeBuffer(8, 8, 3, 8);
    auto grey16 = makeBuffer(8, 8, 1, 16);
    auto grey8 = makeBuffer(8, 8, 1, 8);
    auto rgb8b = makeBuffer(8, 8, 3, 8);
    EXPECT_FALSE(convertPhotometric(*rgb8, 2, *grey16, 1, nullptr));  // 8 and 16 bits
    // Channels the conversion would read or write past: a one-channel
    // "RGB" source or destination.
    EXPECT_FALSE(convertPhotometric(*grey8, 2, *rgb8, 1, nullptr));
    EXPECT_FALSE(convertPhotometric(*grey8, 1, *grey8, 2, nullptr));
    // Equal photometrics copy, and answer what the copy answered.
    EXPECT_TRUE(convertPhotometric(*rgb8, 2, *rgb8b, 2, nullptr));
    // The buffer is source and destination at once, so the copy cannot lock it twice and its false
    // comes through.
    EXPECT_FALSE(convertPhotometric(*rgb8, 2, *rgb8, 2, nullptr));
}
