// Transfer functions from synthetic brackets of a known scene and response:
// the points lie on the true transfer function in 8 and 16 bits, also when
// shifted records are padded at their borders, the
// ratios through the true response are the exposure steps, and the
// exposure correction scales the series to the mean 1.

#include "SyntheticSeries.h"

#include "helioscribe/qorvex/Exceptions.h"
#include "helioscribe/qorvex/TransferFunctions.h"

#include <cmath>
#include <limits>

using namespace helioscribe::qorvex;
using namespace helioscribe::qorvex::testing;

namespace {

TEST(TransferFunctions, PointsLieOnTheTrueFunction) {
    const std::vector<double> steps{0.25, 0.5, 1.0, 2.0};
    // Hand-held: records moved onto the last one, their borders padded.
    const std::vector<std::pair<int, int>> moved{{9, -6}, {-7, 5}, {4, 8}, {0, 0}};
    const struct Case {
        int bits;
        std::vector<std::pair<int, int>> shifts;
    } cases[] = {{8, {}}, {16, {}}, {8, moved}, {16, moved}};
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.bits << " bits" << (test.shifts.empty() ? "" : ", padded borders"));
        MemorySeries series = bracket(160, 120, test.bits, steps, 6.0, test.shifts);
        PointLists btf[3];
        estimateBTF(series, 0.02, 0.85, 1.0, btf);
        EXPECT_EQ(series.passes, 1);
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(btf[c].size(), steps.size() - 1);
            for (size_t pair = 0; pair + 1 < steps.size(); ++pair) {
                const PointList& points = btf[c][pair];
                ASSERT_GE(points.size(), 20u) << "channel " << c << " pair " << pair;
                for (size_t i = 0; i < points.size(); ++i) {
                    const auto [x, y] = points[i];
                    // Level x of the darker record is light f(x); the brighter one
                    // got twice that light.
                    EXPECT_NEAR(y, trueLevel(2.0 * trueResponse(x)), 1.5 / 255) << "x " << x;
                    if (i > 0) {
                        EXPECT_GE(x, points[i - 1].first + 0.25 / 255);
                        EXPECT_GE(y, points[i - 1].second + 0.25 / 255);
                    }
                }
            }
            // Through the true response the points give the exposure steps.
            std::vector<double> ratios;
            estimateExposureRatios(btf[c], trueResponse, ratios);
            for (double ratio : ratios) EXPECT_NEAR(ratio, 0.5, 0.01);
        }
    }
}

TEST(TransferFunctions, SeriesWithoutMatchingLevels) {
    MemorySeries one = bracket(20, 10, 8, {1.0});
    PointLists btf[3];
    try {
        estimateBTF(one, 0.02, 0.85, 1.0, btf);
        FAIL() << "one record measured";
    } catch (const BTFEstimatorException& e) {
        EXPECT_STREQ(e.what(), "not enough images to compute BTF");
    }

    struct Case {
        const char* name;
        double noise, saturation, trim;
    } cases[] = {
        {"saturation not above noise", 0.5, 0.5, 1.0},
        {"no columns left by the trim", 0.02, 0.85, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySeries series = bracket(40, 30, 8, {0.5, 1.0, 2.0});
        PointLists lists[3];
        estimateBTF(series, c.noise, c.saturation, c.trim, lists);
        std::vector<double> ratios;
        for (int ch = 0; ch < 3; ++ch) {
            ASSERT_EQ(lists[ch].size(), 2u);
            EXPECT_TRUE(lists[ch][0].empty());
            EXPECT_TRUE(lists[ch][1].empty());
            estimateExposureRatios(lists[ch], trueResponse, ratios);
        }
        for (double ratio : ratios) EXPECT_TRUE(std::isnan(ratio));
    }
}

TEST(TransferFunctions, ExposureCorrection) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> loaded;  // exposures as read from the files
        std::vector<double> ratios;
        std::vector<double> expected;
    } cases[] = {
        {"halving steps", {1, 1, 1}, {0.5, 0.5}, {3.0 / 7, 6.0 / 7, 12.0 / 7}},
        {"equal exposures", {1, 1, 1, 1}, {1, 1, 1}, {1, 1, 1, 1}},
        // A pair without a measured ratio keeps the ratio of its loaded
        // exposures (here 1/4) instead of turning the channel into NaN.
        {"pair without points", {1, 4, 8}, {nan, 0.5}, {3 / 13.0, 12 / 13.0, 24 / 13.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySeries series(1, 1, 8);
        for (double t : c.loaded) series.add(t, [](int, int, int) { return 0u; });
        const std::vector<double> ratios[3] = {c.ratios, c.ratios, c.ratios};
        applyExposureRatios(series, ratios);
        for (size_t i = 0; i < c.expected.size(); ++i)
            for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(series.exposure(i)[ch], c.expected[i], 1e-12) << i;
    }
}

} // namespace
