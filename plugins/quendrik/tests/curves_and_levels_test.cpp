// The tone-mapping dialog's curve, level and histogram arithmetic on tiny
// float regions, one table per function.

#include "helioscribe/quendrik/CurvesAndLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace helioscribe::quendrik;

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();

// One table row; input and expected include any padding floats, so a write into the padding shows
// up.
struct Region {
    const char* what;
    int channels, width, height;
    size_t rowStride;  // bytes
    std::vector<float> input;
    std::vector<float> expected;
};

void expectSamples(const std::vector<float>& actual, const std::vector<float>& expected, const char* what) {
    // A failed ASSERT leaves only this helper, so the remaining table rows still run. The size
    // check also keeps the loop inside both vectors. A NaN left in the output fails EXPECT_NEAR.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4) << what << ", sample " << i;
}

const double rising[] = {0.0, 0.25, 1.0};  // 0.5 -> 0.25, 0.75 -> 0.625
// Gives 1 - x, so 0.25 becomes 0.75. In the grey and alpha case this second curve does change the
// alpha, unlike the alpha of RGBA.
const double falling[] = {1.0, 0.0};
const double flat[] = {0.5, 0.5, 0.5, 0.5};
const CurveTable curves[3] = {{rising, 3}, {falling, 2}, {flat, 4}};

TEST(CurvesAndLevelsTest, Curves) {
    // In the stride case 10 bytes round down to 2 floats, so the second row starts at index 2 and
    // the 77 between the rows must survive.
    const Region cases[] = {
        {"grey: ends, between, outside, NaN", 1, 7, 1, 28,
         {0.5f, 1.0f, -0.5f, nan, 0.75f, 2.0f, 0.25f}, {0.25f, 1.0f, 0.0f, 0.0f, 0.625f, 1.0f, 0.125f}},
        {"grey and alpha: curves 0 and 1", 2, 2, 1, 16, {0.5f, 0.25f, 1.0f, 1.0f}, {0.25f, 0.75f, 1.0f, 0.0f}},
        {"RGB", 3, 1, 1, 12, {0.5f, 0.5f, 0.9f}, {0.25f, 0.5f, 0.5f}},
        {"RGBA: alpha untouched", 4, 1, 1, 16, {0.5f, 0.5f, 0.9f, 7.0f}, {0.25f, 0.5f, 0.5f, 7.0f}},
        {"row stride rounded down to whole floats", 1, 1, 2, 10, {0.5f, 77.0f, 1.0f}, {0.25f, 77.0f, 1.0f}},
    };
    for (const Region& c : cases) {
        // applyCurves works in place, so each case gets its own copy.
        std::vector<float> samples = c.input;
        applyCurves(samples.data(), c.rowStride, c.width, c.height, c.channels, curves);
        expectSamples(samples, c.expected, c.what);
    }
}

TEST(CurvesAndLevelsTest, CurveIndexesStayInTheirTables) {
    // A one-entry table gives its entry; an empty one leaves the channel.
    const double single[] = {0.3};
    // Red and blue read the one-entry table even at 1.0, where a neighbouring entry would lie
    // outside it; green has no table and keeps its 0.5.
    const CurveTable small[3] = {{single, 1}, {nullptr, 0}, {single, 1}};
    std::vector<float> samples = {0.0f, 0.5f, 0.5f, 0.99f, 0.5f, 1.0f};
    applyCurves(samples.data(), 12, 2, 1, 3, small);
    expectSamples(samples, {0.3f, 0.5f, 0.3f, 0.3f, 0.5f, 0.3f}, "small tables");

    // The largest float below 1 on a table of 16384 entries.
    std::vector<double> identity(16384);
    for (size_t i = 0; i < identity.size(); ++i) identity[i] = double(i) / 16383;
    const CurveTable wide[1] = {{identity.data(), identity.size()}};
    // Scaled to the table, this lands just short of entry 16383, the last one, where interpolation
    // must not reach for an entry beyond it.
    float below = std::nextafter(1.0f, 0.0f);
    applyCurves(&below, 4, 1, 1, 1, wide);
    EXPECT_NEAR(below, 1.0f, 1e-6);
}

// A pair maps x to (x - low) / (high - low). Results below 0 become 0 but those above 1 are kept:
// with 0.2 and 0.8, an input of 1.0 gives 0.8 / 0.6, or 4/3.
TEST(CurvesAndLevelsTest, Levels) {
    const struct {
        Region region;
        // In colour, the channel's own pair comes first and the luminance pair second: red 0.5
        // with 0.2 and 0.8 gives 0.5, and a luminance white of 0.5 then makes it 1.0. The limits
        // 0.999 and 0.001 keep the divisor from being 0: black at 1 turns 0.9995 into 0.0005 /
        // 0.001, or 0.5.
        float low[4], high[4];  // red, green, blue, luminance (grey: index 0)
    } cases[] = {
        {{"0 and 255 keep [0, 1] and pass values above", 1, 5, 1, 20,
          {0.0f, 0.5f, 1.0f, 3.0f, -1.0f}, {0.0f, 0.5f, 1.0f, 3.0f, 0.0f}}, {0, 0, 0, 0}, {1, 1, 1, 1}},
        {{"0 and 255 in colour", 3, 1, 1, 12, {0.2f, 0.5f, 2.0f}, {0.2f, 0.5f, 2.0f}}, {0, 0, 0, 0}, {1, 1, 1, 1}},
        {{"black 0.2, white 0.8", 1, 4, 1, 16, {0.5f, 0.2f, 0.8f, 1.0f}, {0.5f, 0.0f, 1.0f, 4.0f / 3}},
         {0.2f}, {0.8f}},
        {{"white below black: swapped", 1, 4, 1, 16, {0.5f, 0.2f, 0.8f, 1.0f}, {0.5f, 0.0f, 1.0f, 4.0f / 3}},
         {0.8f}, {0.2f}},
        {{"black at 1 becomes 0.999", 1, 2, 1, 8, {0.9995f, 1.0f}, {0.5f, 1.0f}}, {1.0f}, {1.0f}},
        {{"white at 0 becomes 0.001", 1, 2, 1, 8, {0.0005f, 0.001f}, {0.5f, 1.0f}}, {0.0f}, {0.0f}},
        {{"black below 0 becomes 0", 1, 1, 1, 4, {0.5f}, {0.5f}}, {-0.2f}, {1.0f}},
        {{"grey and alpha: one pair, alpha untouched", 2, 2, 1, 16, {0.8f, 0.3f, 0.5f, 2.0f}, {1.0f, 0.3f, 0.5f, 2.0f}},
         {0.2f, 0.9f, 0.9f, 0.9f}, {0.8f, 0.95f, 0.95f, 0.95f}},
        {{"colour pair, then luminance pair", 3, 1, 1, 12, {0.5f, 0.25f, 0.1f}, {1.0f, 0.5f, 0.0f}},
         {0.2f, 0.0f, 0.2f, 0.0f}, {0.8f, 1.0f, 1.0f, 0.5f}},
        {{"RGBA: alpha untouched", 4, 1, 1, 16, {0.5f, 0.5f, 0.5f, 0.7f}, {0.6f, 0.6f, 0.6f, 0.7f}},
         {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.5f / 0.6f}},
        {{"NaN becomes 0", 1, 1, 1, 4, {nan}, {0.0f}}, {0.0f}, {1.0f}},
    };
    for (const auto& c : cases) {
        std::vector<float> samples = c.region.input;
        applyLevels(samples.data(), c.region.rowStride, c.region.width, c.region.height, c.region.channels, c.low,
                    c.high);
        expectSamples(samples, c.region.expected, c.region.what);
    }
}

// The pointers lead into the object's own bins, so a copy would still count into the original. The
// bins are declared first because the pointers are initialised from them.
struct Counts {
    std::vector<uint64_t> bins[4] = {std::vector<uint64_t>(256), std::vector<uint64_t>(256),
                                     std::vector<uint64_t>(256), std::vector<uint64_t>(256)};
    uint64_t* pointers[4] = {bins[0].data(), bins[1].data(), bins[2].data(), bins[3].data()};
    uint64_t total(int k) const {
        uint64_t sum = 0;
        for (uint64_t n : bins[k]) sum += n;
        return sum;
    }
};

TEST(CurvesAndLevelsTest, Histograms) {
    // Grey: clamped, rounded to the nearest of 256 bins, NaN in bin 0.
    Counts grey;
    // Bin 0 gets 0, -3, NaN and 0.0019 (0.48 of a bin), bin 1 gets 1/255 and 0.002 (0.51), 0.5
    // rounds from 127.5 up to 128, and 1 and 7 share bin 255: nine in all.
    const std::vector<float> greySamples = {0.0f, 1.0f, 0.5f, -3.0f, 7.0f, nan, 1.0f / 255, 0.002f, 0.0019f};
    accumulateHistograms(greySamples.data(), 36, 9, 1, 1, grey.pointers, 256);
    EXPECT_EQ(grey.bins[0][0], 4u);
    EXPECT_EQ(grey.bins[0][1], 2u);
    EXPECT_EQ(grey.bins[0][128], 1u);
    EXPECT_EQ(grey.bins[0][255], 2u);
    EXPECT_EQ(grey.total(1), 0u);

    // Grey and alpha: one histogram, the alpha not counted; counts add up.
    const std::vector<float> greyAlpha = {0.5f, 1.0f, 0.5f, 0.0f};
    // Reuses the counts from above on purpose: bin 128 grows from 1 to 3 and the total from 9 to
    // 11, which shows that calls add up.
    accumulateHistograms(greyAlpha.data(), 16, 2, 1, 2, grey.pointers, 256);
    EXPECT_EQ(grey.bins[0][128], 3u);
    EXPECT_EQ(grey.total(0), 11u);
    EXPECT_EQ(grey.total(1), 0u);

    // RGBA over two rows with a padded stride: red, green, blue, no alpha.
    Counts colour;
    // A stride of 20 bytes is five floats, so 99 is padding and the second pixel starts at index
    // 5. Counting the padding would put an extra sample into bin 255.
    const std::vector<float> rgba = {1.0f, 0.0f, 0.5f, 0.3f, 99.0f, 0.0f, 1.0f, 0.5f, 0.3f};
    accumulateHistograms(rgba.data(), 20, 1, 2, 4, colour.pointers, 256);
    EXPECT_EQ(colour.bins[0][255], 1u);
    EXPECT_EQ(colour.bins[0][0], 1u);
    EXPECT_EQ(colour.bins[1][0], 1u);
    EXPECT_EQ(colour.bins[1][255], 1u);
    EXPECT_EQ(colour.bins[2][128], 2u);
    // The fourth pointer is valid, so an alpha counted by mistake would show here.
    EXPECT_EQ(colour.total(3), 0u);
}

TEST(CurvesAndLevelsTest, LevelledLuminance) {
    const float open[4] = {0.0f, 0.0f, 0.0f, 0.0f}, full[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Only red has levels of its own: 0.4 becomes (0.4 - 0.2) / 0.4 = 0.5, weighted 0.15, and 0.15
    // * 255 = 38.25 lands in bin 38.
    const float redLow[4] = {0.2f, 0.0f, 0.0f, 0.0f}, redHigh[4] = {0.6f, 1.0f, 1.0f, 1.0f};
    const struct {
        const char* what;
        int channels;
        std::vector<float> pixel;
        const float* low;
        const float* high;
        // The weight times 255, rounded: red 76.5 to 77, green 150.45 to 150, blue 28.05 to 28.
        long bin;
    } cases[] = {
        {"white", 3, {1.0f, 1.0f, 1.0f}, open, full, 255},
        {"red weight 0.3", 3, {1.0f, 0.0f, 0.0f}, open, full, 77},
        {"green weight 0.59", 3, {0.0f, 1.0f, 0.0f}, open, full, 150},
        {"blue weight 0.11", 3, {0.0f, 0.0f, 1.0f}, open, full, 28},
        {"red after its levels", 3, {0.4f, 0.0f, 0.0f}, redLow, redHigh, 38},
        {"above white", 4, {2.0f, 2.0f, 2.0f, 0.0f}, open, full, 255},
        {"NaN", 3, {nan, 0.5f, 0.5f}, open, full, 0},
        {"grey is its own luminance", 1, {0.5f}, open, full, 128},
        {"grey and alpha", 2, {0.5f, 1.0f}, open, full, 128},
    };
    for (const auto& c : cases) {
        // A fresh histogram for each case, so the single pixel must be the only count in its bin.
        std::vector<uint64_t> histogram(256);
        // The stride is in bytes: four for each float of the one pixel.
        accumulateLevelledLuminance(c.pixel.data(), c.pixel.size() * 4, 1, 1, c.channels, histogram.data(), 256,
                                    c.low, c.high);
        EXPECT_EQ(histogram[c.bin], 1u) << c.what;
    }
}

} // namespace
