/*
 * Implements the polynomial and discrete curve clients over two service tables. CurveT holds the
 * shared methods and reaches its table through services(), specialised per table, on every call,
 * so a table bound late is still found. The derived constructors make a handle through that table
 * and pass it to the CurveT base. Failures of load and save arrive as a text and leave as
 * CurveException.
 */
#include "hssdk/CurveClients.h"

#include "hssdk/Allocator.h"

#include <memory>

namespace hssdk {

// --- CurveT ---------------------------------------------------------------------

template <>
const PolynomialCurveServices& CurveT<PolynomialCurveServices>::services() {
    return requireService(polynomialCurveServices, "hssdk::PolynomialCurve");
}

template <>
const DiscreteCurveServices& CurveT<DiscreteCurveServices>::services() {
    return requireService(discreteCurveServices, "hssdk::DiscreteCurve");
}

template <typename Services>
double CurveT<Services>::evaluate(double x) const {
    return services().evaluate(handle, x);
}

template <typename Services>
std::string CurveT<Services>::getTypeName() const {
    const char* name = services().getTypeName(handle);
    return name ? name : "";
}

template <typename Services>
void CurveT<Services>::save(const char* fileName, const char* curveName, const char* mode) const {
    if (const char* failure = services().save(handle, fileName, curveName, mode)) throw CurveException(failure);
}

template <typename Services>
void CurveT<Services>::load(const char* fileName, const char* curveName) {
    if (const char* failure = services().load(handle, fileName, curveName)) throw CurveException(failure);
}

// The member templates are defined only in this file, so other files link against these two
// instantiations. A further table needs its own services() above and a line here.
template class CurveT<PolynomialCurveServices>;
template class CurveT<DiscreteCurveServices>;

// --- PolynomialCurve ------------------------------------------------------------

namespace {

// The solution block of PolynomialCurveServices::solve goes back to the
// allocator that made it, through its start, however the copy ends.
struct AllocatorFree {
    void operator()(double** block) const { Allocator::free(block); }
};

} // namespace

PolynomialCurve::PolynomialCurve() : CurveT(services().create()) {}

// An empty vector gives the base a null handle and never reaches createFromCoefficients.
PolynomialCurve::PolynomialCurve(const std::vector<double>& coefficients)
    : CurveT(coefficients.empty() ? nullptr
                                  : services().createFromCoefficients(coefficients.data(), coefficients.size())) {}

PolynomialCurve::PolynomialCurve(DerivativeTag, const PolynomialCurve& curve)
    : CurveT(services().createDerivative(curve.handle)) {}

std::vector<double> PolynomialCurve::solve(double value, double tolerance) const {
    // The element type is double*, so get() yields the double** block. Ownership starts before the
    // first push_back, which may throw.
    std::unique_ptr<double*, AllocatorFree> block(services().solve(handle, value, tolerance));
    std::vector<double> solutions;
    if (block)
        for (double** p = block.get(); *p; ++p) solutions.push_back(**p);
    return solutions;
}

// --- DiscreteCurve ----------------------------------------------------------------

DiscreteCurve::DiscreteCurve() : CurveT(services().create()) {}

DiscreteCurve::DiscreteCurve(const std::vector<double>& values)
    : CurveT(values.empty() ? nullptr : services().createFromValues(values.data(), values.size())) {}

DiscreteCurve::DiscreteCurve(SampledTag, const Curve& curve, uint64_t n)
    : CurveT(services().createSampled(curve.handle, n)) {}

DiscreteCurve::DiscreteCurve(InverseTag, const Curve& curve, uint64_t n)
    : CurveT(services().createInverse(curve.handle, n)) {}

uint64_t DiscreteCurve::getSize() const { return services().getSize(handle); }

// The table's own pointer, not a copy.
const double* DiscreteCurve::getData() const { return services().getData(handle); }

} // namespace hssdk
