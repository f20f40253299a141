// The local adaptation map on small images whose regions are known.

#include "helioscribe/kesra/LocalAdaptation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using helioscribe::kesra::computeLocalAdaptation;

namespace {

// Grey RGB pixels of the given luminances.
std::vector<float> grey(const std::vector<float>& luminances) {
    std::vector<float> pixels;
    for (float l : luminances) pixels.insert(pixels.end(), {l, l, l});
    return pixels;
}

// The map of one region of n pixels of luminance l at every level.
double regionValue(double l, int n) { return std::exp(n * std::log(l + 0.00001) / (n + 1)); }

} // namespace

TEST(LocalAdaptation, AUniformImageIsOneRegionShrunkTowardsOne) {
    struct Case {
        float luminance;
        int width, height;
    };
    for (const Case& c : {Case{5.0f, 4, 3}, Case{0.2f, 4, 3}, Case{3.0f, 1, 1}, Case{7.0f, 9, 1}}) {
        const int n = c.width * c.height;
        const std::vector<float> map =
            computeLocalAdaptation(grey(std::vector<float>(n, c.luminance)).data(), c.width, c.height, 3, 30);
        ASSERT_EQ(map.size(), size_t(n));
        for (float value : map) EXPECT_NEAR(value, regionValue(c.luminance, n), 1e-4 * value) << c.luminance;
    }
    // A single pixel: the square root of its luminance.
    EXPECT_NEAR(computeLocalAdaptation(grey({9.0f}).data(), 1, 1, 3, 30)[0], 3.0, 1e-4);
}

TEST(LocalAdaptation, RegionsAreFourConnectedAcrossRowsAndColumns) {
    // A bright U of seven pixels around a dark column of two: the U reaches
    // its right arm only through the bottom row.
    const float a = 50.0f, b = 0.1f;
    const std::vector<float> u = {a, b, a,  //
                                  a, b, a,  //
                                  a, a, a};
    const std::vector<float> map = computeLocalAdaptation(grey(u).data(), 3, 3, 3, 30);
    ASSERT_EQ(map.size(), 9u);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(map[i], u[i] == a ? regionValue(a, 7) : regionValue(b, 2), 1e-4 * map[i]) << i;

    // Diagonal neighbours do not join: every checkerboard pixel stands alone.
    const std::vector<float> board = {a, b, a, b, a, b};
    const std::vector<float> alone = computeLocalAdaptation(grey(board).data(), 3, 2, 3, 30);
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(alone[i], regionValue(board[i], 1), 1e-4 * alone[i]) << i;
}

TEST(LocalAdaptation, WeightsTheFirstThreeChannelsAndRefusesTwo) {
    // 0.2125 R + 0.7154 G + 0.0721 B of a four-channel pixel; the fourth is not read.
    const std::vector<float> pixel = {4.0f, 2.0f, 8.0f, 1000.0f};
    const double luminance = 0.2125 * 4 + 0.7154 * 2 + 0.0721 * 8;
    EXPECT_NEAR(computeLocalAdaptation(pixel.data(), 1, 1, 4, 30)[0], std::sqrt(luminance + 0.00001), 1e-4);
    EXPECT_TRUE(computeLocalAdaptation(pixel.data(), 1, 1, 2, 30).empty());
}

TEST(LocalAdaptation, NegativeAndNanSamplesCountAsBlack) {
    const float nan = std::nanf("");
    const std::vector<float> pixels = grey({-3.0f, nan, 0.0f, 2.0f});
    const std::vector<float> map = computeLocalAdaptation(pixels.data(), 4, 1, 3, 30);
    ASSERT_EQ(map.size(), 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(map[i], regionValue(0.0, 3), 1e-6) << i;
    EXPECT_NEAR(map[3], regionValue(2.0, 1), 1e-4);
}
