// Colour balancing: one pass over the records gathers the seven sums of the
// least-squares system for the green and blue scales (red fixed at 1); the
// pixels change only when the system can be solved.

#include "helioscribe/qorvex/ColorBalance.h"

#include "helioscribe/qorvex/MergeTables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace helioscribe::qorvex {

// Per pixel, picks a reference colour among the records and, where the merged pixel is nearly
// grey, adds products of both colours to the sums. The scales alpha and beta minimise the squared
// cross differences alpha G r - R g, beta B r - R b and alpha G b - beta B g, which vanish when
// the scaled pixel is proportional to the reference. scales may be null.
void balanceColors(ExposureSeries& records, float* pixels, double* scales, double upperLevel, double lowerLevel) {
    const size_t n = records.size();
    const int width = records.width(), height = records.height();
    const float upper = static_cast<float>(upperLevel), lower = static_cast<float>(lowerLevel);
    // Levels become fractions of full scale, so upperLevel and lowerLevel must be fractions too.
    const float third = 1.0f / 3.0f, unit = 1.0f / 65535.0f;
    const double neutral = 0.02f;

    std::vector<SampleLayout> layouts(n);
    for (size_t j = 0; j < n; ++j) layouts[j] = records.layout(j);
    std::vector<const uint8_t*> rows(n);
    float sRG = 0, sRB = 0, sGB = 0, qRG = 0, qBG = 0, qRB = 0, qGB = 0;

    records.beginShiftedPass();
    for (int y = 0; y < height; ++y) {
        for (size_t j = 0; j < n; ++j) rows[j] = records.readShiftedLine(j, y);
        for (int x = 0; x < width; ++x) {
            float ref[3], candidate[3];
            for (size_t j = 0; j < n; ++j) {
                // Record 0 is the starting reference without a range check; a later record
                // replaces it only when all its channels lie strictly between the limits and its
                // mean is closer to 0.7. Means of 0.5 and 0.8 are 0.2 and 0.1 away, so the second
                // wins.
                float* target = j == 0 ? ref : candidate;
                for (int c = 0; c < 3; ++c)
                    target[c] = static_cast<float>(level16(layouts[j], rows[j] + x * layouts[j].pixelSize, c)) * unit;
                if (j == 0) continue;
                const bool inRange = std::all_of(candidate, candidate + 3, [&](float v) { return lower < v && v < upper; });
                if (inRange && std::fabs((candidate[0] + candidate[1] + candidate[2]) * third - 0.7f) <
                                   std::fabs((ref[0] + ref[1] + ref[2]) * third - 0.7f))
                    std::copy(candidate, candidate + 3, ref);
            }

            const float* hdr = pixels + (static_cast<size_t>(y) * width + x) * 3;
            const float R = hdr[0], G = hdr[1], B = hdr[2];
            const float m = (R + G + B) * third;
            if (m == 0.0f) continue;
            // Written as a negated test so that NaN, also from infinite radiances, skips the
            // pixel. (1.00, 1.01, 0.99) passes with deviations of at most 0.01; (1.0, 1.1, 0.9)
            // does not.
            if (!(std::fabs(R - m) / static_cast<double>(m) <= neutral &&
                  std::fabs(G - m) / static_cast<double>(m) <= neutral &&
                  std::fabs(B - m) / static_cast<double>(m) <= neutral))
                continue;
            const float r = ref[0], g = ref[1], b = ref[2];
            sRG += G * R * r * g;
            sRB += R * B * b * r;
            sGB += G * B * b * g;
            qRG += r * r * G * G;
            qBG += b * b * G * G;
            qRB += r * r * B * B;
            qGB += g * g * B * B;
        }
    }
    records.endShiftedPass();

    const float p = qRG + qBG, q = qGB + qRB;
    const float det = q * p - sGB * sGB;
    // If no pixel contributed, all sums are 0 and so is det; minus infinity in the scales tells
    // the caller that nothing was balanced.
    if (det == 0.0f || std::isnan(det)) {
        if (scales) scales[0] = scales[1] = scales[2] = -HUGE_VAL;
        return;
    }
    const float alpha = (q * sRG + sRB * sGB) / det;
    const float beta = (p * sRB + sRG * sGB) / det;
    // Dividing by the largest scale keeps every factor at or below 1: alpha 1.25 and beta 0.5 give
    // 0.8, 1 and 0.4.
    const float d = std::max({alpha, beta, 1.0f});
    const float factors[3] = {1.0f / d, alpha / d, beta / d};
    if (scales)
        for (int c = 0; c < 3; ++c) scales[c] = factors[c];
    const size_t values = static_cast<size_t>(width) * height * 3;
    for (size_t i = 0; i < values; ++i) pixels[i] *= factors[i % 3];
}

} // namespace helioscribe::qorvex
