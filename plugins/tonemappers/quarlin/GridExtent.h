#pragma once
// The extent of the bilateral grid for one image: cell size in pixels, bin
// size in log10 units and the cell counts, with two empty border cells
// before the first sample on every axis.

#include <cstdint>

namespace quarlin {

struct GridExtent {
    double spatialSampling;
    double rangeSampling;
    int32_t width;
    int32_t height;
    int32_t bins;
};

// At most 90 bins; at most 150 cells along each axis, except that images
// with a side of at most 204 pixels get cells of just under a pixel, as long
// as the grid stays within maxGridCells.
GridExtent gridExtent(int32_t width, int32_t height, double logMinimum, double logMaximum);

inline constexpr double maxGridCells = 16.0 * 1024 * 1024;

} // namespace quarlin
