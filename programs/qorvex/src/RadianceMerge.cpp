// The radiance merge. The series is read on the caller's thread in blocks of
// rows; each block's rows are combined on several threads. Every pixel is
// combined on its own, and the channels' extremes are merged with min and
// max, so the result does not depend on the number of threads. The ghost
// removal evaluates the inverse curves, which serve one thread at a time:
// with it the block runs on the caller's thread.

#include "helioscribe/qorvex/RadianceMerge.h"

#include "helioscribe/qorvex/Exceptions.h"
#include "helioscribe/qorvex/GhostRemoval.h"
#include "helioscribe/qorvex/MergeTables.h"
#include "hssdk/CurveClients.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

namespace helioscribe::qorvex {

namespace {

constexpr double kLevelScale = 1.5259021896696422e-05;  // 1 / 65535
constexpr int kBlockRows = 64;
constexpr uint32_t kFullScale = 65535;

// Per channel v, or v / exposure when the record is exposed longer than 1.
std::vector<int32_t> levelThresholds(const ResponseTables& tables, int c) {
    const double v = c == 2 ? 0.06 : 0.047055;
    std::vector<int32_t> thresholds;
    for (double e : tables.exposure[c]) thresholds.push_back(static_cast<int32_t>(std::min(v, v / e) * 65535 + 0.5));
    return thresholds;
}

struct Extremes {
    double largest[3] = {0.0, 0.0, 0.0};
    double smallest[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};

    void add(const Extremes& other) {
        for (int c = 0; c < 3; ++c) {
            largest[c] = std::max(largest[c], other.largest[c]);
            smallest[c] = std::min(smallest[c], other.smallest[c]);
        }
    }
};

struct MergeRun {
    const ResponseTables& tables;
    const std::vector<float>& weights;
    std::vector<int32_t> thresholds[3];
    std::vector<SampleLayout> layouts;
    size_t n;
    int width;

    // One channel's weighted mean of the records' radiance estimates.
    double combine(int c, const uint32_t* z, const uint64_t* luminance) const {
        const std::vector<double>& response = tables.response[c];
        const std::vector<double>& slope = tables.derivative[c];
        double sumW = 0.0, sumV = 0.0;
        for (size_t j = 0; j < n; ++j) {
            if (static_cast<int64_t>(z[j]) < thresholds[c][j]) {
                if (j + 1 == n) return -HUGE_VAL;
                sumW = sumV = 0.0;
                continue;
            }
            // A full-scale level only says the radiance is at least what the
            // record can hold: once a shorter exposure has counted it adds
            // nothing. Clipped everywhere, the shortest gives the bound.
            if (z[j] == kFullScale && sumW > 0.0) continue;
            const double f = response[z[j]];
            const double r = f / tables.exposure[c][j];
            if (!(r >= 0.0)) continue;
            const double q = f / slope[z[j]];
            if (!(q > 0.0)) continue;
            const double w = weights[luminance[j]] * q;
            sumV += r * w;
            sumW += w;
        }
        if (sumW == 0.0 || std::isnan(sumW)) return -HUGE_VAL;
        return sumV / sumW;
    }

    // Pixels of one row; removal, when given, may change each pixel's levels.
    template <typename Removal>
    void mergeRow(const std::vector<const uint8_t*>& rows, float* out, Extremes& extremes, uint32_t* levels,
                  uint64_t* luminance, bool sort, Removal removal) const {
        for (int x = 0; x < width; ++x, out += 3) {
            readLevels(layouts, rows, x, levels);
            if (sort) sortLevels(levels, n);
            for (size_t j = 0; j < n; ++j)
                luminance[j] = static_cast<uint64_t>(
                    static_cast<double>(0.3f * static_cast<float>(levels[j]) + 0.59f * static_cast<float>(levels[n + j])) +
                    0.11 * levels[2 * n + j]);
            removal(x, levels);
            for (int c = 0; c < 3; ++c) {
                const double value = combine(c, levels + c * n, luminance);
                out[c] = static_cast<float>(value);
                if (value >= -DBL_MAX && value <= DBL_MAX) {
                    extremes.largest[c] = std::max(extremes.largest[c], value);
                    extremes.smallest[c] = std::min(extremes.smallest[c], value);
                }
            }
        }
    }
};

template <typename T>
void allocateOrThrow(std::vector<T>& v, size_t count) {
    try {
        v.assign(count, T{});
    } catch (const std::bad_alloc&) {
        throw HDRIUtilException("not enough memory");
    }
}

} // namespace

ResponseTables makeResponseTables(ExposureSeries& images, const hssdk::PolynomialCurve* curves) {
    ResponseTables tables;
    for (int c = 0; c < 3; ++c) {
        allocateOrThrow(tables.exposure[c], images.size());
        for (size_t j = 0; j < images.size(); ++j) tables.exposure[c][j] = images.exposure(j)[c];
        const hssdk::PolynomialCurve slope(hssdk::derivative, curves[c]);
        tables.response[c].resize(kLevelCount);
        tables.derivative[c].resize(kLevelCount);
        for (size_t i = 0; i < kLevelCount; ++i) {
            const double x = static_cast<double>(i) * kLevelScale;
            tables.response[c][i] = curves[c].evaluate(x);
            tables.derivative[c][i] = slope.evaluate(x);
        }
    }
    return tables;
}

std::vector<float> makeWeightTable(int weightingFunction) {
    std::vector<float> weights(kLevelCount, 1.0f);
    if (weightingFunction == kWeightHat) {
        const float k = 2.0f / 65535.0f;
        for (size_t i = 0; i < kLevelCount; ++i) {
            const float x = static_cast<float>(std::min<size_t>(i, 58110)) * k - 1.0f;
            weights[i] = static_cast<float>(1.0 - std::pow(static_cast<double>(x), 12));
        }
    }
    return weights;
}

void mergeExposures(MergeResult& result, ExposureSeries& images, float* pixels, int ghostRemoval, float* ghostMap,
                    int weightingFunction, const hssdk::PolynomialCurve* curves, int verbose,
                    const GhostMapReducer& reduce, unsigned threads) {
    const size_t n = images.size();
    const int width = images.width(), height = images.height();

    std::vector<float> weights;
    try {
        weights = makeWeightTable(weightingFunction);
    } catch (const std::bad_alloc&) {
        throw HDRIUtilException("not enough memory");
    }
    const ResponseTables tables = makeResponseTables(images, curves);
    MergeRun run{tables, weights, {}, {}, n, width};
    for (int c = 0; c < 3; ++c) run.thresholds[c] = levelThresholds(tables, c);
    for (size_t j = 0; j < n; ++j) run.layouts.push_back(images.layout(j));

    std::vector<hssdk::DiscreteCurve> inverse;
    if (ghostRemoval)
        for (int c = 0; c < 3; ++c) inverse.emplace_back(hssdk::inverse, curves[c], kLevelCount);
    const hssdk::DiscreteCurve* inverseCurves = inverse.data();

    GhostSegmentation segmentation;
    if (ghostRemoval) {
        if (verbose) std::printf("isolating ghosts ...\n");
        isolateGhosts(segmentation, images, tables, inverseCurves, ghostMap, reduce);
    }
    if (verbose) std::printf(ghostRemoval ? "combining images and removing ghosts ...\n" : "combining images ...\n");

    if (threads == 0) threads = std::thread::hardware_concurrency();
    threads = ghostRemoval ? 1u : std::clamp(threads, 1u, static_cast<unsigned>(kBlockRows));
    std::vector<std::vector<uint8_t>> block(n);
    std::vector<size_t> lineBytes(n);
    for (size_t j = 0; j < n; ++j) {
        lineBytes[j] = static_cast<size_t>(width) * run.layouts[j].pixelSize;
        allocateOrThrow(block[j], lineBytes[j] * std::min(kBlockRows, std::max(height, 1)));
    }
    std::vector<Extremes> extremes(threads);

    auto mergeRows = [&](unsigned worker, int first, int count) {
        // The worker's own extremes: shared ones would bounce between caches.
        Extremes local;
        std::vector<uint32_t> levels(3 * n), predicted(3 * n);
        std::vector<uint64_t> luminance(n);
        std::vector<const uint8_t*> rows(n);
        for (int row = static_cast<int>(worker); row < count; row += static_cast<int>(threads)) {
            const int y = first + row;
            for (size_t j = 0; j < n; ++j) rows[j] = block[j].data() + row * lineBytes[j];
            float* out = pixels + static_cast<size_t>(y) * width * 3;
            if (ghostRemoval) {
                run.mergeRow(rows, out, local, levels.data(), luminance.data(), false,
                             [&](int x, uint32_t* z) {
                                 removeGhost(segmentation, width, height, tables, inverseCurves,
                                             ghostMap + (static_cast<size_t>(y) * width + x) * 3, x, y, z,
                                             predicted.data(), n);
                             });
            } else {
                run.mergeRow(rows, out, local, levels.data(), luminance.data(), true, [](int, uint32_t*) {});
            }
        }
        extremes[worker].add(local);
    };

    images.beginShiftedPass();
    for (int first = 0; first < height; first += kBlockRows) {
        const int count = std::min(kBlockRows, height - first);
        for (int row = 0; row < count; ++row)
            for (size_t j = 0; j < n; ++j)
                std::memcpy(block[j].data() + row * lineBytes[j], images.readShiftedLine(j, first + row), lineBytes[j]);
        if (threads == 1) {
            mergeRows(0, first, count);
            continue;
        }
        std::vector<std::thread> workers;
        for (unsigned t = 1; t < threads; ++t) workers.emplace_back(mergeRows, t, first, count);
        mergeRows(0, first, count);
        for (std::thread& worker : workers) worker.join();
    }
    images.endShiftedPass();

    Extremes all;
    for (const Extremes& e : extremes) all.add(e);
    const size_t values = static_cast<size_t>(width) * height * 3;
    for (size_t i = 0; i < values; ++i) {
        const int c = static_cast<int>(i % 3);
        if (pixels[i] < -FLT_MAX) pixels[i] = static_cast<float>(all.smallest[c]);
        else if (pixels[i] > FLT_MAX) pixels[i] = static_cast<float>(all.largest[c]);
    }
    result.pixels = pixels;
    result.maxRadiance = std::max({0.0, all.largest[0], all.largest[1], all.largest[2]});
    result.ghostCount = ghostRemoval && segmentation.regions ? segmentation.regions->size() : 0;
}

} // namespace helioscribe::qorvex
