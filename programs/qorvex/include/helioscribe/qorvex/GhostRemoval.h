#pragma once
// Ghost isolation and removal for the merge.
//
// The ghost map holds, per pixel and channel, how far a record departs from
// the level its darker neighbour predicts through the response (0 where
// they agree, scaled to [0, 1]); a pair with padding at the pixel is not
// compared. Reduced to a sixth of the image in each
// direction, it is cut into 4-connected regions of disagreement; each
// region takes as its reference the record with the fewest badly exposed
// pixels there. During the merge the levels of every record inside a region
// are pulled towards what the reference predicts for them, in proportion to
// the local ghost strength.
//
// Label map: 0 no ghost, 1 a candidate cell while labelling, 3 and up the
// label of a kept region (region index = label - 3).
//
// Threads: single-threaded, on the caller's thread.

#include "helioscribe/qorvex/MergeTables.h"
#include "helioscribe/qorvex/RadianceMerge.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace hssdk {
class DiscreteCurve;
}

namespace helioscribe::qorvex {

struct GhostRegion {
    std::vector<std::vector<int32_t>> histograms;  // 256 luminance bins per record
    int32_t label = 0;
    int64_t reference = -1;  // the record used inside the region; -1 none
};

struct GhostSegmentation {
    std::shared_ptr<std::vector<std::shared_ptr<GhostRegion>>> regions;  // in label order
    std::shared_ptr<std::vector<uint16_t>> labels;
    int32_t labelWidth = 0;
    int32_t labelHeight = 0;
};

// Whether a record whose level departs by difference from its prediction is
// a ghost there: 6426 or more below level 37000, 12851 or more from 37001 to
// 49999, never at brighter levels.
bool isGhostDifference(uint32_t level, uint32_t difference);

// Sets the 4-connected component of oldValue cells holding (x, y) to
// newValue; the number of cells changed (0 when (x, y) does not hold
// oldValue).
int32_t floodFill(uint16_t* map, uint16_t newValue, uint16_t oldValue, int width, int height, int x, int y);

// The reduction of the ghost map: the core's resampling with the filter
// "hermite" and blur 0.7 (hscore must be loaded). A failed resampling leaves
// the reduced map as it was.
void reduceByResampling(const float* map, int width, int height, float* reduced, int reducedWidth, int reducedHeight);

// Fills ghostMap (width x height x 3 floats) and the segmentation. Throws
// HDRIUtilException when memory runs out.
void isolateGhosts(GhostSegmentation& out, ExposureSeries& records, const ResponseTables& tables,
                   const hssdk::DiscreteCurve* inverse, float* ghostMap, const GhostMapReducer& reduce);

// The removal step for pixel (x, y) with its ghost values: replaces levels
// (levels[c * n + j]) inside a region with referenced record; sorts the
// sampled records' levels when the reference is too bright to predict from;
// leaves them alone where the reference has no sample. predicted is scratch
// of the same size.
void removeGhost(const GhostSegmentation& segmentation, int width, int height, const ResponseTables& tables,
                 const hssdk::DiscreteCurve* inverse, const float* ghost, int x, int y, uint32_t* levels,
                 uint32_t* predicted, size_t n, SampledRecords sampled);

} // namespace helioscribe::qorvex
