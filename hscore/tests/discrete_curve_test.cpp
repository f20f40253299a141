// Discrete and display curves: interpolation with its end rule, sampling and
// inversion of other curves, display tables, shared values, and the factory
// registry they are read through.

#include <gtest/gtest.h>

#include "helioscribe/curve/CurveFile.h"
#include "helioscribe/curve/DiscreteCurve.h"
#include "helioscribe/curve/PolynomialCurve.h"
#include "helioscribe/testing/TempFolder.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <vector>

using namespace helioscribe::curve;

namespace {

std::vector<double> samplesOf(const DiscreteCurve& curve) {
    return std::vector<double>(curve.data(), curve.data() + curve.size());
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(DiscreteCurveTest, EvaluationClampsAndEndsOnTheLastSample) {
    struct Case {
        std::vector<double> samples;
        double x;
        double y;
    } cases[] = {
        {{0, 1}, 0.25, 0.25},
        {{0, 1}, 0.5, 1},  // the last half interval is the last sample
        {{0, 1}, -3, 0},
        {{0, 1}, 7, 1},
        {{0, 1}, notANumber, 1},
        {{0, 1, 4}, 0.5, 1},
        {{0, 1, 4}, 0.625, 1.75},
        {{0, 1, 4}, 0.8, 4},  // not 2.8
        {{0, 1, 4}, 0.75, 4},
        {{2.5}, 0.3, 2.5},
        {{2.5}, -1, 2.5},
        {{}, 0.5, 0},  // nothing to read before the first sample
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiscreteCurve(c.samples).evaluate(c.x), c.y) << c.samples.size() << " samples at " << c.x;
    EXPECT_EQ(DisplayCurve().evaluate(0.5), 0.0);
}

TEST(DiscreteCurveTest, SamplingAndInversionOfOtherCurves) {
    const PolynomialCurve twice({0, 2});
    EXPECT_EQ(samplesOf(DiscreteCurve::createSampled(twice, 3)), (std::vector<double>{0, 1, 1}));
    EXPECT_EQ(DiscreteCurve::createSampled(twice, 0).size(), 0u);
    const PolynomialCurve broken(std::vector<double>{notANumber});
    EXPECT_EQ(samplesOf(DiscreteCurve::createSampled(broken, 2)), (std::vector<double>{0, 0}));

    struct Case {
        std::vector<double> coefficients;
        uint64_t n;
        std::vector<double> table;
    } inverses[] = {
        {{0, 1}, 5, {0, 0.25, 0.5, 0.75, 1}},
        // 0 is overwritten by 0.25; the gap before the last entry keeps 0.75.
        {{0, 0, 1}, 5, {0.25, 0.5, 0.75, 0.75, 1}},
        // A gap between two levels is interpolated; gaps up to the last entry
        // keep the value before them.
        {{0, 0, 0, 1}, 9, {0.375, 0.625, 0.6875, 0.75, 0.8125, 0.875, 0.875, 0.875, 1}},
        // Entries before the first level stay 0.
        {{-1, 3}, 5, {0, 0, 0.5, 0.5, 0.5}},
        // Below 1 at x = 1: followed further, positions beyond 1.
        {{0, 0.4}, 3, {1, 2, 2.5}},
        // Never near 1: ended after 100 n evaluations.
        {{0, 0.001}, 3, {149.5, 149.5, 149.5}},
    };
    for (const Case& c : inverses) {
        std::vector<double> table = samplesOf(DiscreteCurve::createInverse(PolynomialCurve(c.coefficients), c.n));
        ASSERT_EQ(table.size(), c.table.size());
        for (size_t i = 0; i < table.size(); ++i)
            EXPECT_NEAR(table[i], c.table[i], 1e-12) << c.coefficients.size() << " coefficients, entry " << i;
    }
}

TEST(DiscreteCurveTest, DisplayTablesFromDiscreteCurves) {
    DisplayCurve ends(DiscreteCurve({0, 1}), 1.0, 0, 0.0);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends.getValue(0), 0);
    EXPECT_EQ(ends.getValue(1), 255);
    EXPECT_EQ(ends.evaluate(0.5), 127.5);
    EXPECT_EQ(ends.evaluate(1.0), 255.0);
    EXPECT_STREQ(ends.getTypeName(), "display");

    // The first 3 entries of a 5-position grid over the samples 0 .. 1.
    const DiscreteCurve ramp({0, 0.25, 0.5, 0.75, 1});
    DisplayCurve head(ramp, 1.0, 3, 5.0);
    EXPECT_EQ(std::vector<uint8_t>(head.data(), head.data() + head.size()), (std::vector<uint8_t>{0, 64, 128}));
    // Negative source values give 0, values above 1 give 255.
    DisplayCurve clipped(DiscreteCurve({-0.5, 2}), 1.0, 0, 0.0);
    EXPECT_EQ(std::vector<uint8_t>(clipped.data(), clipped.data() + 2), (std::vector<uint8_t>{0, 255}));

    // Files cannot hold display curves: saving writes nothing.
    helioscribe::testing::TempFolder folder;
    ends.save(folder.file("d.crv").c_str(), "red", "w");
    EXPECT_FALSE(std::ifstream(folder.file("d.crv")).good());
}

TEST(DiscreteCurveTest, CopiesShareTheirSamples) {
    DiscreteCurve* original = new DiscreteCurve({0, 1});
    DiscreteCurve copy(*original);
    DiscreteCurve assigned(noValues);
    assigned = copy;
    assigned = assigned;
    EXPECT_EQ(copy.shareCount(), 3u);
    original->append(2);
    EXPECT_EQ(samplesOf(copy), (std::vector<double>{0, 1, 2}));
    delete original;
    EXPECT_EQ(samplesOf(assigned), (std::vector<double>{0, 1, 2})) << "the copies outlive the original";
    copy.setValue(0, 5);
    EXPECT_EQ(assigned.getValue(0), 5);
    assigned.clear();
    EXPECT_EQ(copy.size(), 0u);

    // A load gives the loading curve new samples of its own; copies keep the
    // old ones. The numbers of any block type will do.
    helioscribe::testing::TempFolder folder;
    folder.write("c.crv", "polynomial red = 3 4;");
    DiscreteCurve loader({9});
    DiscreteCurve keeper(loader);
    loader.load(folder.file("c.crv").c_str(), "red");
    EXPECT_EQ(samplesOf(loader), (std::vector<double>{3, 4}));
    EXPECT_EQ(samplesOf(keeper), (std::vector<double>{9}));
    EXPECT_THROW(loader.load(folder.file("c.crv").c_str(), "green"), CurveException);
    EXPECT_EQ(samplesOf(loader), (std::vector<double>{3, 4})) << "a failed load changes nothing";
}

TEST(CurveRegistryTest, HoldsTheDiscreteAndPolynomialFactories) {
    CurveRegistry* registry = CurveFactory::getRegistry();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->size(), 2u);
    CurveFactory* discrete = CurveFactory::findFactory(registry, "discrete");
    ASSERT_NE(discrete, nullptr);
    ASSERT_NE(CurveFactory::findFactory(registry, "polynomial"), nullptr);
    EXPECT_EQ(CurveFactory::findFactory(registry, "display"), nullptr);
    EXPECT_EQ(CurveFactory::findFactory(registry, ""), nullptr);

    PolynomialCurveFactory other;
    EXPECT_FALSE(CurveFactory::registerFactory(registry, "discrete", &other));
    EXPECT_EQ(CurveFactory::findFactory(registry, "discrete"), discrete) << "the first factory stays";
    EXPECT_TRUE(CurveFactory::registerFactory(registry, "other", &other));
    CurveFactory::unregisterFactory(registry, "other");
    EXPECT_EQ(CurveFactory::findFactory(registry, "other"), nullptr);

    std::unique_ptr<Curve> built(discrete->create({0, 1}));
    EXPECT_STREQ(built->getTypeName(), "discrete");
    EXPECT_EQ(built->evaluate(0.25), 0.25);
}
