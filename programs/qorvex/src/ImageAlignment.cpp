// Median-threshold alignment: grey images, their bit-image pyramids, the
// coarse-to-fine shift search and the accumulation against the last record.

#include "helioscribe/qorvex/ImageAlignment.h"

#include "helioscribe/qorvex/Exceptions.h"
#include "hssdk/Exceptions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

namespace helioscribe::qorvex {

namespace {

// Estimates how far each exposure is shifted against the last one. Each record becomes a grey
// image, is thresholded near a high percentile and is stored as a pyramid of bit images, with
// index 0 the smallest and the last index full size. findShift compares two such pyramids from
// coarse to fine, counting differing bits, and estimateShifts runs it on neighbouring records and
// sums the results. With six levels and one step each way per level, a pair can differ by at most
// 63 pixels in x or y (32 + 16 + 8 + 4 + 2 + 1).
constexpr int pyramidLevels = 6;
// Upper limit for the share of pixels at or below the threshold; pairShare lowers it when the
// brighter image is heavily clipped.
constexpr double thresholdShare = 0.83;
// Pixels within this many grey levels of the threshold are ignored, since slight noise would flip
// their bits.
constexpr int exclusionRadius = 4;
constexpr double resolvedShare = 0.9;

// Turns both ways a vector can fail to get its memory into ImageIoException: bad_alloc, and
// length_error for a size beyond what a vector can hold.
template <typename Make>
auto allocated(const char* message, Make&& make) {
    try {
        return make();
    } catch (const std::bad_alloc&) {
        throw hssdk::ImageIoException(message);
    } catch (const std::length_error&) {
        throw hssdk::ImageIoException(message);
    }
}

// Row bytes of a bit image moved by dx as BitImage::shift describes; every
// byte is written.
void shiftRow(const uint8_t* source, uint8_t* out, int32_t rowBytes, int32_t width, int32_t dx) {
    std::memset(out, 0, size_t(rowBytes));
    const int32_t m = dx < 0 ? -dx : dx;
    if (m >= width) return;
    const int32_t q = m / 8, n = m % 8, length = (width - m + 7) / 8;
    if (dx >= 0) {
        for (int32_t j = q; j < q + length; ++j) {
            const int32_t s = j - q;
            // With dx = 3 each byte takes its source byte moved down by 3 and, in its top three
            // bits, the lowest three of the byte before. The first byte has no predecessor to
            // read.
            out[j] = uint8_t(n == 0 ? source[s] : (source[s] >> n) | (s > 0 ? source[s - 1] << (8 - n) : 0));
        }
    } else {
        for (int32_t j = 0; j < length; ++j) {
            const int32_t s = j + q;
            uint8_t value = uint8_t(source[s] << n);
            // A left move fills the low bits from the following byte; the last byte of the loop
            // takes none.
            if (n != 0 && j + 1 < length) value |= uint8_t(source[s + 1] >> (8 - n));
            out[j] = value;
        }
    }
}

// Set bits of (a XOR s1) AND b AND s2 over the bytes, eight at a time.
uint64_t rowError(const uint8_t* a, const uint8_t* b, const uint8_t* s1, const uint8_t* s2, size_t size) {
    uint64_t count = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t wa, wb, w1, w2;
        // Copying avoids any need for aligned rows; byte order doesn't matter, as bits are only
        // counted.
        std::memcpy(&wa, a + i, 8);
        std::memcpy(&wb, b + i, 8);
        std::memcpy(&w1, s1 + i, 8);
        std::memcpy(&w2, s2 + i, 8);
        count += std::popcount((wa ^ w1) & wb & w2);
    }
    for (; i < size; ++i) count += std::popcount(uint8_t((a[i] ^ s1[i]) & b[i] & s2[i]));
    return count;
}

// The error of one candidate: the differing threshold bits of the reference
// (a, b) and the moving image (c, d) moved by (dx, dy), where neither image
// excludes the pixel. Rows are moved one at a time into the scratch rows.
uint64_t candidateError(const BitImage& a, const BitImage& b, const BitImage& c, const BitImage& d, int32_t dx,
                        int32_t dy, std::vector<uint8_t>& scratch) {
    const int32_t bytes = a.rowBytes();
    scratch.resize(2 * size_t(bytes));
    uint8_t* s1 = scratch.data();
    uint8_t* s2 = s1 + bytes;
    uint64_t error = 0;
    // Only rows that exist in both images are compared. For dy = 2 that is row 2 onwards, against
    // moving row 0 onwards; a shift past the height leaves no rows and an error of 0.
    for (int32_t y = std::max(0, dy); y < std::min(a.height, a.height + dy); ++y) {
        shiftRow(c.row(y - dy), s1, bytes, a.width, dx);
        shiftRow(d.row(y - dy), s2, bytes, a.width, dx);
        error += rowError(a.row(y), b.row(y), s1, s2, size_t(bytes));
    }
    return error;
}

} // namespace

// --- BitImage -----------------------------------------------------------------

BitImage::BitImage(int32_t width, int32_t height) : width(width), height(height) {
    bits = allocated("can't allocate bitmap\n", [&] { return std::vector<uint8_t>(size_t(rowBytes()) * height); });
}

// Positive dx moves right and positive dy moves down. The destination must already have this
// image's size and must be a different image, because it is cleared before the rows are read.
void BitImage::shift(int32_t dx, int32_t dy, BitImage& destination) const {
    std::memset(destination.bits.data(), 0, destination.bits.size());
    if (dy >= height || -dy >= height) return;
    for (int32_t y = std::max(0, -dy); y < std::min(height, height - dy); ++y)
        shiftRow(row(y), destination.row(y + dy), rowBytes(), width, dx);
}

// --- GreyImage ----------------------------------------------------------------

GreyImage::GreyImage(int32_t width, int32_t height, uint8_t threshold)
    : width(width), height(height), threshold(threshold) {
    pixels = allocated("can't allocate greyscale image\n",
                       [&] { return std::vector<uint8_t>(size_t(width) * size_t(height)); });
}

std::array<uint64_t, 256> GreyImage::histogram() const {
    std::array<uint64_t, 256> counts{};
    for (uint8_t level : pixels) ++counts[level];
    return counts;
}

uint8_t GreyImage::percentile(double p) const { return percentile(p, histogram()); }

// Finds the level at which the running count reaches the target: for 1000 pixels and p = 0.5, the
// level of the 501st darkest pixel. The histogram must be this image's own.
uint8_t GreyImage::percentile(double p, const std::array<uint64_t, 256>& histogram) const {
    const uint64_t target = uint64_t(p * double(pixels.size())) + 1;
    uint64_t sum = 0;
    // Levels 0 to 8 are taken together, so the result is never below 8 and black pixels stay
    // outside the ignored band around the threshold.
    for (int level = 0; level <= 8; ++level) sum += histogram[level];
    if (target <= sum) return 8;
    for (int level = 9; level < 256; ++level) {
        sum += histogram[level];
        if (target <= sum) return uint8_t(level);
    }
    return 255;
}

// Keeps the lower right pixel of each 2 by 2 block without averaging, and drops an odd last row or
// column. The threshold is carried over, so all pyramid levels are cut at the full image's value.
GreyImage GreyImage::halve() const {
    GreyImage half(width / 2, height / 2, threshold);
    for (int32_t y = 0; y < half.height; ++y) {
        const uint8_t* source = pixels.data() + size_t(2 * y + 1) * width;
        uint8_t* out = half.pixels.data() + size_t(y) * half.width;
        for (int32_t x = 0; x < half.width; ++x) out[x] = source[2 * x + 1];
    }
    return half;
}

// A set exclusion bit means the pixel may be compared, despite the name. With threshold 100, level
// 101 sets the threshold bit, levels 96 to 104 leave the exclusion bit at 0, and 95 and 105 set
// it.
void GreyImage::makeBitImages(BitImage& thresholdBits, BitImage& exclusionBits) const {
    thresholdBits = BitImage(width, height);
    exclusionBits = BitImage(width, height);
    // Held as int so that a threshold of 253 gives a high limit of 257 rather than wrapping round.
    const int low = threshold - exclusionRadius, high = threshold + exclusionRadius;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* source = pixels.data() + size_t(y) * width;
        uint8_t* above = thresholdBits.row(y);
        uint8_t* outside = exclusionBits.row(y);
        // Whole bytes of eight pixels, then the pixels of a last partial byte.
        int32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            uint8_t a = 0, o = 0;
            for (int k = 0; k < 8; ++k) {
                const int level = source[x + k];
                // Shifting in from the right puts the first pixel in the highest bit, the same
                // order that the partial byte below and shiftRow use.
                a = uint8_t(a << 1 | (level > threshold));
                o = uint8_t(o << 1 | (level < low || level > high));
            }
            above[x / 8] = a;
            outside[x / 8] = o;
        }
        for (; x < width; ++x) {
            const int level = source[x];
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            if (level > threshold) above[x / 8] |= bit;
            if (level < low || level > high) outside[x / 8] |= bit;
        }
    }
}

// The largest index holds the full-size image and each lower one half the size of the next. With
// fewer than one level both lists are left empty.
void GreyImage::buildPyramid(int levels, std::vector<BitImage>& thresholds, std::vector<BitImage>& exclusions) const {
    thresholds.assign(levels, BitImage());
    exclusions.assign(levels, BitImage());
    if (levels < 1) return;
    makeBitImages(thresholds[levels - 1], exclusions[levels - 1]);
    GreyImage current = halve();
    for (int level = levels - 2; level >= 0; --level) {
        current.makeBitImages(thresholds[level], exclusions[level]);
        if (level > 0) current = current.halve();
    }
}

namespace {

// Grey levels of one scan line of 8- or 16-bit samples (the high byte).
template <bool wide>
void greyRow(const uint8_t* at, uint64_t pixel, const uint64_t* offsets, int32_t width, uint8_t* out) {
    const uint64_t r = offsets[0], g = offsets[1], b = offsets[2];
    for (int32_t x = 0; x < width; ++x, at += pixel) {
        uint32_t red, green, blue;
        if constexpr (wide) {
            red = at[r + 1];  // little-endian: the high byte follows
            green = at[g + 1];
            blue = at[b + 1];
        } else {
            red = at[r];
            green = at[g];
            blue = at[b];
        }
        // The weights add up to 256, so the result stays within 0 to 255 and white stays 255.
        out[x] = uint8_t((54 * red + 183 * green + 19 * blue) >> 8);
    }
}

} // namespace

// Reads the record's rows from top to bottom through its scan line buffer, whose former content is
// lost. Any sample size other than 8 bits is handled as 16.
GreyImage makeGreyImage(ExposureImage& record) {
    GreyImage grey(record.width, record.height);
    const ScanLineBuffer& line = *record.scanLine;
    const uint64_t* offsets = line.sampleOffsets->data();
    const bool wide = record.bitsPerSample() != 8;
    for (int32_t y = 0; y < record.height; ++y) {
        record.readLine(line.data, y);
        uint8_t* out = grey.pixels.data() + size_t(y) * record.width;
        if (wide)
            greyRow<true>(line.data, line.pixelSize, offsets, record.width, out);
        else
            greyRow<false>(line.data, line.pixelSize, offsets, record.width, out);
    }
    return grey;
}

// Returns the shift that moves the second image onto the first at this level. If the coarser level
// found (1, -2), the search here starts from (2, -4) and tries x from 1 to 3 and y from -5 to -3.
Shift findShift(const std::vector<BitImage>& refThreshold, const std::vector<BitImage>& refExclusion,
                const std::vector<BitImage>& movThreshold, const std::vector<BitImage>& movExclusion, int level) {
    Shift base;
    if (level >= 1) {
        base = findShift(refThreshold, refExclusion, movThreshold, movExclusion, level - 1);
        base.x *= 2;
        base.y *= 2;
    }
    const BitImage& a = refThreshold[level];
    std::vector<uint8_t> scratch;
    Shift best = base;
    // A candidate must beat the pixel count to replace the doubled coarse shift, and on equal
    // errors the first one tried stays.
    uint64_t minError = uint64_t(a.width) * uint64_t(a.height);
    bool anyDifference = false;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            const Shift candidate{base.x + dx, base.y + dy};
            const uint64_t error = candidateError(a, refExclusion[level], movThreshold[level], movExclusion[level],
                                                  candidate.x, candidate.y, scratch);
            anyDifference |= error != 0;
            if (error < minError) {
                minError = error;
                best = candidate;
            }
        }
    }
    // Two exact matches are a shift between them, but nine are a level with
    // nothing to compare.
    if (!anyDifference) throw ImageShiftEstimatorException("image too dark");
    return best;
}

namespace {

struct Pyramids {
    std::vector<BitImage> thresholds;
    std::vector<BitImage> exclusions;
};

// Also sets the image's threshold. The caller's histogram is reused, so the pixels aren't counted
// again for each share.
Pyramids pyramidsOf(GreyImage& grey, double share, const std::array<uint64_t, 256>& histogram) {
    grey.threshold = grey.percentile(share, histogram);
    Pyramids pyramids;
    grey.buildPyramid(pyramidLevels, pyramids.thresholds, pyramids.exclusions);
    return pyramids;
}

// The share both images of a pair are thresholded at. A threshold inside the
// clipped levels of the brighter image would leave its threshold bits empty
// and the pair without a shift, so the share stays below nine tenths of the
// share of the levels the brighter image still resolves.
double pairShare(const GreyImage& brighter, const std::array<uint64_t, 256>& histogram) {
    if (brighter.pixels.empty()) return thresholdShare;
    uint64_t resolved = 0;
    for (int level = 0; level < 255 - exclusionRadius; ++level) resolved += histogram[level];
    return std::min(resolvedShare * double(resolved) / double(brighter.pixels.size()), thresholdShare);
}

} // namespace

// The records must run from dark to bright, since the later one of each pair is taken as the
// brighter. The last record's own shift is not written, and with fewer than two records nothing
// changes.
void estimateShifts(std::vector<ExposureImage>& records, int32_t verbose) {
    const int n = int(records.size());
    if (n < 2) return;
    GreyImage reference = makeGreyImage(records[n - 1]);
    std::array<uint64_t, 256> referenceHistogram = reference.histogram();
    // The moving image's pyramids serve again as the next pair's reference
    // when that pair is thresholded at the same share.
    Pyramids kept;
    // No share is negative, so the first pair can't match and builds its reference pyramids anew.
    double keptShare = -1;
    for (int k = n - 2; k >= 0; --k) {
        GreyImage moving = makeGreyImage(records[k]);
        const std::array<uint64_t, 256> movingHistogram = moving.histogram();
        const double share = pairShare(reference, referenceHistogram);
        // kept holds the pyramids of the image that is now the reference. Moving them out is fine
        // because kept is filled again at the end of each round.
        const Pyramids a = share == keptShare ? std::move(kept) : pyramidsOf(reference, share, referenceHistogram);
        Pyramids c = pyramidsOf(moving, share, movingHistogram);
        Shift shift;
        try {
            shift = findShift(a.thresholds, a.exclusions, c.thresholds, c.exclusions, pyramidLevels - 1);
        } catch (const ImageShiftEstimatorException&) {
            // A pair without a usable comparison counts as unshifted, so the record ends up with
            // the shift of its brighter neighbour. Other exceptions stop the whole estimate.
            shift = Shift{};
        }
        records[k].shiftX = shift.x;
        records[k].shiftY = shift.y;
        reference = std::move(moving);
        referenceHistogram = movingHistogram;
        kept = std::move(c);
        keptShare = share;
    }

    const char* referenceName = records[n - 1].name.c_str();
    int32_t sx = 0, sy = 0;
    bool printed = false;
    // Turns the pair shifts into shifts against the last record, in place and from the bright end.
    // With (2, 0) for record 1 and (1, -1) for record 0 out of three, record 0 ends at (3, -1).
    for (int k = n - 2; k >= 0; --k) {
        sx += records[k].shiftX;
        sy += records[k].shiftY;
        records[k].shiftX = sx;
        records[k].shiftY = sy;
        if (!verbose || (sx == 0 && sy == 0)) continue;
        if (!printed) std::printf("summary of shifts against image '%s'\n", referenceName);
        printed = true;
        std::printf("image '%s' shifted : xs = %d : ys = %d\n", records[k].name.c_str(), sx, sy);
    }
    if (verbose && !printed) std::printf("no shifts against image '%s'\n", referenceName);
}

} // namespace helioscribe::qorvex
