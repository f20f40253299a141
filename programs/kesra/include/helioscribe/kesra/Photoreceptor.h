#pragma once
// kesra's photoreceptor operator: every channel value I of a pixel becomes
// I / (I + (f' Ia)^m), where Ia mixes the pixel with a global or local
// average, f' = exp(-f) sets the overall intensity and m the contrast. With
// it the statistics it needs, the automatic contrast, the per-channel curve
// lookup that follows tone mapping, and the clamped range stretch.
//
// Pixels: width x height pixels, row after row, each `channels` consecutive
// floats; the first three are red, green and blue, further channels pass
// through untouched. Source and destination may be the same array.
// A pixel whose red, green or blue sample carries no measurement (NaN, an
// infinity, or the float limit FLT_MAX that overflowed conversions saturate
// to) is left out of every statistic and comes out black, so that it
// changes nothing else. Other degenerate input propagates as IEEE values;
// nothing here fails or allocates.
//
// Threads: plain functions on the calling thread.

#include "hssdk/CurveClients.h"

#include <cfloat>
#include <cstdint>
#include <vector>

namespace helioscribe::kesra {

// Of the samples divided by a scale (the largest sample, then the scene's
// key); Y is the Rec. 709 luminance. The means count only pixels (or
// channel values) above 0.
struct LuminanceStatistics {
    double logAverage;  // mean of ln Y
    double average;     // mean of Y
    double minimum;     // smallest Y, +inf when none
    double maximum;     // largest Y, -inf when none
    double meanRed;     // geometric mean of the red values
    double meanGreen;
    double meanBlue;
};

// False for NaN, the infinities and +-FLT_MAX.
inline bool isMeasuredSample(float value) { return value < FLT_MAX && value > -FLT_MAX; }
// Whether the pixel's first three samples (its one sample for one channel)
// are measured.
bool isMeasuredPixel(const float* pixel, int32_t channels);

// The indices of the pixels that are not measured, in increasing order.
std::vector<size_t> findUnmeasuredPixels(const float* pixels, int32_t width, int32_t height, int32_t channels);

// The largest of all measured samples, every channel included; -inf for no
// pixel.
float getMaximumSample(const float* pixels, int32_t width, int32_t height, int32_t channels);

LuminanceStatistics computeLuminanceStatistics(const float* pixels, int32_t width, int32_t height,
                                               int32_t channels, double maximum);

// The scene's key: the geometric mean luminance, maximum x exp(logAverage)
// of statistics taken over the samples divided by maximum; maximum itself
// where that is not a positive finite number. The statistics are brought
// onto the samples divided by the returned value, which the operators then
// take as their scale. Dividing by the key rather than the largest sample
// keeps one lamp or sun pixel from darkening every mid-tone and makes the
// result independent of the file's overall scale.
double adoptSceneKey(double maximum, LuminanceStatistics& statistics);

// 0.3 + 0.7 k^1.4 with k = where the log average lies between the log
// extremes (0 at the maximum). An image without spread (or without any
// luminance) has k = 0.
double computeAutoContrast(double logAverage, double minimum, double maximum);

// The samples are divided by scale, the value the statistics were taken
// with. m == 0 (or NaN) asks for the automatic contrast; c is 1 minus the
// user's chromatic adaptation. An image whose scale is not above 0 is black
// and stays black, as does every black channel value.
void photoreceptorGlobal(const float* source, float* destination, int32_t width, int32_t height, int32_t channels,
                         double scale, double f, double m, double a, double c,
                         const LuminanceStatistics& statistics);
// As the global operator with map[i] / scale (the map is a luminance in the
// image's own units) in place of the average of pixel i.
void photoreceptorLocal(const float* source, float* destination, int32_t width, int32_t height, int32_t channels,
                        double scale, double f, double m, double a, double c,
                        const LuminanceStatistics& statistics, const float* map);

// Looks each of the first three channels up in its curve's table over
// [0, 1], interpolating linearly; values are clamped first, NaN reads as 1.
void applyCurves(float* pixels, int32_t width, int32_t height, int32_t channels,
                 const hssdk::DiscreteCurve* const curves[3]);
// The same over three tables of `size` entries each.
void applyCurves(float* pixels, int32_t width, int32_t height, int32_t channels, const double* const tables[3],
                 uint64_t size);

// Stretches [low, high] (clamped to [0, 1]) linearly onto [0, 1], clipping
// at 0; an empty range and the full range change nothing.
void stretchRange(float* pixels, int32_t width, int32_t height, int32_t channels, float low, float high);

} // namespace helioscribe::kesra
