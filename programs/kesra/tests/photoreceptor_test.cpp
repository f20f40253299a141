// The photoreceptor operator, its statistics, the curve lookup and the
// range stretch on small arrays.

#include "helioscribe/kesra/Photoreceptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace helioscribe::kesra;

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(PhotoreceptorStatistics, BlackPixelsCountNowhereAndMaximumSeesEveryChannel) {
    // Normalised by 2: Y = 1, 0, 0.5.
    const std::vector<float> pixels = {2, 2, 2, 0, 0, 0, 1, 1, 1};
    const LuminanceStatistics s = computeLuminanceStatistics(pixels.data(), 3, 1, 3, 2.0);
    EXPECT_NEAR(s.logAverage, std::log(0.5) / 2, 1e-12);
    EXPECT_NEAR(s.average, 0.75, 1e-12);
    EXPECT_NEAR(s.minimum, 0.5, 1e-12);
    EXPECT_NEAR(s.maximum, 1.0, 1e-12);
    EXPECT_NEAR(s.meanRed, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(s.meanBlue, std::sqrt(0.5), 1e-12);

    const std::vector<float> four = {1, 2, 3, 9, 4, 1, 1, 0};
    EXPECT_EQ(getMaximumSample(four.data(), 2, 1, 4), 9.0f);
    EXPECT_EQ(getMaximumSample(four.data(), 0, 1, 4), -std::numeric_limits<float>::infinity());
}

TEST(PhotoreceptorStatistics, AutomaticContrastSpansPointThreeToOne) {
    struct Case {
        double logAverage, minimum, maximum, expected;
    };
    const Case cases[] = {
        {std::log(0.5), 0.25, 1.0, 0.3 + 0.7 * std::pow(0.5, 1.4)},  // halfway in log
        {std::log(0.25), 0.25, 1.0, 1.0},                             // at the minimum
        {0.0, 1.0, 1.0, 0.3},                                         // uniform: no spread
        {notANumber, infinity, -infinity, 0.3},                              // no luminance at all
        {1e-17, 0.5, 1.0, 0.3},                                       // log average a rounding step too high
    };
    for (const Case& c : cases)
        EXPECT_NEAR(computeAutoContrast(c.logAverage, c.minimum, c.maximum), c.expected, 1e-12) << c.logAverage;
}

TEST(PhotoreceptorOperator, FullLightAndChromaticAdaptationMapsEachChannelAlone) {
    // a = 1, c = 1: X / (X + (f' X)^m), whatever the statistics; the fourth channel passes.
    const std::vector<float> source = {4, 1, 0.5f, 7, 2, 3, 0, -1};
    // (the fourth channels, 7 and -1, are never read)
    std::vector<float> out(source.size(), -5.0f);
    const LuminanceStatistics none{notANumber, notANumber, notANumber, notANumber, notANumber, notANumber, notANumber};
    const double f = 0.5, m = 0.6;
    photoreceptorGlobal(source.data(), out.data(), 2, 1, 4, 4.0, f, m, 1.0, 1.0, none);
    for (int i : {0, 1, 2, 4, 5, 6}) {
        const double x = source[size_t(i)] / 4.0;
        EXPECT_NEAR(out[size_t(i)], x == 0 ? 0.0 : x / (x + std::pow(std::exp(-f) * x, m)), 1e-6) << i;
    }
    EXPECT_EQ(out[3], -5.0f);
    EXPECT_EQ(out[7], -5.0f);

    // The same over twelve decades of samples and several contrasts.
    std::vector<float> wide;
    for (double e = -12; e <= 0; e += 0.37) wide.insert(wide.end(), 3, float(std::pow(10.0, e)));
    const int count = int(wide.size() / 3);
    for (const double contrast : {0.3, 0.77, 1.0}) {
        std::vector<float> mapped(wide.size());
        photoreceptorGlobal(wide.data(), mapped.data(), count, 1, 3, 1.0, -1.8, contrast, 1.0, 1.0, none);
        for (size_t i = 0; i < wide.size(); ++i) {
            const double x = wide[i];
            const double expected = x / (x + std::pow(std::exp(1.8) * x, contrast));
            EXPECT_NEAR(mapped[i], expected, 1e-6 * expected) << x << " " << contrast;
        }
    }
}

TEST(PhotoreceptorOperator, LocalWithAMapOfTheAverageIsTheGlobalOperator) {
    const std::vector<float> source = {4, 1, 0.5f, 2, 3, 0.1f, 0.3f, 0.2f, 5, 1, 1, 1};
    const double maximum = getMaximumSample(source.data(), 2, 2, 3);
    const LuminanceStatistics s = computeLuminanceStatistics(source.data(), 2, 2, 3, maximum);
    std::vector<float> global(source.size()), local(source.size());
    photoreceptorGlobal(source.data(), global.data(), 2, 2, 3, maximum, -1.8, 0.0, 0.7, 0.497, s);
    const std::vector<float> map(4, float(s.average));
    photoreceptorLocal(source.data(), local.data(), 2, 2, 3, maximum, -1.8, 0.0, 0.7, 0.497, s, map.data());
    for (size_t i = 0; i < source.size(); ++i) {
        EXPECT_NEAR(local[i], global[i], 1e-6) << i;
        EXPECT_GT(global[i], 0.0f);
        EXPECT_LT(global[i], 1.0f);
    }
}

TEST(PhotoreceptorOperator, UniformAndBlackImagesGiveSoundValues) {
    // A uniform colour takes the flattest automatic contrast instead of 0/0.
    std::vector<float> uniform(12, 0.5f);
    const LuminanceStatistics s = computeLuminanceStatistics(uniform.data(), 2, 2, 3, 0.5);
    photoreceptorGlobal(uniform.data(), uniform.data(), 2, 2, 3, 0.5, -1.8, 0.0, 0.7, 0.497, s);
    for (float v : uniform) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GT(v, 0.0f);
    }
    // All black: the maximum is 0 and the image stays black.
    std::vector<float> black(12, 0.0f);
    const LuminanceStatistics none = computeLuminanceStatistics(black.data(), 2, 2, 3, 0.0);
    photoreceptorGlobal(black.data(), black.data(), 2, 2, 3, 0.0, -1.8, 0.0, 0.7, 0.497, none);
    for (float v : black) EXPECT_EQ(v, 0.0f);
}

TEST(CurveLookup, ClampsInterpolatesAndLeavesFurtherChannels) {
    // Five entries: x^2 sampled at 0, 0.25, ..., 1; the green and blue tables differ.
    const std::vector<double> red = {0, 0.0625, 0.25, 0.5625, 1}, green = {1, 1, 1, 1, 1}, blue = {0, 0, 0, 0, 0.5};
    const double* const tables[3] = {red.data(), green.data(), blue.data()};
    struct Case {
        float in, out;
    };
    const Case cases[] = {{1.0f, 1.0f}, {3.0f, 1.0f}, {-2.0f, 0.0f}, {std::nanf(""), 1.0f}, {0.5f, 0.25f},
                          {0.375f, 0.15625f}};
    for (const Case& c : cases) {
        float pixel[4] = {c.in, 0.2f, 0.9f, 42.0f};
        applyCurves(pixel, 1, 1, 4, tables, 5);
        EXPECT_FLOAT_EQ(pixel[0], c.out) << c.in;
        EXPECT_FLOAT_EQ(pixel[1], 1.0f);
        EXPECT_NEAR(pixel[2], 0.5f * 0.6f, 1e-6);
        EXPECT_EQ(pixel[3], 42.0f);
    }
}

TEST(RangeStretch, StretchesTheClampedRangeAndSkipsAnEmptyOne) {
    struct Case {
        float low, high, in, out;
    };
    const Case cases[] = {
        {0.25f, 0.75f, 0.5f, 0.5f}, {0.25f, 0.75f, 0.2f, 0.0f}, {0.25f, 0.75f, 0.75f, 1.0f},
        {0.75f, 0.25f, 0.5f, 0.5f},  // swapped bounds
        {-1.0f, 2.0f, 0.3f, 0.3f},   // the full range changes nothing
        {0.5f, 0.5f, 0.7f, 0.7f},    // an empty range changes nothing
        {0.0f, 0.5f, 0.25f, 0.5f},
    };
    for (const Case& c : cases) {
        float pixel[4] = {c.in, c.in, c.in, 0.1f};
        stretchRange(pixel, 1, 1, 4, c.low, c.high);
        EXPECT_NEAR(pixel[0], c.out, 1e-6) << c.low << " " << c.high << " " << c.in;
        EXPECT_NEAR(pixel[2], c.out, 1e-6);
        EXPECT_EQ(pixel[3], 0.1f);
    }
}
