#pragma once
// kesra's local adaptation map: for every pixel, the luminance of the region
// of similar brightness it belongs to. The log luminance is cut into bins of
// growing width (0.5 to 1.0 natural-log units over the levels), each binning
// is split into 4-connected regions of equal bin, and each pixel collects the
// mean log luminance of its region at every level (the mean divides by the
// region's size plus one, which pulls small regions towards 0). The map is
// exp of the pixel's average over the levels, in the units of the input.
//
// Threads: no shared state; runs on the calling thread.

#include <cstdint>
#include <vector>

namespace helioscribe::kesra {

// The map of an interleaved float image, one value per pixel; empty for
// two channels, no levels or when the working arrays cannot be allocated.
// One channel is read as its own luminance; from three channels on the
// first three are red, green and blue. Samples whose weighted luminance is
// negative or NaN count as black.
std::vector<float> computeLocalAdaptation(const float* pixels, int32_t width, int32_t height, int32_t channels,
                                          int32_t levels);

} // namespace helioscribe::kesra
