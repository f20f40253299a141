#include "helioscribe/qorvexplugin/ExposureGaps.h"

#include <algorithm>
#include <cmath>

namespace helioscribe::qorvexplugin {

float relativeExposure(float fNumber, float exposureTime, float bias) {
    const float reciprocal = 1.0f / fNumber;
    const float aperture = reciprocal * reciprocal;
    return aperture * static_cast<float>(std::pow(2.0, double(bias)) * double(exposureTime));
}

std::vector<ExposureGap> smallExposureGaps(std::vector<float> exposures) {
    // NaN (a time of 0 over an F-number of 0) sorts last: a plain '<' is no
    // ordering once NaN is in the list, and sort may then run off the end.
    std::sort(exposures.begin(), exposures.end(),
              [](float a, float b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
    std::vector<ExposureGap> gaps;
    for (size_t i = 1; i < exposures.size(); ++i) {
        const float ratio = exposures[i] / exposures[i - 1];
        const double ev = std::log(double(ratio)) * 1.4426950408889634;
        if (ev <= smallestSafeGap + gapRounding) gaps.push_back({exposures[i - 1], exposures[i], ev});
    }
    return gaps;
}

} // namespace helioscribe::qorvexplugin
