// The radiance merge. The series is read on the caller's thread in blocks of
// rows; the rows of each block are merged by the workers of one pool, made
// once per merge (a thread start costs milliseconds under Wine). Every pixel
// is combined on its own, and the channels' extremes are merged with min and
// max, so the result does not depend on the number of workers. The ghost
// removal evaluates the inverse curves, which serve one thread at a time:
// with it the blocks are merged on the caller's thread.

#include "helioscribe/qorvex/RadianceMerge.h"

#include "helioscribe/qorvex/Exceptions.h"
#include "helioscribe/qorvex/GhostRemoval.h"
#include "helioscribe/qorvex/MergeTables.h"
#include "helioscribe/system/Action.h"
#include "hssdk/CurveClients.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <thread>
#include <utility>

namespace helioscribe::qorvex {

namespace {

constexpr double kLevelScale = 1.5259021896696422e-05;  // 1 / 65535
// Levels from 98 % of full scale up count as clipped: a lossy codec decodes
// a clipped area a few levels below full scale (an 8-bit JPEG at 250 to 254
// for about a fifth of its clipped samples), and those levels measure no
// more than full scale does.
constexpr uint32_t kClippedLevel = 64225;
// The rows read ahead for the workers: about this many bytes of every record.
constexpr size_t kBlockBytes = size_t(16) << 20;
constexpr unsigned kMaxWorkers = 64;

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

    // One channel's weighted mean of the radiance estimates of the sampled
    // records.
    double combine(int c, const uint32_t* z, const uint64_t* luminance, SampledRecords sampled) const {
        const std::vector<double>& response = tables.response[c];
        const std::vector<double>& slope = tables.derivative[c];
        double sumW = 0.0, sumV = 0.0;
        for (size_t i = 0; i < sampled.count; ++i) {
            const size_t j = sampled.index[i];
            if (static_cast<int64_t>(z[j]) < thresholds[c][j]) {
                if (i + 1 == sampled.count) return -HUGE_VAL;
                sumW = sumV = 0.0;
                continue;
            }
            // A clipped level only says the radiance is at least what the
            // record can hold: once a shorter exposure has counted it adds
            // nothing. Clipped everywhere, the shortest gives the bound.
            if (z[j] >= kClippedLevel && sumW > 0.0) continue;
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

    // Pixels of row y; removal, when given, may change each pixel's levels.
    template <typename Removal>
    void mergeRow(const std::vector<const uint8_t*>& rows, int y, float* out, Extremes& extremes,
                  RowSamples& samples, uint32_t* levels, uint64_t* luminance, bool sort, Removal removal) const {
        samples.setRow(y);
        for (int x = 0; x < width; ++x, out += 3) {
            const SampledRecords sampled = samples.at(x);
            readLevels(layouts, rows, x, levels);
            if (sort) sortLevels(levels, n, sampled);
            for (size_t j = 0; j < n; ++j)
                luminance[j] = static_cast<uint64_t>(
                    static_cast<double>(0.3f * static_cast<float>(levels[j]) + 0.59f * static_cast<float>(levels[n + j])) +
                    0.11 * levels[2 * n + j]);
            removal(x, levels, sampled);
            for (int c = 0; c < 3; ++c) {
                const double value = combine(c, levels + c * n, luminance, sampled);
                out[c] = static_cast<float>(value);
                if (value >= -DBL_MAX && value <= DBL_MAX) {
                    extremes.largest[c] = std::max(extremes.largest[c], value);
                    extremes.smallest[c] = std::min(extremes.smallest[c], value);
                }
            }
        }
    }
};

// One worker's share of a block: rows first + index, first + index + stride,
// ... of the block's count, with scratch of its own. The pool swallows what
// an action throws: a failure is kept and thrown again on the caller.
class BlockWorker : public system::Action {
public:
    using MergeRowFunction = std::function<void(BlockWorker&, int y)>;

    BlockWorker(const MergeRun& run, const ExposureSeries& images, unsigned index, unsigned stride,
                MergeRowFunction mergeRow)
        : samples(images), levels(3 * run.n), predicted(3 * run.n), luminance(run.n), rows(run.n), index_(index),
          stride_(stride), mergeRow_(std::move(mergeRow)) {}

    void setBlock(int firstRow, int rowCount) {
        first = firstRow;
        count_ = rowCount;
    }
    void run() override {
        try {
            for (int row = static_cast<int>(index_); row < count_; row += static_cast<int>(stride_))
                mergeRow_(*this, first + row);
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    void rethrow() {
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

    int first = 0;
    Extremes extremes;
    RowSamples samples;
    std::vector<uint32_t> levels, predicted;
    std::vector<uint64_t> luminance;
    std::vector<const uint8_t*> rows;

private:
    int count_ = 0;
    unsigned index_, stride_;
    MergeRowFunction mergeRow_;
    std::exception_ptr failure_;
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

    // Blocks of rows are read on this thread; their rows are merged by the
    // workers of one pool, made once for the pass.
    if (threads == 0) threads = std::thread::hardware_concurrency();
    const unsigned workerCount = ghostRemoval ? 1u : std::clamp(threads, 1u, kMaxWorkers);
    std::vector<size_t> lineBytes(n);
    size_t rowBytes = 0;
    for (size_t j = 0; j < n; ++j) rowBytes += lineBytes[j] = static_cast<size_t>(width) * run.layouts[j].pixelSize;
    const int blockRows = static_cast<int>(std::clamp<size_t>(kBlockBytes / std::max<size_t>(rowBytes, 1), 1,
                                                              static_cast<size_t>(std::max(height, 1))));
    std::vector<std::vector<uint8_t>> block(n);
    for (size_t j = 0; j < n; ++j) allocateOrThrow(block[j], lineBytes[j] * blockRows);

    std::vector<std::unique_ptr<BlockWorker>> workers;
    std::vector<system::Action*> batch;
    for (unsigned t = 0; t < workerCount; ++t) {
        workers.push_back(std::make_unique<BlockWorker>(run, images, t, workerCount, [&](BlockWorker& w, int y) {
            for (size_t j = 0; j < n; ++j) w.rows[j] = block[j].data() + (y - w.first) * lineBytes[j];
            float* out = pixels + static_cast<size_t>(y) * width * 3;
            if (ghostRemoval) {
                run.mergeRow(w.rows, y, out, w.extremes, w.samples, w.levels.data(), w.luminance.data(), false,
                             [&](int x, uint32_t* z, SampledRecords sampled) {
                                 removeGhost(segmentation, width, height, tables, inverseCurves,
                                             ghostMap + (static_cast<size_t>(y) * width + x) * 3, x, y, z,
                                             w.predicted.data(), n, sampled);
                             });
            } else {
                run.mergeRow(w.rows, y, out, w.extremes, w.samples, w.levels.data(), w.luminance.data(), true,
                             [](int, uint32_t*, SampledRecords) {});
            }
        }));
        batch.push_back(workers.back().get());
    }
    // A pool without workers runs the batch here: one worker merges alone.
    system::ActionVector pool(workerCount > 1 ? static_cast<int>(workerCount) : 0, 0);

    images.beginShiftedPass();
    for (int first = 0; first < height; first += blockRows) {
        const int count = std::min(blockRows, height - first);
        for (int row = 0; row < count; ++row)
            for (size_t j = 0; j < n; ++j)
                std::memcpy(block[j].data() + row * lineBytes[j], images.readShiftedLine(j, first + row), lineBytes[j]);
        for (const auto& w : workers) w->setBlock(first, count);
        pool.execute(batch);
        for (const auto& w : workers) w->rethrow();
    }
    images.endShiftedPass();
    Extremes all;
    for (const auto& w : workers) all.add(w->extremes);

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
