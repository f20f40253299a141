// Ghost isolation: two passes over the records (the ghost map, then the
// regions' luminance histograms), the reduction of the map and its
// labelling in between; the removal step runs inside the merge's pass.

#include "helioscribe/qorvex/GhostRemoval.h"

#include "helioscribe/qorvex/Exceptions.h"
#include "hssdk/CurveClients.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageWarping.h"

#include <cmath>
#include <deque>
#include <limits>
#include <new>

namespace helioscribe::qorvex {

namespace {

// Finds the areas where something moved between exposures and pulls their levels towards one
// reference exposure. isolateGhosts predicts each record from its darker neighbour, stores large
// departures in the caller's ghost map, shrinks that map to about a sixth, labels its connected
// areas and picks a reference record for each. removeGhost later takes the labels and the same
// scaled ghost map, one pixel at a time, so isolateGhosts has to finish first. Levels are grouped
// by channel throughout: record j of channel c is at c * n + j.
constexpr uint32_t kPredictableLevel = 3855;
constexpr uint32_t kReferenceLimit = 59999;
// In the label map 0 is no ghost and 1 a candidate cell; a label from here up belongs to region
// label - kFirstLabel.
constexpr uint16_t kFirstLabel = 3;
constexpr uint32_t kFloatSamples = 3;
constexpr uint32_t kRgb = 2;

struct LabelPoint {
    int x;
    int y;
};

// A sixth of the size, rounded to nearest: 1000 pixels give 167 cells, and 2 pixels would give 0
// without the lower bound.
int reducedSize(int size) {
    // A map of at least one cell, also for images narrower than 3 pixels.
    return std::max(1, static_cast<int>(size * 0.16666666666666666 + 0.5));
}

// The label cell of pixel (x, y), or null outside the map.
const uint16_t* cellOf(const GhostSegmentation& s, int width, int height, int x, int y) {
    const double sx = static_cast<double>(s.labelWidth) / width, sy = static_cast<double>(s.labelHeight) / height;
    const int gx = static_cast<int>(x * sx + 0.5), gy = static_cast<int>(y * sy + 0.5);
    if (gx >= s.labelWidth || gy >= s.labelHeight) return nullptr;
    return s.labels->data() + static_cast<size_t>(gy) * s.labelWidth + gx;
}

uint32_t predictLevel(const hssdk::DiscreteCurve& inverse, double linear) {
    return clampLevel(inverse.evaluate(linear) * 65535.0 + 0.5);
}

// Divides by the largest value so that it becomes 1. A map of zeros, or one with an infinite
// maximum, stays as it is, which avoids a division by zero.
void scaleToUnit(float* values, size_t count, float largest) {
    if (largest == 0.0f || !std::isfinite(largest)) return;
    const float scale = 1.0f / largest;
    for (size_t i = 0; i < count; ++i) values[i] *= scale;
}

// Runs one pass over every record's rows, handing each pixel's levels on.
template <typename PerPixel>
void levelPass(ExposureSeries& records, std::vector<uint32_t>& levels, PerPixel perPixel) {
    const size_t n = records.size();
    std::vector<SampleLayout> layouts(n);
    for (size_t j = 0; j < n; ++j) layouts[j] = records.layout(j);
    std::vector<const uint8_t*> rows(n);
    RowSamples samples(records);
    records.beginShiftedPass();
    for (int y = 0; y < records.height(); ++y) {
        for (size_t j = 0; j < n; ++j) rows[j] = records.readShiftedLine(j, y);
        samples.setRow(y);
        for (int x = 0; x < records.width(); ++x) {
            readLevels(layouts, rows, x, levels.data());
            perPixel(x, y, levels.data(), samples.at(x));
        }
    }
    records.endShiftedPass();
}

} // namespace

// If either buffer can't be made, the reduced map keeps its former content. isolateGhosts hands in
// zeros, so it then finds no regions.
void reduceByResampling(const float* map, int width, int height, float* reduced, int reducedWidth, int reducedHeight) {
    // Float RGB buffers over the caller's memory: the resampling writes the
    // reduced map itself.
    const hssdk::ImageBuffer source(width, height, 3, 32, kFloatSamples, kRgb, "ghost map", const_cast<float*>(map), 0);
    const hssdk::ImageBuffer destination(reducedWidth, reducedHeight, 3, 32, kFloatSamples, kRgb, "reduced ghost map",
                                         reduced, 0);
    if (!source.handle || !destination.handle) return;
    hssdk::ImageWarping::resample(source, destination, 0.7, "hermite", nullptr);
}

// Brighter levels need about twice the departure to count, and from 50000 up none counts. A
// difference of 7000 is a ghost at level 30000 but not at 40000.
bool isGhostDifference(uint32_t level, uint32_t d) {
    return (d >= 6426 && level < 37000) || (d >= 12851 && level >= 37001 && level <= 49999);
}

// Relabels the area of oldValue cells joined to (x, y) by their sides, not their corners, and
// returns its size, or 0 if the start cell holds another value. The two values must differ,
// because the changed value is what marks a cell as done.
int32_t floodFill(uint16_t* map, uint16_t newValue, uint16_t oldValue, int width, int height, int x, int y) {
    auto cell = [&](int cx, int cy) -> uint16_t& { return map[static_cast<size_t>(cy) * width + cx]; };
    if (cell(x, y) != oldValue) return 0;
    int32_t count = 0;
    std::deque<LabelPoint> queue{{x, y}};
    auto fill = [&](int cx, int cy) {
        cell(cx, cy) = newValue;
        ++count;
        if (cy > 0 && cell(cx, cy - 1) == oldValue) queue.push_back({cx, cy - 1});
        if (cy + 1 < height && cell(cx, cy + 1) == oldValue) queue.push_back({cx, cy + 1});
    };
    while (!queue.empty()) {
        const LabelPoint p = queue.front();
        queue.pop_front();
        // A cell can be queued from several neighbours before it is filled; the later entries are
        // dropped here.
        if (cell(p.x, p.y) != oldValue) continue;
        for (int cx = p.x; cx >= 0 && cell(cx, p.y) == oldValue; --cx) fill(cx, p.y);
        for (int cx = p.x + 1; cx < width && cell(cx, p.y) == oldValue; ++cx) fill(cx, p.y);
    }
    return count;
}

// ghostMap needs width * height * 3 floats and is left scaled to a maximum of 1, the form
// removeGhost expects. The result is moved into out only at the end, so an exception leaves out as
// it was.
void isolateGhosts(GhostSegmentation& out, ExposureSeries& records, const ResponseTables& tables,
                   const hssdk::DiscreteCurve* inverse, float* ghostMap, const GhostMapReducer& reduce) {
    const size_t n = records.size();
    const int width = records.width(), height = records.height();
    const size_t mapValues = static_cast<size_t>(width) * height * 3;
    std::vector<uint32_t> levels(3 * n);

    // The ghost map: the first record departing from its darker neighbour's
    // prediction gives the pixel's value in that channel.
    float largest = 0.0f;
    // Only pairs of neighbours that both have samples at the pixel count:
    // padding is no measurement.
    std::vector<uint8_t> sampledPair(n);
    levelPass(records, levels, [&](int x, int y, const uint32_t* level, SampledRecords sampled) {
        float* ghost = ghostMap + (static_cast<size_t>(y) * width + x) * 3;
        std::fill(sampledPair.begin(), sampledPair.end(), uint8_t{0});
        // If records 0, 1 and 3 have samples here, just record 1 is flagged: record 3 has no
        // neighbour to be predicted from. This relies on the indices being in ascending order.
        for (size_t i = 1; i < sampled.count; ++i)
            if (sampled.index[i] == sampled.index[i - 1] + 1) sampledPair[sampled.index[i]] = 1;
        for (int c = 0; c < 3; ++c) {
            const uint32_t* z = level + c * n;
            const std::vector<double>& e = tables.exposure[c];
            ghost[c] = 0.0f;
            for (size_t j = 1; j < n; ++j) {
                // A darker neighbour at or below kPredictableLevel is not used for a prediction.
                if (!sampledPair[j] || z[j - 1] <= kPredictableLevel) continue;
                // The neighbour's linear value is scaled by the exposure ratio and turned back
                // into a level. With exposures 1 and 2, a linear value of 0.1 predicts the level
                // for 0.2.
                const uint32_t p = predictLevel(inverse[c], e[j] / e[j - 1] * tables.response[c][z[j - 1]]);
                const uint32_t d = z[j] > p ? z[j] - p : p - z[j];
                if (isGhostDifference(z[j], d)) {
                    ghost[c] = static_cast<float>(d);
                    break;
                }
            }
            // One maximum covers all three channels, so scaling keeps their proportions.
            largest = std::max(largest, ghost[c]);
        }
    });
    scaleToUnit(ghostMap, mapValues, largest);

    GhostSegmentation s;
    s.labelWidth = reducedSize(width);
    s.labelHeight = reducedSize(height);
    const size_t cells = static_cast<size_t>(s.labelWidth) * s.labelHeight;
    std::vector<float> reduced;
    try {
        reduced.assign(cells * 3, 0.0f);
        s.labels = std::make_shared<std::vector<uint16_t>>(cells, uint16_t{0});
    } catch (const std::bad_alloc&) {
        throw HDRIUtilException("not enough memory for removing ghosts");
    }
    reduce(ghostMap, width, height, reduced.data(), s.labelWidth, s.labelHeight);
    float reducedLargest = -std::numeric_limits<float>::infinity();
    for (float v : reduced) reducedLargest = std::max(reducedLargest, v);
    // Shrinking can change the peak, so the map is scaled again; the 0.12 limit below is thus a
    // share of the strongest reduced cell.
    scaleToUnit(reduced.data(), reduced.size(), reducedLargest);

    uint16_t* labels = s.labels->data();
    for (int gy = 0; gy < s.labelHeight; ++gy) {
        for (int gx = 0; gx < s.labelWidth; ++gx) {
            const float* v = reduced.data() + (static_cast<size_t>(gy) * s.labelWidth + gx) * 3;
            if (!(v[0] > 0.12f || v[1] > 0.12f || v[2] > 0.12f)) continue;
            // Each cell found marks a block of 5 by 5 around it, cut at the map's edges. This
            // joins nearby finds into one region and takes in the ghost's rim.
            for (int by = std::max(0, gy - 2); by <= std::min(s.labelHeight - 1, gy + 2); ++by)
                for (int bx = std::max(0, gx - 2); bx <= std::min(s.labelWidth - 1, gx + 2); ++bx)
                    labels[static_cast<size_t>(by) * s.labelWidth + bx] = 1;
        }
    }

    // For 6000 by 4000 pixels the map has 1000 by 667 cells, and candidates below 200 cells are
    // dropped.
    const auto minSize = static_cast<int32_t>(s.labelWidth * s.labelHeight * 0.0003);
    try {
        s.regions = std::make_shared<std::vector<std::shared_ptr<GhostRegion>>>();
        uint16_t next = kFirstLabel;
        for (int gy = 0; gy < s.labelHeight; ++gy) {
            for (int gx = 0; gx < s.labelWidth; ++gx) {
                if (labels[static_cast<size_t>(gy) * s.labelWidth + gx] != 1) continue;
                // Past the last label a candidate is dropped like a small one.
                const bool room = next < std::numeric_limits<uint16_t>::max();
                const int32_t count = floodFill(labels, next, 1, s.labelWidth, s.labelHeight, gx, gy);
                if (!room || count < minSize) {
                    // No finished region carries the label next, so this clears just the candidate
                    // filled above, and the label is free for the following one.
                    floodFill(labels, 0, next, s.labelWidth, s.labelHeight, gx, gy);
                    continue;
                }
                auto region = std::make_shared<GhostRegion>();
                region->histograms.assign(n, std::vector<int32_t>(256, 0));
                // Labels are given without gaps in the order of the list, which is what makes
                // label - kFirstLabel a valid index into regions.
                region->label = next++;
                s.regions->push_back(std::move(region));
            }
        }
    } catch (const std::bad_alloc&) {
        throw HDRIUtilException("not enough memory to allocate ghost regions");
    }

    // Each region's reference: the record with the fewest pixels there in
    // the darkest 26 or brightest 26 luminance bins.
    if (!s.regions->empty()) {
        levelPass(records, levels, [&](int x, int y, const uint32_t* level, SampledRecords) {
            const uint16_t* cell = cellOf(s, width, height, x, y);
            if (!cell || *cell < kFirstLabel) return;
            GhostRegion& region = *(*s.regions)[*cell - kFirstLabel];
            for (size_t j = 0; j < n; ++j) {
                // Levels are cut to 8 bits and the weights add up to 1, so the bin stays within 0
                // to 255.
                const double r = level[j] >> 8, g = level[n + j] >> 8, b = level[2 * n + j] >> 8;
                ++region.histograms[j][static_cast<int>(0.11 * b + 0.59 * g + 0.3 * r)];
            }
        });
    }
    for (const auto& region : *s.regions) {
        // On a tie the record with the lower index wins. If no record is below this starting
        // bound, the region's reference keeps its initial value.
        int64_t fewest = 150994943;
        for (size_t j = 0; j < n; ++j) {
            int64_t bad = 0;
            for (int bin = 0; bin < 256; ++bin)
                if (bin <= 25 || bin >= 230) bad += region->histograms[j][bin];
            if (bad < fewest) {
                fewest = bad;
                region->reference = static_cast<int64_t>(j);
            }
        }
    }
    out = std::move(s);
}

// Changes the pixel's 3 * n levels in place; predicted is scratch space of the same size. ghost
// points at this pixel's three values in the scaled map. Pixels outside a region, or with no
// departure in any channel, are left alone.
void removeGhost(const GhostSegmentation& s, int width, int height, const ResponseTables& tables,
                 const hssdk::DiscreteCurve* inverse, const float* ghost, int x, int y, uint32_t* levels,
                 uint32_t* predicted, size_t n, SampledRecords sampled) {
    const uint16_t* cell = cellOf(s, width, height, x, y);
    if (!cell || *cell < kFirstLabel) return;
    const int64_t reference = (*s.regions)[*cell - kFirstLabel]->reference;
    if (reference < 0 || (ghost[0] <= 0.0f && ghost[1] <= 0.0f && ghost[2] <= 0.0f)) return;
    const auto r = static_cast<size_t>(reference);
    // Where the reference has no sample there is nothing to predict from.
    if (!sampled.contains(r)) return;
    for (int c = 0; c < 3; ++c) {
        // A reference this bright in any channel is not used for predictions; the pixel's levels
        // are put in order by sortLevels instead.
        if (levels[c * n + r] > kReferenceLimit) {
            sortLevels(levels, n, sampled);
            return;
        }
    }
    for (int c = 0; c < 3; ++c) {
        const uint32_t zr = levels[c * n + r];
        const std::vector<double>& e = tables.exposure[c];
        const double linear = tables.response[c][zr];
        for (size_t j = 0; j < n; ++j) {
            // Both forms scale by e[j] / e[r] and differ only in rounding: with e[r] = 1 and e[j]
            // = 4, a linear value of 0.1 becomes 0.4.
            if (j == r)
                predicted[c * n + j] = zr;
            else
                predicted[c * n + j] =
                    predictLevel(inverse[c], j < r ? linear / (e[r] / e[j]) : linear * e[j] * (1.0 / e[r]));
        }
    }
    // From a ghost value of 1/6 up the prediction replaces the level entirely. At 0.05 the
    // strength is 0.3, so level 20000 with prediction 30000 becomes about 23000.
    const float strength = std::min(6.0f * std::max({ghost[0], ghost[1], ghost[2]}), 1.0f);
    for (size_t i = 0; i < 3 * n; ++i)
        levels[i] = clampLevel(levels[i] * (1.0 - strength) + predicted[i] * static_cast<double>(strength));
}

} // namespace helioscribe::qorvex
