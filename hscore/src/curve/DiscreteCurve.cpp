/*
 * Implements curves held as tables of evenly spaced values over [0, 1], as doubles in
 * DiscreteCurve and as bytes in DisplayCurve. A DiscreteCurve is filled from given numbers, by
 * sampling or inverting another curve, or from a curve file. Evaluation clamps x, scales it to an
 * index and interpolates between neighbours; an empty table gives 0. A DisplayCurve is computed
 * once from a DiscreteCurve through evaluateWithSpan and then uses only its own bytes.
 */
#include "helioscribe/curve/DiscreteCurve.h"

#include "helioscribe/curve/CurveFile.h"

#include <cmath>

namespace helioscribe::curve {

namespace {

// x clamped to [0, 1]; NaN gives 1.
double clampPosition(double x) {
    // The order of the operands matters: a comparison with NaN is false, so NaN takes the 1.0
    // branch.
    double t = x < 1.0 ? x : 1.0;
    return t > 0.0 ? t : 0.0;
}

} // namespace

DiscreteCurve::DiscreteCurve() : values_(buildCurve([] { return CurveValues<double>(); })) {}

DiscreteCurve::DiscreteCurve(const std::vector<double>& samples)
    : values_(buildCurve([&] { return CurveValues<double>(samples); })) {}

DiscreteCurve DiscreteCurve::createSampled(const Curve& curve, uint64_t n) {
    return DiscreteCurve(buildCurve([&] {
        std::vector<double> samples(n);
        // Positions accumulate, as every table of the library is sampled.
        const double step = 1.0 / double(n - 1);
        double x = 0.0;
        for (uint64_t i = 0; i < n; ++i, x += step) {
            double y = curve.evaluate(x);
            // Has to come before the clamping, because std::max and std::min in this order would
            // let NaN through.
            if (std::isnan(y)) y = 0.0;
            samples[i] = std::min(std::max(y, 0.0), 1.0);
        }
        return CurveValues<double>(std::move(samples));
    }));
}

DiscreteCurve DiscreteCurve::createInverse(const Curve& curve, uint64_t n) {
    return DiscreteCurve(buildCurve([&] {
        std::vector<double> table(n, 0.0);
        if (n == 0) return CurveValues<double>(std::move(table));
        const double m = double(n - 1);
        const double step = 1.0 / m;
        // Sampling: where the curve passes each level. A curve that stays
        // below 1 is followed past x = 1 until the evaluation cap.
        double x = 0.0;
        for (uint64_t evaluations = 0;; x += step) {
            const double y = curve.evaluate(x);
            // The level is truncated to an index, and a later x with the same index overwrites an
            // earlier one. For y = x * x and n = 5 the entries become 0.25, 0.5, 0.75, empty and
            // 1; the filling below then sets the empty one to 0.75.
            if (y >= 0.0 && y <= 1.0) table[uint64_t(m * y)] = x;
            if (++evaluations >= 100 * n || y >= 1.0 || std::isnan(y)) break;
        }
        // Filling: an entry of 0 is empty. Gaps before a later level are
        // interpolated; a gap that reaches the last entry, or follows a
        // level of 1 or more, keeps the value before it.
        uint64_t k = 0;
        while (k < n && table[k] == 0.0) ++k;
        // No level was met, so the table stays all zero. Otherwise the entries before the first
        // level keep their 0.
        if (k == n) return CurveValues<double>(std::move(table));
        uint64_t prev = k;
        double v = table[k];
        for (++k; k < n; ++k) {
            if (table[k] != 0.0) {
                prev = k;
                v = table[k];
                continue;
            }
            if (v >= 1.0) {
                table[k] = v;
                continue;
            }
            uint64_t next = k + 1;
            while (next < n && table[next] == 0.0) ++next;
            if (next >= n - 1) {
                table[k] = v;
                continue;
            }
            const double slope = (table[next] - v) / double(next - prev);
            const double base = v - double(prev) * slope;
            // Fills the whole gap at once; the outer loop then meets these entries as ordinary
            // levels. With 0.2 at index 1 and 0.8 at index 4 of 8, the slope is 0.2 and the base
            // 0, giving 0.4 and 0.6.
            for (uint64_t j = prev + 1; j < next; ++j) table[j] = double(j) * slope + base;
        }
        return CurveValues<double>(std::move(table));
    }));
}

double DiscreteCurve::interpolate(double x, double lastIndex) const {
    const std::vector<double>& s = values_.values();
    const uint64_t n = s.size();
    if (n == 0) return 0.0;
    // With five samples and lastIndex 4, x = 0.9 gives d = 3.6, which rounds to 4 and returns the
    // last sample. x = 0.8 gives 3.2 and interpolates between samples 3 and 4. A single sample is
    // returned for every x.
    const double d = clampPosition(x) * lastIndex;
    // Rounded half up: the last half interval is the last sample itself.
    if (uint64_t(d + 0.5) == n - 1) return s[n - 1];
    const uint64_t f = uint64_t(d);
    const double slope = s[f + 1] - s[f];
    return (d * slope + s[f]) - slope * double(f);
}

double DiscreteCurve::evaluate(double x) const { return interpolate(x, double(size()) - 1.0); }

double DiscreteCurve::evaluateWithSpan(double x, double span) const {
    return interpolate(x, span != 0.0 ? span - 1.0 : double(size()) - 1.0);
}

void DiscreteCurve::append(double v) {
    buildCurve([&] { values_.values().push_back(v); });
}

void DiscreteCurve::load(const char* fileName, const char* curveName) {
    // The block is read completely before values_ is assigned, so a failed load leaves the curve
    // as it was.
    values_ = CurveValues<double>(loadCurveValues(fileName, curveName));
}

void DiscreteCurve::save(const char* fileName, const char* curveName, const char* mode) const {
    saveCurveBlock(fileName, curveName, mode, "discrete", values_.values());
}

Curve* DiscreteCurveFactory::create(const std::vector<double>& values) {
    return buildCurve([&] { return new DiscreteCurve(values); });
}

DisplayCurve::DisplayCurve() : values_(buildCurve([] { return CurveValues<uint8_t>(); })) {}

DisplayCurve::DisplayCurve(const DiscreteCurve& source, double multiplier, uint64_t length, double span)
    : values_(buildCurve([&] {
          const uint64_t count = length > 0 && length < source.size() ? length : source.size();
          // The grid sets the step here and the scale inside evaluateWithSpan, so the two cancel:
          // with a grid of 8 and four bytes, x runs from 0 to 3/7 and the positions come out near
          // 0, 1, 2 and 3.
          const double grid = span != 0.0 ? span : multiplier * double(count);
          const double step = 1.0 / (grid - 1.0);
          std::vector<uint8_t> bytes(count);
          double x = 0.0;
          for (uint64_t i = 0; i < count; ++i, x += step) {
              const double scaled = 255.0 * source.evaluateWithSpan(x, grid) + 0.5;
              // Adding 0.5 rounds to nearest: 0.5 gives 128. NaN fails both comparisons and
              // becomes 0, so it never reaches the cast.
              bytes[i] = scaled >= 255.0 ? 255 : scaled > 0.0 ? uint8_t(scaled) : 0;
          }
          return CurveValues<uint8_t>(std::move(bytes));
      })) {}

double DisplayCurve::evaluate(double x) const {
    const std::vector<uint8_t>& b = values_.values();
    const uint64_t n = b.size();
    if (n == 0) return 0.0;
    const double d = clampPosition(x) * double(n - 1);
    // Truncated: only the very end is the last byte itself.
    const uint64_t f = uint64_t(d);
    // Also keeps b[f + 1] inside the table, and covers a table of one byte. The result is on the
    // byte scale, 0 to 255.
    if (f == n - 1) return b[n - 1];
    const double slope = double(b[f + 1]) - double(b[f]);
    return (d * slope + double(b[f])) - slope * double(f);
}

void DisplayCurve::append(uint8_t v) {
    buildCurve([&] { values_.values().push_back(v); });
}

} // namespace helioscribe::curve
