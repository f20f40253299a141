// Colour balancing: grey references leave a grey image as it is, a
// coloured reference or a colour cast of the merge is balanced with no
// scale above 1, and an image without neutral pixels is left alone.

#include "SyntheticSeries.h"

#include "helioscribe/qorvex/ColorBalance.h"

#include <cmath>

using namespace helioscribe::qorvex;
using namespace helioscribe::qorvex::testing;

namespace {

TEST(ColorBalance, ScalesFromNeutralAreas) {
    struct Case {
        const char* name;
        uint32_t dark[3], bright[3];  // 8-bit levels of the two records
        float hdr[3];                 // every merged pixel
        double scales[3];
    } cases[] = {
        {"grey references, grey image", {40, 40, 40}, {160, 160, 160}, {2.0f, 2.0f, 2.0f}, {1, 1, 1}},
        {"slight green cast", {40, 40, 40}, {160, 160, 160}, {1.0f, 1.015f, 1.0f}, {1, 1 / 1.015, 1}},
        // The bright record is the reference (mean nearer 0.7); the
        // saturated one would be, were it in range.
        {"warm reference", {60, 60, 60}, {180, 135, 90}, {1.0f, 1.0f, 1.0f}, {1, 0.75, 0.5}},
        {"blue reference", {20, 20, 20}, {90, 135, 180}, {1.0f, 1.0f, 1.0f}, {0.5, 0.75, 1}},
        {"no neutral pixel", {40, 40, 40}, {160, 160, 160}, {1.0f, 1.1f, 1.0f}, {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySeries series(4, 3, 8);
        series.add(0.5, [&](int, int, int ch) { return c.dark[ch]; });
        series.add(1.0, [&](int, int, int ch) { return c.bright[ch]; });
        series.add(2.0, [&](int, int, int) { return 255u; });
        std::vector<float> pixels, balanced;
        for (int i = 0; i < 12; ++i) pixels.insert(pixels.end(), c.hdr, c.hdr + 3);
        balanced = pixels;
        double scales[3];
        balanceColors(series, balanced.data(), scales, 0.8, 0.01);
        EXPECT_EQ(series.passes, 1);
        for (int ch = 0; ch < 3; ++ch) {
            if (std::isfinite(c.scales[ch]))
                EXPECT_NEAR(scales[ch], c.scales[ch], 1e-5) << ch;
            else
                EXPECT_EQ(scales[ch], c.scales[ch]) << ch;
            const double factor = std::isfinite(c.scales[ch]) ? c.scales[ch] : 1.0;
            for (int i = 0; i < 12; ++i) EXPECT_NEAR(balanced[i * 3 + ch], pixels[i * 3 + ch] * factor, 1e-5);
        }

        // Without scales the image is balanced all the same.
        std::vector<float> again = pixels;
        MemorySeries fresh = series;
        balanceColors(fresh, again.data(), nullptr, 0.8, 0.01);
        EXPECT_EQ(again, balanced);
    }
}

} // namespace
