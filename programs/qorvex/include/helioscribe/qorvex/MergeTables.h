#pragma once
// What the merge and the ghost removal share per run: the response tables by
// 16-bit level, the records' exposures and the decoding of a pixel's levels.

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

inline void sortLevels(uint32_t* levels, size_t n) {
    for (int c = 0; c < 3; ++c) std::sort(levels + c * n, levels + (c + 1) * n);
}

} // namespace helioscribe::qorvex
