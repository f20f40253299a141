// The inline logarithms, exponentials and powers against the C library:
// special values exactly as its double functions give them, and random
// arguments over every binade against its long double functions (x87
// extended precision) rounded to double, in units in the last place.

#include "hssdk/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

namespace fm = hssdk::math;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double minSubnormal = std::numeric_limits<double>::denorm_min();

// Doubles in the order of their values, as consecutive integers.
int64_t ordinal(double x) {
    const int64_t bits = std::bit_cast<int64_t>(x);
    return bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
}

double ulpsApart(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0.0 : inf;
    return std::fabs(double(ordinal(a) - ordinal(b)));
}

// x^y in extended precision: e^(y ln |x|) with the sign of an odd integer
// power. (The library's powl multiplies out integer exponents, which loses
// up to log2 |y| bits.)
double exactPower(double x, double y) {
    const long double magnitude = std::exp((long double)y * std::log(std::fabs((long double)x)));
    const bool odd = std::fabs(y) < 0x1p53 && y == std::trunc(y) && (int64_t(y) & 1) != 0;
    return double(x < 0 && odd ? -magnitude : magnitude);
}

// The same value, NaN for NaN, and zeros and infinities with their signs.
::testing::AssertionResult sameValue(double ours, double theirs) {
    if (std::isnan(ours) && std::isnan(theirs)) return ::testing::AssertionSuccess();
    if (ours == theirs && std::signbit(ours) == std::signbit(theirs)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << ours << " where the C library gives " << theirs;
}

// Largest error in ulps over the draws, with the argument that showed it.
struct Worst {
    double ulps = 0.0;
    std::string at;
    void note(double error, double x, double y = 0.0) {
        if (error > ulps) {
            ulps = error;
            at = std::to_string(x) + " " + std::to_string(y);
        }
    }
};

// A double with a random mantissa in a random binade from 2^low to 2^high,
// subnormals included.
double anyBinade(std::mt19937_64& random, int low, int high) {
    const double mantissa = std::uniform_real_distribution<double>(1.0, 2.0)(random);
    return std::ldexp(mantissa, std::uniform_int_distribution<int>(low, high)(random));
}

TEST(FastMath, SpecialValuesAsTheCLibraryGivesThem) {
    const double arguments[] = {0.0, -0.0, 1.0, -1.0, inf, -inf, nan, 2.0, -2.0, 0.5, -0.5, 3.0, -3.0, 2.5,
                                minSubnormal, -minSubnormal, 1e300, -1e300, 1e-300, 0.1, -7.0};
    for (double x : arguments) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(sameValue(fm::log(x), std::log(x)));
        EXPECT_TRUE(sameValue(fm::log10(x), std::log10(x)));
        if (!std::isfinite(x) || std::fabs(x) > 800.0 || x == 0.0) {
            EXPECT_TRUE(sameValue(fm::exp(x), std::exp(x)));
            EXPECT_TRUE(sameValue(fm::exp10(x), std::pow(10.0, x)));
        }
        // Zeros, infinities, NaN, one and negative bases with integer and
        // fractional exponents: the C99 rules; finite results as exact.
        for (double y : arguments) {
            SCOPED_TRACE(y);
            const double ours = fm::pow(x, y), theirs = std::pow(x, y);
            if (std::isfinite(theirs) && theirs != 0.0 && x != 0.0 && std::isfinite(x) && std::isfinite(y))
                EXPECT_LE(ulpsApart(ours, exactPower(x, y)), 1.0) << ours << " vs " << exactPower(x, y);
            else
                EXPECT_TRUE(sameValue(ours, theirs));
        }
    }
    // Exact where the value is exact.
    EXPECT_EQ(fm::log(1.0), 0.0);
    EXPECT_EQ(fm::exp(0.0), 1.0);
    EXPECT_EQ(fm::exp10(0.0), 1.0);
    EXPECT_EQ(fm::pow(7.5, 1.0), 7.5);
}

TEST(FastMath, OverflowAndUnderflowAtTheEdgesOfTheRange) {
    const double largest = std::numeric_limits<double>::max();
    const double nearLargest = 709.782712893384, nearLargestDecimal = 308.2547155599167;
    EXPECT_LE(ulpsApart(fm::exp(nearLargest), double(std::exp((long double)nearLargest))), 1.0);
    EXPECT_EQ(fm::exp(709.7827128933841), inf);
    EXPECT_EQ(fm::exp(-745.1332191019411), minSubnormal);
    EXPECT_EQ(fm::exp(-745.1332191019412), 0.0);
    EXPECT_LE(ulpsApart(fm::exp10(nearLargestDecimal), double(std::pow(10.0L, (long double)nearLargestDecimal))),
              1.0);
    EXPECT_EQ(fm::exp10(308.26), inf);
    EXPECT_EQ(fm::exp10(-324.0), 0.0);
    EXPECT_EQ(fm::pow(10.0, 309.0), inf);
    EXPECT_EQ(fm::pow(10.0, -330.0), 0.0);
    EXPECT_EQ(fm::pow(-10.0, 309.0), -inf);
    EXPECT_EQ(fm::pow(1.0000001, 1e12), inf);
    EXPECT_LE(ulpsApart(fm::log(minSubnormal), double(std::log((long double)minSubnormal))), 1.0);
    EXPECT_LE(ulpsApart(fm::log(largest), double(std::log((long double)largest))), 1.0);
}

TEST(FastMath, WithinOneUlpOverEveryBinade) {
    std::mt19937_64 random(62);
    Worst log, log10, exp, exp10;
    for (int i = 0; i < 400000; ++i) {
        const double x = anyBinade(random, -1074, 1023);
        log.note(ulpsApart(fm::log(x), double(std::log((long double)x))), x);
        log10.note(ulpsApart(fm::log10(x), double(std::log10((long double)x))), x);
        const double e = std::uniform_real_distribution<double>(-745.0, 709.78)(random);
        exp.note(ulpsApart(fm::exp(e), double(std::exp((long double)e))), e);
        const double d = std::uniform_real_distribution<double>(-323.0, 308.25)(random);
        exp10.note(ulpsApart(fm::exp10(d), double(std::pow(10.0L, (long double)d))), d);
    }
    // Arguments near 1 and near 0, where the logarithm is small.
    for (int i = 0; i < 100000; ++i) {
        const double x = 1.0 + std::ldexp(std::uniform_real_distribution<double>(-1.0, 1.0)(random),
                                          -std::uniform_int_distribution<int>(1, 52)(random));
        log.note(ulpsApart(fm::log(x), double(std::log((long double)x))), x);
        log10.note(ulpsApart(fm::log10(x), double(std::log10((long double)x))), x);
        const double e = anyBinade(random, -1074, -1) * (i % 2 ? 1.0 : -1.0);
        exp.note(ulpsApart(fm::exp(e), double(std::exp((long double)e))), e);
        exp10.note(ulpsApart(fm::exp10(e), double(std::pow(10.0L, (long double)e))), e);
    }
    EXPECT_LE(log.ulps, 1.0) << log.at;
    EXPECT_LE(log10.ulps, 1.0) << log10.at;
    EXPECT_LE(exp.ulps, 1.0) << exp.at;
    EXPECT_LE(exp10.ulps, 1.0) << exp10.at;
}

// Exponents up to the edge of the range: an error in ln x would be
// multiplied by y ln x (up to about 700) here.
TEST(FastMath, PowWithinTwoUlpsUpToTheEdgesOfTheRange) {
    std::mt19937_64 random(2062);
    Worst positive, negative, imageRange;
    for (int i = 0; i < 400000; ++i) {
        const double x = anyBinade(random, -1074, 1023);
        if (x == 1.0) continue;
        const double target = std::uniform_real_distribution<double>(-744.0, 709.0)(random);
        const double y = target / std::log(x);
        // Subnormal results carry fewer bits than the ulps counted here.
        auto normal = [](double value) {
            return std::fabs(value) >= std::numeric_limits<double>::min() && std::isfinite(value);
        };
        if (normal(exactPower(x, y))) positive.note(ulpsApart(fm::pow(x, y), exactPower(x, y)), x, y);
        const double n = std::nearbyint(y);
        if (normal(exactPower(-x, n))) negative.note(ulpsApart(fm::pow(-x, n), exactPower(-x, n)), -x, n);

        // What pixels see: bases and results within the float range.
        const double pixel = std::ldexp(std::uniform_real_distribution<double>(1.0, 2.0)(random),
                                        std::uniform_int_distribution<int>(-126, 127)(random));
        const double exponent = std::uniform_real_distribution<double>(-4.0, 4.0)(random);
        if (normal(exactPower(pixel, exponent)))
            imageRange.note(ulpsApart(fm::pow(pixel, exponent), exactPower(pixel, exponent)), pixel, exponent);
    }
    EXPECT_LE(positive.ulps, 2.0) << positive.at;
    EXPECT_LE(negative.ulps, 2.0) << negative.at;
    EXPECT_LE(imageRange.ulps, 2.0) << imageRange.at;
}

// The float-result variants: within 5e-13 of the logarithm (absolute),
// 1e-15 of the exponential (relative) and |y| x 5e-13 of the power x^y
// (relative) over the float range and exponents up to 10, far below a
// float's rounding; outside the ranges their series cover they give what
// log, exp and pow give.
TEST(FastMath, FloatResultVariantsWithinAFractionOfAFloatsRounding) {
    std::mt19937_64 random(1962);
    double logError = 0.0, expError = 0.0, powError = 0.0;
    std::string logAt, expAt, powAt;
    for (int i = 0; i < 400000; ++i) {
        const double e = std::uniform_real_distribution<double>(-707.0, 708.0)(random);
        const double expDifference = std::fabs(fm::toFloat::exp(e) / double(std::exp((long double)e)) - 1.0);
        if (expDifference > expError) expError = expDifference, expAt = std::to_string(e);
        const double x = std::ldexp(std::uniform_real_distribution<double>(1.0, 2.0)(random),
                                    std::uniform_int_distribution<int>(-149, 127)(random));
        const double logDifference = std::fabs(fm::toFloat::log(x) - double(std::log((long double)x)));
        if (logDifference > logError) logError = logDifference, logAt = std::to_string(x);
        const double y = std::uniform_real_distribution<double>(-10.0, 10.0)(random);
        const double exact = exactPower(x, y);
        if (!std::isfinite(exact) || exact < std::numeric_limits<double>::min()) continue;
        const double powDifference = std::fabs(fm::toFloat::pow(x, y) / exact - 1.0) / std::max(1.0, std::fabs(y));
        if (powDifference > powError) powError = powDifference, powAt = std::to_string(x) + " " + std::to_string(y);
    }
    EXPECT_LE(logError, 5e-13) << logAt;
    EXPECT_LE(expError, 1e-15) << expAt;
    EXPECT_LE(powError, 5e-13) << powAt;
    EXPECT_EQ(fm::toFloat::log(1.0), 0.0);
    EXPECT_EQ(fm::toFloat::exp(0.0), 1.0);
    for (double e : {-inf, -800.0, -708.5, 709.5, 800.0, inf, nan}) EXPECT_TRUE(sameValue(fm::toFloat::exp(e), fm::exp(e))) << e;
    EXPECT_EQ(fm::toFloat::pow(7.5, 0.0), 1.0);
    for (double x : {0.0, -0.0, -2.0, inf, nan, minSubnormal}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(sameValue(fm::toFloat::log(x), fm::log(x)));
        for (double y : {0.5, -0.5, 2.0, 0.0, inf, nan}) EXPECT_TRUE(sameValue(fm::toFloat::pow(x, y), fm::pow(x, y)));
    }
    EXPECT_TRUE(sameValue(fm::toFloat::pow(2.0, inf), inf));
}

} // namespace
