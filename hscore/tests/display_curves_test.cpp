/*
 * Checks the lookup tables that map linear samples to 8-bit display values, first by themselves
 * and then through convert. Gamma 1.0 yields null instead of a set; the other gammas tried yield a
 * coarse table over 0 to 1 and a fine one over its darkest part. A unique_ptr with its own deleter
 * hands each set back to destroyDisplayCurves, also when an ASSERT leaves the test early.
 */
#include "test_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace helioscribe::image;
using namespace helioscribe::image::test;

namespace {
struct CurvesDeleter {
    void operator()(DisplayCurveSet* c) const { destroyDisplayCurves(c); }
};
using Curves = std::unique_ptr<DisplayCurveSet, CurvesDeleter>;
} // namespace

TEST(DisplayCurves, GammaOneMeansNoTables) {
    EXPECT_EQ(createDisplayCurves(1.0), nullptr);
    destroyDisplayCurves(nullptr);
}

TEST(DisplayCurves, TablesFollowTheGammaCurve) {
    for (double gamma : {2.2, 1.8, 0.5}) {
        const Curves c(createDisplayCurves(gamma));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->coarseSize, 16384u);
        EXPECT_EQ(c->fineCount, 16384u);
        EXPECT_EQ(c->fineResolution, uint64_t(1) << 25);
        EXPECT_EQ(c->kind, 0u);
        EXPECT_EQ(c->tableCount, 3u);
        const uint8_t* coarse = c->coarseTables[0];
        const uint8_t* fine = c->fineTables[0];
        // The three channels share one pair of tables, so the checks on channel 0 below hold for
        // all.
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(c->coarseTables[i], coarse);
            EXPECT_EQ(c->fineTables[i], fine);
        }
        EXPECT_EQ(coarse[0], 0);
        EXPECT_EQ(coarse[16383], 255);
        EXPECT_EQ(fine[0], 0);
        for (int i = 1; i < 16384; ++i) {
            ASSERT_GE(coarse[i], coarse[i - 1]) << i;
            ASSERT_GE(fine[i], fine[i - 1]) << i;
        }
        for (int i : {1, 100, 4000, 8191, 16000}) {
            // Index 8191 means 0.5 in the coarse table but about 0.000244 in the fine one; at
            // gamma 2.2 these expect about 186 and 5.8.
            const double coarseX = i / 16383.0, fineX = i / 33554431.0;
            EXPECT_NEAR(coarse[i], 255.0 * std::pow(coarseX, 1.0 / gamma), 1.0) << gamma << " coarse " << i;
            EXPECT_NEAR(fine[i], 255.0 * std::pow(fineX, 1.0 / gamma), 1.0) << gamma << " fine " << i;
        }
    }
}

TEST(DisplayCurves, DriveTheDisplayConversion) {
    const Curves c(createDisplayCurves(2.2));
    ASSERT_NE(c, nullptr);
    const float values[] = {0.0f, 0.0001f, 0.18f, 0.5f, 1.0f, 4.0f};
    TestImage source(30, 6, 1), display(22, 6, 1);
    for (int x = 0; x < 6; ++x)
        for (int ch = 0; ch < 3; ++ch) source.set<float>(x, 0, ch, values[x]);
    ASSERT_EQ(convert(source, display, 0, 0, c.get()), 1);
    for (int x = 0; x < 6; ++x) {
        // Values above 1 clip: 4.0 expects 255, while 0.18 expects about 117.
        const double expected = 255.0 * std::pow(std::min(values[x], 1.0f), 1.0 / 2.2);
        EXPECT_NEAR(display.get<uint8_t>(x, 0, 0), expected, 1.0) << values[x];
    }
}
