#include "helioscribe/image/Luminance.h"

#include "helioscribe/image/RegionRunner.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace helioscribe::image {

namespace {

struct Range {
    double minimum;
    double maximum;
};

void mergeRange(Range& into, double minimum, double maximum) {
    if (!(minimum >= into.minimum)) into.minimum = minimum;
    if (maximum > into.maximum) into.maximum = maximum;
}

void rangeOfRegion(RegionJob* job) {
    const LockedRegion* region = job->regions[0];
    if (!region) return;
    Range found{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    getPixelLuminanceRange(static_cast<const float*>(region->data), region->rowSkip, region->width, region->height,
                           region->descriptor->channels, found.minimum, found.maximum);
    mergeRange(*static_cast<Range*>(job->reductionData), found.minimum, found.maximum);
}

void mergeRanges(RegionReductionSummary* summary) {
    auto result = static_cast<Range*>(summary->result);
    for (uint64_t i = 0; i < summary->count; ++i) {
        const Range& worker = *static_cast<const Range*>(summary->copies[i]);
        mergeRange(*result, worker.minimum, worker.maximum);
    }
}

// Exposes the channels `exposed` says (bit k: channel k), copies the rest.
void expose(const float* source, int64_t sourceRowSkip, float* destination, int64_t destinationRowSkip, int32_t width,
            int32_t height, uint64_t channels, float exposure, float offset, uint32_t exposed) {
    const float factor = float(std::exp2(static_cast<long double>(exposure)));
    const auto* in = reinterpret_cast<const uint8_t*>(source);
    auto* out = reinterpret_cast<uint8_t*>(destination);
    const int64_t inRow = int64_t(width) * int64_t(channels) * 4 + (sourceRowSkip & ~int64_t(3));
    const int64_t outRow = int64_t(width) * int64_t(channels) * 4 + (destinationRowSkip & ~int64_t(3));
    for (int32_t y = 0; y < height; ++y, in += inRow, out += outRow) {
        auto s = reinterpret_cast<const float*>(in);
        auto d = reinterpret_cast<float*>(out);
        for (int32_t x = 0; x < width; ++x)
            for (uint64_t k = 0; k < channels; ++k, ++s, ++d) {
                if (k < 32 && (exposed >> k & 1))
                    *d = factor * (*s + offset);
                else
                    std::memmove(d, s, sizeof(float));
            }
    }
}

} // namespace

void getPixelLuminanceRange(const float* pixels, int64_t rowSkip, int32_t width, int32_t height, uint64_t channels,
                            double& minimum, double& maximum) {
    minimum = std::numeric_limits<double>::infinity();
    maximum = -std::numeric_limits<double>::infinity();
    if (channels == 0 || height <= 0 || width <= 0) return;
    const auto* row = reinterpret_cast<const uint8_t*>(pixels);
    const int64_t rowBytes = int64_t(width) * int64_t(channels) * 4 + rowSkip;
    for (int32_t y = 0; y < height; ++y, row += rowBytes) {
        const auto* p = reinterpret_cast<const float*>(row);
        for (int32_t x = 0; x < width; ++x, p += channels) {
            double v;
            if (channels < 3) {
                if (std::isnan(p[0])) continue;
                v = p[0];
            } else {
                const float r = p[0], g = p[1], b = p[2];
                if (std::isnan(r) || std::isnan(g) || std::isnan(b) || r > FLT_MAX || g > FLT_MAX || b > FLT_MAX)
                    continue;
                v = (0.67023428 * double(g) + 0.265068 * double(r)) + 0.06409157 * double(b);
            }
            if (v < minimum && v > 0) minimum = v;
            if (!(maximum > v)) maximum = v;
        }
    }
}

void getLuminanceRange(ImageBuffer& buffer, double& minimum, double& maximum) {
    Range result{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    // The kernel reads 32-bit floats: integer samples would be read past
    // their rows.
    if (buffer.getBitsPerSample() == 32 && buffer.getSampleFormat() == sampleFormatFloat) {
        const Range initial = result;
        RegionReduction reduction{&result, sizeof(Range), &initial, mergeRanges};
        forEachRegion({&buffer}, rangeOfRegion, nullptr, nullptr, &reduction);
    }
    minimum = result.minimum;
    maximum = result.maximum;
}

double getDynamicRange(ImageBuffer& buffer) {
    double minimum, maximum;
    getLuminanceRange(buffer, minimum, maximum);
    return maximum / minimum;
}

void applyExposure(const float* source, int64_t sourceRowSkip, float* destination, int64_t destinationRowSkip,
                   int32_t width, int32_t height, uint64_t channels, float exposure, float offset) {
    const uint32_t exposed = channels == 2 ? 0x1u : channels >= 4 ? 0x7u : 0xFFFFFFFFu;
    expose(source, sourceRowSkip, destination, destinationRowSkip, width, height, channels, exposure, offset, exposed);
}

void applyLuminanceExposure(const float* source, int64_t sourceRowSkip, float* destination,
                            int64_t destinationRowSkip, int32_t width, int32_t height, uint64_t channels,
                            float exposure, float offset) {
    expose(source, sourceRowSkip, destination, destinationRowSkip, width, height, channels, exposure, offset, 0x1u);
}

} // namespace helioscribe::image
