/*
 * Compresses float radiances with the response x / (x + s), where s is a pixel's adaptation raised
 * to a contrast exponent, and holds the measuring before that step and the curve and range steps
 * after it. computeLuminanceStatistics measures in units of a given maximum. adoptSceneKey may
 * then change that unit, so the scale it returns belongs together with the statistics it altered.
 * photoreceptorGlobal and photoreceptorLocal share one template and differ in the average they
 * feed it. Unmeasured pixels stay out of the statistics and are written black. applyCurves and
 * stretchRange work in place.
 */
#include "helioscribe/kesra/Photoreceptor.h"

#include "hssdk/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace helioscribe::kesra {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// x^m for the adaptation: 0^m is 0 (1 for m = 0), a negative x gives NaN
// whatever m is.
double power(double x, double m) {
    if (x > 0.0) return hssdk::math::toFloat::pow(x, m);
    if (x == 0.0) return m == 0.0 ? 1.0 : 0.0;
    return std::numeric_limits<double>::quiet_NaN();
}

// A sum of natural logarithms kept as one product, a mantissa in [0.5, 1)
// and a power of two: one multiplication per term instead of a logarithm.
class LogSum {
public:
    // Expects x > 0. The start value 0.5 * 2^1 is 1, the empty product. add(8) makes the mantissa
    // 4, whose biased exponent is 1025, so 3 moves into exponent_ and the mantissa returns to 0.5:
    // 0.5 * 2^4 = 8.
    void add(double x) {
        mantissa_ *= x;
        uint64_t bits;
        std::memcpy(&bits, &mantissa_, 8);
        const int64_t biased = int64_t(bits >> 52) & 0x7FF;
        if (biased == 0) {  // below the normal range: let frexp scale it
            int e;
            mantissa_ = std::frexp(mantissa_, &e);
            exponent_ += e;
            return;
        }
        exponent_ += biased - 1022;
        // Writing 1022 into the exponent field puts the mantissa back into [0.5, 1), so a long run
        // of factors can neither overflow nor underflow it.
        bits = (bits & ~(uint64_t(0x7FF) << 52)) | (uint64_t(1022) << 52);
        std::memcpy(&mantissa_, &bits, 8);
    }
    // The constant is ln 2. With no terms added the two parts cancel to 0.
    double value() const { return std::log(mantissa_) + double(exponent_) * 0.69314718055994530942; }

private:
    double mantissa_ = 0.5;
    int64_t exponent_ = 1;
};

double rec709(double r, double g, double b) { return (0.7152 * g + 0.2126 * r) + 0.0722 * b; }

// The pixel's adaptation per channel comes from `global(i, channel)`.
template <typename Global>
void photoreceptor(const float* source, float* destination, int32_t width, int32_t height, int32_t channels,
                   double scale, double f, double m, double a, double c, const LuminanceStatistics& statistics,
                   Global global) {
    if (channels < 3) return;
    const size_t count = size_t(width) * size_t(height);
    const size_t stride = size_t(channels);
    // Written as a negation so that a NaN scale takes this branch too. A fourth channel is not
    // written, here or below.
    if (!(scale > 0.0)) {
        for (size_t i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k) destination[i * stride + k] = 0.0f;
        return;
    }
    // A larger f shrinks the adaptation and so brightens the result.
    const double intensity = std::exp(-f);
    // Zero and NaN both ask for the automatic contrast, which depends on ratios of the statistics
    // and so not on their unit.
    if (m == 0.0 || std::isnan(m))
        m = computeAutoContrast(statistics.logAverage, statistics.minimum, statistics.maximum);
    const double inv = 1.0 / scale;
    for (size_t i = 0; i < count; ++i) {
        const float* in = source + i * stride;
        float* out = destination + i * stride;
        if (!isMeasuredPixel(in, channels)) {
            out[0] = out[1] = out[2] = 0.0f;
            continue;
        }
        const double x[3] = {in[0] * inv, in[1] * inv, in[2] * inv};
        const double yc = (1.0 - c) * rec709(x[0], x[1], x[2]);
        // For a grey pixel of 0.25 with f = 0, a = 1 and m = 0.5 the adaptation is 0.25, s is 0.5
        // and the output 0.25 / 0.75, a third. At a = 1 the average is skipped, not multiplied by
        // 0, because 0 times a NaN mean would still be NaN.
        for (int k = 0; k < 3; ++k) {
            // A pixel adapted to itself alone needs no average.
            const double adaptation = intensity * (a * (c * x[k] + yc) + (a == 1.0 ? 0.0 : global(i, k)));
            const double s = power(adaptation, m);
            // A black value stays black, also where its adaptation is 0 too.
            out[k] = x[k] == 0.0 ? 0.0f : float(x[k] / (s + x[k]));
        }
    }
}

} // namespace

// Below three channels the first sample alone decides; a fourth channel has no say.
bool isMeasuredPixel(const float* pixel, int32_t channels) {
    if (channels < 3) return isMeasuredSample(pixel[0]);
    return isMeasuredSample(pixel[0]) && isMeasuredSample(pixel[1]) && isMeasuredSample(pixel[2]);
}

// Gives row-major pixel indices in rising order, not sample offsets.
std::vector<size_t> findUnmeasuredPixels(const float* pixels, int32_t width, int32_t height, int32_t channels) {
    std::vector<size_t> unmeasured;
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i)
        if (!isMeasuredPixel(pixels + i * size_t(channels), channels)) unmeasured.push_back(i);
    return unmeasured;
}

// Includes a fourth channel where that sample is itself measured. Without a measured pixel the
// result is minus infinity.
float getMaximumSample(const float* pixels, int32_t width, int32_t height, int32_t channels) {
    float maximum = -std::numeric_limits<float>::infinity();
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        const float* pixel = pixels + i * size_t(channels);
        if (!isMeasuredPixel(pixel, channels)) continue;
        for (int32_t k = 0; k < channels; ++k)
            if (isMeasuredSample(pixel[k])) maximum = std::max(maximum, pixel[k]);
    }
    return maximum;
}

// The results are relative to `maximum`. Below three channels nothing is measured: the averages
// are NaN, the minimum is infinity and the maximum minus infinity.
LuminanceStatistics computeLuminanceStatistics(const float* pixels, int32_t width, int32_t height,
                                               int32_t channels, double maximum) {
    double logSum = std::numeric_limits<double>::quiet_NaN(), sum = 0.0, minimum = infinity, largest = -infinity;
    double channelLogSum[3], channelCount[3] = {}, count = 0.0;
    for (double& value : channelLogSum) value = std::numeric_limits<double>::quiet_NaN();
    if (channels >= 3) {
        LogSum logs, channelLogs[3];
        const double inv = 1.0 / maximum;
        const size_t pixelCount = size_t(width) * size_t(height);
        for (size_t i = 0; i < pixelCount; ++i) {
            const float* pixel = pixels + i * size_t(channels);
            if (!isMeasuredPixel(pixel, channels)) continue;
            const double x[3] = {pixel[0] * inv, pixel[1] * inv, pixel[2] * inv};
            for (int k = 0; k < 3; ++k) {
                // A logarithm needs a positive value, so each channel keeps its own count, and a
                // zero in red does not drop the pixel from green and blue.
                if (x[k] > 0.0) {
                    channelLogs[k].add(x[k]);
                    channelCount[k] += 1.0;
                }
            }
            const double y = rec709(x[0], x[1], x[2]);
            if (y > 0.0) {
                count += 1.0;
                minimum = std::min(minimum, y);
                largest = std::max(largest, y);
                logs.add(y);
                sum += y;
            }
        }
        logSum = logs.value();
        for (int k = 0; k < 3; ++k) channelLogSum[k] = channelLogs[k].value();
    } else {
        sum = std::numeric_limits<double>::quiet_NaN();
    }
    // The channel means are geometric, `average` is arithmetic over the pixels of positive
    // luminance. A count of 0 makes the quotient 0 / 0, a NaN.
    return {logSum / count,
            sum / count,
            minimum,
            largest,
            std::exp(channelLogSum[0] / channelCount[0]),
            std::exp(channelLogSum[1] / channelCount[1]),
            std::exp(channelLogSum[2] / channelCount[2])};
}

// Moves the unit from the maximum to the log-average luminance. With maximum 8 and logAverage ln
// 0.25 the key is 2 and the factor 4: logAverage becomes 0 and a statistics.maximum of 1 becomes
// 4. If the key is zero, infinite or NaN, the statistics stay untouched and the old maximum is
// returned.
double adoptSceneKey(double maximum, LuminanceStatistics& statistics) {
    const double key = maximum * std::exp(statistics.logAverage);
    if (!(key > 0.0) || !std::isfinite(key)) return maximum;
    const double factor = maximum / key;
    statistics.logAverage += std::log(factor);
    for (double* value : {&statistics.average, &statistics.minimum, &statistics.maximum, &statistics.meanRed,
                          &statistics.meanGreen, &statistics.meanBlue})
        *value *= factor;
    return key;
}

// Yields 0.3 and upwards, reaching 1 when the log average sits at the minimum. For minimum 0.01,
// maximum 1 and log average ln 0.1, k is 0.5 and the result about 0.565.
double computeAutoContrast(double logAverage, double minimum, double maximum) {
    const double logMaximum = std::log(maximum);
    const double spread = logMaximum - std::log(minimum);
    double k = (logMaximum - logAverage) / spread;
    // No spread (a uniform image), no luminance at all, or a log average a
    // rounding step above the maximum: the flattest curve.
    if (!(spread > 0.0) || !std::isfinite(spread) || !(k > 0.0)) k = 0.0;
    return 0.3 + 0.7 * std::pow(k, 1.4);
}

void photoreceptorGlobal(const float* source, float* destination, int32_t width, int32_t height, int32_t channels,
                         double scale, double f, double m, double a, double c,
                         const LuminanceStatistics& statistics) {
    const double means[3] = {statistics.meanRed, statistics.meanGreen, statistics.meanBlue};
    double global[3];
    // A channel without a positive sample has a NaN mean, and c = 0 does not remove it. Its zero
    // samples still come out 0 through the template's test of x[k].
    for (int k = 0; k < 3; ++k) global[k] = (1.0 - a) * (c * means[k] + (1.0 - c) * statistics.average);
    photoreceptor(source, destination, width, height, channels, scale, f, m, a, c, statistics,
                  [&](size_t, int k) { return global[k]; });
}

// `map` holds one luminance per pixel in the units of `source`. It takes the place of the average
// and is divided by `scale` here, while the means are already in that unit.
void photoreceptorLocal(const float* source, float* destination, int32_t width, int32_t height, int32_t channels,
                        double scale, double f, double m, double a, double c,
                        const LuminanceStatistics& statistics, const float* map) {
    const double means[3] = {statistics.meanRed, statistics.meanGreen, statistics.meanBlue};
    const double inv = 1.0 / scale;
    photoreceptor(source, destination, width, height, channels, scale, f, m, a, c, statistics,
                  [&](size_t i, int k) { return (1.0 - a) * (c * means[k] + (1.0 - c) * (double(map[i]) * inv)); });
}

void applyCurves(float* pixels, int32_t width, int32_t height, int32_t channels,
                 const hssdk::DiscreteCurve* const curves[3]) {
    const double* const tables[3] = {curves[0]->getData(), curves[1]->getData(), curves[2]->getData()};
    // The first curve's size serves for all three, so the others need at least as many entries.
    applyCurves(pixels, width, height, channels, tables, curves[0]->getSize());
}

void applyCurves(float* pixels, int32_t width, int32_t height, int32_t channels, const double* const tables[3],
                 uint64_t size) {
    // An unsigned size of 0 would wrap around in the subtraction below.
    if (size == 0) return;
    const int32_t n = int32_t(size - 1);
    const float nf = float(n);
    const size_t count = size_t(width) * size_t(height);
    for (int k = 0; k < std::min(channels, 3); ++k) {
        const double* table = tables[k];
        for (size_t p = 0; p < count; ++p) {
            float& sample = pixels[p * size_t(channels) + k];
            float v = sample <= 1.0f ? sample : 1.0f;  // NaN reads as 1
            v = std::max(v, 0.0f);
            const float t = v * nf;
            const int32_t i = int32_t(t);
            // A sample of 1 lands on the last entry; interpolating there would read table[n + 1].
            if (i >= n) {
                sample = float(table[n]);
            } else {
                const float d0 = float(table[i]);
                const float diff = float(table[i + 1]) - d0;
                // Linear interpolation: with three entries and v = 0.75, t is 1.5 and i is 1,
                // which gives the middle of table[1] and table[2].
                sample = t * diff + d0 - float(i) * diff;
            }
        }
    }
}

// Maps [low, high] to [0, 1]: with 0.2 and 0.7 a sample of 0.45 becomes 0.5. Values above `high`
// exceed 1, while negative results, and NaN, become 0.
void stretchRange(float* pixels, int32_t width, int32_t height, int32_t channels, float low, float high) {
    float lo = std::max(low, 0.0f);
    if (lo >= 0.999f) lo = 0.999f;
    float hi = std::min(high, 1.0f);
    if (hi <= 0.001f) hi = 0.001f;
    if (lo > hi) std::swap(lo, hi);
    // For the full range, or none, the samples keep even their values outside [0, 1].
    if ((hi >= 1.0f && lo <= 0.0f) || !(hi > lo)) return;
    const double scale = 1.0 / (double(hi) - double(lo));
    // The fourth of four channels is left as it is.
    const int32_t stretched = channels == 4 ? 3 : channels;
    const size_t count = size_t(width) * size_t(height);
    for (size_t p = 0; p < count; ++p) {
        float* pixel = pixels + p * size_t(channels);
        for (int32_t k = 0; k < stretched; ++k) pixel[k] = float(std::max(0.0, (pixel[k] - lo) * scale));
    }
}

} // namespace helioscribe::kesra
