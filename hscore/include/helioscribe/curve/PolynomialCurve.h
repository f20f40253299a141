#pragma once
// Power series p(x) = c0 + c1 x + c2 x^2 + ..., the constant first: camera
// responses of the HDR merger, their derivatives and the positions where
// they reach a value. Copies share their coefficients (see Curve.h).
// Indices have no bounds test.

#include "helioscribe/curve/Curve.h"

#include <cstdint>
#include <vector>

namespace helioscribe::curve {

class PolynomialCurve : public Curve {
public:
    PolynomialCurve();
    explicit PolynomialCurve(const std::vector<double>& coefficients);
    explicit PolynomialCurve(NoValues) : values_(noValues) {}

    // The derivative; a constant or an empty polynomial gives no coefficients.
    static PolynomialCurve derivative(const PolynomialCurve& polynomial);

    // x is not clamped; 0 without coefficients.
    double evaluate(double x) const override;
    const char* getTypeName() const override { return "polynomial"; }
    void save(const char* fileName, const char* curveName, const char* mode) const override;

    // Coefficients minus one; -1 without any.
    int64_t getDegree() const { return int64_t(values_.values().size()) - 1; }
    double getCoefficient(uint64_t i) const { return values_.values()[i]; }
    void setCoefficient(uint64_t i, double v) { values_.values()[i] = v; }
    void append(double v);
    void clear() { values_.values().clear(); }
    // As DiscreteCurve::load, for the coefficients.
    void load(const char* fileName, const char* curveName);

    // The real roots, increasing; a repeated root once. Throws
    // CurveException "coefficient 1 should not be zero" when two or more
    // coefficients end in 0.
    std::vector<double> roots() const;
    // The x where p(x) = value within the tolerance, increasing; throws as roots.
    std::vector<double> solve(double value, double tolerance) const;
    // One x in (low, high) where p(x) = value within the tolerance, p being
    // monotonic there; an end beyond the double range is infinite. When the
    // interval stops shrinking before that, its last probe.
    double bisect(double low, double high, double value, double tolerance) const;

private:
    explicit PolynomialCurve(CurveValues<double> values) : values_(std::move(values)) {}
    std::vector<double> crossings(double value, double tolerance) const;
    // Sign of p at minus infinity.
    double signAtMinusInfinity() const;

    CurveValues<double> values_;
};

class PolynomialCurveFactory : public CurveFactory {
public:
    Curve* create(const std::vector<double>& values) override;
};

} // namespace helioscribe::curve
