#pragma once
// kesra's per-pixel logarithm and exponential: series accurate to about
// 1e-13, several times faster than the C runtime's log and exp. Inline, for
// the operator and the local adaptation map.

#include <cstdint>
#include <cstring>
#include <limits>

namespace helioscribe::kesra {

// ln x of a positive normal double: x = 2^e r with r in [sqrt(1/2), sqrt(2)),
// ln r = 2 atanh(t) with t = (r - 1) / (r + 1), |t| <= 0.172, as a series to
// t^13 (error below 1e-13).
inline double fastLog(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, 8);
    int64_t e = int64_t(bits >> 52) - 1023;
    bits = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1023) << 52);
    double r;
    std::memcpy(&r, &bits, 8);
    if (r > 1.4142135623730951) {
        r *= 0.5;
        ++e;
    }
    const double t = (r - 1.0) / (r + 1.0), t2 = t * t;
    const double series =
        1.0 + t2 * (1.0 / 3 + t2 * (1.0 / 5 + t2 * (1.0 / 7 + t2 * (1.0 / 9 + t2 * (1.0 / 11 + t2 * (1.0 / 13))))));
    return 2.0 * t * series + double(e) * 0.69314718055994530942;
}

// e^y: y = n ln 2 + f with |f| <= ln 2 / 2, e^f as a Taylor series to f^12
// (error below 1e-15), scaled by 2^n; 0 below the normal range.
inline double fastExp(double y) {
    if (!(y > -708.0)) return y != y ? y : 0.0;
    if (y > 709.0) return std::numeric_limits<double>::infinity();
    const double k = y * 1.4426950408889634;
    const double n = double(int64_t(k < 0.0 ? k - 0.5 : k + 0.5));
    const double f = (y - n * 0.693145751953125) - n * 1.4286068203094173e-06;
    double sum = 1.0 / 479001600;
    for (double k : {39916800.0, 3628800.0, 362880.0, 40320.0, 5040.0, 720.0, 120.0, 24.0, 6.0, 2.0, 1.0, 1.0})
        sum = sum * f + 1.0 / k;
    const uint64_t bits = uint64_t(int64_t(n) + 1023) << 52;
    double scale;
    std::memcpy(&scale, &bits, 8);
    return sum * scale;
}

} // namespace helioscribe::kesra
