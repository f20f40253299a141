#pragma once
// Colour balancing of a merged image from its neutral areas: pixels within
// 2 % of grey in the HDR image are compared with the colour the best-exposed
// record shows there (the in-range colour whose mean is closest to 0.7),
// and green and blue are scaled against red so that the two agree in the
// least-squares sense. The scales are normalised so that the largest is 1:
// the balance never brightens a channel.
//
// Threads: single-threaded, on the caller's thread.

#include "helioscribe/qorvex/ExposureSeries.h"

namespace helioscribe::qorvex {

// pixels: width x height x 3 floats of the merged image, scaled in place.
// scales (red, green, blue), when given, receive the factors, or minus
// infinity when no neutral colour was found (the image is then unchanged).
// Read failures pass through.
void balanceColors(ExposureSeries& records, float* pixels, double* scales, double upperLevel, double lowerLevel);

} // namespace helioscribe::qorvex
