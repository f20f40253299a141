#pragma once
// Filling discrete transfer curves in place: a power (gamma) curve and a
// Rec. 709 style curve with a linear foot. Written over any curve type with
// size(), setValue(i, v) and append(v) (the discrete curves of the curve
// library, or a plain sample list), so that every curve of a set is filled
// alike: sample i is set when the curve has it, appended when the curve
// ends just before it, and samples past the last one written stay as they
// were.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace helioscribe::image {

namespace detail {

template <typename Curve> void putSample(Curve& curve, uint64_t i, double y) {
    if (i == curve.size())
        curve.append(y);
    else
        curve.setValue(i, y);
}

} // namespace detail

// Sample i of `sampleCount` = (i / (sampleCount - 1))^(1 / gamma), written
// for i below min(limit, sampleCount); sample 0 is 0.
template <typename Curve>
void makeGammaCurves(Curve* const* curves, uint64_t count, double gamma, uint64_t sampleCount,
                     uint64_t limit = UINT64_MAX) {
    for (uint64_t c = 0; c < count; ++c) detail::putSample(*curves[c], 0, 0.0);
    const uint64_t n = std::min(limit, sampleCount);
    if (n < 2) return;
    const double step = 1.0 / double(sampleCount - 1);
    for (uint64_t i = 1; i < n; ++i) {
        const double y = std::pow(double(i) * step, 1.0 / gamma);
        for (uint64_t c = 0; c < count; ++c) detail::putSample(*curves[c], i, y);
    }
}

// slope x below the threshold, 1.099 x^(0.9 / gamma) - 0.099 above; gamma 2
// gives the ITU-R BT.709 transfer function.
template <typename Curve>
void makeRec709Curves(Curve* const* curves, uint64_t count, double gamma, uint64_t sampleCount) {
    if (sampleCount < 2) return;
    const double exponent = 0.9 / gamma;
    const double step = 1.0 / double(sampleCount - 1);
    double threshold = 0.018, slope = 4.5;
    if (gamma >= 2.1) {
        threshold = 0.0024 / (gamma - 2);
        slope = 33.75 * (gamma - 2);
    } else if (gamma <= 1.9) {
        threshold = 0.13499999999999998 * (2 - gamma);
        slope = 0.6 / (2 - gamma);
    }
    for (uint64_t i = 0; i < sampleCount; ++i) {
        const double x = double(i) * step;
        const double y = x <= threshold ? slope * x : 1.099 * std::pow(x, exponent) - 0.099;
        for (uint64_t c = 0; c < count; ++c) detail::putSample(*curves[c], i, y);
    }
}

} // namespace helioscribe::image
