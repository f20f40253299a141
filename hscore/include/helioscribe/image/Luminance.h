#pragma once
// Measuring and exposing float images: the luminance range and dynamic
// range of an image, and exposure scaling of float samples. Pure functions
// of their arguments, safe on many threads at once (the tone mappers call
// the exposure kernels from region functions).
//
// Pixel arrays are 32-bit floats, `channels` per pixel, `width` per row;
// after each row `rowSkip` bytes follow before the next row starts.
// Luminance of three or more channels (R, G, B first) is
// (0.67023428 G + 0.265068 R) + 0.06409157 B in double precision; of one or
// two channels the first sample.

#include "helioscribe/image/ImageBuffer.h"

#include <cstdint>

namespace helioscribe::image {

// minimum: the smallest positive luminance (+infinity when none); maximum:
// the largest luminance (-infinity when no pixel counts). Pixels with a
// NaN sample, or an R, G or B above the largest float, do not count. Both
// are left as they are for no channels or no rows.
void getPixelLuminanceRange(const float* pixels, int64_t rowSkip, int32_t width, int32_t height, uint64_t channels,
                            double& minimum, double& maximum);
// The same over a whole float buffer, region by region on the region
// runner; a buffer of integer samples has no range (+infinity, -infinity).
void getLuminanceRange(ImageBuffer& buffer, double& minimum, double& maximum);
// maximum / minimum of getLuminanceRange.
double getDynamicRange(ImageBuffer& buffer);

// out = 2^ev x (in + offset) for the colour channels (the first of grey
// and alpha; R, G, B of four or more; all of one or three), the other
// channels copied unchanged. Source and destination may be the same
// memory; the skips are taken in whole floats (their two low bits cleared).
void applyExposure(const float* source, int64_t sourceRowSkip, float* destination, int64_t destinationRowSkip,
                   int32_t width, int32_t height, uint64_t channels, float exposure, float offset);
// The same for channel 0 only (the luminance of Y x y data).
void applyLuminanceExposure(const float* source, int64_t sourceRowSkip, float* destination,
                            int64_t destinationRowSkip, int32_t width, int32_t height, uint64_t channels,
                            float exposure, float offset);

// Both exposure kernels with a chosen body: sse2 (what they run: four
// samples at a time, the rest of each row as plain) or plain (sample by
// sample). The two give the same bits for every input.
enum class ExposureKernel { plain, sse2 };
void applyExposureKernel(ExposureKernel kernel, const float* source, int64_t sourceRowSkip, float* destination,
                         int64_t destinationRowSkip, int32_t width, int32_t height, uint64_t channels,
                         float exposure, float offset, bool luminanceOnly);

} // namespace helioscribe::image
