#pragma once
// The polynomial and discrete curve clients the console programs build,
// load, save and solve: camera response polynomials per channel ("red",
// "green", "blue" in a curve file), their derivatives, and sampled and
// inverse tables. Each client holds one reference to a curve handle of the
// core plug-in (null when there is no curve) and reaches the curve through
// the table of its class, "hssdk::PolynomialCurve" or "hssdk::DiscreteCurve";
// copies share the handle.
//
// Failures: load and save throw CurveException with the curve service's
// text and leave the client's curve as it was. The constructors report
// nothing: when the core plug-in runs out of memory the handle is null.
// Every member throws ServiceException while its table is not bound.
// Threads: one curve is used by one thread at a time.

#include "hssdk/Curve.h"

#include <cstdint>
#include <vector>

namespace hssdk {

// Tags of the constructors that derive one curve from another.
struct DerivativeTag {};
struct SampledTag {};
struct InverseTag {};
inline constexpr DerivativeTag derivative{};
inline constexpr SampledTag sampled{};
inline constexpr InverseTag inverse{};

// What both clients share: the virtual operations and load, each through
// the table of the client's own class (Services names it).
template <typename Services>
class CurveT : public Curve {
public:
    double evaluate(double x) const override;
    std::string getTypeName() const override;
    void save(const char* fileName, const char* curveName, const char* mode) const override;

    // Replaces this curve's content with the named curve in the file.
    void load(const char* fileName, const char* curveName);

protected:
    // Takes the first reference to a handle that a create entry returned.
    explicit CurveT(void* created) : Curve(created) {}
    // The bound table; ServiceException when it is not.
    static const Services& services();
};

template <>
const PolynomialCurveServices& CurveT<PolynomialCurveServices>::services();
template <>
const DiscreteCurveServices& CurveT<DiscreteCurveServices>::services();
extern template class CurveT<PolynomialCurveServices>;
extern template class CurveT<DiscreteCurveServices>;

class PolynomialCurve : public CurveT<PolynomialCurveServices> {
public:
    // A polynomial without coefficients (it evaluates to 0).
    PolynomialCurve();
    // The coefficients, the constant first; an empty list gives a null handle.
    explicit PolynomialCurve(const std::vector<double>& coefficients);
    // The derivative of a polynomial: PolynomialCurve(derivative, response).
    PolynomialCurve(DerivativeTag, const PolynomialCurve& curve);

    // The x where the polynomial equals value, within tolerance, increasing;
    // empty when there are none or the service cannot answer.
    std::vector<double> solve(double value, double tolerance) const;
};

class DiscreteCurve : public CurveT<DiscreteCurveServices> {
public:
    // A table without samples.
    DiscreteCurve();
    // The samples over [0, 1]; an empty list gives a null handle.
    explicit DiscreteCurve(const std::vector<double>& values);
    // n samples of any curve over [0, 1], clamped to [0, 1].
    DiscreteCurve(SampledTag, const Curve& curve, uint64_t n);
    // The n-entry inverse table of any curve over [0, 1].
    DiscreteCurve(InverseTag, const Curve& curve, uint64_t n);

    uint64_t getSize() const;
    // The samples; valid until they change.
    const double* getData() const;
};

} // namespace hssdk
