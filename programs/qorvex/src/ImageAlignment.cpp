// Median-threshold alignment: grey images, their bit-image pyramids, the
// coarse-to-fine shift search and the accumulation against the last record.

#include "helioscribe/qorvex/ImageAlignment.h"

#include "helioscribe/qorvex/Exceptions.h"
#include "hssdk/Exceptions.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

namespace helioscribe::qorvex {

namespace {

constexpr int pyramidLevels = 6;
constexpr double thresholdShare = 0.83;
constexpr int exclusionRadius = 4;
constexpr double clippedMargin = 0.1;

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

// Set bits of the bytes, eight bytes at a time.
uint64_t countSetBits(const uint8_t* data, size_t size) {
    uint64_t count = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        count += std::popcount(word);
    }
    for (; i < size; ++i) count += std::popcount(data[i]);
    return count;
}

template <typename Op>
void combine(const BitImage& a, const BitImage& b, BitImage& destination, Op op) {
    const size_t size = a.bits.size();
    const uint8_t* x = a.bits.data();
    const uint8_t* y = b.bits.data();
    uint8_t* out = destination.bits.data();
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t u, v;
        std::memcpy(&u, x + i, 8);
        std::memcpy(&v, y + i, 8);
        const uint64_t w = op(u, v);
        std::memcpy(out + i, &w, 8);
    }
    for (; i < size; ++i) out[i] = uint8_t(op(x[i], y[i]));
}

} // namespace

// --- BitImage -----------------------------------------------------------------

BitImage::BitImage(int32_t width, int32_t height) : width(width), height(height) {
    bits = allocated("can't allocate bitmap\n", [&] { return std::vector<uint8_t>(size_t(rowBytes()) * height); });
}

void BitImage::shift(int32_t dx, int32_t dy, BitImage& destination) const {
    std::memset(destination.bits.data(), 0, destination.bits.size());
    const int32_t m = dx < 0 ? -dx : dx;
    if (m >= width || dy >= height || -dy >= height) return;
    const int32_t q = m / 8, n = m % 8, length = (width - m + 7) / 8;
    for (int32_t y = 0; y < height; ++y) {
        const int32_t target = y + dy;
        if (target < 0 || target >= height) continue;
        const uint8_t* source = row(y);
        uint8_t* out = destination.row(target);
        if (dx >= 0) {
            for (int32_t j = q; j < q + length; ++j) {
                const int32_t s = j - q;
                out[j] = uint8_t(n == 0 ? source[s] : (source[s] >> n) | (s > 0 ? source[s - 1] << (8 - n) : 0));
            }
        } else {
            for (int32_t j = 0; j < length; ++j) {
                const int32_t s = j + q;
                uint8_t value = uint8_t(source[s] << n);
                if (n != 0 && j + 1 < length) value |= uint8_t(source[s + 1] >> (8 - n));
                out[j] = value;
            }
        }
    }
}

void BitImage::xorInto(const BitImage& source, BitImage& destination) const {
    combine(source, *this, destination, [](uint64_t u, uint64_t v) { return u ^ v; });
}

void BitImage::andInto(const BitImage& source, BitImage& destination) const {
    combine(source, *this, destination, [](uint64_t u, uint64_t v) { return u & v; });
}

uint64_t BitImage::countBits() const { return countSetBits(bits.data(), bits.size()); }

// --- GreyImage ----------------------------------------------------------------

GreyImage::GreyImage(int32_t width, int32_t height, uint8_t threshold)
    : width(width), height(height), threshold(threshold) {
    pixels = allocated("can't allocate greyscale image\n",
                       [&] { return std::vector<uint8_t>(size_t(width) * size_t(height)); });
}

uint8_t GreyImage::percentile(double p) const {
    uint64_t histogram[256] = {};
    for (uint8_t level : pixels) ++histogram[level];
    const uint64_t target = uint64_t(p * double(pixels.size())) + 1;
    uint64_t sum = 0;
    for (int level = 0; level <= 8; ++level) sum += histogram[level];
    if (target <= sum) return 8;
    for (int level = 9; level < 256; ++level) {
        sum += histogram[level];
        if (target <= sum) return uint8_t(level);
    }
    return 255;
}

GreyImage GreyImage::halve() const {
    GreyImage half(width / 2, height / 2, threshold);
    for (int32_t y = 0; y < half.height; ++y) {
        const uint8_t* source = pixels.data() + size_t(2 * y + 1) * width;
        uint8_t* out = half.pixels.data() + size_t(y) * half.width;
        for (int32_t x = 0; x < half.width; ++x) out[x] = source[2 * x + 1];
    }
    return half;
}

void GreyImage::makeBitImages(BitImage& thresholdBits, BitImage& exclusionBits) const {
    thresholdBits = BitImage(width, height);
    exclusionBits = BitImage(width, height);
    const int low = threshold - exclusionRadius, high = threshold + exclusionRadius;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* source = pixels.data() + size_t(y) * width;
        uint8_t* above = thresholdBits.row(y);
        uint8_t* outside = exclusionBits.row(y);
        for (int32_t x = 0; x < width; ++x) {
            const int level = source[x];
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            if (level > threshold) above[x / 8] |= bit;
            if (level < low || level > high) outside[x / 8] |= bit;
        }
    }
}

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

GreyImage makeGreyImage(ExposureImage& record) {
    GreyImage grey(record.width, record.height);
    const int shift = record.bitsPerSample() == 8 ? 0 : 8;
    for (int32_t y = 0; y < record.height; ++y) {
        record.readLine(record.lineData(), y);
        uint8_t* out = grey.pixels.data() + size_t(y) * record.width;
        for (int32_t x = 0; x < record.width; ++x) {
            const uint32_t r = record.sample(x, 0) >> shift, g = record.sample(x, 1) >> shift,
                           b = record.sample(x, 2) >> shift;
            out[x] = uint8_t((54 * r + 183 * g + 19 * b) >> 8);
        }
    }
    return grey;
}

Shift findShift(const std::vector<BitImage>& refThreshold, const std::vector<BitImage>& refExclusion,
                const std::vector<BitImage>& movThreshold, const std::vector<BitImage>& movExclusion, int level) {
    Shift base;
    if (level >= 1) {
        base = findShift(refThreshold, refExclusion, movThreshold, movExclusion, level - 1);
        base.x *= 2;
        base.y *= 2;
    }
    const BitImage& a = refThreshold[level];
    const BitImage& b = refExclusion[level];
    BitImage shifted(a.width, a.height), shiftedExclusion(a.width, a.height), diff(a.width, a.height);
    Shift best = base;
    uint64_t minError = uint64_t(a.width) * uint64_t(a.height);
    bool anyDifference = false;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            const Shift candidate{base.x + dx, base.y + dy};
            movThreshold[level].shift(candidate.x, candidate.y, shifted);
            movExclusion[level].shift(candidate.x, candidate.y, shiftedExclusion);
            shifted.xorInto(a, diff);
            b.andInto(diff, diff);
            shiftedExclusion.andInto(diff, diff);
            const uint64_t error = diff.countBits();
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

Pyramids pyramidsOf(GreyImage& grey, double share) {
    grey.threshold = grey.percentile(share);
    Pyramids pyramids;
    grey.buildPyramid(pyramidLevels, pyramids.thresholds, pyramids.exclusions);
    return pyramids;
}

// The share both images of a pair are thresholded at. A threshold inside the
// clipped levels of the brighter image would leave its threshold bits empty
// and the pair without a shift, so the share stays a tenth below the share of
// the levels the brighter image still resolves.
double pairShare(const GreyImage& brighter) {
    if (brighter.pixels.empty()) return thresholdShare;
    uint64_t resolved = 0;
    for (uint8_t level : brighter.pixels) resolved += level < 255 - exclusionRadius;
    const double share = double(resolved) / double(brighter.pixels.size()) - clippedMargin;
    return std::clamp(share, 0.0, thresholdShare);
}

} // namespace

void estimateShifts(std::vector<ExposureImage>& records, int32_t verbose) {
    const int n = int(records.size());
    if (n < 2) return;
    GreyImage reference = makeGreyImage(records[n - 1]);
    for (int k = n - 2; k >= 0; --k) {
        GreyImage moving = makeGreyImage(records[k]);
        const double share = pairShare(reference);
        const Pyramids a = pyramidsOf(reference, share), c = pyramidsOf(moving, share);
        Shift shift;
        try {
            shift = findShift(a.thresholds, a.exclusions, c.thresholds, c.exclusions, pyramidLevels - 1);
        } catch (const ImageShiftEstimatorException&) {
            shift = Shift{};
        }
        records[k].shiftX = shift.x;
        records[k].shiftY = shift.y;
        reference = std::move(moving);
    }

    const char* referenceName = records[n - 1].name.c_str();
    int32_t sx = 0, sy = 0;
    bool printed = false;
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
