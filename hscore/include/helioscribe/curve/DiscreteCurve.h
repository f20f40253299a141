#pragma once
// Table curves. A discrete curve holds samples s[0..n-1], sample i standing
// for the position i/(n-1), read with linear interpolation; it carries
// camera responses, their inverses and transfer curves, and is read from and
// written to curve files. A display curve holds bytes made from a discrete
// curve for 8-bit display lookups; files cannot hold it.
//
// Copies share their values (see Curve.h). Indices have no bounds test.
// Every construction that allocates turns std::exception into
// CurveException with the same text.

#include "helioscribe/curve/Curve.h"

#include <cstdint>
#include <vector>

namespace helioscribe::curve {

class DiscreteCurve : public Curve {
public:
    DiscreteCurve();
    explicit DiscreteCurve(const std::vector<double>& samples);
    explicit DiscreteCurve(NoValues) : values_(noValues) {}

    // n samples of any curve at positions accumulated in steps of 1/(n-1),
    // each clamped to [0, 1] (NaN gives 0).
    static DiscreteCurve createSampled(const Curve& curve, uint64_t n);
    // An n-entry table whose entry i is the position at which the curve
    // reaches i/(n-1), gaps filled from their neighbours.
    static DiscreteCurve createInverse(const Curve& curve, uint64_t n);

    // x clamped to [0, 1] (NaN gives 1); the last half interval gives the
    // last sample exactly. 0 for a curve without samples.
    double evaluate(double x) const override;
    const char* getTypeName() const override { return "discrete"; }
    void save(const char* fileName, const char* curveName, const char* mode) const override;

    // evaluate over a grid of `span` positions instead of size() (0 keeps
    // size()); the caller keeps x (span - 1) at most size() - 1.
    double evaluateWithSpan(double x, double span) const;
    uint64_t size() const { return values_.values().size(); }
    // Valid until the samples change.
    double* data() const { return values_.values().data(); }
    double getValue(uint64_t i) const { return values_.values()[i]; }
    void setValue(uint64_t i, double v) { values_.values()[i] = v; }
    void append(double v);
    void clear() { values_.values().clear(); }
    // The numbers of the named block, whatever its type word, become the
    // samples of this curve alone (copies keep the old ones). A failure
    // throws CurveException and changes nothing.
    void load(const char* fileName, const char* curveName);

    uint64_t shareCount() const { return values_.shareCount(); }

private:
    explicit DiscreteCurve(CurveValues<double> values) : values_(std::move(values)) {}
    double interpolate(double x, double lastIndex) const;

    CurveValues<double> values_;
};

class DiscreteCurveFactory : public CurveFactory {
public:
    Curve* create(const std::vector<double>& values) override;
};

class DisplayCurve : public Curve {
public:
    DisplayCurve();
    explicit DisplayCurve(NoValues) : values_(noValues) {}
    // Bytes min(255, 255 y + 0.5) of the source, y read with
    // evaluateWithSpan: `length` entries when 0 < length < source size, else
    // as many as the source has; the span is `span`, or `multiplier` times
    // the entry count when span is 0.
    DisplayCurve(const DiscreteCurve& source, double multiplier, uint64_t length, double span);

    // x clamped as a discrete curve clamps it; in [0, 255], not divided by
    // 255. 0 for an empty table.
    double evaluate(double x) const override;
    const char* getTypeName() const override { return "display"; }

    uint64_t size() const { return values_.values().size(); }
    uint8_t* data() const { return values_.values().data(); }
    uint8_t getValue(uint64_t i) const { return values_.values()[i]; }
    void setValue(uint64_t i, uint8_t v) { values_.values()[i] = v; }
    void append(uint8_t v);
    void clear() { values_.values().clear(); }

private:
    CurveValues<uint8_t> values_;
};

} // namespace helioscribe::curve
