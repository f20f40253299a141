/*
 * Measures the luminance range of float pixels and applies exposure to them, with SSE2 for the
 * bulk and scalar code for the rest. For a whole buffer, forEachRegion runs the range kernel over
 * regions, each result is merged into a reduction copy, and the copies are then folded into one
 * range that starts out empty. The dynamic range is the quotient of its two ends. Exposure works
 * on raw rows: the entry points choose which channels change, and one shared routine splits each
 * row into a vector part and a remainder.
 */
#include "helioscribe/image/Luminance.h"

#include "helioscribe/image/RegionRunner.h"

#include <emmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace helioscribe::image {

namespace {

// An empty range is +infinity to -infinity, which leaves the other side unchanged when merged.
struct Range {
    double minimum;
    double maximum;
};

// Merging an empty range into 0.5 to 8 changes nothing, as +infinity is not below 0.5 and
// -infinity is not above 8.
void mergeRange(Range& into, double minimum, double maximum) {
    if (!(minimum >= into.minimum)) into.minimum = minimum;
    if (maximum > into.maximum) into.maximum = maximum;
}

void rangeOfRegion(RegionJob* job) {
    const LockedRegion* region = job->regions[0];
    // A job without a region leaves its reduction copy as it was.
    if (!region) return;
    Range found{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    getPixelLuminanceRange(static_cast<const float*>(region->data), region->rowSkip, region->width, region->height,
                           region->descriptor->channels, found.minimum, found.maximum);
    // Merged rather than assigned, so that ranges already gathered in the same copy are kept.
    mergeRange(*static_cast<Range*>(job->reductionData), found.minimum, found.maximum);
}

// Copies that saw no pixels still hold the empty range and drop out by themselves.
void mergeRanges(RegionReductionSummary* summary) {
    auto result = static_cast<Range*>(summary->result);
    for (uint64_t i = 0; i < summary->count; ++i) {
        const Range& worker = *static_cast<const Range*>(summary->copies[i]);
        mergeRange(*result, worker.minimum, worker.maximum);
    }
}

// One row of `count` samples, starting at channel `channel` of a pixel:
// the channels `exposed` says (bit k: channel k) get factor x (in + offset),
// the others are copied bit for bit.
void exposeRowPlain(const float* s, float* d, uint64_t count, uint64_t channel, uint64_t channels,
                    uint32_t exposed, float factor, float offset) {
    for (uint64_t i = 0; i < count; ++i, ++s, ++d) {
        // The bound of 32 keeps the shift defined; channels from 32 up have no bit in the mask and
        // are copied. memmove allows source and destination to be the same row.
        if (channel < 32 && (exposed >> channel & 1))
            *d = factor * (*s + offset);
        else
            std::memmove(d, s, sizeof(float));
        if (++channel == channels) channel = 0;
    }
}

// The same four samples at a time: the channel pattern repeats every
// lcm(4, channels) samples, so a few lane masks choose between the exposed
// and the copied value (by bits, so copies keep every bit). Up to 16
// channels; the rest of a row goes through the plain rule.
struct LaneMasks {
    // Sixteen entries are enough because the period is at most the channel count, and 15 channels
    // need 15 groups.
    __m128 masks[16];
    uint64_t period;  // in groups of four samples
};

// With 3 channels and only channel 0 exposed, the groups cover channels 0 1 2 0, then 1 2 0 1,
// then 2 0 1 2, so the period is 3 and the first mask sets lanes 0 and 3. channels must be 1 to
// 16: zero would divide by zero, more could overrun the masks.
LaneMasks laneMasks(uint64_t channels, uint32_t exposed) {
    LaneMasks lanes{};
    lanes.period = channels % 4 == 0 ? channels / 4 : channels % 2 == 0 ? channels / 2 : channels;
    for (uint64_t group = 0; group < lanes.period; ++group) {
        alignas(16) uint32_t bits[4];
        for (uint64_t lane = 0; lane < 4; ++lane) {
            const uint64_t channel = (group * 4 + lane) % channels;
            bits[lane] = channel < 32 && (exposed >> channel & 1) ? 0xFFFFFFFFu : 0u;
        }
        lanes.masks[group] = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(bits)));
    }
    return lanes;
}

// count: a multiple of 4.
void exposeRowSse2(const float* s, float* d, uint64_t count, const LaneMasks& lanes, float factor, float offset) {
    // Starts at group 0, so s must point at the first channel of a pixel. Loads and stores are
    // unaligned because rows need only float alignment, and each group is read before it is
    // written, which lets a row be exposed in place.
    const __m128 f = _mm_set1_ps(factor), o = _mm_set1_ps(offset);
    uint64_t group = 0;
    for (uint64_t i = 0; i < count; i += 4) {
        const __m128 in = _mm_loadu_ps(s + i);
        const __m128 exposedValue = _mm_mul_ps(f, _mm_add_ps(in, o));
        const __m128 mask = lanes.masks[group];
        _mm_storeu_ps(d + i, _mm_or_ps(_mm_and_ps(mask, exposedValue), _mm_andnot_ps(mask, in)));
        if (++group == lanes.period) group = 0;
    }
}

void expose(ExposureKernel kernel, const float* source, int64_t sourceRowSkip, float* destination,
            int64_t destinationRowSkip, int32_t width, int32_t height, uint64_t channels, float exposure,
            float offset, uint32_t exposed) {
    // Exposure counts in powers of two: 1 doubles, -2 gives a factor of 0.25. The offset is added
    // before scaling, so it is multiplied too.
    const float factor = float(std::exp2(static_cast<long double>(exposure)));
    const auto* in = reinterpret_cast<const uint8_t*>(source);
    auto* out = reinterpret_cast<uint8_t*>(destination);
    // A negative width becomes an empty row instead of a huge unsigned count.
    const uint64_t count = uint64_t(width > 0 ? width : 0) * channels;
    // The skip is in bytes and follows the samples of a row. Clearing its two low bits keeps each
    // row aligned for floats: 6 becomes 4, and -6 becomes -8.
    const int64_t inRow = int64_t(count) * 4 + (sourceRowSkip & ~int64_t(3));
    const int64_t outRow = int64_t(count) * 4 + (destinationRowSkip & ~int64_t(3));
    const bool vector = kernel == ExposureKernel::sse2 && channels >= 1 && channels <= 16;
    const LaneMasks lanes = vector ? laneMasks(channels, exposed) : LaneMasks{};
    // Three RGB pixels are 9 samples: 8 go through the vector code, and the plain rule takes the
    // last one, starting at channel 8 % 3 = 2.
    const uint64_t body = vector ? count / 4 * 4 : 0;
    for (int32_t y = 0; y < height; ++y, in += inRow, out += outRow) {
        auto s = reinterpret_cast<const float*>(in);
        auto d = reinterpret_cast<float*>(out);
        if (vector) exposeRowSse2(s, d, body, lanes, factor, offset);
        exposeRowPlain(s + body, d + body, count - body, channels ? body % channels : 0, channels, exposed, factor,
                       offset);
    }
}

} // namespace

void getPixelLuminanceRange(const float* pixels, int64_t rowSkip, int32_t width, int32_t height, uint64_t channels,
                            double& minimum, double& maximum) {
    minimum = std::numeric_limits<double>::infinity();
    maximum = -std::numeric_limits<double>::infinity();
    // An empty image, or one without channels, keeps the empty range set above.
    if (channels == 0 || height <= 0 || width <= 0) return;
    const auto* row = reinterpret_cast<const uint8_t*>(pixels);
    const int64_t rowBytes = int64_t(width) * int64_t(channels) * 4 + rowSkip;
    // One channel: four samples at a time, a NaN or a sample not above 0
    // standing in as +infinity for the minimum, a NaN as -infinity for the
    // maximum. Floats compare as the doubles they widen to, so the lanes
    // count as samples of their own below.
    const int32_t body = channels == 1 ? width / 4 * 4 : 0;
    const __m128 above = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 below = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    __m128 low = above, high = below;
    for (int32_t y = 0; y < height; ++y, row += rowBytes) {
        const auto* p = reinterpret_cast<const float*>(row);
        for (int32_t x = 0; x < body; x += 4) {
            const __m128 v = _mm_loadu_ps(p + x);
            // Zero and negative samples are left out of the minimum only; they still count for the
            // maximum. An image of zeros thus ends with +infinity and 0.
            const __m128 positive = _mm_cmpgt_ps(v, _mm_setzero_ps());
            const __m128 counted = _mm_cmpord_ps(v, v);
            low = _mm_min_ps(low, _mm_or_ps(_mm_and_ps(positive, v), _mm_andnot_ps(positive, above)));
            high = _mm_max_ps(high, _mm_or_ps(_mm_and_ps(counted, v), _mm_andnot_ps(counted, below)));
        }
        p += body;
        for (int32_t x = body; x < width; ++x, p += channels) {
            double v;
            // With one or two channels the first is the luminance, and +infinity is accepted as a
            // maximum.
            if (channels < 3) {
                if (std::isnan(p[0])) continue;
                v = p[0];
            } else {
                // A colour pixel with a NaN or +infinity in any of its first three channels is
                // skipped whole. Channels past the third are ignored.
                const float r = p[0], g = p[1], b = p[2];
                if (std::isnan(r) || std::isnan(g) || std::isnan(b) || r > FLT_MAX || g > FLT_MAX || b > FLT_MAX)
                    continue;
                // The weights add up to 0.99939385, so white at 1, 1, 1 measures slightly below 1.
                // The sum is formed in double.
                v = (0.67023428 * double(g) + 0.265068 * double(r)) + 0.06409157 * double(b);
            }
            if (v < minimum && v > 0) minimum = v;
            if (!(maximum > v)) maximum = v;
        }
    }
    // The lanes gather over all the rows and are folded in once here. A lane without a positive
    // sample still holds +infinity and cannot lower the minimum.
    if (body == 0) return;
    alignas(16) float lows[4], highs[4];
    _mm_store_ps(lows, low);
    _mm_store_ps(highs, high);
    for (int lane = 0; lane < 4; ++lane) {
        if (lows[lane] < minimum) minimum = lows[lane];
        if (!(maximum > highs[lane])) maximum = highs[lane];
    }
}

void getLuminanceRange(ImageBuffer& buffer, double& minimum, double& maximum) {
    Range result{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    // The kernel reads 32-bit floats: integer samples would be read past
    // their rows.
    if (buffer.getBitsPerSample() == 32 && buffer.getSampleFormat() == sampleFormatFloat) {
        // A separate starting value, since mergeRanges writes into result itself.
        const Range initial = result;
        RegionReduction reduction{&result, sizeof(Range), &initial, mergeRanges};
        forEachRegion({&buffer}, rangeOfRegion, nullptr, nullptr, &reduction);
    }
    minimum = result.minimum;
    maximum = result.maximum;
}

// A range of 0.5 to 64 gives 128. With only zeros the result is 0, and with an empty range, as for
// integer samples, it is NaN; callers have to expect both.
double getDynamicRange(ImageBuffer& buffer) {
    double minimum, maximum;
    getLuminanceRange(buffer, minimum, maximum);
    return maximum / minimum;
}

void applyExposure(const float* source, int64_t sourceRowSkip, float* destination, int64_t destinationRowSkip,
                   int32_t width, int32_t height, uint64_t channels, float exposure, float offset) {
    applyExposureKernel(ExposureKernel::sse2, source, sourceRowSkip, destination, destinationRowSkip, width, height,
                        channels, exposure, offset, false);
}

void applyLuminanceExposure(const float* source, int64_t sourceRowSkip, float* destination,
                            int64_t destinationRowSkip, int32_t width, int32_t height, uint64_t channels,
                            float exposure, float offset) {
    applyExposureKernel(ExposureKernel::sse2, source, sourceRowSkip, destination, destinationRowSkip, width, height,
                        channels, exposure, offset, true);
}

void applyExposureKernel(ExposureKernel kernel, const float* source, int64_t sourceRowSkip, float* destination,
                         int64_t destinationRowSkip, int32_t width, int32_t height, uint64_t channels,
                         float exposure, float offset, bool luminanceOnly) {
    // Two channels expose the first and copy the second; four or more expose the first three and
    // copy the rest. One or three channels have no alpha, so all of them are exposed. The
    // luminance mode touches channel 0 alone.
    const uint32_t colour = channels == 2 ? 0x1u : channels >= 4 ? 0x7u : 0xFFFFFFFFu;
    expose(kernel, source, sourceRowSkip, destination, destinationRowSkip, width, height, channels, exposure,
           offset, luminanceOnly ? 0x1u : colour);
}

} // namespace helioscribe::image
