#include "helioscribe/image/DisplayCurves.h"

#include "helioscribe/system/Memory.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace helioscribe::image {

namespace {

// Samples of x^(1/gamma) at x = i / (span - 1) for i < count, sample 0
// being 0: the gamma curve over a grid of span positions, cut at count.
std::vector<double> gammaSamples(double gamma, uint64_t count, uint64_t span) {
    std::vector<double> s(count);
    if (count == 0) return s;
    s[0] = 0.0;
    const double step = 1.0 / double(span - 1);
    for (uint64_t i = 1; i < count; ++i) s[i] = std::pow(double(i) * step, 1.0 / gamma);
    return s;
}

// Linear interpolation of the samples over [0, 1] spread across span
// positions; the last half step returns the last sample exactly.
double evaluateWithSpan(const std::vector<double>& s, double x, uint64_t span) {
    const uint64_t n = s.size();
    double t = std::isnan(x) ? 1.0 : x;
    t = t < 1.0 ? t : 1.0;
    t = t > 0.0 ? t : 0.0;
    const double m = double(span - 1);
    const double d = t * m;
    if (uint64_t(d + 0.5) == n - 1) return s[n - 1];
    const uint64_t f = uint64_t(d);
    const double delta = s[f + 1] - s[f];
    return (d * delta + s[f]) - delta * double(f);
}

// One byte per sample position: the curve at accumulated positions
// x(i+1) = x(i) + 1 / (span - 1), scaled to 255 and rounded.
void displayBytes(const std::vector<double>& s, uint64_t span, uint8_t* out) {
    const double step = 1.0 / double(span - 1);
    double x = 0.0;
    for (uint64_t i = 0; i < s.size(); ++i, x += step) {
        const double y = evaluateWithSpan(s, x, span);
        const double v = 255.0 * y + 0.5;
        out[i] = v >= 255.0 ? 255 : uint8_t(v > 0.0 ? uint32_t(v) : 0);
    }
}

struct CurveBlock {
    DisplayCurveSet header;
    const uint8_t* coarsePointers[3];
    const uint8_t* finePointers[3];
    // coarse bytes, then fine bytes
};

} // namespace

DisplayCurveSet* createDisplayCurves(double gamma) {
    if (gamma == 1.0) return nullptr;
    const uint64_t bytes = sizeof(CurveBlock) + displayCoarseSize + displayFineCount;
    // The samples first: if they cannot be had, nothing is left to free and
    // the caller sees the same null as for any other shortage.
    std::vector<double> coarseSamples, fineSamples;
    try {
        coarseSamples = gammaSamples(gamma, displayCoarseSize, displayCoarseSize);
        fineSamples = gammaSamples(gamma, displayFineCount, displayFineResolution);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    void* memory = system::alignedAllocArray(bytes, 1);
    if (!memory) return nullptr;
    CurveBlock* block = new (memory) CurveBlock;
    uint8_t* coarse = static_cast<uint8_t*>(memory) + sizeof(CurveBlock);
    uint8_t* fine = coarse + displayCoarseSize;

    displayBytes(coarseSamples, displayCoarseSize, coarse);
    displayBytes(fineSamples, displayFineResolution, fine);

    for (int i = 0; i < 3; ++i) {
        block->coarsePointers[i] = coarse;
        block->finePointers[i] = fine;
    }
    block->header.coarseSize = displayCoarseSize;
    block->header.fineCount = displayFineCount;
    block->header.fineResolution = displayFineResolution;
    block->header.kind = 0;
    block->header.tableCount = 3;
    block->header.coarseTables = block->coarsePointers;
    block->header.fineTables = block->finePointers;
    return &block->header;
}

void destroyDisplayCurves(DisplayCurveSet* curves) { system::alignedFree(curves); }

} // namespace helioscribe::image
