// Polynomial curves: evaluation, derivatives, real roots and solutions over
// the monotonic intervals between critical points, and bisections that end
// even where no double meets the tolerance.

#include <gtest/gtest.h>

#include "helioscribe/curve/PolynomialCurve.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace helioscribe::curve;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

std::vector<double> coefficientsOf(const PolynomialCurve& p) {
    std::vector<double> result;
    for (int64_t i = 0; i <= p.getDegree(); ++i) result.push_back(p.getCoefficient(uint64_t(i)));
    return result;
}

std::string failureOf(const PolynomialCurve& p, bool solving) {
    try {
        if (solving)
            p.solve(1.0, 1e-9);
        else
            p.roots();
    } catch (const CurveException& e) {
        return e.what();
    }
    return "no exception";
}

} // namespace

TEST(PolynomialCurveTest, EvaluatesWithoutClampingAndDifferentiates) {
    EXPECT_EQ(PolynomialCurve({1, 1, 1}).evaluate(2.0), 7.0);
    EXPECT_EQ(PolynomialCurve({1, 1, 1}).evaluate(-3.0), 7.0);
    EXPECT_EQ(PolynomialCurve().evaluate(5.0), 0.0);
    EXPECT_EQ(PolynomialCurve().getDegree(), -1);

    EXPECT_EQ(coefficientsOf(PolynomialCurve::derivative(PolynomialCurve({6, -5, 1}))), (std::vector<double>{-5, 2}));
    EXPECT_EQ(coefficientsOf(PolynomialCurve::derivative(PolynomialCurve({1, 1, 1, 1}))),
              (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(PolynomialCurve::derivative(PolynomialCurve({4})).getDegree(), -1);
    EXPECT_EQ(PolynomialCurve::derivative(PolynomialCurve()).getDegree(), -1);
}

TEST(PolynomialCurveTest, RootsAndSolutionsIncrease) {
    struct Case {
        std::vector<double> coefficients;
        double value;  // solved for; 0 = roots
        std::vector<double> expected;
    } cases[] = {
        {{}, 0, {}},
        {{0}, 0, {}},
        {{1, 2}, 0, {-0.5}},
        {{1, 2}, 5, {2}},
        {{6, -5, 1}, 0, {2, 3}},
        {{-1, 0, 1}, 0, {-1, 1}},
        {{0.5, -1, 1}, 0, {}},        // no real root
        {{0, 0, 0, 1}, 0, {0}},       // a triple root, once
        {{1, 0, -1}, 1, {0}},         // touches the value at its maximum
        {{0, 0, 1}, 4, {-2, 2}},
        {{-6, 11, -6, 1}, 0, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        const PolynomialCurve p(c.coefficients);
        std::vector<double> found = c.value == 0 ? p.roots() : p.solve(c.value, 1e-9);
        ASSERT_EQ(found.size(), c.expected.size()) << c.coefficients.size() << " coefficients, value " << c.value;
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR(found[i], c.expected[i], 1e-9) << c.coefficients.size() << " coefficients, solution " << i;
    }
    EXPECT_EQ(PolynomialCurve({6, -5, 1}).roots(), (std::vector<double>{2, 3})) << "exactly";
    // Found by bisection to within the root tolerance, increasing.
    const PolynomialCurve cubic({0, -1, 0, 1});
    std::vector<double> roots = cubic.roots();
    ASSERT_EQ(roots.size(), 3u);
    for (double x : roots) EXPECT_LT(std::fabs(cubic.evaluate(x)), 1e-12) << x;
    EXPECT_TRUE(roots[0] < roots[1] && roots[1] < roots[2]);
    EXPECT_NEAR(roots[0], -1, 1e-9);
    EXPECT_NEAR(roots[2], 1, 1e-9);
}

TEST(PolynomialCurveTest, ALastCoefficientOfZeroCannotBeSolved) {
    for (bool solving : {false, true}) {
        EXPECT_EQ(failureOf(PolynomialCurve({1, 2, 0}), solving), "coefficient 1 should not be zero");
        EXPECT_EQ(failureOf(PolynomialCurve({1, 0}), solving), "coefficient 1 should not be zero");
        EXPECT_EQ(failureOf(PolynomialCurve({1, std::nan("")}), solving), "coefficient 1 should not be zero");
    }
    PolynomialCurve unchanged({1, 2, 0});
    EXPECT_THROW(unchanged.roots(), CurveException);
    EXPECT_EQ(unchanged.getDegree(), 2);
}

// 1e20 (x^2 - 2) changes by about 6e4 from one double to the next near its
// roots, so no probe gets within 1e-12 of 0: the search ends when the
// interval cannot shrink further.
TEST(PolynomialCurveTest, BisectionEndsWhereTheToleranceIsOutOfReach) {
    const PolynomialCurve steep({-2e20, 0, 1e20});
    std::vector<double> roots = steep.roots();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_NEAR(roots[0], -std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(roots[1], std::sqrt(2.0), 1e-15);
    EXPECT_EQ(steep.solve(0.0, 1e-12).size(), 2u);

    // Walking out from an infinite end in steps of 1 ends where a step of 1
    // is lost in the finite end.
    const PolynomialCurve line({-3, 1});
    EXPECT_EQ(line.bisect(-infinity, infinity, 0.0, 1e-12), 3.0);
    EXPECT_EQ(line.bisect(-infinity, 1e17, -1e18, 1e-12), 1e17);
}
