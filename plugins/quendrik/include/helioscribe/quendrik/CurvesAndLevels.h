#pragma once
// The tone-mapping dialog's arithmetic after the operator: output curves per
// colour channel from sampled tables, black and white levels, and the
// histograms that feed the histogram control.
//
// Every function works on interleaved 32-bit float samples of a region:
// width x height pixels of `channels` samples, rows `rowStride` bytes apart
// (rounded down to a multiple of 4). Channel layout of levels and
// histograms: one or two channels use the first sample of a pixel (grey;
// the second, alpha, is left alone); three or more use red, green and blue
// and leave the rest alone.
//
// Level vectors hold four points on [0, 1] (the control's 0..255 divided by
// 255) in the order red, green, blue, luminance; grey images use index 0
// only. A point pair is conditioned before use: low to [0, 0.999], high to
// [0.001, 1], swapped when high < low.
//
// NaN samples take the first curve entry and count in bin 0; no index leaves
// its table. Pure; the caller guards shared histograms.

#include <cstddef>
#include <cstdint>

namespace helioscribe::quendrik {

// One sampled curve: count values for x evenly spaced on [0, 1].
struct CurveTable {
    const double* samples = nullptr;
    uint64_t count = 0;
};

// Samples of channel i (i < min(channels, 3)) through curves[i], in place:
// v <= 0 gives the first entry, v >= 1 the last, anything between is
// interpolated linearly at v x (count - 1). A curve without samples leaves
// its channel alone.
void applyCurves(float* samples, size_t rowStride, int width, int height, int channels, const CurveTable* curves);

// out = max(0, (v - low) / (high - low)) for grey; for colour the channel's
// pair and then the luminance pair (index 3): no upper clamp.
void applyLevels(float* samples, size_t rowStride, int width, int height, int channels, const float* low,
                 const float* high);

// Adds one count per pixel and used channel to histograms[k] (grey: k = 0;
// colour: 0 red, 1 green, 2 blue), at bin (long)(x x (bins - 1) + 0.5) of
// the sample clamped to [0, 1].
void accumulateHistograms(const float* samples, size_t rowStride, int width, int height, int channels,
                          uint64_t* const* histograms, int bins);

// Adds one count per pixel to histogram at the bin of the luminance after
// the colour levels: y = sum of 0.3, 0.59, 0.11 x (v - low) / (high - low)
// over red, green and blue (grey: the sample itself), clamped to [0, 1].
void accumulateLevelledLuminance(const float* samples, size_t rowStride, int width, int height, int channels,
                                 uint64_t* histogram, int bins, const float* low, const float* high);

} // namespace helioscribe::quendrik
