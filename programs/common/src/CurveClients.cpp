/*
 * Forwards the calls of two curve classes to tables of service functions, one table per class,
 * fetched anew at each call. A constructor gives the Curve base the handle that its table creates,
 * and later calls pass that handle back to the same table. Failures of save and load come back as
 * texts and are thrown here as CurveException. Names and solutions are copied out of raw pointers
 * before they reach the caller.
 */
#include "hssdk/CurveClients.h"

#include "hssdk/Allocator.h"

#include <memory>

namespace hssdk {
namespace {

// Each client calls the table of its own class.
const PolynomialCurveServices& polynomials() {
    return requireService(polynomialCurveServices, "hssdk::PolynomialCurve");
}
const DiscreteCurveServices& discretes() { return requireService(discreteCurveServices, "hssdk::DiscreteCurve"); }

// A null text means success, so the result of a service call can be passed in directly.
void throwOnFailure(const char* failure) {
    if (failure) throw CurveException(failure);
}

// The solution block of PolynomialCurveServices::solve goes back to the
// allocator that made it, through its start, however the copy ends.
struct AllocatorFree {
    void operator()(double** block) const { Allocator::free(block); }
};

} // namespace

// --- PolynomialCurve ------------------------------------------------------------

PolynomialCurve::PolynomialCurve() : Curve(polynomials().create()) {}

// An empty vector never reaches the table: the base then gets a null handle.
PolynomialCurve::PolynomialCurve(const std::vector<double>& coefficients)
    : Curve(coefficients.empty() ? nullptr
                                 : polynomials().createFromCoefficients(coefficients.data(), coefficients.size())) {}

PolynomialCurve::PolynomialCurve(DerivativeTag, const PolynomialCurve& curve)
    : Curve(polynomials().createDerivative(curve.handle)) {}

double PolynomialCurve::evaluate(double x) const { return polynomials().evaluate(handle, x); }

std::string PolynomialCurve::getTypeName() const {
    // A null name becomes an empty text, since a std::string must not be built from a null
    // pointer.
    const char* name = polynomials().getTypeName(handle);
    return name ? name : "";
}

void PolynomialCurve::save(const char* fileName, const char* curveName, const char* mode) const {
    throwOnFailure(polynomials().save(handle, fileName, curveName, mode));
}

void PolynomialCurve::load(const char* fileName, const char* curveName) {
    throwOnFailure(polynomials().load(handle, fileName, curveName));
}

std::vector<double> PolynomialCurve::solve(double value, double tolerance) const {
    std::unique_ptr<double*, AllocatorFree> block(polynomials().solve(handle, value, tolerance));
    std::vector<double> solutions;
    // The block is a list of pointers to values, ended by a null pointer: entries to 0.5 and 2.0
    // before the null give {0.5, 2.0}. A null block gives an empty vector, as does a list without
    // entries. The values are copied, so they outlive the block, which is freed on return.
    if (block)
        for (double** p = block.get(); *p; ++p) solutions.push_back(**p);
    return solutions;
}

// --- DiscreteCurve ----------------------------------------------------------------

DiscreteCurve::DiscreteCurve() : Curve(discretes().create()) {}

DiscreteCurve::DiscreteCurve(const std::vector<double>& values)
    : Curve(values.empty() ? nullptr : discretes().createFromValues(values.data(), values.size())) {}

// The source may be a curve of either class; its handle goes to the discrete table even when the
// polynomial table made it.
DiscreteCurve::DiscreteCurve(SampledTag, const Curve& curve, uint64_t n)
    : Curve(discretes().createSampled(curve.handle, n)) {}

DiscreteCurve::DiscreteCurve(InverseTag, const Curve& curve, uint64_t n)
    : Curve(discretes().createInverse(curve.handle, n)) {}

double DiscreteCurve::evaluate(double x) const { return discretes().evaluate(handle, x); }

std::string DiscreteCurve::getTypeName() const {
    const char* name = discretes().getTypeName(handle);
    return name ? name : "";
}

void DiscreteCurve::save(const char* fileName, const char* curveName, const char* mode) const {
    throwOnFailure(discretes().save(handle, fileName, curveName, mode));
}

void DiscreteCurve::load(const char* fileName, const char* curveName) {
    throwOnFailure(discretes().load(handle, fileName, curveName));
}

uint64_t DiscreteCurve::getSize() const { return discretes().getSize(handle); }

// Unlike solve, this hands on the table's pointer itself, without a copy.
const double* DiscreteCurve::getData() const { return discretes().getData(handle); }

} // namespace hssdk
