// The seven reconstruction filters. All arithmetic is single precision with
// the constants written below, so weights are the same on every machine;
// only Lanczos evaluates its sines in double precision.

#include "helioscribe/image/Resample.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace helioscribe::image::resample {

float HermiteFilter::weight(float x) const {
    const float a = std::fabs(x);
    return a < 1.0f ? a * a * (2.0f * a - 3.0f) + 1.0f : 0.0f;
}

float TriangleFilter::weight(float x) const {
    if (x < -1.0f) return 0.0f;
    if (x < 0.0f) return 1.0f + x;
    if (x < 1.0f) return 1.0f - x;
    return 0.0f;
}

// Mitchell-Netravali, B = C = 1/3.
float MitchellFilter::weight(float x) const {
    if (x < -2.0f) return 0.0f;
    if (x < -1.0f) return ((0.38888887f * x + 2.0f) * x + 3.3333333f) * x + 1.7777778f;
    if (x < 0.0f) return x * x * (-2.0f - 1.1666666f * x) + 0.8888889f;
    if (x < 1.0f) return x * x * (1.1666666f * x - 2.0f) + 0.8888889f;
    if (x < 2.0f) return ((-0.38888887f * x + 2.0f) * x - 3.3333333f) * x + 1.7777778f;
    return 0.0f;
}

float CatmullRomFilter::weight(float x) const {
    const float a = std::fabs(x);
    if (a <= 1.0f) return 1.5f * a * a * a - 2.5f * a * a + 1.0f;
    if (a <= 2.0f) return 2.0f - 4.0f * a + a * a * (2.5f - 0.5f * a);
    return 0.0f;
}

float CubicBSplineFilter::weight(float x) const {
    const float a = std::fabs(x);
    if (a < 1.0f) return 0.5f * a * a * a - a * a + 0.6666667f;
    if (a < 2.0f) {
        const float b = 2.0f - a;
        return b * b * b * 0.16666667f;
    }
    return 0.0f;
}

// The quadratic B-spline.
float BellFilter::weight(float x) const {
    const float a = std::fabs(x);
    if (a < 0.5f) return 0.75f - a * a;
    if (a < 1.5f) {
        const float b = a - 1.5f;
        return 0.5f * b * b;
    }
    return 0.0f;
}

namespace {

constexpr float pi = 3.1415927f;

// The sine of a double of magnitude below 1e5 to within an ulp or so: the
// argument reduced by pi/2 in two parts (the first of 33 bits, so k times it
// is exact), then the odd and even polynomials of the quadrant. The weights
// round its value to single precision, where it matches the C runtime's
// sine; it is inline because the warp asks for two sines per tap.
inline double sine(double x) {
    const double q = x * 0.63661977236758134308;
    const double k = double(int64_t(q < 0 ? q - 0.5 : q + 0.5));
    const double r = (x - k * 1.57079632673412561417e+00) - k * 6.07710050650619224932e-11;
    const double z = r * r;
    double v;
    if ((int64_t(k) & 1) == 0) {
        v = r + r * z *
                    (-1.66666666666666324348e-01 +
                     z * (8.33333333332248946124e-03 +
                          z * (-1.98412698298579493134e-04 +
                               z * (2.75573137070700676789e-06 +
                                    z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
    } else {
        v = 1.0 - 0.5 * z +
            z * z *
                (4.16666666666666019037e-02 +
                 z * (-1.38888888888741095749e-03 +
                      z * (2.48015872894767294178e-05 +
                           z * (-2.75573143513906633035e-07 +
                                z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    }
    return (int64_t(k) & 2) ? -v : v;
}

float sinc(float t) {
    const float angle = pi * t;
    return float(sine(double(angle))) / angle;
}

float lanczos3(float x) {
    const float third = x * 0.33333334f;
    return sinc(x) * (third == 0.0f ? 1.0f : sinc(third));
}

} // namespace

float LanczosFilter::weight(float x) const {
    if (x < -3.0f) return 0.0f;
    if (x < 0.0f) return lanczos3(-x);
    if (x >= 3.0f) return 0.0f;
    if (x == 0.0f) return 1.0f;
    return lanczos3(x);
}

namespace {

const HermiteFilter hermite;
const TriangleFilter triangle;
const CatmullRomFilter catmullRom;
const MitchellFilter mitchell;
const CubicBSplineFilter cubicBSpline;
const BellFilter bell;
const LanczosFilter lanczos;

struct NamedFilter {
    const char* name;
    const Filter* filter;
};

const NamedFilter filters[] = {
    {"hermite", &hermite}, {"triangle", &triangle}, {"catmull-rom", &catmullRom}, {"mitchell", &mitchell},
    {"cubic-bspline", &cubicBSpline}, {"bell", &bell}, {"lanczos", &lanczos},
};

} // namespace

const Filter* findFilter(const char* name) {
    if (!name) return nullptr;
    for (const NamedFilter& entry : filters)
        if (std::strcmp(entry.name, name) == 0) return entry.filter;
    return nullptr;
}

} // namespace helioscribe::image::resample
