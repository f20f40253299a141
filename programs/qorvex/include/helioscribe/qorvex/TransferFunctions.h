#pragma once
// Brightness transfer functions (BTFs) between neighbouring exposures and
// the exposure correction built on them.
//
// For records j and j+1 of a series and one channel, a BTF is a monotone
// list of points (x, y): level x in the darker record matches level y in the
// brighter one, both as fractions of full scale. The points come from
// matching the cumulative histograms of the two records, weighted from
// their comparagram (joint histogram of 8-bit levels) over a central area,
// counting only the pixels both records cover (padding is left out).
//
// Ratios: ratio j is record j's exposure over record j+1's (at most 1 in a
// sorted series). A pair without points has no ratio of its own (NaN);
// applyExposureRatios keeps the records' own ratio for such a pair.
//
// Threads: single-threaded, on the caller's thread.

#include "helioscribe/qorvex/ExposureSeries.h"

#include <functional>
#include <utility>
#include <vector>

namespace hssdk {
class Curve;
}

namespace helioscribe::qorvex {

using TransferPoint = std::pair<double, double>;
using PointList = std::vector<TransferPoint>;
// One point list per neighbouring pair, in pair order.
using PointLists = std::vector<PointList>;

// Appends one point list per pair to each channel's lists (red, green,
// blue). Levels between 255 x noiseLevel and 255 x saturationLevel are
// matched; trimRatio 1 uses the whole image, 0.5 its central half in each
// direction (values outside [0, 1] are taken as the nearer end). Throws
// BTFEstimatorException ("not enough images to compute BTF" for fewer than
// two records, or running out of memory) before anything is appended.
void estimateBTF(ExposureSeries& records, double noiseLevel, double saturationLevel, double trimRatio,
                 PointLists btf[3]);

// The points of one pair and channel from its comparagram: counts[v * 256 +
// u] counts the pixels of level u in the darker and v in the brighter image.
PointList matchComparagram(const uint32_t* counts, double noiseLevel, double saturationLevel);

// Appends one ratio per point list: the sum of response(x) over the sum of
// response(y); NaN for an empty list.
void estimateExposureRatios(const PointLists& points, const std::function<double(double)>& response,
                            std::vector<double>& ratios);
void estimateExposureRatios(const PointLists& points, const hssdk::Curve& curve, std::vector<double>& ratios);

// Writes every record's exposure from the three channels' ratios (n - 1
// each), scaled so that the n exposures of a channel have the mean 1. A
// ratio that is not a positive finite number keeps the ratio of the
// records' current exposures for that pair.
void applyExposureRatios(ExposureSeries& records, const std::vector<double> ratios[3]);

} // namespace helioscribe::qorvex
