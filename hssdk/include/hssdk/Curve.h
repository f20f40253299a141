#pragma once
// Curves of the core plug-in ("discrete", "polynomial", "display") behind
// counted handles of the tables "hssdk::Curve", "hssdk::DiscreteCurve" and
// "hssdk::PolynomialCurve". A client holds one reference; copies take
// another.
//
// Failures: loading and saving throw CurveException with the curve
// service's text; the calling thread's last text is lastError.
// Threads: one curve is used by one thread at a time.

#include "hssdk/Exceptions.h"
#include "hssdk/PlugIn.h"

#include <cstdint>
#include <string>

namespace hssdk {

// "hssdk::Curve", in slot order.
struct CurveServices {
    const char* (*getTypeName)(void* curve);
    double (*evaluate)(void* curve, double x);
    // Null on success, else the text of the failure.
    const char* (*save)(void* curve, const char* fileName, const char* curveName, const char* mode);
    // A new curve nobody references yet, or null with the error text set.
    void* (*load)(const char* fileName, const char* curveName);
    const char* (*lastError)();
    void* (*addRef)(void* curve);
    void (*release)(void* curve);
};

// "hssdk::DiscreteCurve", in slot order: sampled curves read with linear
// interpolation over [0, 1]. load, getTypeName, evaluate and save work on
// any curve; the others need a discrete one. Indices have no bounds test.
struct DiscreteCurveServices {
    // Null on success, else the text of the failure (the curve is unchanged).
    const char* (*load)(void* curve, const char* fileName, const char* curveName);
    const char* (*getTypeName)(void* curve);
    void (*clear)(void* curve);
    void (*append)(void* curve, double value);
    double (*evaluate)(void* curve, double x);
    uint64_t (*getSize)(void* curve);
    // Valid until the samples change.
    double* (*getData)(void* curve);
    double (*getValue)(void* curve, uint64_t index);
    void (*setValue)(void* curve, uint64_t index, double value);
    const char* (*save)(void* curve, const char* fileName, const char* curveName, const char* mode);
    // The create entries give a curve nobody references yet, or null when
    // memory runs out.
    void* (*create)();
    void* (*createFromValues)(const double* values, uint64_t count);
    // n samples of any curve over [0, 1], clamped to [0, 1].
    void* (*createSampled)(void* curve, uint64_t n);
    // An n-entry table of the positions at which any curve reaches i/(n-1).
    void* (*createInverse)(void* curve, uint64_t n);
};

// "hssdk::PolynomialCurve", in slot order: power series, the constant
// coefficient first. load, getTypeName, evaluate and save work on any
// curve; the others need a polynomial.
struct PolynomialCurveServices {
    const char* (*load)(void* curve, const char* fileName, const char* curveName);
    const char* (*getTypeName)(void* curve);
    void (*clear)(void* curve);
    void (*append)(void* curve, double coefficient);
    double (*evaluate)(void* curve, double x);
    // The x where the polynomial equals value, increasing, as one block
    // freed with AllocatorServices::free: the pointers to the solutions, a
    // null, then the solutions. Null when the block cannot be allocated or
    // the polynomial cannot be solved (then lastError says why).
    double** (*solve)(void* curve, double value, double tolerance);
    // Coefficients minus one; -1 without coefficients.
    int64_t (*getDegree)(void* curve);
    double (*getCoefficient)(void* curve, uint64_t index);
    void (*setCoefficient)(void* curve, uint64_t index, double value);
    const char* (*save)(void* curve, const char* fileName, const char* curveName, const char* mode);
    void* (*create)();
    void* (*createDerivative)(void* curve);
    void* (*createFromCoefficients)(const double* coefficients, uint64_t count);
};

// Bound by bindImageServices; null while the table is not registered.
extern const CurveServices* curveServices;
extern const DiscreteCurveServices* discreteCurveServices;
extern const PolynomialCurveServices* polynomialCurveServices;

class Curve : public Object {
public:
    // Takes a reference to the handle; null gives an empty client that
    // needs no table.
    explicit Curve(void* curveHandle);
    // The curve of that name in a curve file.
    Curve(const char* fileName, const char* curveName);
    Curve(const Curve& other);
    Curve& operator=(const Curve& other);
    ~Curve() override;

    virtual double evaluate(double x) const;
    virtual std::string getTypeName() const;
    // mode as for fopen: "w" starts the file, "a" appends a curve; with "s"
    // the file is the caller's scratch file of a save under way, written
    // into as it stands (the caller puts it in the target's place).
    virtual void save(const char* fileName, const char* curveName, const char* mode) const;

    static const char* lastError();
};

} // namespace hssdk
