// Transfer functions from comparagrams: every record's rows are reduced to
// 8-bit levels once per call, chunk by chunk, and each neighbouring pair's
// joint level counts are gathered where both records have samples; the points come from matching the
// pair's weighted cumulative histograms in both directions.

#include "helioscribe/qorvex/TransferFunctions.h"

#include "helioscribe/qorvex/Exceptions.h"
#include "hssdk/Curve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace helioscribe::qorvex {

namespace {

constexpr size_t kLevels = 256;
// One cell per pair of 8-bit levels, at v * 256 + u: v from the later record of a pair, u from the
// earlier. Levels v = 3 and u = 10 count in cell 778.
constexpr size_t kComparagramCells = kLevels * kLevels;
// 12 MiB for the levels held at once. A single row that needs more still gets its buffer, as
// estimateBTF takes the larger of the two.
constexpr size_t kLevelBufferLimit = 12582912;
constexpr double kThinStep = 0.25 / 255.0;

// make_unique sets the elements to zero, which the comparagrams rely on, as they are only
// incremented. A shortage leaves as BTFEstimatorException, so main reports it as a BTF error.
template <typename T>
std::unique_ptr<T[]> allocate(size_t count, const char* failure) {
    try {
        return std::make_unique<T[]>(count);
    } catch (const std::bad_alloc&) {
        throw BTFEstimatorException(failure);
    }
}

// One matching direction: for each level i of the first histogram with
// weight, the fractional level of the second whose running sum reaches the
// first's. Yields (i / 255, matched) for matched levels in (a, b].
template <typename Collect>
void matchLevels(const double* weights, const double* sums, const double* otherSums, unsigned lo, int hi, double a,
                 double b, Collect collect) {
    size_t s = 0;
    for (int i = static_cast<int>(lo); i < hi; ++i) {
        if (static_cast<int>(weights[i]) < 1 || s > 255) continue;
        // The search goes by the whole part of the sum, the interpolation by the full sum, so a
        // match can land slightly above j.
        const double target = static_cast<int>(sums[i]);
        size_t j = s;
        while (j < kLevels && otherSums[j] < target) ++j;
        if (j == kLevels) continue;
        double matched;
        if (j == 0) {
            matched = 0.0;
            s = 0;
        } else {
            // With j = 100, a sum of 10.5 and other sums of 8 at 99 and 12 at 100, the level is
            // 100 + (10.5 - 12) / 4 = 99.625, or 0.3907 of full scale.
            matched = (static_cast<double>(j) + (sums[i] - otherSums[j]) / (otherSums[j] - otherSums[j - 1])) / 255.0;
            // One below the match, where the sum is still under the target. Targets never fall, so
            // the next search ends above s and the divisor above can't be zero.
            s = j - 1;
        }
        if (a < matched && matched <= b) collect(i / 255.0, matched);
    }
}

} // namespace

// Both directions yield points as (earlier record's level, later record's level), scaled to 0..1;
// the second call swaps its arguments back for that. The result rises strictly in both coordinates
// and may be empty.
PointList matchComparagram(const uint32_t* counts, double a, double b) {
    double histA[kLevels] = {}, histB[kLevels] = {}, sumA[kLevels], sumB[kLevels];
    const double noise = std::max(1.0, 255.0 * a);
    for (size_t v = 0; v < kLevels; ++v) {
        for (size_t u = 0; u < kLevels; ++u) {
            const uint32_t k = counts[v * kLevels + u];
            if (k <= 1) continue;
            const double t = (u < noise || v < noise) ? 5.0 * noise : noise;
            // log10((k + t) / t): large flat areas gain weight only slowly. With t = 1, 99 pixels
            // weigh 2; next to the dark end, where t is five times larger, they weigh about 1.32.
            const double w = 0.43429448190325176 * (std::log(k + t) - std::log(t));
            if (w >= 1e-14) {
                histA[u] += w;
                histB[v] += w;
            }
        }
    }
    sumA[0] = histA[0];
    sumB[0] = histB[0];
    for (size_t i = 1; i < kLevels; ++i) {
        sumA[i] = sumA[i - 1] + histA[i];
        sumB[i] = sumB[i - 1] + histB[i];
    }

    PointList points;
    // a = 0.01 starts at level 2, b = 0.75 ends before 256 - 63 = 193. The exact limits are
    // applied to the matched level in matchLevels.
    const auto lo = static_cast<unsigned>(255.0 * a);
    const int hi = 256 - static_cast<int>((1.0 - b) * 255.0);
    if (static_cast<int64_t>(lo) >= hi) return points;
    matchLevels(histA, sumA, sumB, lo, hi, a, b, [&](double x, double y) { points.emplace_back(x, y); });
    matchLevels(histB, sumB, sumA, lo, hi, a, b, [&](double y, double x) { points.emplace_back(x, y); });
    std::stable_sort(points.begin(), points.end(),
                     [](const TransferPoint& l, const TransferPoint& r) { return l.first < r.first; });

    PointList kept;
    // A point stays only if it lies a quarter of an 8-bit level beyond the last kept one in both
    // coordinates, which drops near duplicates and points that fall back.
    for (const TransferPoint& p : points) {
        if (kept.empty() || (p.first >= kept.back().first + kThinStep && p.second >= kept.back().second + kThinStep))
            kept.push_back(p);
    }
    return kept;
}

// Appends one list per neighbouring pair to each channel, in record order; lists already in btf
// stay in front.
void estimateBTF(ExposureSeries& records, double a, double b, double trimRatio, PointLists btf[3]) {
    const size_t n = records.size();
    if (n < 2) throw BTFEstimatorException("not enough images to compute BTF");

    std::vector<SampleLayout> layouts(n);
    std::vector<uint32_t> divisors(n);
    for (size_t r = 0; r < n; ++r) {
        layouts[r] = records.layout(r);
        // 65535 / 257 is 255, so 16-bit samples spread over the same 256 levels as 8-bit ones.
        divisors[r] = layouts[r].is16Bit() ? 257 : 1;
    }

    const int w = records.width(), h = records.height();
    // The share of each side that is kept, centred: 0.5 of 6000 columns gives x0 = 1500 and x1 =
    // 4500.
    const double trim = std::clamp(trimRatio, 0.0, 1.0);
    const int x0 = static_cast<int>(w * (1.0 - trim)) >> 1;
    const int y0 = static_cast<int>(h * (1.0 - trim)) >> 1;
    const int x1 = w - x0;
    const size_t rows = static_cast<size_t>(std::max(0, h - 2 * y0));
    const size_t columns = static_cast<size_t>(std::max(0, x1 - x0));

    auto comparagrams = allocate<uint32_t>((n - 1) * 3 * kComparagramCells, "not enough memory to allocate comparagram");
    const size_t rowBytes = 3 * columns;
    const size_t limit = std::max(rowBytes, kLevelBufferLimit);
    const size_t rowsPerChunk = rowBytes == 0 ? rows : std::min(rows, limit / rowBytes);
    auto levels = allocate<uint8_t>(std::max<size_t>(1, rowsPerChunk * rowBytes),
                                     "not enough memory to allocate comparagram or I/O buffer");

    // Padding is no measurement: a pair counts only the pixels both cover.
    std::vector<Coverage> pairs;
    for (size_t r = 1; r < n; ++r) pairs.push_back(records.coverage(r - 1).intersect(records.coverage(r)));

    records.beginShiftedPass();
    for (size_t done = 0; done < rows && rowsPerChunk > 0;) {
        const size_t chunk = std::min(rows - done, rowsPerChunk);
        const int first = y0 + static_cast<int>(done);
        // All records share one level buffer. When record r is read it still holds the same rows
        // of record r - 1, so the records must be taken in order within a chunk; record 0 only
        // fills it.
        for (size_t r = 0; r < n; ++r) {
            const SampleLayout& layout = layouts[r];
            uint32_t* pairCounts = r > 0 ? comparagrams.get() + (r - 1) * 3 * kComparagramCells : nullptr;
            uint8_t* cell = levels.get();
            for (size_t row = 0; row < chunk; ++row) {
                const int y = first + static_cast<int>(row);
                const uint8_t* pixel = records.readShiftedLine(r, y) + x0 * layout.pixelSize;
                // The trimmed columns where both records of the pair have samples.
                size_t lo = 0, hi = 0;
                // With lo and hi both 0 nothing is counted, but the row's levels are still stored
                // for the next record.
                if (pairCounts && pairs[r - 1].hasRow(y)) {
                    lo = static_cast<size_t>(std::clamp(pairs[r - 1].x0 - x0, 0, static_cast<int>(columns)));
                    hi = static_cast<size_t>(std::clamp(pairs[r - 1].x1 - x0, 0, static_cast<int>(columns)));
                }
                for (size_t x = 0; x < columns; ++x, pixel += layout.pixelSize) {
                    const bool measured = x >= lo && x < hi;
                    for (int c = 0; c < 3; ++c, ++cell) {
                        const auto v = static_cast<uint8_t>(layout.sample(pixel, c) / divisors[r]);
                        // Must run before the cell is overwritten: until then it holds the earlier
                        // record's level.
                        if (measured) ++pairCounts[c * kComparagramCells + v * kLevels + *cell];
                        *cell = v;
                    }
                }
            }
        }
        done += chunk;
    }
    records.endShiftedPass();

    // Everything is measured before any list is appended.
    PointLists found[3];
    for (int c = 0; c < 3; ++c) {
        for (size_t pair = 0; pair + 1 < n; ++pair)
            found[c].push_back(matchComparagram(comparagrams.get() + (pair * 3 + c) * kComparagramCells, a, b));
    }
    for (int c = 0; c < 3; ++c) btf[c].insert(btf[c].end(), found[c].begin(), found[c].end());
}

// Each ratio is the earlier exposure over the later, from the summed responses: (0.1, 0.4) and
// (0.2, 0.8) under a linear response give 0.3 / 1.2 = 0.25.
void estimateExposureRatios(const PointLists& points, const std::function<double(double)>& response,
                            std::vector<double>& ratios) {
    for (const PointList& list : points) {
        if (list.empty()) {
            // Keeps the ratios in step with the pairs; applyExposureRatios puts the present
            // exposures' ratio in its place.
            ratios.push_back(std::numeric_limits<double>::quiet_NaN());
            continue;
        }
        double dark = 0.0, bright = 0.0;
        for (const TransferPoint& p : list) {
            dark += response(p.first);
            bright += response(p.second);
        }
        ratios.push_back(dark / bright);
    }
}

void estimateExposureRatios(const PointLists& points, const hssdk::Curve& curve, std::vector<double>& ratios) {
    estimateExposureRatios(points, [&](double x) { return curve.evaluate(x); }, ratios);
}

// Rebuilds each channel's exposures from the ratios so that their mean is 1. Ratios of 0.25 and
// 0.25 give the sum 0.0625 + 0.25 + 1 = 1.3125, hence 0.143, 0.571 and 2.286. Unless channel 0 has
// one ratio fewer than there are records, nothing changes.
void applyExposureRatios(ExposureSeries& records, const std::vector<double> ratios[3]) {
    const size_t n = records.size();
    const size_t m = ratios[0].size();
    if (n == 0 || m + 1 != n) return;
    for (int c = 0; c < 3; ++c) {
        std::vector<double> r(m);
        for (size_t k = 0; k < m; ++k) {
            const double given = k < ratios[c].size() ? ratios[c][k] : 0.0;
            // All fallbacks are read here, before the exposures they come from are overwritten
            // below.
            r[k] = std::isfinite(given) && given > 0.0 ? given
                                                       : records.exposure(k)[c] / records.exposure(k + 1)[c];
        }
        double sum = 0.0;
        for (size_t i = 0; i < n; ++i) {
            double product = 1.0;
            for (size_t k = i; k < m; ++k) product *= r[k];
            sum += product;
        }
        records.exposure(m)[c] = static_cast<double>(n) / sum;
        // Runs downwards because each exposure is derived from the new value of the one after it.
        for (size_t k = m; k-- > 0;) records.exposure(k)[c] = records.exposure(k + 1)[c] * r[k];
    }
}

} // namespace helioscribe::qorvex
