#pragma once
// The radiance merge: the aligned records of a series become one linear
// radiance map of three floats (red, green, blue) per pixel, rows top to
// bottom without gaps, each value the weighted mean of the records'
// radiance estimates F(level) / exposure.
//
// Levels are 16-bit (an 8-bit sample b is b x 257). Only records with a
// sample at the pixel take part (padding of a shifted record is none). A
// level below its record's threshold drops what the records before it gave;
// when the last such record is below, the value is minus infinity. A
// clipped level (at least 98 % of full scale, 64225: lossy codecs decode
// clipped areas a few levels below 65535) only bounds the radiance from
// below: it adds nothing once a shorter exposure has counted, so a pixel
// clipped in every record keeps the shortest exposure's bound. After the pass minus infinity
// becomes the channel's smallest finite value and plus infinity its largest.
// The weight of a level is the weighting function at its record's luminance
// times the response's certainty F / F'.
//
// Threads: the pass merges its rows on a pool of worker threads made once
// per call, with results identical to a single-threaded run; the series is
// read on the caller's thread.

#include "helioscribe/qorvex/ExposureSeries.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace hssdk {
class PolynomialCurve;
}

namespace helioscribe::qorvex {

struct MergeResult {
    float* pixels = nullptr;    // the caller's radiance map
    double maxRadiance = 0.0;   // the largest finite radiance, never below 0
    uint64_t ghostCount = 0;    // ghost regions found (0 without ghost removal)
};

// -wf "d": every luminance weighs 1; "dh1": 1 - x^12 over the luminance
// mapped to [-1, 1], bright levels clamped at 58110.
constexpr int kWeightFlat = 1;
constexpr int kWeightHat = 2;

// 65536 weights by luminance level.
std::vector<float> makeWeightTable(int weightingFunction);

// Reduces the full-size ghost map (width x height cells of three floats) to
// the reducedWidth x reducedHeight map, e.g. by resampling.
using GhostMapReducer = std::function<void(const float* map, int width, int height, float* reduced,
                                           int reducedWidth, int reducedHeight)>;

// Merges the records into pixels (width x height x 3 floats of the caller).
// With ghostRemoval, ghostMap (the same size) receives the ghost strengths
// and reduce must be given (reduceByResampling). curves: red, green and blue
// responses. threads: the workers of the pass (0: one per processor; with
// ghost removal always one). Throws HDRIUtilException when memory runs out;
// read failures pass through.
void mergeExposures(MergeResult& result, ExposureSeries& images, float* pixels, int ghostRemoval, float* ghostMap,
                    int weightingFunction, const hssdk::PolynomialCurve* curves, int verbose,
                    const GhostMapReducer& reduce = {}, unsigned threads = 0);

} // namespace helioscribe::qorvex
