#include "helioscribe/image/Luminance.h"
#include "helioscribe/image/TransferCurves.h"

#include "ops_environment.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace helioscribe::image;
using namespace helioscribe::image::test;

namespace {

const double inf = std::numeric_limits<double>::infinity();

struct Found {
    double minimum, maximum;
};

Found rangeOf(const std::vector<float>& pixels, uint64_t channels, int32_t width, int32_t height = 1,
              int64_t rowSkip = 0) {
    Found found{0, 0};
    getPixelLuminanceRange(pixels.data(), rowSkip, width, height, channels, found.minimum, found.maximum);
    return found;
}

} // namespace

// Only positive luminances count for the minimum, every counted one for the
// maximum; pixels with NaN or infinite colour samples do not count.
TEST(Luminance, PixelRanges) {
    const float fInf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> pixels;
        uint64_t channels;
        double minimum, maximum;
    } cases[] = {
        {"white", {1, 1, 1}, 3, 0.99939385, 0.99939385},
        {"infinite green skipped", {1, 1, 1, 0, fInf, 0}, 3, 0.99939385, 0.99939385},
        {"NaN skipped", {nan, 1, 1, 2, 2, 2, 0}, 3, 2 * 0.99939385, 2 * 0.99939385},
        {"black counts for the maximum only", {0, 0, 0, 0, 0, 0}, 3, inf, 0},
        {"grey", {-1, 0, 2}, 1, 2, 2},
        {"grey and alpha", {4, 100, 0.5f, 100}, 2, 0.5, 4},
        {"nothing counted", {nan}, 1, inf, -inf},
        // Grey rows long enough to go four samples at a time, with a tail.
        {"grey, extremes inside and after the fours", {5, nan, 0.25f, -3, 8, nan, 0, 6, 1e-40f, 2, 1}, 1, 1e-40, 8},
        {"grey, infinities", {-fInf, 2, 1, fInf, 3}, 1, 1, inf},
        {"grey, NaN only", {nan, nan, nan, nan, nan}, 1, inf, -inf},
        {"grey, nothing positive", {0, -1, -2, -3, -0.5f, -5, -7, -1}, 1, inf, 0},
        {"grey, the largest below zero", {-4, -1, -2, -3}, 1, inf, -1},
    };
    for (const Case& c : cases) {
        const Found found = rangeOf(c.pixels, c.channels, int32_t(c.pixels.size() / c.channels));
        for (auto [value, expected] : {std::pair{found.minimum, c.minimum}, std::pair{found.maximum, c.maximum}}) {
            if (std::isinf(expected))
                EXPECT_EQ(value, expected) << c.name;
            else
                EXPECT_NEAR(value, expected, 1e-7) << c.name;
        }
    }
    // The row skip is honoured: the skipped floats never count.
    const Found skipped = rangeOf({3, 1000, 5, 1000}, 1, 1, 2, 4);
    EXPECT_EQ(skipped.minimum, 3);
    EXPECT_EQ(skipped.maximum, 5);
    EXPECT_EQ(rangeOf({1}, 0, 1).minimum, inf);
}

// Over a whole buffer of many regions, with a reduction per worker, the
// range equals that of all its pixels at once.
TEST(Luminance, BufferRangeAndDynamicRange) {
    auto image = makeBuffer(700, 600, 3, 32);
    fill(*image, [](int x, int y, int c) { return x == 650 && y == 590 ? 4096.0f : 0.25f + (x * 7 + y * 3 + c) % 97; });
    const std::vector<float> all = samples(*image);
    double minimum, maximum;
    getPixelLuminanceRange(all.data(), 0, 700, 600, 3, minimum, maximum);
    double bufferMinimum, bufferMaximum;
    getLuminanceRange(*image, bufferMinimum, bufferMaximum);
    EXPECT_EQ(bufferMinimum, minimum);
    EXPECT_EQ(bufferMaximum, maximum);
    EXPECT_NEAR(bufferMaximum, 4096 * 0.99939385, 1e-3);
    EXPECT_DOUBLE_EQ(getDynamicRange(*image), maximum / minimum);

    // Integer samples are not read as floats.
    auto bytes = makeBuffer(10, 10, 3, 8);
    getLuminanceRange(*bytes, bufferMinimum, bufferMaximum);
    EXPECT_EQ(bufferMinimum, inf);
    EXPECT_EQ(bufferMaximum, -inf);
}

TEST(Luminance, ExposureScalesTheColourChannels) {
    struct Case {
        const char* name;
        bool luminanceOnly;
        uint64_t channels;
        std::vector<float> in, out;
    } cases[] = {
        {"rgba", false, 4, {0.5f, 1, 2, 0.3f}, {1, 2, 4, 0.3f}},
        {"rgba, luminance only", true, 4, {0.5f, 1, 2, 0.3f}, {1, 1, 2, 0.3f}},
        {"grey and alpha", false, 2, {0.5f, 0.3f}, {1, 0.3f}},
        {"rgb", false, 3, {0.5f, 1, 2}, {1, 2, 4}},
        {"grey", false, 1, {0.25f}, {0.5f}},
    };
    for (const Case& c : cases) {
        std::vector<float> out(c.in.size(), -1);
        (c.luminanceOnly ? applyLuminanceExposure : applyExposure)(c.in.data(), 0, out.data(), 0, 1, 1, c.channels,
                                                                   1.0f, 0.0f);
        EXPECT_EQ(out, c.out) << c.name;
    }

    // In place, with an offset, a fractional exposure and row skips that are
    // cut to whole floats.
    std::vector<float> rows = {1, 2, 3, 77, 4, 5, 6, 77};
    applyExposure(rows.data(), 6, rows.data(), 7, 1, 2, 3, -2.0f, 1.0f);
    EXPECT_EQ(rows, (std::vector<float>{0.5f, 0.75f, 1, 77, 1.25f, 1.5f, 1.75f, 77}));
    std::vector<float> half = {1.0f};
    applyExposure(half.data(), 0, half.data(), 0, 1, 1, 1, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(half[0], std::sqrt(2.0f));
}

// The vector body of the exposure kernels gives the bits of the plain one for
// every input (NaN with payloads, infinities, denormals, negative zero),
// channel count, row length (with a tail) and skip, apart and in place.
TEST(Luminance, ExposureVectorBodyMatchesPlainBitForBit) {
    const uint32_t specials[] = {0x7FC00001u, 0xFFC12345u, 0x7F800001u, 0x7F800000u, 0xFF800000u,
                                 0x00000001u, 0x807FFFFFu, 0x80000000u, 0x7F7FFFFFu, 0x00800000u};
    std::mt19937 random(7);
    auto sample = [&] {
        const uint32_t pick = random() % 16;
        if (pick < std::size(specials)) return std::bit_cast<float>(specials[pick]);
        return std::ldexp(std::uniform_real_distribution<float>(-2.0f, 2.0f)(random), int(random() % 60) - 30);
    };
    const std::pair<float, float> settings[] = {{0.0f, 0.0f}, {-2.64f, 0.0f}, {1.5f, -0.25f}, {16.0f, 1.0f},
                                                {-16.0f, -1.0f}};
    for (uint64_t channels : {1u, 2u, 3u, 4u, 5u, 6u, 17u})
        for (int32_t width : {1, 3, 5, 13})
            for (bool luminanceOnly : {false, true})
                for (auto [exposure, offset] : settings) {
                    SCOPED_TRACE(std::to_string(channels) + " channels, width " + std::to_string(width));
                    const int64_t skip = 8 + 3;  // two floats and a cut-off byte
                    const size_t row = size_t(width) * channels + 2, rows = 3;
                    std::vector<float> in(row * rows);
                    for (float& v : in) v = sample();
                    std::vector<float> plain(in.size(), 9.0f), vector(in.size(), 9.0f), inPlace = in;
                    for (auto [kernel, out] : {std::pair{ExposureKernel::plain, &plain},
                                               std::pair{ExposureKernel::sse2, &vector}})
                        applyExposureKernel(kernel, in.data(), skip, out->data(), skip, width, int32_t(rows), channels,
                                      exposure, offset, luminanceOnly);
                    applyExposureKernel(ExposureKernel::sse2, inPlace.data(), skip, inPlace.data(), skip, width,
                                  int32_t(rows), channels, exposure, offset, luminanceOnly);
                    for (size_t y = 0; y < rows; ++y) {
                        const size_t first = y * row, count = row - 2;
                        EXPECT_EQ(std::memcmp(&plain[first], &vector[first], count * 4), 0) << "row " << y;
                        EXPECT_EQ(std::memcmp(&plain[first], &inPlace[first], count * 4), 0) << "row " << y;
                        EXPECT_EQ(vector[first + count], 9.0f) << "skipped floats written";
                    }
                }
}

namespace {

// A plain sample list in the shape of a discrete curve.
struct Samples {
    std::vector<double> values;
    uint64_t size() const { return values.size(); }
    void setValue(uint64_t i, double v) { values[i] = v; }
    void append(double v) { values.push_back(v); }
};

} // namespace

TEST(TransferCurves, GammaAndRec709Samples) {
    Samples empty, longer{{9, 9, 9, 9, 9}};
    Samples* both[] = {&empty, &longer};
    makeGammaCurves(both, 2, 2.2, 3);
    const double middle = std::pow(0.5, 1 / 2.2);  // about 0.7297
    EXPECT_EQ(empty.values, (std::vector<double>{0, middle, 1}));
    EXPECT_EQ(longer.values, (std::vector<double>{0, middle, 1, 9, 9}));

    // A limit fills only the first samples of a finer curve.
    Samples fine;
    Samples* one[] = {&fine};
    makeGammaCurves(one, 1, 2.0, 101, 3);
    EXPECT_EQ(fine.values, (std::vector<double>{0, std::pow(0.01, 0.5), std::pow(0.02, 0.5)}));

    Samples rec;
    Samples* rec709[] = {&rec};
    makeRec709Curves(rec709, 1, 2.0, 3);
    ASSERT_EQ(rec.values.size(), 3u);
    EXPECT_EQ(rec.values[0], 0.0);
    EXPECT_NEAR(rec.values[1], 1.099 * std::pow(0.5, 0.45) - 0.099, 1e-15);  // about 0.7055
    EXPECT_NEAR(rec.values[2], 1.0, 1e-15);
    // The linear foot: below the threshold the curve is slope x.
    makeRec709Curves(rec709, 1, 2.0, 1001);
    EXPECT_DOUBLE_EQ(rec.values[10], 4.5 * 0.01);
    makeRec709Curves(rec709, 1, 1.5, 1001);
    EXPECT_DOUBLE_EQ(rec.values[10], 0.6 / 0.5 * 0.01);
}
