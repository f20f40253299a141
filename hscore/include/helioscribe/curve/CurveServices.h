#pragma once
// The core's curve tables "hssdk::Curve", "hssdk::DiscreteCurve" and
// "hssdk::PolynomialCurve": curves as counted handles (system::CountedRefBlock,
// each handle owning its own curve object), failures as null results and one
// error text per thread shared by the three tables. No exception leaves an
// entry. The unit registers the tables in the library's naming service from
// its static initialiser; the accessors hand them out and make the linker
// keep the unit.

#include "hssdk/Curve.h"

namespace helioscribe::curve {

const hssdk::CurveServices& curveServices();
const hssdk::DiscreteCurveServices& discreteCurveServices();
const hssdk::PolynomialCurveServices& polynomialCurveServices();

// Replaces the calling thread's error text; null is ignored, and when memory
// runs out the old text stays.
void setLastCurveError(const char* text);

} // namespace helioscribe::curve
