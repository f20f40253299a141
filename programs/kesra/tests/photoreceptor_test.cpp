// The photoreceptor operator, its statistics, the curve lookup and the
// range stretch on small arrays.

#include "helioscribe/kesra/LocalAdaptation.h"
#include "helioscribe/kesra/Photoreceptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

using namespace helioscribe::kesra;

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// A scene of 256 x 192 slightly warm pixels whose luminances spread evenly
// in log over 1/30 to 30 times the median, 1, at the centre pixel.
constexpr int sceneWidth = 256, sceneHeight = 192;
constexpr size_t centre = size_t(sceneHeight / 2) * sceneWidth + sceneWidth / 2;

std::vector<float> scene(double scale = 1.0) {
    std::vector<float> pixels;
    for (int y = 0; y < sceneHeight; ++y) {
        for (int x = 0; x < sceneWidth; ++x) {
            const double u = size_t(y) * sceneWidth + x == centre ? 0.0 : ((x * 37 + y * 101) % 97 / 96.0 - 0.5) * 6.8;
            const double l = std::exp(u) * scale;
            pixels.insert(pixels.end(), {float(l * 1.1), float(l), float(l * 0.8)});
        }
    }
    return pixels;
}

// The program's tone mapping with its default parameters: the statistics
// over the samples divided by the largest, brought onto the scene's key,
// then the global operator or, with the map, the local one.
std::vector<float> toneMap(const std::vector<float>& pixels, int width, int height, bool local) {
    const double maximum = getMaximumSample(pixels.data(), width, height, 3);
    LuminanceStatistics s = computeLuminanceStatistics(pixels.data(), width, height, 3, maximum);
    const double key = adoptSceneKey(maximum, s);
    std::vector<float> out(pixels.size());
    if (local) {
        const AdaptationMap map = computeLocalAdaptation(pixels.data(), width, height, 3, 30);
        photoreceptorLocal(pixels.data(), out.data(), width, height, 3, key, -1.8, 0.0, 0.7, 0.497, s, map.data());
    } else {
        photoreceptorGlobal(pixels.data(), out.data(), width, height, 3, key, -1.8, 0.0, 0.7, 0.497, s);
    }
    return out;
}

// A linear value as a display shows it, with a plain 2.2 gamma.
double displayed(float linear) { return std::pow(double(linear), 1 / 2.2); }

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
    // As the program runs them: statistics over the samples divided by the
    // largest, then by the scene's key; the map in the image's own units.
    const std::vector<float> source = {4, 1, 0.5f, 2, 3, 0.1f, 0.3f, 0.2f, 5, 1, 1, 1};
    const double maximum = getMaximumSample(source.data(), 2, 2, 3);
    LuminanceStatistics s = computeLuminanceStatistics(source.data(), 2, 2, 3, maximum);
    const double key = adoptSceneKey(maximum, s);
    EXPECT_NEAR(s.logAverage, 0.0, 1e-12);
    // The geometric mean luminance.
    const double logLuminances = std::log(0.7152 * 1 + 0.2126 * 4 + 0.0722 * 0.5) +
                                 std::log(0.7152 * 3 + 0.2126 * 2 + 0.0722 * 0.1) +
                                 std::log(0.7152 * 0.2 + 0.2126 * 0.3 + 0.0722 * 5) + std::log(1.0);
    EXPECT_NEAR(std::log(key), logLuminances / 4, 1e-6);
    std::vector<float> global(source.size()), local(source.size());
    photoreceptorGlobal(source.data(), global.data(), 2, 2, 3, key, -1.8, 0.0, 0.7, 0.497, s);
    const std::vector<float> map(4, float(s.average * key));
    photoreceptorLocal(source.data(), local.data(), 2, 2, 3, key, -1.8, 0.0, 0.7, 0.497, s, map.data());
    for (size_t i = 0; i < source.size(); ++i) {
        EXPECT_NEAR(local[i], global[i], 1e-6) << i;
        EXPECT_GT(global[i], 0.0f);
        EXPECT_LT(global[i], 1.0f);
    }
}

TEST(PhotoreceptorOperator, OneBrightPixelKeepsTheMidTonesNearTheMiddle) {
    // A lamp 100000 times the median in one corner: the median pixel still
    // shows as a mid-tone.
    std::vector<float> lamp = scene();
    for (int k = 0; k < 3; ++k) lamp[size_t(k)] = 1e5f;
    for (const bool local : {false, true}) {
        const std::vector<float> with = toneMap(lamp, sceneWidth, sceneHeight, local);
        const std::vector<float> without = toneMap(scene(), sceneWidth, sceneHeight, local);
        for (int k = 0; k < 3; ++k) {
            const size_t i = centre * 3 + size_t(k);
            EXPECT_GT(displayed(with[i]), 0.35) << local << " " << k;
            EXPECT_LT(displayed(with[i]), 0.65) << local << " " << k;
            EXPECT_GT(displayed(without[i]), 0.35) << local << " " << k;
            EXPECT_LT(displayed(without[i]), 0.65) << local << " " << k;
        }
        EXPECT_EQ((std::max_element(with.begin(), with.end()) - with.begin()) / 3, 0) << "the lamp is the brightest";
    }
}

TEST(PhotoreceptorOperator, TheOutputDoesNotDependOnTheOverallScale) {
    // The global operator gives the same pixels at any scale. The local map
    // pulls small regions towards 1 in the file's units, so there the
    // scale shows in small regions, but not in the picture as a whole.
    for (const bool local : {false, true}) {
        const std::vector<float> reference = toneMap(scene(), sceneWidth, sceneHeight, local);
        double referenceMean = 0;
        for (float v : reference) referenceMean += displayed(v) / double(reference.size());
        for (const double scale : {1e-3, 1e4}) {
            const std::vector<float> scaled = toneMap(scene(scale), sceneWidth, sceneHeight, local);
            double mean = 0;
            for (float v : scaled) mean += displayed(v) / double(scaled.size());
            EXPECT_NEAR(mean, referenceMean, local ? 0.05 : 1e-6) << local << " " << scale;
            if (local) continue;
            for (size_t i = 0; i < scaled.size(); ++i) ASSERT_NEAR(scaled[i], reference[i], 1e-5) << scale << " " << i;
        }
    }
}

TEST(PhotoreceptorOperator, UnmeasuredPixelsAreBlackAndChangeNothingElse) {
    // One sample that carries no measurement, in the middle of the scene:
    // that pixel comes out black, every other one as from the whole scene
    // (with the local map, its neighbours' small regions lose a pixel).
    const size_t at = centre + 5;
    const std::vector<float> whole = scene();
    const std::vector<float> expectedOf[2] = {toneMap(whole, sceneWidth, sceneHeight, false),
                                              toneMap(whole, sceneWidth, sceneHeight, true)};
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), FLT_MAX, -FLT_MAX}) {
        std::vector<float> pixels = whole;
        pixels[at * 3 + 1] = bad;
        EXPECT_EQ(findUnmeasuredPixels(pixels.data(), sceneWidth, sceneHeight, 3), std::vector<size_t>{at});
        for (const bool local : {false, true}) {
            const std::vector<float>& expected = expectedOf[local];
            const std::vector<float> out = toneMap(pixels, sceneWidth, sceneHeight, local);
            for (size_t i = 0; i < out.size(); ++i) {
                if (i / 3 == at)
                    ASSERT_EQ(out[i], 0.0f) << bad << " " << local;
                else
                    ASSERT_NEAR(out[i], expected[i], local ? 5e-3 : 1e-4) << bad << " " << local << " " << i;
            }
        }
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
