// quarlin: the bilateral operator. The base-10 log luminance is split into
// a base layer, smoothed edge-preservingly on a coarse grid over position
// and log luminance (splat, blur, normalise, slice), and the detail around
// it; only the base is compressed. Everything heavy happens in prepare, once
// per source image; processRegion is a per-pixel mapping.

#include "GridExtent.h"

#include "hssdk/FastMath.h"
#include "hssdk/ImageUtil.h"
#include "hssdk/Threads.h"
#include "hssdk/Tonemap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

namespace {

using hssdk::ImageBuffer;
using helioscribe::image::LockedRegion;
using hssdk::regionRow;
using hssdk::RegionJob;

enum StringId : uint32_t {
    labelContrast = 32902,
    labelSaturation = 32903,
};

// The luminance weights 20, 40 and 1 add up to 61, so multiplying by this turns them into a
// weighted mean: a grey pixel's luminance equals its channel value.
constexpr double inverse61 = 0.01639344262295082;
// Held as a double so that a result can be clamped before it is narrowed; a larger double has no
// finite float to become.
constexpr double maximumSample = FLT_MAX;
// Base ranges below this many decades are rounding noise of the grid.
constexpr double minimumBaseRange = 1e-4;
constexpr uint64_t floatFormat = 3;
constexpr uint64_t photometricGray = 1;

// A colour sample as a measurement: negatives (and NaN) are 0, and nothing
// is larger than the largest float.
inline double measured(float sample) { return sample > 0.0f ? std::min(double(sample), maximumSample) : 0.0; }

// What is kept for one prepared image. The members are filled in a fixed order, each step needing
// the one before: logLuminance, its extremes, the grid sized from them, filtered, and last the
// base range. processRegion only reads the result.
struct ImageState {
    explicit ImageState(const ImageBuffer& image) : source(image) {}
    ImageBuffer source;
    ImageBuffer logLuminance{nullptr};
    ImageBuffer filtered{nullptr};
    // One image per step of log luminance, which is the grid's z axis. A cell is two floats: the
    // sum of the log luminances that fell into it and their count, and after normalisation their
    // mean and 1.
    std::vector<ImageBuffer> grid;
    // Same shape as grid. The blur cannot work in place, so its passes go from grid to here and
    // back.
    std::vector<ImageBuffer> scratchGrid;
    double logMinimum = DBL_MAX;
    double logMaximum = -DBL_MAX;
    // Until they are measured the two are crossed over, so their difference is negative infinity
    // and processRegion finds no range to compress.
    double baseMinimum = DBL_MAX;
    double baseMaximum = -DBL_MAX;
    // Pixels per grid cell along x and y, while rangeSampling is decades per step along z.
    // allocateGrid sets both, and splat and slice must use the same values or pixels would read
    // cells they never wrote to.
    double spatialSampling = 0.0;
    double rangeSampling = 0.08;
    int32_t gridWidth = 0;
    int32_t gridHeight = 0;
};

ImageBuffer floatBuffer(int32_t width, int32_t height, uint64_t channels, const char* name) {
    return ImageBuffer(width, height, channels, 32, floatFormat, photometricGray, name, nullptr, 0);
}

// Locks every grid image whole for the calling thread; unlocks on leaving.
class GridLock {
public:
    // Stops at the first image that cannot be locked, so cells_ then holds a shorter run that
    // still lines up index by index with the grid. Callers must ask complete() before they use
    // cell().
    GridLock(const ImageState& state, uint32_t mode) : state_(state) {
        cells_.reserve(state.grid.size());
        for (const ImageBuffer& image : state.grid) {
            LockedRegion* region =
                hssdk::imageBufferServices->lock(image.handle, 0, 0, state.gridWidth, state.gridHeight, mode);
            if (!region) return;
            cells_.push_back(region);
        }
    }
    // Unlocks just the images that were locked, which also covers a constructor that stopped
    // early.
    ~GridLock() {
        for (size_t i = 0; i < cells_.size(); ++i) hssdk::imageBufferServices->unlock(state_.grid[i].handle);
    }
    bool complete() const { return cells_.size() == state_.grid.size(); }
    // Columns are multiplied by 2 because each cell is a sum and a weight. Indices are not
    // checked; callers keep them inside the grid.
    float* cell(size_t z, int32_t x, int32_t y) const { return regionRow(cells_[z], y) + 2 * x; }

private:
    const ImageState& state_;
    std::vector<LockedRegion*> cells_;
};

// The luminance of one pixel; a pixel whose luminance is not positive
// carries no measurement (black, or noise around black).
inline double luminanceOf(const float* p, uint64_t n) {
    return n < 3 ? double(p[0]) : (20.0 * p[0] + 40.0 * p[1] + p[2]) * inverse61;
}

// Region 0 is the source, region 1 the one-channel layer, so only the source pointer advances by
// the channel count.
void logLuminanceRegion(RegionJob* job) {
    const LockedRegion* source = job->regions[0];
    const LockedRegion* layer = job->regions[1];
    const uint64_t n = source->descriptor->channels;
    for (int32_t y = 0; y < source->height; ++y) {
        const float* p = regionRow(source, y);
        float* out = regionRow(layer, y);
        for (int32_t x = 0; x < source->width; ++x, p += n) {
            const double l = luminanceOf(p, n);
            // The factor is 1 / ln 10, which turns the natural logarithm into base 10: luminance
            // 100 gives 2. An infinite luminance is held at the largest float, about 38.5. Zero,
            // negative and NaN luminances fail the test and get -5, the logarithm of 0.00001.
            out[x] = l > 0.0 ? float(hssdk::math::log(std::min(l, 3.4028234663852886e38)) * 0.43429448190325176)
                             : -5.0f;
        }
    }
}

// The maximum comes first, so a braced initialiser must give it first, as findMinMax does.
struct MinMax {
    double maximum;
    double minimum;
};

void minMaxRegion(RegionJob* job) {
    const LockedRegion* layer = job->regions[0];
    double minimum = 3.4028235e38, maximum = -3.4028235e38;
    for (int32_t y = 0; y < layer->height; ++y) {
        const float* p = regionRow(layer, y);
        for (int32_t x = 0; x < layer->width; ++x) {
            // Negative infinity does not count towards the minimum, and NaN fails this comparison
            // and the one inside std::max, so neither reaches the result.
            if (p[x] > -3.4028235e38f) minimum = std::min(minimum, double(p[x]));
            maximum = std::max(maximum, double(p[x]));
        }
    }
    auto* pair = static_cast<MinMax*>(job->reductionData);
    // The region's extremes are folded into what the accumulator already holds, so one accumulator
    // can serve several regions.
    pair->minimum = std::min(pair->minimum, minimum);
    pair->maximum = std::max(pair->maximum, maximum);
}

void mergeMinMax(hssdk::RegionReductionSummary* summary) {
    auto* result = static_cast<MinMax*>(summary->result);
    for (uint64_t i = 0; i < summary->count; ++i) {
        const auto* pair = static_cast<const MinMax*>(summary->copies[i]);
        result->minimum = std::min(result->minimum, pair->minimum);
        result->maximum = std::max(result->maximum, pair->maximum);
    }
}

bool findMinMax(const ImageBuffer& layer, double& minimum, double& maximum) {
    // The neutral start: the lowest possible maximum and the highest possible minimum, so that the
    // first sample replaces both and merging an untouched copy changes nothing.
    const MinMax start{-DBL_MAX, DBL_MAX};
    MinMax result = start;
    const hssdk::RegionReduction reduction{{&result, sizeof start, &start, mergeMinMax}};
    if (!hssdk::ImageUtil::forEachRegion({layer}, minMaxRegion, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                         &reduction))
        return false;
    minimum = result.minimum;
    maximum = result.maximum;
    return true;
}

// The base range runs between percentiles of the base over the pixels that
// carry a measurement. An isolated pixel (a speck of noise near black, a
// glint) is no measure of the scene's range, yet the grid leaves it its own
// base, for no neighbour shares its log luminance; the sun and lamps fill a
// few hundred pixels. Between the extremes the range would hold decades of
// a handful of pixels, and compressing them would flatten the picture.
// Below the range the picture only grows darker than 1 / contrast, while
// above it pixels go past 1 and burn out, so less is left above the range
// than below it. A share of the pixels measures the same on the preview as
// on the full image, whose range the preview's stands for.
constexpr double shareBelowBaseRange = 0.01;
// With the share below, the range runs from the 1st to the 99.5th percentile: of 1,000,000
// measured pixels about 10,000 lie below it and 5,000 above.
constexpr double shareAboveBaseRange = 0.005;
// Fine enough that a bin is small beside the range: eight decades of log luminance give bins of
// about 0.002 decades.
constexpr int32_t histogramBins = 4096;

// The true extremes are kept beside the counts because a percentile read from a bin could
// otherwise fall outside the bases that occur.
struct BaseHistogram {
    double minimum;
    double maximum;
    uint64_t counts[histogramBins];
};

// Bin b of the histogram starts at low + b / binsPerDecade; bases outside
// the bins count in the first or the last.
struct HistogramScale {
    double low;
    double binsPerDecade;
};

// Region 0: the filtered layer; region 1: the source.
void baseHistogramRegion(RegionJob* job) {
    const auto* scale = static_cast<const HistogramScale*>(job->context);
    auto* histogram = static_cast<BaseHistogram*>(job->reductionData);
    const LockedRegion* layer = job->regions[0];
    const LockedRegion* source = job->regions[1];
    const uint64_t n = source->descriptor->channels;
    for (int32_t y = 0; y < layer->height; ++y) {
        const float* base = regionRow(layer, y);
        const float* p = regionRow(source, y);
        for (int32_t x = 0; x < layer->width; ++x, p += n) {
            // The layer gives unmeasured pixels -5, which would drag the low percentile down in an
            // image with much black. The source is asked again because the layer cannot tell such
            // a pixel from a real 0.00001.
            if (!(luminanceOf(p, n) > 0.0)) continue;
            const double v = base[x];
            histogram->minimum = std::min(histogram->minimum, v);
            histogram->maximum = std::max(histogram->maximum, v);
            // With low -5 and 512 bins per decade, a base of 0 falls in bin 2560. When the scale
            // is infinite this can be NaN or infinity; NaN fails the comparison below and goes to
            // bin 0, infinity is capped to the last bin, so the index stays in range.
            const double at = (v - scale->low) * scale->binsPerDecade;
            ++histogram->counts[at > 0.0 ? int32_t(std::min(at, double(histogramBins - 1))) : 0];
        }
    }
}

void mergeBaseHistograms(hssdk::RegionReductionSummary* summary) {
    auto* result = static_cast<BaseHistogram*>(summary->result);
    for (uint64_t i = 0; i < summary->count; ++i) {
        const auto* part = static_cast<const BaseHistogram*>(summary->copies[i]);
        result->minimum = std::min(result->minimum, part->minimum);
        result->maximum = std::max(result->maximum, part->maximum);
        for (int32_t b = 0; b < histogramBins; ++b) result->counts[b] += part->counts[b];
    }
}

// The base below which the share q of the counted pixels lies, read
// linearly inside its bin and kept within the measured extremes.
double basePercentile(const BaseHistogram& histogram, const HistogramScale& scale, uint64_t total, double q) {
    const double target = q * double(total);
    double below = 0.0;
    for (int32_t b = 0; b < histogramBins; ++b) {
        const double count = double(histogram.counts[b]);
        // Empty bins are passed over, which also keeps the division below from meeting a zero
        // count. With a target of 10, 4 pixels in bin 0 and 12 in bin 1, the answer lies (10 - 4)
        // / 12 = 0.5 into bin 1, at low + 1.5 / binsPerDecade.
        if (count > 0.0 && below + count >= target) {
            const double at = scale.low + (b + (target - below) / count) / scale.binsPerDecade;
            return std::clamp(at, histogram.minimum, histogram.maximum);
        }
        below += count;
    }
    // Reached when rounding leaves the target just above the sum of all counts.
    return histogram.maximum;
}

// Both grids need this. The splat adds to what is there, and the blur reads border cells and end
// planes that it never writes, so those have to be zero from the start.
void clearGridRegion(RegionJob* job) {
    for (uint64_t i = 0; i < job->regionCount; ++i) {
        const LockedRegion* region = job->regions[i];
        for (int32_t y = 0; y < region->height; ++y) std::fill_n(regionRow(region, y), 2 * region->width, 0.0f);
    }
}

struct SplatContext {
    hssdk::Mutex* mutex;
    const ImageState* state;
};

// Adds each pixel to its nearest grid cell. Regions may fall into the same cells, as the grid is
// far coarser than the image, so the adding is serialised by the mutex.
void splatRegion(RegionJob* job) {
    const auto* context = static_cast<const SplatContext*>(job->context);
    const ImageState& state = *context->state;
    GridLock grid(state, 0);
    if (!grid.complete()) return;
    const LockedRegion* layer = job->regions[0];
    const double inverseS = 1.0 / state.spatialSampling;
    const double inverseR = 1.0 / state.rangeSampling;
    const float logMinimum = float(state.logMinimum);
    // Declared after the grid lock, so it is released before the grid images are unlocked.
    hssdk::MutexLock lock(*context->mutex);
    for (int32_t y = 0; y < layer->height; ++y) {
        const float* p = regionRow(layer, y);
        // Rounds to the nearest cell and skips the two empty ones in front: with 5 pixels per
        // cell, row 12 gives 2.4, rounds to 2 and lands in cell 4. The extent's added 5 keeps the
        // largest index off the far border, where the blur does not write.
        const int32_t cy = int32_t((layer->y + y) * inverseS + 0.5) + 2;
        for (int32_t x = 0; x < layer->width; ++x) {
            const int32_t cx = int32_t((layer->x + x) * inverseS + 0.5) + 2;
            const int32_t cz = int32_t(double(p[x] - logMinimum) * inverseR + 0.5) + 2;
            float* cell = grid.cell(size_t(cz), cx, cy);
            cell[0] += p[x];
            cell[1] += 1.0f;
        }
    }
}

enum class Axis { x, y, z };

// Regions 1 .. N-2 of the first half are blurred into the second half, on
// the cells of the job's region away from the grid's border.
void blurGridRegion(RegionJob* job) {
    const Axis axis = *static_cast<const Axis*>(job->context);
    const uint64_t half = job->regionCount / 2;
    // Clipped to the interior of the grid, so that the neighbours read at x - 1, x + 1, y - 1 and
    // y + 1 exist. The job's region must come with a margin of one cell, which filterBaseLayer
    // requests as overlap.
    const int32_t x0 = std::max(job->x, 1), x1 = std::min(job->x + job->width, job->imageWidth - 1);
    const int32_t y0 = std::max(job->y, 1), y1 = std::min(job->y + job->height, job->imageHeight - 1);
    for (uint64_t i = 1; i + 1 < half; ++i) {
        const LockedRegion* source = job->regions[i];
        const LockedRegion* destination = job->regions[half + i];
        for (int32_t y = y0; y < y1; ++y) {
            // Shifting the row back by the region's origin lets the inner loop index by the grid's
            // own x. Source and destination regions may start at different places, so each is
            // shifted by its own origin.
            const float* in = regionRow(source, y - source->y) - 2 * source->x;
            const float* below = regionRow(source, y - source->y + 1) - 2 * source->x;
            const float* above = regionRow(source, y - source->y - 1) - 2 * source->x;
            const float* previous = regionRow(job->regions[i - 1], y - source->y) - 2 * source->x;
            const float* next = regionRow(job->regions[i + 1], y - source->y) - 2 * source->x;
            float* out = regionRow(destination, y - destination->y) - 2 * destination->x;
            for (int32_t x = x0; x < x1; ++x) {
                for (int c = 0; c < 2; ++c) {
                    const int32_t at = 2 * x + c;
                    float a, b;
                    switch (axis) {
                    case Axis::x: a = in[at - 2]; b = in[at + 2]; break;
                    case Axis::y: a = above[at]; b = below[at]; break;
                    default: a = previous[at]; b = next[at]; break;
                    }
                    out[at] = (a + 2.0f * in[at] + b) * 0.25f;
                }
            }
        }
    }
}

// Turns sums into means. Cells no pixel reached, even through the blur, have weight 0 and stay 0
// rather than being divided.
void normalizeGridRegion(RegionJob* job) {
    for (uint64_t i = 0; i < job->regionCount; ++i) {
        const LockedRegion* region = job->regions[i];
        for (int32_t y = 0; y < region->height; ++y) {
            float* cell = regionRow(region, y);
            for (int32_t x = 0; x < region->width; ++x, cell += 2)
                if (cell[1] != 0.0f) {
                    cell[0] /= cell[1];
                    cell[1] = 1.0f;
                }
        }
    }
}

// Reads the base of each pixel from the blurred grid, linearly between the eight cells around its
// position and log luminance. The cell the pixel was splatted into is one of these eight, and the
// blur has spread its weight to the others, so empty cells do not pull the result towards 0.
void sliceRegion(RegionJob* job) {
    const ImageState& state = *static_cast<const ImageState*>(job->context);
    GridLock grid(state, 2);
    if (!grid.complete()) return;
    const LockedRegion* layer = job->regions[0];
    const LockedRegion* filtered = job->regions[1];
    const float inverseS = 1.0f / float(state.spatialSampling);
    const float inverseR = 1.0f / float(state.rangeSampling);
    const float logMinimum = float(state.logMinimum);
    const int32_t lastX = state.gridWidth - 1, lastY = state.gridHeight - 1;
    const int32_t lastZ = int32_t(state.grid.size()) - 1;
    for (int32_t y = 0; y < layer->height; ++y) {
        const float* p = regionRow(layer, y);
        float* out = regionRow(filtered, y);
        const float fy = float(layer->y + y) * inverseS + 2.0f;
        // Not rounded as in the splat: the fraction left over becomes the weight of the next cell.
        // Row 12 at 5 pixels per cell gives 4.4, hence cells 4 and 5 with weights 0.6 and 0.4.
        const int32_t y0 = std::min(int32_t(fy), lastY), y1 = std::min(y0 + 1, lastY);
        const float ty = fy - float(y0);
        for (int32_t x = 0; x < layer->width; ++x) {
            const float fx = float(layer->x + x) * inverseS + 2.0f;
            const float fz = (p[x] - logMinimum) * inverseR + 2.0f;
            const int32_t x0 = std::min(int32_t(fx), lastX), x1 = std::min(x0 + 1, lastX);
            const int32_t z0 = std::min(int32_t(fz), lastZ), z1 = std::min(z0 + 1, lastZ);
            const float tx = fx - float(x0), tz = fz - float(z0);
            auto plane = [&](int32_t z) {
                return (1 - tx) * (1 - ty) * grid.cell(size_t(z), x0, y0)[0] +
                       tx * (1 - ty) * grid.cell(size_t(z), x1, y0)[0] +
                       (1 - tx) * ty * grid.cell(size_t(z), x0, y1)[0] + tx * ty * grid.cell(size_t(z), x1, y1)[0];
            };
            out[x] = (1 - tz) * plane(z0) + tz * plane(z1);
        }
    }
}

// Each handle is tested at once, so a failed allocation stops prepare before a layer is used.
bool createLayers(ImageState& state, int32_t width, int32_t height) {
    state.logLuminance = floatBuffer(width, height, 1, "loglum");
    if (!state.logLuminance.handle) return false;
    state.filtered = floatBuffer(width, height, 1, "filtered");
    return state.filtered.handle != nullptr;
}

bool computeLogLuminance(ImageState& state) {
    if (!hssdk::ImageUtil::forEachRegion({state.source, state.logLuminance}, logLuminanceRegion, nullptr, nullptr,
                                         0, nullptr, nullptr, nullptr, nullptr))
        return false;
    return findMinMax(state.logLuminance, state.logMinimum, state.logMaximum);
}

// Needs the extremes from computeLogLuminance, since they decide the number of planes. An earlier
// grid is dropped first.
bool allocateGrid(ImageState& state, int32_t width, int32_t height) {
    const quarlin::GridExtent extent = quarlin::gridExtent(width, height, state.logMinimum, state.logMaximum);
    state.spatialSampling = extent.spatialSampling;
    state.rangeSampling = extent.rangeSampling;
    state.gridWidth = extent.width;
    state.gridHeight = extent.height;
    state.grid.clear();
    state.scratchGrid.clear();
    for (int32_t z = 0; z < extent.bins; ++z) {
        state.grid.push_back(floatBuffer(extent.width, extent.height, 2, ""));
        state.scratchGrid.push_back(floatBuffer(extent.width, extent.height, 2, ""));
        if (!state.grid.back().handle || !state.scratchGrid.back().handle) return false;
    }
    const int32_t size[2] = {extent.width / 2, extent.height / 2};
    return hssdk::ImageUtil::forEachRegion(state.grid, clearGridRegion, nullptr, nullptr, 0, nullptr, nullptr, size,
                                           nullptr) &&
           hssdk::ImageUtil::forEachRegion(state.scratchGrid, clearGridRegion, nullptr, nullptr, 0, nullptr, nullptr,
                                           size, nullptr);
}

// An image without a measured pixel keeps the range of all its bases.
bool findBaseRange(ImageState& state) {
    // A base is a weighted mean of log luminances, so the extremes of the log layer bound the bins
    // without a pass over the filtered layer. If the extremes are equal, the division gives
    // infinity, which is dealt with below.
    HistogramScale scale{state.logMinimum, histogramBins / (state.logMaximum - state.logMinimum)};
    // make_unique clears the counts. The start value, about 32 KB, is the neutral element for the
    // merge, so its extremes are crossed over and its counts must be zero.
    auto start = std::make_unique<BaseHistogram>();
    start->minimum = DBL_MAX;
    start->maximum = -DBL_MAX;
    auto histogram = std::make_unique<BaseHistogram>(*start);
    const hssdk::RegionReduction reduction{{histogram.get(), sizeof *start, start.get(), mergeBaseHistograms}};
    if (!hssdk::ImageUtil::forEachRegion({state.filtered, state.source}, baseHistogramRegion, &scale, nullptr, 0,
                                         nullptr, nullptr, nullptr, &reduction))
        return false;
    uint64_t total = 0;
    for (uint64_t count : histogram->counts) total += count;
    if (total == 0) return findMinMax(state.filtered, state.baseMinimum, state.baseMaximum);
    // One log luminance throughout leaves no bins to read between.
    if (!std::isfinite(scale.binsPerDecade)) {
        state.baseMinimum = histogram->minimum;
        state.baseMaximum = histogram->maximum;
        return true;
    }
    state.baseMinimum = basePercentile(*histogram, scale, total, shareBelowBaseRange);
    state.baseMaximum = basePercentile(*histogram, scale, total, 1.0 - shareAboveBaseRange);
    return true;
}

// The steps depend on this order: the grid must be complete before the blur, blurred before it is
// normalised, and normalised before it is sliced. The base range is read from the sliced layer.
bool filterBaseLayer(ImageState& state) {
    const int32_t blurSize[2] = {std::max(state.gridWidth / 4, 4), std::max(state.gridHeight / 4, 4)};
    hssdk::Mutex mutex;
    SplatContext splat{&mutex, &state};
    if (!hssdk::ImageUtil::forEachRegion({state.logLuminance}, splatRegion, &splat, nullptr, 0, nullptr, nullptr,
                                         nullptr, nullptr))
        return false;
    // Each list holds the source planes followed by the destination planes, the layout
    // blurGridRegion expects. This rests on copies of an ImageBuffer sharing their pixels, for the
    // result is read from state.grid afterwards.
    std::vector<ImageBuffer> forward = state.grid, backward = state.scratchGrid;
    forward.insert(forward.end(), state.scratchGrid.begin(), state.scratchGrid.end());
    backward.insert(backward.end(), state.grid.begin(), state.grid.end());
    const int32_t overlap[2] = {1, 1};
    // Forward then backward gives two passes per axis, together the weights 1, 4, 6, 4, 1 over 16,
    // and leaves the result in grid. A single pass would leave it in scratchGrid.
    for (Axis axis : {Axis::x, Axis::y, Axis::z})
        for (const auto* list : {&forward, &backward})
            if (!hssdk::ImageUtil::forEachRegion(*list, blurGridRegion, &axis, nullptr, 0, nullptr, overlap,
                                                 blurSize, nullptr))
                return false;
    if (!hssdk::ImageUtil::forEachRegion(state.grid, normalizeGridRegion, nullptr, nullptr, 0, nullptr, nullptr,
                                         blurSize, nullptr))
        return false;
    if (!hssdk::ImageUtil::forEachRegion({state.logLuminance, state.filtered}, sliceRegion, &state, nullptr, 0,
                                         nullptr, nullptr, nullptr, nullptr))
        return false;
    return findBaseRange(state);
}

class BilateralTmo : public hssdk::Tonemap {
public:
    // The descriptors are chained by address, contrast first and saturation after it, so the list
    // holds only while this object lives.
    BilateralTmo() {
        saturation_.set("saturation", labelSaturation, "0.0|1.0", 0.6, nullptr);
        contrast_.set("contrast", labelContrast, "0.0|1.0", 3.0 / 29.0, &saturation_.descriptor);
        parameters_ = {&contrast_.descriptor, "bilateral"};
    }

    bool prepare(const std::vector<ImageBuffer>& sources) override {
        // Images from earlier calls stay in states_; only those added from here on are computed.
        const size_t first = states_.size();
        for (const ImageBuffer& source : sources) {
            auto state = std::make_unique<ImageState>(source);
            if (!createLayers(*state, width(source), height(source))) return false;
            states_.push_back(std::move(state));
        }
        for (size_t i = first; i < states_.size(); ++i)
            if (!computeLogLuminance(*states_[i])) return false;
        for (size_t i = first; i < states_.size(); ++i) {
            ImageState& state = *states_[i];
            if (!allocateGrid(state, width(state.source), height(state.source)) || !filterBaseLayer(state))
                return false;
        }
        // The full image is mapped with the base range of its preview.
        if (states_.size() >= 2) {
            // Done after every image is filtered, as filterBaseLayer sets the base range itself
            // and would overwrite the copied one.
            states_[0]->baseMinimum = states_[1]->baseMinimum;
            states_[0]->baseMaximum = states_[1]->baseMaximum;
        }
        return true;
    }

    bool process(hssdk::ActionPipeline& pipeline, int32_t index, const ImageBuffer& source,
                 const ImageBuffer* destination, void* context, const char* stageName,
                 hssdk::RegionFunction function) override {
        // The order is a contract with processRegion, which looks for the source, the destination,
        // the log luminance and the base at regions 0 to 3.
        std::vector<ImageBuffer> buffers{source};
        if (destination) buffers.push_back(*destination);
        if (index >= 0 && size_t(index) < states_.size()) {
            buffers.push_back(states_[size_t(index)]->logLuminance);
            buffers.push_back(states_[size_t(index)]->filtered);
        }
        return addStage(pipeline, buffers, destination == nullptr, context, stageName, function);
    }

    hssdk::TonemapParameterSet* getParameters() override { return &parameters_; }

    void processRegion(RegionJob* job) override {
        const ImageState* state = stateFor(job->imageWidth, job->imageHeight);
        if (!state || job->regionCount < 4) return;
        // Contrast 0 to 1 becomes 10 to 300. The default 3 / 29 gives 40, so the base range is
        // fitted into log10 40, about 1.6 decades.
        const double contrast = 290.0 * contrast_.descriptor.value + 10.0;
        // The share of the pixel's own colour against grey, from 0.5 to 1; the default saturation
        // 0.6 gives 0.8.
        const double e = (1.0 + saturation_.descriptor.value) * 0.5;
        const double logContrast =
            contrast > 0.0 ? std::log10(std::min(contrast, 3.4028234663852886e38)) : -4.999999999999999;
        const double baseRange = state->baseMaximum - state->baseMinimum;
        // A base flat to within rounding has no range to compress: the detail
        // alone remains, so a uniform image maps to 1.
        const double k = baseRange > minimumBaseRange && std::isfinite(baseRange) ? logContrast / baseRange : 0.0;
        // Subtracting this puts the top of the base range at 1. With contrast 40, a pixel without
        // detail at the bottom of the range comes out at 1 / 40 = 0.025.
        const double top = state->baseMaximum * k;
        const LockedRegion* source = job->regions[0];
        const LockedRegion* destination = job->regions[1];
        const uint64_t n = source->descriptor->channels;
        for (int32_t y = 0; y < source->height; ++y) {
            const float* in = regionRow(source, y);
            float* out = regionRow(destination, y);
            const float* logL = regionRow(job->regions[2], y);
            const float* base = regionRow(job->regions[3], y);
            for (int32_t x = 0; x < source->width; ++x, in += n, out += n) {
                // 10^v / 10^top, in one power so that neither overflows.
                const double v = (double(logL[x]) - base[x]) + k * base[x];
                const double mapped = std::min(hssdk::math::exp10(v - top), maximumSample);
                if (n == 1) {
                    out[0] = float(mapped);
                } else if (n == 2) {
                    const float second = in[1];
                    out[0] = float(mapped);
                    out[1] = second;
                } else {
                    // Colour from the measured channels: a negative sample is
                    // noise around black and counts as 0, so that no channel
                    // is divided by a luminance it does not have a part in.
                    const double r = measured(in[0]), g = measured(in[1]), b = measured(in[2]);
                    double lin = (20.0 * r + 40.0 * g + b) * inverse61;
                    // For a pixel without a positive channel this matches the -5 that
                    // logLuminanceRegion stored. All channels then come out as (1 - e) times
                    // mapped, with no division by zero.
                    if (!(lin > 0.0)) lin = 0.00001;
                    const double ratio = mapped / lin;
                    const float alpha = n == 4 ? in[3] : 0.0f;
                    // Blends the colour with grey of the same luminance, then scales to the mapped
                    // one. At e = 0.8 a channel twice the luminance becomes 0.8 * 2 + 0.2 = 1.8
                    // times mapped. The blend leaves the weighted luminance at mapped, whatever
                    // the saturation.
                    out[0] = float(std::min(ratio * (e * r + (1.0 - e) * lin), maximumSample));
                    out[1] = float(std::min(ratio * (e * g + (1.0 - e) * lin), maximumSample));
                    out[2] = float(std::min(ratio * (e * b + (1.0 - e) * lin), maximumSample));
                    if (n == 4) out[3] = alpha;
                }
            }
        }
    }

private:
    static int32_t width(const ImageBuffer& buffer) { return hssdk::imageBufferServices->getWidth(buffer.handle); }
    static int32_t height(const ImageBuffer& buffer) { return hssdk::imageBufferServices->getHeight(buffer.handle); }

    // The first prepared image of the job's size, else the last one.
    const ImageState* stateFor(int32_t width, int32_t height) const {
        // Only the base range is taken from the image found here; the log luminance and base of
        // the pixels come with the job's regions.
        for (const auto& state : states_)
            if (BilateralTmo::width(state->source) == width && BilateralTmo::height(state->source) == height)
                return state.get();
        return states_.empty() ? nullptr : states_.back().get();
    }

    hssdk::TonemapParameterSet parameters_{};
    hssdk::OwnedTonemapParameter contrast_;
    hssdk::OwnedTonemapParameter saturation_;
    std::vector<std::unique_ptr<ImageState>> states_;
};

class BilateralFactory : public hssdk::TonemapFactory {
public:
    // The factory keeps no pointer to the object, so it belongs to the caller.
    hssdk::Tonemap* create() override { return new BilateralTmo; }
    const char* getName() override { return "Bilateral"; }
};

class BilateralPlugIn : public hssdk::TonemapPlugIn {
public:
    const char* description() override { return "Bilateral Tone Mapper"; }
    const char* getClassName() override { return "hssdk::Bilateral"; }
    hssdk::TonemapFactory* getFactory() override { return &factory_; }

private:
    BilateralFactory factory_;
};

BilateralPlugIn plugIn;

} // namespace
