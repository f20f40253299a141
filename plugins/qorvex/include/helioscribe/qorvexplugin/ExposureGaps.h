#pragma once
// The exposure-gap check of the merge dialog's OK: the relative exposure of
// each image and the neighbouring exposures of the series that lie at most
// 0.25 EV apart, which make the dialog warn before the merge.
//
// Pure; any thread.

#include <vector>

namespace helioscribe::qorvexplugin {

// The largest gap, in EV, that still warns.
inline constexpr double smallestSafeGap = 0.25;
// How far above smallestSafeGap a computed gap may come out and still warn:
// two exposures set 0.25 EV apart give a float ratio whose logarithm lands
// up to about 1e-7 EV on either side of 0.25.
inline constexpr double gapRounding = 1e-6;

// exposureTime x 2^bias / fNumber^2, in the dialog's own arithmetic: the two
// reciprocals of the F-number and their product in 32-bit float, 2^bias x
// exposureTime in double, rounded to float before the last product.
float relativeExposure(float fNumber, float exposureTime, float bias);

// Two neighbours of the sorted series and the gap between them.
struct ExposureGap {
    float lower;
    float upper;
    double ev;  // log2 of upper / lower, the ratio in 32-bit float
};

// The pairs of neighbours, in ascending order of exposure, whose gap is at
// most smallestSafeGap (within gapRounding). A gap that is not a number (a zero or infinite
// exposure on both sides) does not count.
std::vector<ExposureGap> smallExposureGaps(std::vector<float> exposures);

} // namespace helioscribe::qorvexplugin
