// terrwyn: the adaptive logarithmic operator. Luminance, scaled by the
// image's log-average, is mapped by a logarithm whose base moves between 2
// and 10 with the pixel's brightness relative to the brightest pixel; colour
// travels through Y, x, y. The statistics come from the first prepared image.

#include "hssdk/FastMath.h"
#include "hssdk/ImageUtil.h"
#include "hssdk/Tonemap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using helioscribe::image::LockedRegion;
using hssdk::regionRow;
using hssdk::RegionJob;

enum StringId : uint32_t {
    labelExposure = 32902,
    labelBias = 32903,
    labelShadow = 32904,
    labelContrast = 32905,
};

constexpr double blackLogTerm = -10.680016342035124;  // ln 0.000023
// Added before every logarithm, so that a black pixel gives blackLogTerm and not negative
// infinity.
constexpr double luminanceOffset = 0.000023;

// The accumulator of the statistics pass. sumOfMeans adds one mean log luminance per region and
// count the number of regions, so their quotient is a mean of region means.
struct LuminanceStatistics {
    double maximum;
    double minimum;
    double sumOfMeans;
    uint64_t count;
};

// One- and two-channel pixels count their first channel as the luminance.
void luminanceStatisticsRegion(RegionJob* job) {
    const LockedRegion* region = job->regions[0];
    const uint64_t n = region->descriptor->channels;
    double maximum = -std::numeric_limits<double>::infinity();
    double minimum = std::numeric_limits<double>::infinity();
    double sum = 0.0;
    for (int32_t y = 0; y < region->height; ++y) {
        const float* p = regionRow(region, y);
        for (int32_t x = 0; x < region->width; ++x, p += n) {
            double luminance;
            double logTerm;
            if (n >= 3) {
                luminance = std::max(0.265068 * p[0] + 0.67023428 * p[1] + 0.06409157 * p[2], 0.0);
                // Tests X + Y + Z: the coefficients are the sums of the X and Z rows used in
                // rgbToYxy. A pixel without a positive total, or with NaN in it, counts as black,
                // just as rgbToYxy writes it as black.
                if (luminance + 0.5382552 * p[0] + 0.4466964 * p[1] + 1.00479042 * p[2] > 0.0) {
                    logTerm = hssdk::math::log(luminance + luminanceOffset);
                } else {
                    luminance = 0.0;
                    logTerm = blackLogTerm;
                }
            } else {
                luminance = std::max(double(p[0]), 0.0);
                logTerm = hssdk::math::log(luminance + luminanceOffset);
            }
            maximum = std::max(maximum, luminance);
            minimum = std::min(minimum, luminance);
            sum += logTerm;
        }
    }
    auto* statistics = static_cast<LuminanceStatistics*>(job->reductionData);
    statistics->maximum = std::max(statistics->maximum, maximum);
    statistics->minimum = std::min(statistics->minimum, minimum);
    // Each region contributes its mean with equal weight, whatever its size: means of -2 and -4
    // give -3 even if one region is a narrow strip at the edge.
    statistics->sumOfMeans += sum / (double(region->width) * region->height);
    statistics->count += 1;
}

void mergeLuminanceStatistics(hssdk::RegionReductionSummary* summary) {
    auto* result = static_cast<LuminanceStatistics*>(summary->result);
    for (uint64_t i = 0; i < summary->count; ++i) {
        const auto* copy = static_cast<const LuminanceStatistics*>(summary->copies[i]);
        result->maximum = std::max(result->maximum, copy->maximum);
        result->minimum = std::min(result->minimum, copy->minimum);
        result->sumOfMeans += copy->sumOfMeans;
        result->count += copy->count;
    }
}

// Writes luminance and the chromaticities x and y into channels 0 to 2, so the mapping can change
// the luminance alone and yxyToRgb can restore the colour. Source and destination may be the same
// pixels, for r, g and b are read before anything is written.
void rgbToYxy(const LockedRegion* source, const LockedRegion* destination) {
    const uint64_t n = source->descriptor->channels;
    for (int32_t y = 0; y < source->height; ++y) {
        const float* in = regionRow(source, y);
        float* out = regionRow(destination, y);
        if (n < 3) {
            // Images of fewer than three channels have no colour to convert; their rows are copied
            // as they are, and channel 0 serves as the luminance.
            if (in != out) std::memmove(out, in, sizeof(float) * n * source->width);
            continue;
        }
        for (int32_t x = 0; x < source->width; ++x, in += n, out += n) {
            const float r = in[0], g = in[1], b = in[2];
            const float cx = 0.5141364f * r + 0.3238786f * g + 0.16036376f * b;
            const float cy = 0.265068f * r + 0.67023428f * g + 0.06409157f * b;
            const float cz = 0.0241188f * r + 0.1228178f * g + 0.84442663f * b;
            const double luminance = std::max(double(cy), 0.0);
            const double w = cx + luminance + cz;
            // A total that is zero, negative or NaN has no chromaticity, and writing zeros keeps
            // the division away from it.
            if (w > 0.0) {
                out[0] = float(luminance);
                out[1] = float(std::max(cx / w, 0.0));
                out[2] = float(std::max(luminance / w, 0.0));
            } else {
                out[0] = out[1] = out[2] = 0.0f;
            }
            for (uint64_t c = 3; c < n; ++c) out[c] = in[c];
        }
    }
}

// Channel 0 of every pixel. A black or unmeasured image (no positive finite
// maximum) maps to 0.
void mapLogarithmic(const LockedRegion* region, double maximum, double logAverage, double bias) {
    const uint64_t n = region->descriptor->channels;
    const bool usable = std::isfinite(maximum) && maximum > 0.0 && std::isfinite(logAverage);
    const double average = double(std::exp((long double)logAverage));
    // The factor is 1 / ln 0.5, so this is the logarithm of bias to base 0.5, and a pixel at half
    // the maximum gets the power bias. At bias 0.9 the exponent is about 0.152. It is positive for
    // any bias between 0 and 1.
    const double exponent = -1.4426950408889634 * std::log(bias);
    // The brightest pixel has power 1 and thus base 10, where numerator and denominator agree, so
    // luminance equal to maximum maps to 1.
    const double divider = std::log10(maximum / average + 1.0);
    for (int32_t y = 0; y < region->height; ++y) {
        float* p = regionRow(region, y);
        for (int32_t x = 0; x < region->width; ++x, p += n) {
            if (!usable) {
                p[0] = 0.0f;
                continue;
            }
            const double luminance = p[0];
            const double relative = luminance / maximum;
            const double power = relative == 0.0 ? 0.0 : hssdk::math::pow(relative, exponent);
            // The base of the logarithm runs from 2 for black to 10 for the maximum. At bias 0.9,
            // half the maximum uses base 2 + 8 * 0.9 = 9.2. Lower bases lift the dark pixels,
            // while the bright ones are compressed more.
            p[0] = float(hssdk::math::log(1.0 + luminance / average) /
                         (divider * hssdk::math::log(2.0 + 8.0 * power)));
        }
    }
}

// Works in place and needs at least three channels; further channels are left alone.
void yxyToRgb(const LockedRegion* region) {
    const uint64_t n = region->descriptor->channels;
    for (int32_t y = 0; y < region->height; ++y) {
        float* p = regionRow(region, y);
        for (int32_t x = 0; x < region->width; ++x, p += n) {
            const double luminance = p[0], cx = p[1], cy = p[2];
            double X = 0.000001, Z = 0.000001;
            // Both chromaticities are divisors below, so pixels with tiny values keep the small X
            // and Z set above.
            if (luminance > 0.000001 && cx > 0.000001 && cy > 0.000001) {
                X = cx * luminance / cy;
                // X / cx is the total X + Y + Z, and taking off X and Y leaves Z. With luminance
                // 0.5 and both chromaticities 1/3, X and Z are 0.5 too.
                Z = X / cx - X - luminance;
            }
            p[0] = float(2.5651 * X - 1.1665 * luminance - 0.3986 * Z);
            p[1] = float(-1.0217 * X + 1.9777 * luminance + 0.0439 * Z);
            p[2] = float(0.0753 * X - 0.2543 * luminance + 1.1892 * Z);
        }
    }
}

void applyContrastGamma(const LockedRegion* region, float gamma) {
    // Contrast 0 gives gamma 1, an exponent that changes nothing, so the costly pass is skipped.
    if (!(gamma < 0.9999999f)) return;
    const uint64_t n = region->descriptor->channels;
    const float exponent = 1.0f / gamma;
    // A fourth channel is not raised. Images with another channel count have all their channels
    // raised.
    const uint64_t raised = n == 4 ? 3 : n;
    for (int32_t y = 0; y < region->height; ++y) {
        float* p = regionRow(region, y);
        for (int32_t x = 0; x < region->width; ++x, p += n)
            for (uint64_t c = 0; c < raised; ++c)
                if (p[c] != 0.0f) p[c] = float(hssdk::math::pow(p[c], exponent));
    }
}

class LogmapTmo : public hssdk::Tonemap {
public:
    // The parameters are chained from the last to the first, since each takes the address of the
    // one after it: the list runs exposure, bias, shadow, contrast.
    LogmapTmo() {
        contrast_.set("contrast", labelContrast, "0.0|1.0", 0.0, nullptr);
        shadow_.set("shadow", labelShadow, "-4.0|4.0", 0.0, &contrast_.descriptor);
        bias_.set("bias", labelBias, "0.0|1.0", 0.7670672462285861, &shadow_.descriptor);
        exposure_.set("exposure", labelExposure, "-6.0|6.0", -2.64, &bias_.descriptor);
        parameters_ = {&exposure_.descriptor, "logmap"};
    }

    // Must run before processRegion, because every region is mapped with the same maximum and
    // average; statistics taken per region would show as seams. Until then the maximum is 0 and
    // the image maps to black.
    bool prepare(const std::vector<hssdk::ImageBuffer>& sources) override {
        if (sources.empty()) return false;
        const LuminanceStatistics start{-std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::infinity(), 0.0, 0};
        LuminanceStatistics result = start;
        const hssdk::RegionReduction reduction{{&result, sizeof start, &start, mergeLuminanceStatistics}};
        if (!hssdk::ImageUtil::forEachRegion({sources[0]}, luminanceStatisticsRegion, nullptr, nullptr, 0, nullptr,
                                             nullptr, nullptr, &reduction))
            return false;
        maximumLuminance_ = result.maximum;
        meanLogLuminance_ = result.count ? result.sumOfMeans / double(result.count) : 0.0;
        return true;
    }

    hssdk::TonemapParameterSet* getParameters() override { return &parameters_; }

    void processRegion(RegionJob* job) override {
        const LockedRegion* source = job->regions[0];
        const LockedRegion* destination = job->regions[1];
        const uint64_t n = source->descriptor->channels;
        // From here on all steps work in place on the destination, and the source is not read
        // again.
        rgbToYxy(source, destination);
        const double exposure = exposure_.descriptor.value;
        // Applied before the mapping, while maximum and average remain those of the unexposed
        // image. If they were scaled along with it, the exposure would cancel out.
        if (exposure != 0.0)
            hssdk::ImageUtil::applyLuminanceExposure(static_cast<float*>(destination->data), destination->rowSkip,
                                                     static_cast<float*>(destination->data), destination->rowSkip,
                                                     destination->width, destination->height, n, float(exposure),
                                                     0.0f);
        // The average is a logarithm here, so shadow 1 divides it by e, about 2.7, which lifts the
        // dark tones while the maximum still maps to 1. The bias parameter 0 to 1 becomes 0.6 to
        // 0.9911; the default gives 0.9.
        mapLogarithmic(destination, maximumLuminance_, meanLogLuminance_ - shadow_.descriptor.value,
                       0.3911 * bias_.descriptor.value + 0.6);
        if (n > 2) yxyToRgb(destination);
        // Contrast 0 to 1 becomes gamma 1 down to 0.6. At contrast 0.5, gamma is 0.8 and the
        // exponent 1.25, so 0.5 darkens to about 0.42 while 1 stays 1.
        applyContrastGamma(destination, float((1.0 - contrast_.descriptor.value) * 0.4 + 0.6));
    }

private:
    hssdk::TonemapParameterSet parameters_{};
    hssdk::OwnedTonemapParameter exposure_;
    hssdk::OwnedTonemapParameter bias_;
    hssdk::OwnedTonemapParameter shadow_;
    hssdk::OwnedTonemapParameter contrast_;
    double meanLogLuminance_ = 0.0;
    double maximumLuminance_ = 0.0;
};

class LogmapFactory : public hssdk::TonemapFactory {
public:
    // Each call makes an operator with its own parameters and statistics, which the caller then
    // owns.
    hssdk::Tonemap* create() override { return new LogmapTmo; }
    const char* getName() override { return "Adaptive Logarithmic"; }
};

class LogmapPlugIn : public hssdk::TonemapPlugIn {
public:
    const char* description() override { return "Logmap Tone Mapper"; }
    const char* getClassName() override { return "hssdk::Logmap"; }
    hssdk::TonemapFactory* getFactory() override { return &factory_; }

private:
    LogmapFactory factory_;
};

LogmapPlugIn plugIn;

} // namespace
