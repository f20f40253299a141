#pragma once
// Shared by the plain and the SSE2 converters: walking regions row by row,
// and every per-sample rule (scaling, rounding, saturation, table lookup)
// as one scalar function. The SSE2 kernels compute the same operations in
// the same order on four lanes and end in the same scalar lookups, and
// their tails call these functions, so the two sets cannot drift apart.
//
// Float to integer: a plain cast of an out-of-range float is undefined and
// on x86 yields the lowest integer, which would render +infinity black.
// Every such conversion here saturates first: x is clamped to [lo, hi]
// with NaN taking lo, written as the two ternaries that MAXPS and MINPS
// compute, so scalar and vector code agree on every input.

#include "helioscribe/image/PixelConverters.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace helioscribe::image::detail {

void clearPixelConverterTable();

// ---- walking regions ---------------------------------------------------

struct RowWalk {
    const uint8_t* source;
    uint8_t* destination;
    int64_t sourceStep;      // bytes from one source row to the next
    int64_t destinationStep; // negative for display destinations
    int32_t width;
    int32_t height;
};

// Display buffers store rows bottom-up: source row 0 goes to the last row
// of the destination region in memory.
inline RowWalk walkRows(const PixelConversion& c, int64_t sourcePixelBytes,
                        int64_t destinationPixelBytes, bool flipDestination) {
    const LockedRegion& s = *c.source;
    const LockedRegion& d = *c.destination;
    RowWalk w;
    w.width = s.width;
    w.height = s.height;
    w.source = static_cast<const uint8_t*>(s.data);
    w.sourceStep = int64_t(s.width) * sourcePixelBytes + s.rowSkip;
    const int64_t step = int64_t(d.width) * destinationPixelBytes + d.rowSkip;
    w.destination = static_cast<uint8_t*>(d.data);
    w.destinationStep = step;
    if (flipDestination && s.height > 0) {
        w.destination += int64_t(s.height - 1) * step;
        w.destinationStep = -step;
    }
    return w;
}

template <class Row>
inline void forEachRow(const RowWalk& w, Row&& row) {
    if (w.width <= 0) return;
    const uint8_t* s = w.source;
    uint8_t* d = w.destination;
    for (int32_t y = 0; y < w.height; ++y, s += w.sourceStep, d += w.destinationStep) row(s, d, w.width);
}

// ---- integer samples -----------------------------------------------------

constexpr float byteToFloatScale = std::bit_cast<float>(0x3B808081u);  // nearest to 1/255
constexpr float wordToFloatScale = std::bit_cast<float>(0x37800080u);  // 65537 / 2^32

inline float toFloat(uint8_t v) { return float(v) * byteToFloatScale; }
inline float toFloat(uint16_t v) { return float(v) * wordToFloatScale; }

// ---- saturation ----------------------------------------------------------

// Written with MAXSS/MINSS rather than the ternaries themselves: the
// compiler turns the ternaries into branches, which mispredict on every
// image whose samples straddle the limits.
inline int32_t saturateTruncate(float x, float lo, float hi) {
    return _mm_cvttss_si32(_mm_min_ss(_mm_max_ss(_mm_set_ss(x), _mm_set_ss(lo)), _mm_set_ss(hi)));
}

inline int32_t saturateTruncate(double x, double lo, double hi) {
    return _mm_cvttsd_si32(_mm_min_sd(_mm_max_sd(_mm_set_sd(x), _mm_set_sd(lo)), _mm_set_sd(hi)));
}

// float(2^exposure), the power taken in double precision.
inline float exposureFactor(float exposure) { return float(std::pow(2.0, double(exposure))); }

// ---- quantising float samples (no lookup) --------------------------------

// Colour and grey samples: scale = float(2^exposure) x max.
inline int32_t quantise(float v, float offset, float scale, float max) {
    return saturateTruncate((v + offset) * scale + 0.5f, 0.0f, max);
}

// Alpha rounded in single precision (grey alpha, and every 16-bit alpha).
inline int32_t quantiseAlpha(float a, float max) { return saturateTruncate(a * max + 0.5f, 0.0f, max); }

// Alpha of colour float into 8 bits with a lookup or into display: double.
inline int32_t quantiseAlphaDouble(float a) { return saturateTruncate(double(a) * 255.0 + 0.5, 0.0, 255.0); }

// Colour float into display without a lookup: scaled in single precision,
// rounded in double. scale = float(2^exposure) x 255.
inline int32_t displayColour(float v, float offset, float scale) {
    return saturateTruncate(double((v + offset) * scale) + 0.5, 0.0, 255.0);
}

// ---- lookups ---------------------------------------------------------------

// A lookup the converters into 8-bit and display data accept.
inline bool usableLookup(const DisplayLookup* lookup) { return !lookup || lookup->kind == 0; }

// Float into 8 or 16 bits with a lookup: index over the coarse table of
// size m + 1, scale = float(2^exposure) x float(m).
struct QuantiseLookup {
    float scale;
    float last;       // float(m)
    int32_t lastIndex;
    int32_t top;      // 255 or 65535 above the table
    int32_t factor;   // table byte x 1 or x 257
};

inline int32_t quantiseIndex(float v, float offset, const QuantiseLookup& q) {
    return saturateTruncate((v + offset) * q.scale + 0.5f, 0.0f, q.last);
}

inline int32_t quantisePick(int32_t index, const uint8_t* table, const QuantiseLookup& q) {
    if (index >= q.lastIndex) return q.top;
    if (index < 1) return 0;
    return int32_t(table[index]) * q.factor;
}

inline QuantiseLookup makeQuantiseLookup(const DisplayLookup& l, float factor, bool sixteenBits) {
    QuantiseLookup q;
    const uint64_t m = l.coarseSize - 1;
    q.last = float(m);
    q.scale = factor * q.last;
    q.lastIndex = int32_t(m);
    q.top = sixteenBits ? 65535 : 255;
    q.factor = sixteenBits ? 257 : 1;
    return q;
}

// Grey float into display with a lookup: indices below 0 give 0, above
// N - 1 give 255; saturating to [-1, N] keeps both cases apart.
struct GreyDisplayLookup {
    float scale;     // float(2^exposure) x float(N - 1)
    float below;     // -1
    float above;     // float(N)
    int32_t lastIndex;
};

inline GreyDisplayLookup makeGreyDisplayLookup(const DisplayLookup& l, float factor) {
    return {factor * float(l.coarseSize - 1), -1.0f, float(l.coarseSize), int32_t(l.coarseSize - 1)};
}

inline int32_t greyDisplayIndex(float v, float offset, const GreyDisplayLookup& g) {
    return saturateTruncate((offset + v) * g.scale + 0.5f, g.below, g.above);
}

inline uint8_t greyDisplayPick(int32_t index, const uint8_t* table, const GreyDisplayLookup& g) {
    if (index > g.lastIndex) return 255;
    if (index < 0) return 0;
    return table[index];
}

// Colour float into display with a lookup: the fine table for
// 0 < t <= g (and t < 1), else the coarse table at t clamped to [0, 1].
struct ColourDisplayLookup {
    float factor;      // float(2^exposure)
    float coarseLast;  // float(N - 1)
    float fineLast;    // float(R) - 1
    float fineLimit;   // g = float(F - 1) / (float(R) - 1), 0 without fine tables
    int32_t fineLastIndex;
    const uint8_t* coarse[3];
    const uint8_t* fine[3];
};

inline ColourDisplayLookup makeColourDisplayLookup(const DisplayLookup& l, float factor) {
    ColourDisplayLookup c;
    c.factor = factor;
    c.coarseLast = float(l.coarseSize - 1);
    c.fineLast = float(l.fineResolution) - 1.0f;
    c.fineLimit = l.fineCount == 0 ? 0.0f : float(l.fineCount - 1) / c.fineLast;
    c.fineLastIndex = l.fineCount == 0 ? 0 : int32_t(l.fineCount - 1);
    for (int i = 0; i < 3; ++i) {
        c.coarse[i] = l.coarseTables[i];
        c.fine[i] = l.fineCount == 0 ? nullptr : l.fineTables[i];
    }
    return c;
}

inline float clampUnit(float t) {
    t = t > 0.0f ? t : 0.0f;
    return t < 1.0f ? t : 1.0f;
}

inline bool useFine(float t, const ColourDisplayLookup& c) { return t > 0.0f && t <= c.fineLimit && t < 1.0f; }
inline int32_t coarseIndex(float t, const ColourDisplayLookup& c) {
    return int32_t(double(clampUnit(t) * c.coarseLast) + 0.5);
}
inline int32_t fineIndex(float t, const ColourDisplayLookup& c) {
    return saturateTruncate(double(t * c.fineLast) + 0.5, 0.0, 2147483647.0);
}
inline uint8_t colourDisplayPick(bool fine, int32_t coarseAt, int32_t fineAt, int channel,
                                 const ColourDisplayLookup& c) {
    if (fine) return c.fine[channel][fineAt < c.fineLastIndex ? fineAt : c.fineLastIndex];
    return c.coarse[channel][coarseAt];
}
inline uint8_t colourDisplay(float v, float offset, int channel, const ColourDisplayLookup& c) {
    const float t = (v + offset) * c.factor;
    return colourDisplayPick(useFine(t, c), coarseIndex(t, c), fineIndex(t, c), channel, c);
}

// ---- float families, shared by both sets --------------------------------

struct FamilyEntry {
    PixelFormatCode source;
    PixelFormatCode destination;
    PixelConverter converter;
};

// Entries of one family in one set; count is 4 or 2 (into display).
struct FamilyEntries {
    FamilyEntry entries[4];
    int count;
};

const FamilyEntries& plainFamily(FloatFamily family);
const FamilyEntries& sse2Family(FloatFamily family);

} // namespace helioscribe::image::detail

namespace helioscribe::image::detail {
// The integer-source display converters (part of the registered set).
void storeIntegerDisplayConverters();
} // namespace helioscribe::image::detail
