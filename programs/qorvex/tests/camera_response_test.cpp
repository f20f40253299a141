// Response recovery: exact transfer points of a known polynomial give it
// back exactly; the points measured from a synthetic bracket give it back
// within the levels' quantisation, with the exposure steps; without any
// response that fits, recovery fails instead of leaving an empty curve.

#include "ProgramPlugIns.h"
#include "SyntheticSeries.h"

#include "helioscribe/qorvex/Exceptions.h"
#include "helioscribe/qorvex/CameraResponse.h"
#include "hssdk/CurveClients.h"

using namespace helioscribe::qorvex;
using namespace helioscribe::qorvex::testing;

namespace {

class CameraResponseTest : public helioscribe::testing::ProgramPlugIns {};

// Points (x, y) with f(x) = ratio f(y) for the true response.
PointList exactPoints(double ratio) {
    PointList points;
    for (double y = 0.05; y <= 0.9; y += 0.01) points.emplace_back(trueLevel(ratio * trueResponse(y)), y);
    return points;
}

TEST(CameraResponse, ExactPointsGiveThePolynomial) {
    const PointLists points{exactPoints(0.5), exactPoints(0.25)};
    const std::vector<double> fitted = fitResponse(6, points, {0.5, 0.25});
    ASSERT_GE(fitted.size(), 4u);
    for (double x = 0.0; x <= 1.0; x += 0.05) EXPECT_NEAR(evaluatePolynomial(fitted, x), trueResponse(x), 1e-6) << x;
    // A line can not bend to the data but stays monotone: degree 1 alone
    // still gives a curve through (1, 1).
    const std::vector<double> line = fitResponse(1, points, {0.5, 0.25});
    ASSERT_EQ(line.size(), 2u);
    EXPECT_DOUBLE_EQ(evaluatePolynomial(line, 1.0), 1.0);
}

TEST_F(CameraResponseTest, RecoversTheResponseOfABracket) {
    MemorySeries series = bracket(200, 150, 8, {0.125, 0.25, 0.5, 1.0, 2.0});
    PointLists btf[3];
    estimateBTF(series, 0.02, 0.85, 1.0, btf);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        hssdk::PolynomialCurve curve;
        std::vector<double> ratios(4, 0.5);
        recoverCameraCurve(6, btf[c], curve, ratios);
        for (double x = 0.05; x <= 1.0; x += 0.05) EXPECT_NEAR(curve.evaluate(x), trueResponse(x), 0.02) << x;
        for (double ratio : ratios) EXPECT_NEAR(ratio, 0.5, 0.02);
    }
}

TEST_F(CameraResponseTest, NoFittingResponseFails) {
    struct Case {
        const char* name;
        int maxDegree;
        PointLists points;
    } cases[] = {
        {"no points", 6, {{}, {}}},
        {"no degree tried", 0, {exactPoints(0.5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hssdk::PolynomialCurve curve;
        std::vector<double> ratios(c.points.size(), 0.5);
        try {
            recoverCameraCurve(c.maxDegree, c.points, curve, ratios);
            FAIL() << "recovered";
        } catch (const CurveEstimatorException& e) {
            EXPECT_STREQ(e.what(), "curve can not be recovered");
        }
    }

    // A pair without points keeps its ratio while the others are measured.
    hssdk::PolynomialCurve curve;
    std::vector<double> ratios{0.4, 0.3};
    recoverCameraCurve(6, {exactPoints(0.5), {}}, curve, ratios);
    EXPECT_EQ(ratios[1], 0.3);
    EXPECT_TRUE(std::isfinite(ratios[0]));
}

} // namespace
