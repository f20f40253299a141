/*
 * Holds a polynomial as coefficients in ascending powers, evaluates it, stores it and finds where
 * it meets a given value. Two coefficients make a straight line, which roots() and solve() settle
 * by division. Longer ones go through crossings(), which asks for the roots of the derivative, one
 * coefficient shorter, and so recurses down to a line. Each interval between critical points whose
 * ends lie on opposite sides of the value is handed to bisect(), which closes in on the one
 * crossing there.
 */
#include "helioscribe/curve/PolynomialCurve.h"

#include "helioscribe/curve/CurveFile.h"

#include <cmath>
#include <limits>

namespace helioscribe::curve {

namespace {

constexpr double rootTolerance = 1e-12;
constexpr double infinity = std::numeric_limits<double>::infinity();

// Raised for a line whose slope is zero or NaN, also from within the recursion: {1, 2, 0} has the
// derivative {2, 0}, so its roots() ends here.
[[noreturn]] void throwFlatLine() { throw CurveException("coefficient 1 should not be zero"); }

} // namespace

PolynomialCurve::PolynomialCurve() : values_(buildCurve([] { return CurveValues<double>(); })) {}

PolynomialCurve::PolynomialCurve(const std::vector<double>& coefficients)
    : values_(buildCurve([&] { return CurveValues<double>(coefficients); })) {}

// Coefficient i belongs to x^i, so {5, 3, 2}, which is 5 + 3x + 2x^2, gives {3, 4}. A constant or
// an empty polynomial gives an empty one.
PolynomialCurve PolynomialCurve::derivative(const PolynomialCurve& polynomial) {
    const std::vector<double>& c = polynomial.values_.values();
    std::vector<double> result;
    for (size_t i = 1; i < c.size(); ++i) result.push_back(double(i) * c[i]);
    return PolynomialCurve(CurveValues<double>(std::move(result)));
}

double PolynomialCurve::evaluate(double x) const {
    const std::vector<double>& c = values_.values();
    if (c.empty()) return 0.0;
    // Powers by repeated multiplication, not Horner's scheme.
    double y = c[0];
    double power = 1.0;
    for (size_t i = 1; i < c.size(); ++i) {
        power *= x;
        y += c[i] * power;
    }
    return y;
}

void PolynomialCurve::append(double v) {
    buildCurve([&] { values_.values().push_back(v); });
}

void PolynomialCurve::load(const char* fileName, const char* curveName) {
    // The new values are complete before the assignment, so a load that throws leaves the old ones
    // in place.
    values_ = CurveValues<double>(loadCurveValues(fileName, curveName));
}

void PolynomialCurve::save(const char* fileName, const char* curveName, const char* mode) const {
    saveCurveBlock(fileName, curveName, mode, "polynomial", values_.values());
}

double PolynomialCurve::signAtMinusInfinity() const {
    const std::vector<double>& c = values_.values();
    if (c.empty()) return 1.0;
    const double lead = c.back();
    const bool odd = (c.size() - 1) % 2 == 1;
    // An odd degree reverses the sign of the leading coefficient on the far left: a lead of 2
    // gives -1 for degree 3 and 1 for degree 2.
    return (lead > 0.0 && odd) || (lead <= 0.0 && !odd) ? -1.0 : 1.0;
}

std::vector<double> PolynomialCurve::roots() const {
    const std::vector<double>& c = values_.values();
    if (c.size() == 2) {
        if (c[1] == 0.0 || std::isnan(c[1])) throwFlatLine();
        return {(-c[0]) / c[1]};
    }
    return crossings(0.0, rootTolerance);
}

std::vector<double> PolynomialCurve::solve(double value, double tolerance) const {
    const std::vector<double>& c = values_.values();
    if (c.size() == 2) {
        if (c[1] == 0.0 || std::isnan(c[1])) throwFlatLine();
        // The tolerance plays no part for a line: {1, 2} solved for 7 gives (7 - 1) / 2 = 3.
        return {(value - c[0]) / c[1]};
    }
    return crossings(value, tolerance);
}

// Three or more coefficients: the critical points (roots of the derivative)
// cut the line into monotonic intervals, each crossed at most once.
std::vector<double> PolynomialCurve::crossings(double value, double tolerance) const {
    const std::vector<double>& c = values_.values();
    if (c.size() < 2) return {};
    const std::vector<double> critical = derivative(*this).roots();
    const size_t count = critical.size();
    const double atMinus = signAtMinusInfinity();
    const double atPlus = c.back() > 0.0 ? 1.0 : -1.0;
    std::vector<double> result;
    // Going through the count + 1 intervals from left to right gives the crossings in ascending
    // order.
    for (size_t k = 0; k <= count; ++k) {
        const double lower = k == 0 ? atMinus : evaluate(critical[k - 1]) - value;
        const double upper = k == count ? atPlus : evaluate(critical[k]) - value;
        // (x - 1)^2, or {1, -2, 1}, has the critical point 1: the first interval gives it, and the
        // second, which starts on it, adds nothing.
        if (k < count && std::fabs(upper) < tolerance) {
            // A touching critical point, given once even when the interval
            // before ended on it too.
            if (std::fabs(lower) >= tolerance) result.push_back(critical[k]);
        } else if (std::fabs(lower) < tolerance) {
            // Given by the interval before.
        } else if (upper * lower < 0.0) {
            result.push_back(bisect(k == 0 ? -infinity : critical[k - 1], k == count ? infinity : critical[k], value,
                                    tolerance));
        }
    }
    return result;
}

double PolynomialCurve::bisect(double low, double high, double value, double tolerance) const {
    constexpr double largest = std::numeric_limits<double>::max();
    const double lead = values_.values().empty() ? 0.0 : values_.values().back();
    for (;;) {
        const bool lowInfinite = low < -largest;
        const bool highInfinite = high > largest;
        // With an infinite end the probe walks outward from the finite end
        // in steps of 1 until the value is crossed.
        const double x = lowInfinite ? (highInfinite ? 0.0 : high - 1.0)
                                     : (highInfinite ? low + 1.0 : (high + low) * 0.5);
        const double v = evaluate(x) - value;
        if (std::fabs(v) < tolerance) return x;
        // Neighbouring doubles, or a step of 1 lost in a large end: no
        // probe can come closer.
        if (x == low || x == high) return x;
        // evaluate() may give NaN at an infinite end, so the leading term decides there. For x^2
        // against 2 on the left of 0 the curve falls: probe -1 becomes high, probe -2 becomes low,
        // and halving begins.
        const bool rises = (lowInfinite && signAtMinusInfinity() == -1.0) || (lead > 0.0 && highInfinite) ||
                           evaluate(high) - evaluate(low) > 0.0;
        if (rises ? v > 0.0 : v < 0.0)
            high = x;
        else
            low = x;
    }
}

Curve* PolynomialCurveFactory::create(const std::vector<double>& values) {
    return buildCurve([&] { return new PolynomialCurve(values); });
}

} // namespace helioscribe::curve
