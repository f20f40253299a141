#pragma once
// What the merge and the ghost removal share per run: the response tables by
// 16-bit level, the records' exposures, the decoding of a pixel's levels and
// which records have samples there.

#include "helioscribe/qorvex/ExposureSeries.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace hssdk {
class PolynomialCurve;
}

namespace helioscribe::qorvex {

constexpr size_t kLevelCount = 65536;

// Channel c of a pixel as a 16-bit level: an 8-bit sample b is b x 257.
inline uint32_t level16(const SampleLayout& layout, const uint8_t* pixel, int c) {
    const uint32_t v = layout.sample(pixel, c);
    return layout.bitsPerSample == 8 ? (v | (v << 8)) & 0xFFFF : v;
}

// A predicted or blended level kept inside the 65536-entry tables.
inline uint32_t clampLevel(double level) {
    if (!(level > 0.0)) return 0;
    return level >= 65535.0 ? 65535u : static_cast<uint32_t>(level);
}

struct ResponseTables {
    std::vector<double> response[3];    // F[c][level]
    std::vector<double> derivative[3];  // D[c][level]
    std::vector<double> exposure[3];    // e[c][record]
};

// The tables of the red, green and blue responses and the records'
// exposures. Throws HDRIUtilException when the exposures do not fit in
// memory; the response tables throw what allocation throws.
ResponseTables makeResponseTables(ExposureSeries& images, const hssdk::PolynomialCurve* curves);

// Levels of one pixel of every record: levels[c * n + j].
inline void readLevels(const std::vector<SampleLayout>& layouts, const std::vector<const uint8_t*>& rows, int x,
                       uint32_t* levels) {
    const size_t n = layouts.size();
    for (int c = 0; c < 3; ++c)
        for (size_t j = 0; j < n; ++j) levels[c * n + j] = level16(layouts[j], rows[j] + x * layouts[j].pixelSize, c);
}

// The records that have a sample at one pixel (padding left out), in record
// order.
struct SampledRecords {
    const uint32_t* index = nullptr;
    size_t count = 0;

    bool contains(size_t record) const { return std::find(index, index + count, record) != index + count; }
};

// Sorts each channel's levels of the sampled records ascending among those
// records' positions; the levels of the others stay where they are.
inline void sortLevels(uint32_t* levels, size_t n, SampledRecords sampled) {
    const uint32_t* at = sampled.index;
    for (int c = 0; c < 3; ++c) {
        uint32_t* z = levels + c * n;
        for (size_t i = 1; i < sampled.count; ++i) {
            const uint32_t v = z[at[i]];
            size_t k = i;
            for (; k > 0 && z[at[k - 1]] > v; --k) z[at[k]] = z[at[k - 1]];
            z[at[k]] = v;
        }
    }
}

// Which records have samples at the pixels of one row of a series. Each
// thread keeps its own.
class RowSamples {
public:
    explicit RowSamples(const ExposureSeries& images) : index_(images.size()) {
        full_ = true;
        for (size_t j = 0; j < images.size(); ++j) {
            const Coverage c = images.coverage(j);
            coverage_.push_back(c);
            full_ = full_ && c.x0 <= 0 && c.y0 <= 0 && c.x1 >= images.width() && c.y1 >= images.height();
        }
        for (size_t j = 0; j < index_.size(); ++j) index_[j] = static_cast<uint32_t>(j);
    }

    void setRow(int y) { y_ = y; }

    // The records with a sample at column x of the row.
    SampledRecords at(int x) {
        if (full_) return {index_.data(), index_.size()};
        size_t count = 0;
        for (size_t j = 0; j < coverage_.size(); ++j)
            if (coverage_[j].contains(x, y_)) index_[count++] = static_cast<uint32_t>(j);
        return {index_.data(), count};
    }

private:
    std::vector<Coverage> coverage_;
    std::vector<uint32_t> index_;
    bool full_ = true;
    int y_ = 0;
};

} // namespace helioscribe::qorvex
