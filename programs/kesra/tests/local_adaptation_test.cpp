// The local adaptation map on small images whose regions are known.

#include "helioscribe/kesra/LocalAdaptation.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <random>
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

// The map the plain way: a breadth-first fill of every 4-connected region
// of equal bin at every level, on the luminance as the map defines it.
std::vector<double> referenceMap(const std::vector<float>& luminances, int width, int height, int levels) {
    const size_t count = luminances.size();
    std::vector<double> logL(count), sum(count, 0.0);
    double minimum = INFINITY;
    for (size_t i = 0; i < count; ++i) {
        float l = float(0.2125 * luminances[i]);
        l = float(l + 0.7154 * luminances[i]);
        l = float(l + 0.0721 * luminances[i]);
        logL[i] = float(std::log(double(l) + 0.00001));
        minimum = std::min(minimum, logL[i]);
    }
    for (int level = 0; level < levels; ++level) {
        const double w = 0.5 * (level * (1.0 / (levels - 1)) + 1.0);
        std::vector<int> bin(count), label(count, -1);
        for (size_t i = 0; i < count; ++i) bin[i] = int(float(logL[i] - minimum) * (1.0 / w));
        for (size_t seed = 0; seed < count; ++seed) {
            if (label[seed] >= 0) continue;
            std::vector<size_t> members{seed};
            label[seed] = int(seed);
            double total = 0.0;
            for (size_t k = 0; k < members.size(); ++k) {
                const size_t i = members[k];
                total += logL[i];
                const int x = int(i % width), y = int(i / width);
                const int dx[] = {-1, 1, 0, 0}, dy[] = {0, 0, -1, 1};
                for (int d = 0; d < 4; ++d) {
                    const int nx = x + dx[d], ny = y + dy[d];
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    const size_t j = size_t(ny) * width + nx;
                    if (label[j] < 0 && bin[j] == bin[i]) {
                        label[j] = int(seed);
                        members.push_back(j);
                    }
                }
            }
            for (size_t i : members) sum[i] += float(total / double(members.size() + 1));
        }
    }
    for (double& v : sum) v = std::exp(v / levels);
    return sum;
}

} // namespace

TEST(LocalAdaptation, RandomImagesMatchAPlainRegionFill) {
    // Few distinct luminances over a small image: regions of every shape,
    // spirals and holes included, split differently at every level.
    std::mt19937 random(7);
    for (int round = 0; round < 5; ++round) {
        const int width = 23 + round, height = 17, levels = round == 4 ? 4 : 30;
        std::vector<float> luminances(size_t(width) * height);
        for (float& l : luminances) l = float(std::exp(random() % 5 * 0.6));
        const auto map = computeLocalAdaptation(grey(luminances).data(), width, height, 3, levels);
        const std::vector<double> expected = referenceMap(luminances, width, height, levels);
        ASSERT_EQ(map.size(), expected.size());
        for (size_t i = 0; i < map.size(); ++i) ASSERT_NEAR(map[i], expected[i], 1e-4 * expected[i]) << round << " " << i;
    }
}

TEST(LocalAdaptation, AUniformImageIsOneRegionShrunkTowardsOne) {
    struct Case {
        float luminance;
        int width, height;
    };
    for (const Case& c : {Case{5.0f, 4, 3}, Case{0.2f, 4, 3}, Case{3.0f, 1, 1}, Case{7.0f, 9, 1}}) {
        const int n = c.width * c.height;
        const auto map =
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
    const auto map = computeLocalAdaptation(grey(u).data(), 3, 3, 3, 30);
    ASSERT_EQ(map.size(), 9u);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(map[i], u[i] == a ? regionValue(a, 7) : regionValue(b, 2), 1e-4 * map[i]) << i;

    // Diagonal neighbours do not join: every checkerboard pixel stands alone.
    const std::vector<float> board = {a, b, a, b, a, b};
    const auto alone = computeLocalAdaptation(grey(board).data(), 3, 2, 3, 30);
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(alone[i], regionValue(board[i], 1), 1e-4 * alone[i]) << i;
}

TEST(LocalAdaptation, WeightsTheFirstThreeChannelsAndRefusesTwo) {
    // 0.2125 R + 0.7154 G + 0.0721 B of a four-channel pixel; the fourth is not read.
    const std::vector<float> pixel = {4.0f, 2.0f, 8.0f, 1000.0f};
    const double luminance = 0.2125 * 4 + 0.7154 * 2 + 0.0721 * 8;
    EXPECT_NEAR(computeLocalAdaptation(pixel.data(), 1, 1, 4, 30)[0], std::sqrt(luminance + 0.00001), 1e-4);
    EXPECT_TRUE(computeLocalAdaptation(pixel.data(), 1, 1, 2, 30).empty());
}

TEST(LocalAdaptation, NegativeSamplesCountAsBlackAndUnmeasuredOnesStayOut) {
    const std::vector<float> pixels = grey({-3.0f, 0.0f, 2.0f});
    const auto map = computeLocalAdaptation(pixels.data(), 3, 1, 3, 30);
    ASSERT_EQ(map.size(), 3u);
    for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(map[i], regionValue(0.0, 2), 1e-6) << i;
    EXPECT_NEAR(map[2], regionValue(2.0, 1), 1e-4);

    // A ramp of vertical bands: one pixel without a measurement leaves the
    // bins, and so the bands that do not hold it, exactly as they were; the
    // bands that hold it lose one of their many pixels.
    const int width = 64, height = 8;
    std::vector<float> ramp;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) ramp.push_back(float(std::exp(0.1 * x + 0.3)));
    const auto whole = computeLocalAdaptation(grey(ramp).data(), width, height, 3, 30);
    for (const float bad : {std::nanf(""), INFINITY, -INFINITY, FLT_MAX}) {
        std::vector<float> pixels = grey(ramp);
        pixels[(3 * width + 20) * 3 + 2] = bad;
        const auto map = computeLocalAdaptation(pixels.data(), width, height, 3, 30);
        ASSERT_EQ(map.size(), whole.size());
        size_t same = 0;
        for (size_t i = 0; i < map.size(); ++i) {
            if (i == 3 * width + 20) continue;
            same += map[i] == whole[i];
            EXPECT_NEAR(map[i], whole[i], 0.02 * whole[i]) << bad << " " << i;
        }
        EXPECT_GT(same, map.size() / 2) << bad;
    }
}

TEST(LocalAdaptation, AnyNumberOfThreadsGivesTheSameMapBitForBit) {
    // Regions of every shape that cross the strips of several threads,
    // strips of one row, and a pixel without a measurement.
    std::mt19937 random(11);
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{40, 37}, Case{7, 64}, Case{64, 3}, Case{33, 130}}) {
        std::vector<float> luminances(size_t(c.width) * c.height);
        for (float& l : luminances) l = float(std::exp(random() % 4 * 0.7 + random() % 1000 * 1e-4));
        std::vector<float> pixels = grey(luminances);
        pixels[size_t(random() % luminances.size()) * 3] = std::nanf("");
        const auto one = computeLocalAdaptation(pixels.data(), c.width, c.height, 3, 30, 1);
        for (const int threads : {2, 3, 8}) {
            const auto many = computeLocalAdaptation(pixels.data(), c.width, c.height, 3, 30, threads);
            ASSERT_EQ(many.size(), one.size());
            EXPECT_EQ(std::memcmp(many.data(), one.data(), one.size() * sizeof(float)), 0)
                << c.width << " x " << c.height << " on " << threads << " threads";
        }
    }
}
