// The exposure-gap check: relative exposures in the dialog's arithmetic and
// the neighbours of a series that lie at most 0.25 EV apart.

#include "helioscribe/qorvexplugin/ExposureGaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace helioscribe::qorvexplugin;

namespace {

struct Shot {
    float fNumber, time, bias;
};

// Keeps the order of the shots, so an unsorted series reaches smallExposureGaps unsorted.
std::vector<float> exposuresOf(const std::vector<Shot>& shots) {
    std::vector<float> exposures;
    for (const Shot& s : shots) exposures.push_back(relativeExposure(s.fNumber, s.time, s.bias));
    return exposures;
}

// The value is time / fNumber² * 2^bias. For f/2, 0.5 s and bias 1 that is 0.5 / 4 * 2 = 0.25; for
// f/4, 2 s and bias -2 it is 2 / 16 / 4 = 1/32.
TEST(ExposureGapsTest, RelativeExposure) {
    EXPECT_EQ(relativeExposure(1.0f, 1.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(relativeExposure(8.0f, 1.0f / 125, 0.0f), 1.0f / 125 / 64);
    EXPECT_FLOAT_EQ(relativeExposure(2.0f, 0.5f, 1.0f), 0.25f);   // one stop of bias doubles the time
    EXPECT_FLOAT_EQ(relativeExposure(4.0f, 2.0f, -2.0f), 1.0f / 32);
}

// A gap is the base-2 logarithm of the ratio of two neighbours once the series is sorted. The
// limit of 0.25 EV is included, with enough room for float rounding but not for 0.26. Biases -2,
// 0, 0.1 and 2 give gaps of 2, 0.1 and 1.9 EV, hence one warning. Two zero exposures have no
// ratio, so they give none.
TEST(ExposureGapsTest, NeighboursThatWarn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<Shot> shots;
        size_t warnings;
    } cases[] = {
        {"1/250, 1/125, 1/60 at f/8: 1 EV and about 1.06 EV", {{8, 1.0f / 250, 0}, {8, 1.0f / 125, 0}, {8, 1.0f / 60, 0}}, 0},
        {"the same in another order", {{8, 1.0f / 60, 0}, {8, 1.0f / 250, 0}, {8, 1.0f / 125, 0}}, 0},
        {"equal exposures", {{8, 1.0f / 60, 0}, {8, 1.0f / 60, 0}}, 1},
        {"equal exposures from other settings", {{4, 1.0f / 60, 0}, {8, 4.0f / 60, 0}}, 1},
        {"0.25 EV by bias", {{8, 1.0f / 60, 0}, {8, 1.0f / 60, 0.25f}}, 1},
        {"0.25 EV at time 1", {{1, 1, 0}, {1, 1, 0.25f}}, 1},
        {"0.25 EV at 1/250, rounding above 0.25", {{5.6f, 1.0f / 250, -1}, {5.6f, 1.0f / 250, -0.75f}}, 1},
        {"0.26 EV by bias", {{8, 1.0f / 60, 0}, {8, 1.0f / 60, 0.26f}}, 0},
        {"0.3 EV by bias", {{8, 1.0f / 60, 0}, {8, 1.0f / 60, 0.3f}}, 0},
        {"0.2 EV", {{5.6f, 0.01f, -1}, {5.6f, 0.01f, -0.8f}}, 1},
        {"one close pair among wide ones", {{8, 1, -2}, {8, 1, 0}, {8, 1, 0.1f}, {8, 1, 2}}, 1},
        {"one image", {{8, 1, 0}}, 0},
        {"no image", {}, 0},
        {"time 0 twice: no gap that is a number", {{8, 0, 0}, {8, 0, 0}}, 0},
        {"a NaN among the series", {{8, nan, 0}, {8, 1, 0}, {8, 1, 0}, {8, 4, 0}}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(smallExposureGaps(exposuresOf(c.shots)).size(), c.warnings) << c.what;
}

TEST(ExposureGapsTest, GapsComeInAscendingOrderWithTheirSize) {
    // Sorted, the series is 1, 1.1, 4, 4, 16 with gaps of about 0.14, 1.86, 0 and 2 EV. The first
    // and third are within the limit, and equal values count as a pair of their own.
    const auto gaps = smallExposureGaps({4.0f, 1.0f, 4.0f, 1.1f, 16.0f});
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_EQ(gaps[0].lower, 1.0f);
    EXPECT_EQ(gaps[0].upper, 1.1f);
    EXPECT_NEAR(gaps[0].ev, std::log2(1.1), 1e-6);
    EXPECT_EQ(gaps[1].lower, 4.0f);
    // Exact, since the ratio of equal exposures is 1 and its logarithm 0.
    EXPECT_EQ(gaps[1].ev, 0.0);

    // A NaN exposure keeps the others in order: a plain '<' would leave it
    // between 2 and 1.05 and hide their close pair.
    const auto withNan = smallExposureGaps({2.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.05f});
    ASSERT_EQ(withNan.size(), 1u);
    EXPECT_EQ(withNan[0].lower, 1.0f);
    EXPECT_EQ(withNan[0].upper, 1.05f);
}

} // namespace
