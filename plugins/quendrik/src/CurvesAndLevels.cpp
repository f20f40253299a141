/*
 * Applies tone curves and black and white points in place to interleaved float samples, and counts
 * samples into histograms. Rows are located by rowOf and values become bins through binOf. The
 * levels and the levelled-luminance count both build their points with LevelPair, so both use the
 * same clamping. Nothing is kept between calls, and the histogram functions add to the counts they
 * are given, so clearing is up to the caller.
 */
#include "helioscribe/quendrik/CurvesAndLevels.h"

#include <type_traits>
#include <utility>

namespace helioscribe::quendrik {

namespace {

// The stride is in bytes and is rounded down to a multiple of 4, so that a row starts a whole
// number of floats after the first: 4099 counts as 4096. Byte takes over the const of Sample,
// which lets one template serve read-only and writable rows.
template <typename Sample>
Sample* rowOf(Sample* samples, size_t rowStride, int y) {
    using Byte = std::conditional_t<std::is_const_v<Sample>, const char, char>;
    return reinterpret_cast<Sample*>(reinterpret_cast<Byte*>(samples) + size_t(y) * (rowStride & ~size_t(3)));
}

// Colour images use red, green and blue; grey ones (with or without alpha)
// their first sample.
int usedChannels(int channels) { return channels >= 3 ? 3 : 1; }

// A black and white point made usable: each kept inside [0, 1] with room
// between them, in order.
struct LevelPair {
    // Points 0.2 and 0.7 give scale 2, so 0.45 maps to 0.5. Reversed points such as 0.8 and 0.3
    // are put in order before the scale is taken, which keeps it from turning negative.
    LevelPair(float low, float high) {
        low = low < 0.0f ? 0.0f : low >= 0.999f ? 0.999f : low;
        high = high >= 1.0f ? 1.0f : high <= 0.001f ? 0.001f : high;
        if (high < low) std::swap(low, high);
        this->low = low;
        scale = 1.0f / (high - low);
    }
    // Does not clamp: a value above the white point comes out above 1, one below the black point
    // negative.
    float apply(float v) const { return (v - low) * scale; }

    float low;
    float scale;
};

// Negative results and NaN become 0.
float atLeastZero(float v) { return v > 0.0f ? v : 0.0f; }

// The bin of a value clamped to [0, 1]; NaN counts in bin 0.
long binOf(float x, int bins) {
    // The negated test also catches NaN, which must not reach the integer cast below.
    if (!(x > 0.0f)) return 0;
    if (x >= 1.0f) return bins - 1;
    // Rounds to the nearest bin: 0.5 with 256 bins gives 127.5 + 0.5, bin 128.
    return static_cast<long>(x * float(bins - 1) + 0.5);
}

} // namespace

// A curve's entries are spread evenly over 0 to 1. A channel with a null or empty curve keeps its
// samples, as does a fourth channel.
void applyCurves(float* samples, size_t rowStride, int width, int height, int channels, const CurveTable* curves) {
    for (int c = 0; c < channels && c < 3; ++c) {
        const double* curve = curves[c].samples;
        if (!curve || curves[c].count == 0) continue;
        const uint64_t last = curves[c].count - 1;
        for (int y = 0; y < height; ++y) {
            float* row = rowOf(samples, rowStride, y);
            for (int x = 0; x < width; ++x) {
                float& v = row[size_t(x) * channels + c];
                if (!(v > 0.0f)) {
                    v = float(curve[0]);
                } else if (v >= 1.0f) {
                    v = float(curve[last]);
                } else {
                    const float p = v * float(last);
                    const uint64_t k = static_cast<uint64_t>(p);
                    // In float, a value just under 1 can round p up to last, and curve[k + 1]
                    // would then lie past the end. With 5 entries, 0.3 gives p = 1.2, a fifth of
                    // the way from curve[1] to curve[2].
                    v = k >= last ? float(curve[last]) : float(curve[k] + (p - float(k)) * (curve[k + 1] - curve[k]));
                }
            }
        }
    }
}

// Entries 0 to 2 of low and high belong to the colours and entry 3 to the luminance; a grey image
// reads entry 0 alone.
void applyLevels(float* samples, size_t rowStride, int width, int height, int channels, const float* low,
                 const float* high) {
    if (channels <= 0) return;
    if (usedChannels(channels) == 1) {
        const LevelPair grey(low[0], high[0]);
        for (int y = 0; y < height; ++y) {
            float* row = rowOf(samples, rowStride, y);
            for (int x = 0; x < width; ++x) {
                float& v = row[size_t(x) * channels];
                v = atLeastZero(grey.apply(v));
            }
        }
        return;
    }
    const LevelPair colour[3] = {{low[0], high[0]}, {low[1], high[1]}, {low[2], high[2]}};
    const LevelPair luminance(low[3], high[3]);
    for (int y = 0; y < height; ++y) {
        float* row = rowOf(samples, rowStride, y);
        for (int x = 0; x < width; ++x) {
            float* pixel = row + size_t(x) * channels;
            // With colour points 0.2 and 0.7 and luminance points 0 and 0.5, 0.45 becomes 0.5 and
            // then 1. One clamp at the end is enough, since a negative first result stays negative
            // in the second step.
            for (int c = 0; c < 3; ++c) pixel[c] = atLeastZero(luminance.apply(colour[c].apply(pixel[c])));
        }
    }
}

void accumulateHistograms(const float* samples, size_t rowStride, int width, int height, int channels,
                          uint64_t* const* histograms, int bins) {
    if (channels <= 0 || bins <= 0) return;
    const int used = usedChannels(channels);
    for (int y = 0; y < height; ++y) {
        const float* row = rowOf(samples, rowStride, y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < used; ++c) ++histograms[c][binOf(row[size_t(x) * channels + c], bins)];
    }
}

// The luminance points are not applied here. A grey image counts its first sample without levels,
// yet low and high must still hold three entries, because the pairs are built before the pixels
// are visited.
void accumulateLevelledLuminance(const float* samples, size_t rowStride, int width, int height, int channels,
                                 uint64_t* histogram, int bins, const float* low, const float* high) {
    if (channels <= 0 || bins <= 0) return;
    const bool colour = usedChannels(channels) == 3;
    const float weights[3] = {0.3f, 0.59f, 0.11f};
    const LevelPair pairs[3] = {{low[0], high[0]}, {low[1], high[1]}, {low[2], high[2]}};
    for (int y = 0; y < height; ++y) {
        const float* row = rowOf(samples, rowStride, y);
        for (int x = 0; x < width; ++x) {
            const float* pixel = row + size_t(x) * channels;
            float luminance = pixel[0];
            if (colour) {
                luminance = 0.0f;
                // Levelled channels of 0.5, 1 and 0 give 0.15 + 0.59 = 0.74, which is bin 189 of
                // 256.
                for (int c = 0; c < 3; ++c) luminance += weights[c] * pairs[c].apply(pixel[c]);
            }
            ++histogram[binOf(luminance, bins)];
        }
    }
}

} // namespace helioscribe::quendrik
