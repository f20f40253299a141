#pragma once
// Inline natural and decimal logarithms, exponentials and powers in double
// precision for per-pixel loops, where a call into the C runtime costs many
// times the arithmetic (and long double arithmetic more still).
//
// Accuracy: log, log10, exp and exp10 within 1 ulp of the exact result,
// pow within 2 ulp, over the whole double range including subnormal inputs
// and results (where the result itself carries fewer bits). The special
// values follow the C library: log of 0 is -inf and of a negative number
// NaN, exp overflows to +inf and underflows to 0, and pow treats zeros,
// infinities, NaN and negative bases with integer exponents as the C99
// pow does. No errno is set and no floating-point exception is promised.
//
// How: logarithms reduce x to 2^k m with m in [sqrt(1/2), sqrt(2)) and sum
// the series of 2 atanh(u / 2) = ln m with u = 2 (m - 1) / (m + 1);
// exponentials reduce x to k ln 2 + r with |r| <= ln 2 / 2 and sum the
// Taylor series of e^r. pow and exp10 carry the logarithm and the product
// with the exponent in two doubles (hi + lo), so that large exponents do not
// magnify the rounding of the logarithm. The code assumes the default
// rounding mode and no contraction of a * b + c into one rounding (the
// compiler's default for standard C++).
//
// toFloat::log, toFloat::exp and toFloat::pow at the end trade accuracy
// they do not need for speed where the results are stored as floats.
//
// Threads: pure functions.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace hssdk::math {

namespace detail {

// An unevaluated sum hi + lo with |lo| at most half an ulp of hi.
struct Wide {
    double hi;
    double lo;
};

inline constexpr double ln2Hi = 0x1.62e42fefa3800p-1;  // 42 bits: k ln2Hi is exact for |k| < 2^11
inline constexpr double ln2Lo = 0x1.ef35793c76730p-45;
inline constexpr double inverseLn2 = 0x1.71547652b82fep+0;
inline constexpr double ln10Hi = 0x1.26bb1bbb55516p+1;
inline constexpr double ln10Lo = -0x1.f48ad494ea3e9p-53;
inline constexpr double log10eHi = 0x1.bcb7b1526e50ep-2;  // 1 / ln 10
inline constexpr double log10eLo = 0x1.95355baaafad3p-57;
inline constexpr uint64_t sqrtHalfBits = 0x3fe6a09e667f3bcdULL;
inline constexpr double infinity = std::numeric_limits<double>::infinity();

// a + b exactly, when |a| >= |b| or a is 0.
inline Wide quickSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a x b exactly, for products well inside the double range.
inline Wide twoProduct(double a, double b) {
    constexpr double splitter = 134217729.0;  // 2^27 + 1
    const double p = a * b;
    const double ca = splitter * a, cb = splitter * b;
    const double ah = ca - (ca - a), al = a - ah;
    const double bh = cb - (cb - b), bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// x = 2^e m with m in [sqrt(1/2), sqrt(2)), from the bits of a finite
// normal x > 0.
inline double reduceLogArgument(uint64_t bits, int64_t& e) {
    e = int64_t(bits - sqrtHalfBits) >> 52;
    return std::bit_cast<double>(bits - (uint64_t(e) << 52));
}

// ln x, for finite x > 0 (normal or subnormal), as hi + lo. Within half
// an ulp or so in hi alone; with `wide` hi + lo holds about 2^-66 relative
// (the part pow needs, whose large exponents magnify any error of ln x).
template <bool wide> inline Wide logParts(double x) {
    int64_t k = 0;
    uint64_t bits = std::bit_cast<uint64_t>(x);
    if (bits < 0x0010000000000000ULL) {  // subnormal: scale into the normal range
        bits = std::bit_cast<uint64_t>(x * 0x1p54);
        k = -54;
    }
    int64_t e;
    const double m = reduceLogArgument(bits, e);
    k += e;

    // u = 2 (m - 1) / (m + 1) as u + uLo.
    const double f = m - 1.0;          // exact
    const double d = 2.0 + f;          // m + 1, rounded
    const double dLo = (2.0 - d) + f;  // and what the rounding lost
    const double twoF = 2.0 * f;
    const double u = twoF / d;
    const Wide ud = twoProduct(u, d);
    const double uLo = (((twoF - ud.hi) - ud.lo) - u * dLo) / d;

    // ln m = u + u^3 / 12 + u^5 q(u^2), q = 1/80 + u^2/448 + ... (the terms
    // u^(2n+1) / (4^n (2n+1))); |u| <= 0.344, so the first term left out is
    // below 2^-64 of u.
    const double v = u * u;
    double q = 1.0 / (4194304.0 * 23.0);
    q = q * v + 1.0 / (1048576.0 * 21.0);
    q = q * v + 1.0 / (262144.0 * 19.0);
    q = q * v + 1.0 / (65536.0 * 17.0);
    q = q * v + 1.0 / (16384.0 * 15.0);
    q = q * v + 1.0 / (4096.0 * 13.0);
    q = q * v + 1.0 / (1024.0 * 11.0);
    q = q * v + 1.0 / (256.0 * 9.0);
    q = q * v + 1.0 / (64.0 * 7.0);
    q = q * v + 1.0 / (16.0 * 5.0);

    const double kd = double(k);
    const Wide s = quickSum(kd * ln2Hi, u);  // |k ln 2| > |u| unless k is 0
    if constexpr (!wide) {
        const double tail = u * v * (1.0 / 12.0 + v * q);
        return quickSum(s.hi, s.lo + (uLo + tail + kd * ln2Lo));
    } else {
        // u^3 / 12, the largest correction, carried as c + cLo; its change
        // with uLo is u^2 / 4 x uLo.
        const Wide square = twoProduct(u, u);
        const Wide cube = twoProduct(square.hi, u);
        const double c = cube.hi / 12.0;
        const Wide c12 = twoProduct(c, 12.0);
        const double cLo = (((cube.hi - c12.hi) - c12.lo) + (cube.lo + square.lo * u)) / 12.0;
        const Wide t = quickSum(s.hi, c);
        const double rest = u * v * v * q + v * 0.25 * uLo;
        return quickSum(t.hi, s.lo + t.lo + (cLo + rest + uLo + kd * ln2Lo));
    }
}

// e^r - 1 for |r| <= 0.3466: Taylor series to r^13 / 13!, the first term
// left out below 2^-57.
inline double expMinusOne(double r) {
    double q = 1.0 / 6227020800.0;
    q = q * r + 1.0 / 479001600.0;
    q = q * r + 1.0 / 39916800.0;
    q = q * r + 1.0 / 3628800.0;
    q = q * r + 1.0 / 362880.0;
    q = q * r + 1.0 / 40320.0;
    q = q * r + 1.0 / 5040.0;
    q = q * r + 1.0 / 720.0;
    q = q * r + 1.0 / 120.0;
    q = q * r + 1.0 / 24.0;
    q = q * r + 1.0 / 6.0;
    q = q * r + 0.5;
    return r + r * r * q;
}

// e^(hi + lo) for |lo| at most an ulp of hi; hi may be anything.
inline double expWide(double hi, double lo) {
    // Past these e^hi is beyond the largest double or below half the
    // smallest one; nearer the edges the scaling below overflows or rounds
    // as the exact value would.
    if (!(hi < 709.79)) return hi != hi ? hi : infinity;
    if (hi < -745.2) return 0.0;
    constexpr double shifter = 0x1.8p52;  // rounds to an integer when added
    const double kd = (hi * inverseLn2 + shifter) - shifter;
    const int64_t k = int64_t(kd);
    const double r1 = hi - kd * ln2Hi;  // exact
    const double r2 = lo - kd * ln2Lo;
    const double r = r1 + r2;
    const double rr = r - r1;
    const double rLo = (r1 - (r - rr)) + (r2 - rr);

    const double p = expMinusOne(r);
    const double value = 1.0 + (p + rLo * (1.0 + p));

    if (k >= -1021 && k <= 1023) return value * std::bit_cast<double>(uint64_t(k + 1023) << 52);
    if (k > 1023) return value * 2.0 * std::bit_cast<double>(uint64_t(k - 1 + 1023) << 52);
    // Subnormal results: scale in two steps so that no step underflows early.
    return value * std::bit_cast<double>(uint64_t(k + 1000 + 1023) << 52) * 0x1p-1000;
}

// x^y for finite x > 0 and finite y.
inline double powPositive(double x, double y) {
    const Wide l = logParts<true>(x);
    const double t = y * l.hi;
    // Past 800 the result is 0 or inf whatever the low parts say; below it
    // |y| < 800 / ulp(1), so the split product cannot overflow.
    if (!(std::fabs(t) < 800.0)) return expWide(t, 0.0);
    const Wide p = twoProduct(y, l.hi);
    return expWide(p.hi, p.lo + y * l.lo);
}

// The value for x outside (0, inf): NaN for NaN and negatives, -inf for
// zeros, +inf for +inf.
inline double logSpecial(double x) {
    if (x != x) return x;
    if (x == 0.0) return -infinity;
    if (x < 0.0) return std::numeric_limits<double>::quiet_NaN();
    return x;
}

// True when y is an odd integer (every double of 2^53 or more is even).
inline bool isOddInteger(double y) {
    return std::fabs(y) < 0x1p53 && y == std::trunc(y) && (int64_t(y) & 1) != 0;
}

inline double powSpecial(double x, double y) {
    if (y == 0.0 || x == 1.0) return 1.0;
    if (x != x || y != y) return x + y;
    const double ax = std::fabs(x);
    if (std::fabs(y) == infinity) {
        if (ax == 1.0) return 1.0;
        return (ax > 1.0) == (y > 0.0) ? infinity : 0.0;
    }
    const bool odd = isOddInteger(y);
    if (x == 0.0 || ax == infinity) {
        // 0^y and inf^y: the sign survives odd integer exponents only.
        const bool large = (x == 0.0) == (y < 0.0);
        const double magnitude = large ? infinity : 0.0;
        return odd && std::signbit(x) ? -magnitude : magnitude;
    }
    // Finite negative base.
    if (y != std::trunc(y)) return std::numeric_limits<double>::quiet_NaN();
    const double r = powPositive(ax, y);
    return odd ? -r : r;
}

} // namespace detail

// Natural logarithm.
inline double log(double x) {
    if (!(x > 0.0) || x == detail::infinity) return detail::logSpecial(x);
    return detail::logParts<false>(x).hi;
}

// Decimal logarithm.
inline double log10(double x) {
    if (!(x > 0.0) || x == detail::infinity) return detail::logSpecial(x);
    const detail::Wide l = detail::logParts<false>(x);
    const detail::Wide p = detail::twoProduct(l.hi, detail::log10eHi);
    return p.hi + (p.lo + l.hi * detail::log10eLo + l.lo * detail::log10eHi);
}

// e^x.
inline double exp(double x) { return detail::expWide(x, 0.0); }

// 10^x.
inline double exp10(double x) {
    // Beyond 400 decades the result is 0 or inf; the split product below
    // needs a finite x of moderate size.
    if (!(std::fabs(x) < 400.0)) return x != x ? x : x > 0.0 ? detail::infinity : 0.0;
    const detail::Wide p = detail::twoProduct(x, detail::ln10Hi);
    return detail::expWide(p.hi, p.lo + x * detail::ln10Lo);
}

// x^y.
inline double pow(double x, double y) {
    if (!(x > 0.0) || x == detail::infinity || !(std::fabs(y) < detail::infinity) || x == 1.0)
        return detail::powSpecial(x, y);
    return detail::powPositive(x, y);
}

// For results that are stored as floats: a logarithm, an exponential and a
// power with shorter series and no carried low parts, within about 5e-13 of
// ln x (absolute), e^x within about 1e-15 (relative) and x^y within about
// |y| x 5e-13 (relative), far finer than a float's rounding, at about half
// the cost of log, exp and pow above in loops that take a power per sample.
// Arguments outside the ranges the series cover (bases outside the normal
// positive range, infinite or NaN exponents, exponentials that overflow or
// underflow) go to log, exp and pow above.
namespace toFloat {

// ln m = 2 atanh(t) with t = (m - 1) / (m + 1), |t| <= 0.172, as its
// series to t^13.
inline double log(double x) {
    if (!(x >= std::numeric_limits<double>::min() && x < detail::infinity)) return math::log(x);
    int64_t e;
    const double m = detail::reduceLogArgument(std::bit_cast<uint64_t>(x), e);
    const double t = (m - 1.0) / (m + 1.0), t2 = t * t;
    const double series =
        1.0 + t2 * (1.0 / 3 + t2 * (1.0 / 5 + t2 * (1.0 / 7 + t2 * (1.0 / 9 + t2 * (1.0 / 11 + t2 * (1.0 / 13))))));
    return 2.0 * t * series + double(e) * 0.69314718055994530942;
}

// e^x = 2^k e^r with |r| <= ln 2 / 2, without the low parts of r and of
// the scaling that exp above carries.
inline double exp(double x) {
    if (!(x > -708.0 && x < 709.0)) return math::exp(x);
    constexpr double shifter = 0x1.8p52;  // rounds to an integer when added
    const double kd = (x * detail::inverseLn2 + shifter) - shifter;
    const double r = (x - kd * detail::ln2Hi) - kd * detail::ln2Lo;
    return (1.0 + detail::expMinusOne(r)) * std::bit_cast<double>(uint64_t(int64_t(kd) + 1023) << 52);
}

inline double pow(double x, double y) {
    if (!(x >= std::numeric_limits<double>::min() && x < detail::infinity) || !(std::fabs(y) < detail::infinity))
        return math::pow(x, y);
    return exp(y * log(x));
}

} // namespace toFloat

} // namespace hssdk::math
