/*
 * Forwards a counted curve handle to the general curve table: the constructors take a reference,
 * the destructor gives it back and the other methods pass the handle on. The table pointers start
 * null, so a table must be bound before a curve is loaded or used.
 */
#include "hssdk/Curve.h"

namespace hssdk {

const CurveServices* curveServices = nullptr;
const DiscreteCurveServices* discreteCurveServices = nullptr;
const PolynomialCurveServices* polynomialCurveServices = nullptr;

Curve::Curve(void* curveHandle) {
    if (curveHandle) handle = curveServices->addRef(curveHandle);
}

Curve::Curve(const char* fileName, const char* curveName) {
    void* loaded = curveServices->load(fileName, curveName);
    if (!loaded) {
        const char* text = curveServices->lastError();
        throw CurveException(text ? text : "");
    }
    handle = curveServices->addRef(loaded);
}

Curve::Curve(const Curve& other) : Curve(other.handle) {}

Curve& Curve::operator=(const Curve& other) {
    if (this == &other) return *this;
    // Taken before the release, so a handle that both curves hold goes up before it goes down.
    void* taken = other.handle ? curveServices->addRef(other.handle) : nullptr;
    if (handle) curveServices->release(handle);
    handle = taken;
    return *this;
}

Curve::~Curve() {
    // A curve may outlive the table; its handle is then dropped without a release.
    if (handle && curveServices) curveServices->release(handle);
}

double Curve::evaluate(double x) const { return curveServices->evaluate(handle, x); }

std::string Curve::getTypeName() const {
    const char* name = curveServices->getTypeName(handle);
    return name ? name : "";
}

void Curve::save(const char* fileName, const char* curveName, const char* mode) const {
    // The table answers null for success and a text for a failure.
    if (const char* failure = curveServices->save(handle, fileName, curveName, mode)) throw CurveException(failure);
}

const char* Curve::lastError() { return curveServices->lastError(); }

} // namespace hssdk
