// The radiance merge over synthetic brackets: both weightings give the
// scene's radiance back up to one scale, also where the longer exposures
// are clipped and where shifted records are padded; the threshold, reset,
// full-scale and finishing rules on a hand-made series with a linear
// response.

#include "ProgramPlugIns.h"
#include "SyntheticSeries.h"

#include "helioscribe/qorvex/RadianceMerge.h"
#include "hssdk/CurveClients.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace helioscribe::qorvex;
using namespace helioscribe::qorvex::testing;

namespace {

class RadianceMergeTest : public helioscribe::testing::ProgramPlugIns {};

std::vector<float> merge(MemorySeries& series, const hssdk::PolynomialCurve& response, int weighting,
                         MergeResult& result, unsigned threads = 0) {
    std::vector<float> pixels(static_cast<size_t>(series.width()) * series.height() * 3);
    const hssdk::PolynomialCurve curves[3] = {response, response, response};
    mergeExposures(result, series, pixels.data(), 0, nullptr, weighting, curves, 0, {}, threads);
    return pixels;
}

TEST_F(RadianceMergeTest, BracketsGiveTheRadianceUpToScale) {
    const hssdk::PolynomialCurve response(kTrueResponse);
    struct Case {
        const char* name;
        std::vector<double> exposures;
        std::vector<std::pair<int, int>> shifts;
    } cases[] = {
        // Every light of the scene above the thresholds in the longest
        // exposure and below full scale in all of them.
        {"every level in range", {0.0625, 0.125, 0.25, 0.5, 1.0}, {}},
        // The brighter half of the scene at full scale in the longer
        // exposures: a clipped level only bounds the radiance from below.
        {"highlights clipped", {0.25, 0.5, 1.0, 2.0, 4.0}, {}},
        // Hand-held: the shorter records moved, their borders padded with
        // zeros that measure nothing.
        {"padded borders", {0.0625, 0.125, 0.25, 0.5, 1.0}, {{7, -4}, {-6, 3}, {0, 9}, {-11, 0}, {0, 0}}},
    };
    for (const Case& test : cases) {
        for (int bits : {8, 16}) {
            for (int weighting : {kWeightFlat, kWeightHat}) {
                SCOPED_TRACE(::testing::Message() << test.name << ", " << bits << " bits, weighting " << weighting);
                const int width = 200, height = 70;
                MemorySeries series = bracket(width, height, bits, test.exposures, 3.5, test.shifts);
                MergeResult result;
                const std::vector<float> pixels = merge(series, response, weighting, result, 5);
                EXPECT_EQ(result.pixels, pixels.data());
                EXPECT_EQ(result.ghostCount, 0u);

                std::vector<double> logRatios;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        for (int c = 0; c < 3; ++c)
                            logRatios.push_back(std::log(pixels[(y * width + x) * 3 + c] / sceneRadiance(x, y, c, 3.5)));
                std::vector<double> sorted = logRatios;
                std::sort(sorted.begin(), sorted.end());
                const double scale = sorted[sorted.size() / 2];
                double worst = 0.0;
                for (double r : logRatios) worst = std::max(worst, std::fabs(r - scale));
                EXPECT_LT(worst, bits == 8 ? 0.05 : 0.005);
                EXPECT_NEAR(result.maxRadiance, *std::max_element(pixels.begin(), pixels.end()),
                            1e-3 * result.maxRadiance);

                // Rows on one thread or on several give the same bits.
                MemorySeries again = bracket(width, height, bits, test.exposures, 3.5, test.shifts);
                MergeResult single;
                EXPECT_EQ(merge(again, response, weighting, single, 1), pixels);
                EXPECT_EQ(single.maxRadiance, result.maxRadiance);
            }
        }
    }
}

TEST_F(RadianceMergeTest, ThresholdsResetsAndFinishing) {
    // Linear response, flat weighting: a level z of a record of exposure e
    // estimates z / 65535 / e with the weight z / 65535 (F / F').
    const hssdk::PolynomialCurve linear({0.0, 1.0});
    // Thresholds with the exposures 0.25, 1, 4: 3084, 3084 and 771 for
    // red and green, 3932, 3932 and 983 for blue. Each channel's levels are
    // sorted before the records' exposures and thresholds apply.
    const uint32_t levels[][3] = {
        {8000, 32000, 64000},  // every record counts
        {20000, 1000, 40000},  // sorted 1000, 20000, 40000: the first is too dark
        {300, 400, 500},       // the last is too dark: the channel's smallest value
        {0, 0, 65535},         // full scale alone still counts
        {8000, 65535, 65535},  // full scale after a counted record adds nothing
        {65535, 65535, 65535}, // full scale everywhere: the shortest's lower bound
        {8000, 64225, 65000},  // clipped from 98 % of full scale on, as a codec decodes it
        {64300, 64225, 65535}, // sorted 64225, 64300, 65535: the shortest's bound
        {8000, 64224, 65535},  // just below 98 % a level counts
    };
    MemorySeries series(9, 1, 16);
    const double exposures[] = {0.25, 1.0, 4.0};
    for (int j = 0; j < 3; ++j) series.add(exposures[j], [&](int x, int, int) { return levels[x][j]; });
    MergeResult result;
    const std::vector<float> pixels = merge(series, linear, kWeightFlat, result);

    // The weighted mean of the given positions' estimates.
    auto weighted = [&](std::initializer_list<int> positions, std::initializer_list<uint32_t> sortedLevels) {
        double sumV = 0.0, sumW = 0.0;
        for (int j : positions) {
            const double f = sortedLevels.begin()[j] / 65535.0;
            sumV += f / exposures[j] * f;
            sumW += f;
        }
        return static_cast<float>(sumV / sumW);
    };
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_FLOAT_EQ(pixels[0 * 3 + c], weighted({0, 1, 2}, {8000, 32000, 64000}));
        EXPECT_FLOAT_EQ(pixels[1 * 3 + c], weighted({1, 2}, {1000, 20000, 40000}));
        EXPECT_FLOAT_EQ(pixels[3 * 3 + c], weighted({2}, {0, 0, 65535}));
        EXPECT_FLOAT_EQ(pixels[4 * 3 + c], weighted({0}, {8000, 65535, 65535}));
        EXPECT_FLOAT_EQ(pixels[5 * 3 + c], weighted({0}, {65535, 65535, 65535}));
        EXPECT_FLOAT_EQ(pixels[6 * 3 + c], weighted({0}, {8000, 64225, 65000}));
        EXPECT_FLOAT_EQ(pixels[7 * 3 + c], weighted({0}, {64225, 64300, 65535}));
        EXPECT_FLOAT_EQ(pixels[8 * 3 + c], weighted({0, 1}, {8000, 64224, 65535}));
        float smallest = HUGE_VALF;
        for (int x : {0, 1, 3, 4, 5, 6, 7, 8}) smallest = std::min(smallest, pixels[x * 3 + c]);
        EXPECT_EQ(pixels[2 * 3 + c], smallest);
    }
    EXPECT_FLOAT_EQ(static_cast<float>(result.maxRadiance), *std::max_element(pixels.begin(), pixels.end()));

    // With ghost removal the levels stay in record order; without any ghost
    // region, the too dark middle record drops record 0 although record 0
    // is above its own threshold.
    const hssdk::PolynomialCurve curves[3] = {linear, linear, linear};
    std::vector<float> unsorted(pixels.size()), ghostMap(pixels.size());
    const auto noRegions = [](const float*, int, int, float* reduced, int rw, int rh) {
        std::fill(reduced, reduced + rw * rh * 3, 0.0f);
    };
    MergeResult kept;
    mergeExposures(kept, series, unsorted.data(), 1, ghostMap.data(), kWeightFlat, curves, 0, noRegions);
    EXPECT_EQ(kept.ghostCount, 0u);
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(unsorted[1 * 3 + c], weighted({2}, {20000, 1000, 40000}));

    // A channel without any finite value: its minus infinities become plus
    // infinity (its smallest value never moved).
    MemorySeries dark(1, 1, 16);
    for (int j = 0; j < 2; ++j) dark.add(exposures[j], [](int, int, int) { return 10u; });
    const std::vector<float> none = merge(dark, linear, kWeightFlat, result);
    EXPECT_EQ(none[0], HUGE_VALF);
    EXPECT_EQ(result.maxRadiance, 0.0);
}

TEST(RadianceMerge, WeightTables) {
    const std::vector<float> flat = makeWeightTable(kWeightFlat);
    const std::vector<float> hat = makeWeightTable(kWeightHat);
    ASSERT_EQ(flat.size(), 65536u);
    ASSERT_EQ(hat.size(), 65536u);
    EXPECT_TRUE(std::all_of(flat.begin(), flat.end(), [](float w) { return w == 1.0f; }));
    EXPECT_EQ(hat[0], 0.0f);
    EXPECT_NEAR(hat[32767], 1.0f, 1e-6);
    EXPECT_NEAR(hat[58110], 0.954f, 0.001f);
    EXPECT_EQ(hat[65535], hat[58110]);
    EXPECT_TRUE(std::is_sorted(hat.begin(), hat.begin() + 32768));
}

} // namespace
