#pragma once
// Alignment of hand-held exposure series by median-threshold bit images.
//
// Each photograph is reduced to a grey image (54 R + 183 G + 19 B) >> 8 of
// its 8-bit levels, thresholded at its own 83rd-percentile level (never below
// 8), which makes the bit images of different exposures comparable; levels
// within 4 of the threshold are masked out by an exclusion bit image. Both
// images of a pair are thresholded at the same share of their pixels: 0.83,
// or nine tenths of the share the brighter image resolves (levels below
// 251) when that is less, so that a threshold never falls among clipped
// levels, where it would leave no bits to compare. Two neighbouring exposures
// are compared over a pyramid of six halvings, coarse to fine, moving the
// candidate shift by at most one pixel per level (up to 63 pixels in all);
// the pairwise shifts are summed into shifts against the last record, the
// brightest. Each record's rows are read once, top to bottom, unshifted.
//
// Bit images: rows of (width + 7) / 8 bytes, pixel x at bit 7 - (x mod 8) of
// byte x / 8; bits beyond the width are 0 when the image is made.
//
// Failures: hssdk::ImageIoException "can't allocate greyscale image\n" or
// "can't allocate bitmap\n", and row-read failures. findShift throws
// ImageShiftEstimatorException "image too dark" when no candidate of a level
// shows any difference (a level without pixels, a flat image); among equal
// errors the first candidate wins. estimateShifts keeps (0, 0) for a pair
// without a shift and goes on.
// Threads: one thread; nothing shared.

#include "helioscribe/qorvex/ExposureImage.h"

#include <array>
#include <cstdint>
#include <vector>

namespace helioscribe::qorvex {

// (x, y): move the content x to the right and y down.
struct Shift {
    int32_t x = 0;
    int32_t y = 0;
};

class BitImage {
public:
    BitImage() = default;
    // Cleared bits.
    BitImage(int32_t width, int32_t height);

    int32_t rowBytes() const { return (width + 7) / 8; }
    uint8_t* row(int32_t y) { return bits.data() + size_t(y) * rowBytes(); }
    const uint8_t* row(int32_t y) const { return bits.data() + size_t(y) * rowBytes(); }
    bool pixel(int32_t x, int32_t y) const { return (row(y)[x / 8] >> (7 - x % 8)) & 1; }

    // The destination (of this size) receives this image moved by (dx, dy)
    // in whole bytes: with m = |dx|, n = m mod 8 and L = (width - m + 7) / 8,
    // destination pixel x is source pixel x - dx for dx <= x < 8 (m / 8 + L)
    // when dx >= 0, and source pixel x + m for 0 <= x < 8 L - n when dx < 0;
    // every other bit is 0 (so up to n pixels at the far end of the moved
    // content are lost).
    void shift(int32_t dx, int32_t dy, BitImage& destination) const;

    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bits;
};

class GreyImage {
public:
    GreyImage(int32_t width, int32_t height, uint8_t threshold = 0);

    // Pixels of each level.
    std::array<uint64_t, 256> histogram() const;
    // The level at which the share p of the pixels is reached, never below 8;
    // from this image's histogram.
    uint8_t percentile(double p) const;
    uint8_t percentile(double p, const std::array<uint64_t, 256>& histogram) const;
    // The pixels at odd rows and columns: width / 2 by height / 2, the same
    // threshold.
    GreyImage halve() const;
    // Threshold bits (level > T) and exclusion bits (|level - T| > 4).
    void makeBitImages(BitImage& thresholdBits, BitImage& exclusionBits) const;
    // Entry levels - 1 from this image, each lower entry from one more
    // halving, all with this image's threshold.
    void buildPyramid(int levels, std::vector<BitImage>& thresholds, std::vector<BitImage>& exclusions) const;

    int32_t width;
    int32_t height;
    uint8_t threshold;
    std::vector<uint8_t> pixels;
};

// The grey image of a record's rows (read unshifted), threshold 0.
GreyImage makeGreyImage(ExposureImage& record);

// The shift of the moving pyramids (C, D) onto the reference (A, B) at the
// level, searched from the coarsest level up: per level the nine candidates
// around twice the coarser result, each scored by the set bits of
// (A XOR C moved) AND B AND D moved, the moved rows made one at a time.
Shift findShift(const std::vector<BitImage>& refThreshold, const std::vector<BitImage>& refExclusion,
                const std::vector<BitImage>& movThreshold, const std::vector<BitImage>& movExclusion, int level);

// Sets shiftX, shiftY of records 0 .. n - 2 against the last record; with
// verbose prints the summary of shifts.
void estimateShifts(std::vector<ExposureImage>& records, int32_t verbose);

} // namespace helioscribe::qorvex
