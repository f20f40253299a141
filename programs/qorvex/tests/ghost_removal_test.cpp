// Ghost isolation and removal: the marking and fill rules as tables, a
// square that moves between exposures: one region, the least badly exposed
// record as its reference, and the square's old place merged as that
// record saw it; the padded borders of a still hand-held series are no
// ghosts.

#include "ProgramPlugIns.h"
#include "SyntheticSeries.h"

#include "helioscribe/qorvex/GhostRemoval.h"
#include "hssdk/CurveClients.h"

#include <algorithm>
#include <cmath>

using namespace helioscribe::qorvex;
using namespace helioscribe::qorvex::testing;

namespace {

class GhostRemovalTest : public helioscribe::testing::ProgramPlugIns {};

TEST(GhostRemoval, MarkingRule) {
    struct Case {
        uint32_t level, difference;
        bool marked;
    } cases[] = {
        {1000, 6425, false}, {1000, 6426, true},    {36999, 6426, true},  {37000, 60000, false},
        {37001, 12850, false}, {37001, 12851, true}, {49999, 12851, true}, {50000, 65535, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isGhostDifference(c.level, c.difference), c.marked) << c.level << " " << c.difference;
}

TEST(GhostRemoval, FloodFillIsFourConnected) {
    // Two blocks touching only at a corner, and a ring around a hole.
    const int w = 6, h = 4;
    std::vector<uint16_t> map = {
        1, 1, 0, 0, 0, 0,  //
        1, 1, 0, 1, 1, 1,  //
        0, 0, 1, 1, 0, 1,  //
        0, 0, 1, 1, 1, 1,  //
    };
    EXPECT_EQ(floodFill(map.data(), 3, 1, w, h, 0, 0), 4);
    EXPECT_EQ(map[7], 3);
    EXPECT_EQ(map[14], 1);  // the corner neighbour stays
    EXPECT_EQ(floodFill(map.data(), 4, 1, w, h, 5, 3), 10);
    EXPECT_EQ(std::count(map.begin(), map.end(), 1), 0);
    EXPECT_EQ(floodFill(map.data(), 5, 1, w, h, 4, 2), 0);  // not the old value
    EXPECT_EQ(floodFill(map.data(), 0, 4, w, h, 3, 1), 10);
    EXPECT_EQ(std::count(map.begin(), map.end(), 0), 20);
}

// Grey background 0.06 and a square of 0.24, seen with a linear response at
// the exposures 1, 2 and 4; the square moves 8 pixels right in the last.
MemorySeries movedSquare(int width, int height) {
    MemorySeries series(width, height, 16);
    const double exposures[] = {1.0, 2.0, 4.0};
    for (int j = 0; j < 3; ++j) {
        const int left = j == 2 ? 26 : 18;
        series.add(exposures[j], [=](int x, int y, int) {
            const bool square = x >= left && x < left + 12 && y >= 24 && y < 36;
            return static_cast<uint32_t>(std::lround(std::min(1.0, (square ? 0.24 : 0.06) * exposures[j]) * 65535));
        });
    }
    return series;
}

TEST_F(GhostRemovalTest, MovedSquareIsOneRegionTakenFromItsReference) {
    const hssdk::PolynomialCurve linear({0.0, 1.0});
    const hssdk::PolynomialCurve curves[3] = {linear, linear, linear};
    const int width = 60, height = 60;
    MemorySeries series = movedSquare(width, height);

    const ResponseTables tables = makeResponseTables(series, curves);
    const std::vector<hssdk::DiscreteCurve> inverse(3, hssdk::DiscreteCurve(hssdk::inverse, linear, 65536));
    std::vector<float> ghostMap(width * height * 3, -1.0f);
    GhostSegmentation segmentation;
    isolateGhosts(segmentation, series, tables, inverse.data(), ghostMap.data(), reduceByResampling);
    EXPECT_EQ(series.passes, 2);
    ASSERT_EQ(segmentation.regions->size(), 1u);
    const GhostRegion& region = *segmentation.regions->front();
    EXPECT_EQ(region.label, 3);
    // The shortest exposure is too dark on the background, the longest too
    // bright on the square: the middle one is the reference.
    EXPECT_EQ(region.reference, 1);
    EXPECT_EQ(segmentation.labelWidth, 10);
    EXPECT_EQ(*std::max_element(ghostMap.begin(), ghostMap.end()), 1.0f);
    EXPECT_EQ(*std::min_element(ghostMap.begin(), ghostMap.end()), 0.0f);
    EXPECT_EQ(ghostMap[(30 * width + 20) * 3], 1.0f);  // the square's old place
    EXPECT_EQ(ghostMap[(30 * width + 40) * 3], 0.0f);  // outside both squares

    struct Probe {
        int x, y;
        double radiance;
    } probes[] = {{20, 30, 0.24}, {28, 30, 0.24}, {5, 5, 0.06}, {50, 50, 0.06}};
    for (int ghostRemoval : {0, 1}) {
        MergeResult result;
        std::vector<float> pixels(width * height * 3);
        MemorySeries fresh = movedSquare(width, height);
        mergeExposures(result, fresh, pixels.data(), ghostRemoval, ghostMap.data(), kWeightHat, curves, 0, reduceByResampling);
        EXPECT_EQ(result.ghostCount, ghostRemoval ? 1u : 0u);
        const float seen = pixels[(30 * width + 20) * 3 + 1];
        if (!ghostRemoval) {
            EXPECT_GT(std::fabs(seen / 0.24 - 1.0), 0.1) << "the ghost shows without removal";
            continue;
        }
        for (const Probe& p : probes)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(pixels[(p.y * width + p.x) * 3 + c], p.radiance, 0.005 * p.radiance) << p.x << "," << p.y;
    }
}

TEST_F(GhostRemovalTest, PaddedBordersAreNoGhosts) {
    // A still scene taken hand-held: the shorter records are moved and
    // padded with zeros where their frames do not reach.
    const hssdk::PolynomialCurve response(kTrueResponse);
    const hssdk::PolynomialCurve curves[3] = {response, response, response};
    const int width = 120, height = 90;
    MemorySeries series =
        bracket(width, height, 16, {0.125, 0.25, 0.5, 1.0}, 3.5, {{6, -4}, {-5, 3}, {3, 5}, {0, 0}});
    std::vector<float> ghostMap(width * height * 3), pixels(width * height * 3);
    MergeResult result;
    mergeExposures(result, series, pixels.data(), 1, ghostMap.data(), kWeightHat, curves, 0, reduceByResampling);
    EXPECT_EQ(result.ghostCount, 0u);
    EXPECT_EQ(*std::max_element(ghostMap.begin(), ghostMap.end()), 0.0f);
    const double scale = pixels[(45 * width + 60) * 3] / sceneRadiance(60, 45, 0, 3.5);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(pixels[(y * width + x) * 3 + c] / sceneRadiance(x, y, c, 3.5) / scale, 1.0, 0.01)
                    << x << "," << y << " channel " << c;
}

TEST_F(GhostRemovalTest, NarrowImagesAndBrightPredictions) {
    // A response that stays below 1 at full scale: its inverse answers
    // levels above full scale.
    const hssdk::PolynomialCurve dim({0.0, 0.9});
    const hssdk::PolynomialCurve curves[3] = {dim, dim, dim};
    // Two pixels wide: the label map has one column, not none. The first
    // column's object is in the first record only (its reference), bright
    // enough that the longest exposure's prediction passes full scale.
    MemorySeries series(2, 12, 16);
    const double exposures[] = {1.0, 2.0, 4.0};
    for (int j = 0; j < 3; ++j)
        series.add(exposures[j], [=](int x, int, int) {
            const double radiance = x == 0 && j == 0 ? 0.4 : 0.06;
            return static_cast<uint32_t>(std::lround(std::min(1.0, radiance * exposures[j]) * 65535));
        });
    std::vector<float> ghostMap(2 * 12 * 3), pixels(2 * 12 * 3);
    MergeResult result;
    mergeExposures(result, series, pixels.data(), 1, ghostMap.data(), kWeightHat, curves, 0, reduceByResampling);
    EXPECT_EQ(result.ghostCount, 1u);
    for (float v : pixels) EXPECT_TRUE(std::isfinite(v) && v > 0.0f) << v;
}

} // namespace
