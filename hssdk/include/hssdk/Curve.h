#pragma once
// Tone curves of the core plug-in ("discrete", "polynomial", "display")
// behind counted handles of the table "hssdk::Curve". A client holds one
// reference; copies take another.
//
// Failures: loading and saving throw CurveException with the curve
// service's text; the calling thread's last text is lastError.
// Threads: one curve is used by one thread at a time.

#include "hssdk/Exceptions.h"
#include "hssdk/PlugIn.h"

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

// Bound by bindImageServices; null while the table is not registered.
extern const CurveServices* curveServices;

class Curve : public Object {
public:
    // Takes a reference to the handle.
    explicit Curve(void* curveHandle);
    // The curve of that name in a curve file.
    Curve(const char* fileName, const char* curveName);
    Curve(const Curve& other);
    Curve& operator=(const Curve& other);
    ~Curve() override;

    virtual double evaluate(double x) const;
    virtual std::string getTypeName() const;
    // mode as for fopen: "w" starts the file, "a" appends a curve.
    virtual void save(const char* fileName, const char* curveName, const char* mode) const;

    static const char* lastError();
};

} // namespace hssdk
