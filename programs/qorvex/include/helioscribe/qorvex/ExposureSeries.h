#pragma once
// What the analysis steps of qorvex (transfer functions, response recovery,
// ghost removal, merging, colour balancing) need of an exposure series: the
// records sorted ascending by the red channel's exposure, each with its
// relative per-channel exposure, its sample layout and its rows as rows of
// the aligned image.
//
// Coverage: an aligned record has samples only where its shifted file lies;
// the rest of its aligned rows is padding (zeros). Padding is no
// measurement: the steps leave it out of the transfer functions, the ghost
// map and the merge.
//
// A pass is beginShiftedPass, then readShiftedLine for the records the pass
// uses, each record's rows in increasing order from row 0 (the records may
// take turns row by row or in blocks of rows), then endShiftedPass. The row
// returned stays valid until the next read of the same record.
//
// Threads: a series is used by one thread at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace helioscribe::qorvex {

// Where the red, green and blue samples lie in a pixel of a record's line.
struct SampleLayout {
    uint32_t bitsPerSample = 8;  // the first BitsPerSample value
    uint32_t sampleBytes[3] = {1, 1, 1};
    uint64_t offsets[3] = {0, 1, 2};
    uint64_t pixelSize = 3;

    // Channel c of the pixel, as an unsigned 8- or 16-bit value.
    uint32_t sample(const uint8_t* pixel, int c) const {
        const uint8_t* at = pixel + offsets[c];
        if (sampleBytes[c] == 1) return *at;
        uint16_t value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    bool is16Bit() const { return bitsPerSample == 16; }

    // Red, green and blue after one another, bits 8 or 16 per sample.
    static SampleLayout interleavedRgb(uint32_t bits) {
        SampleLayout layout;
        layout.bitsPerSample = bits;
        const uint32_t bytes = bits == 16 ? 2 : 1;
        for (int c = 0; c < 3; ++c) {
            layout.sampleBytes[c] = bytes;
            layout.offsets[c] = c * bytes;
        }
        layout.pixelSize = 3 * bytes;
        return layout;
    }
};

// The aligned pixels a record has samples for: columns [x0, x1) of the rows
// [y0, y1); empty when x0 >= x1 or y0 >= y1.
struct Coverage {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool hasRow(int y) const { return y >= y0 && y < y1; }
    bool contains(int x, int y) const { return hasRow(y) && x >= x0 && x < x1; }
    // The rectangle both cover.
    Coverage intersect(const Coverage& other) const {
        return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1)};
    }
    // The rectangle a record of width x height shifted by (dx, dy) covers.
    static Coverage shifted(int width, int height, int dx, int dy) {
        return Coverage{0, 0, width, height}.intersect({dx, dy, width + dx, height + dy});
    }
};

class ExposureSeries {
public:
    virtual ~ExposureSeries() = default;

    virtual size_t size() const = 0;
    // The size of record 0, which every record shares.
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual SampleLayout layout(size_t record) const = 0;
    // The record's relative exposure of red, green and blue (three doubles).
    virtual double* exposure(size_t record) = 0;
    // Where the record's aligned rows hold samples; all of them by default.
    virtual Coverage coverage(size_t record) const { return {0, 0, width(), height()}; }

    virtual void beginShiftedPass() = 0;
    // Row y of the record's aligned image; throws what reading throws.
    virtual const uint8_t* readShiftedLine(size_t record, int y) = 0;
    virtual void endShiftedPass() = 0;
};

} // namespace helioscribe::qorvex
