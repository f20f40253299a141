#pragma once
// The 8-bit display tables through which the float pixel converters apply a
// display gamma. A set is one aligned block: this header, the table pointers
// and the bytes. The caller of createDisplayCurves owns it and frees it with
// destroyDisplayCurves; converters only read it, from any thread.

#include <cstdint>

namespace helioscribe::image {

struct DisplayCurveSet {
    uint64_t coarseSize;      // N: coarse entry i stands for i / (N - 1)
    uint64_t fineCount;       // F: entries of each fine table; 0 = none
    uint64_t fineResolution;  // R: fine entry i stands for i / (R - 1)
    uint64_t kind;            // 0 for every set built here; converters check it
    uint64_t tableCount;      // 3: red, green, blue
    const uint8_t* const* coarseTables;
    const uint8_t* const* fineTables;
};

// The name the pixel conversion record uses for the same type.
using DisplayLookup = DisplayCurveSet;

constexpr uint64_t displayCoarseSize = 16384;
constexpr uint64_t displayFineCount = 16384;
constexpr uint64_t displayFineResolution = uint64_t(1) << 25;

// Tables of the curve x^(1/gamma); null for gamma 1 (the converters then
// scale linearly) or when the block cannot be allocated.
DisplayCurveSet* createDisplayCurves(double gamma);
// Frees a set of createDisplayCurves; null is ignored.
void destroyDisplayCurves(DisplayCurveSet* curves);

} // namespace helioscribe::image
