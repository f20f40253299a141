// The seven reconstruction filters. All arithmetic is single precision with
// the constants written below, so weights are the same on every machine;
// only Lanczos evaluates its sines in double precision.

#include "helioscribe/image/Resample.h"

#include <cmath>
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

float sinc(float t) {
    const float angle = pi * t;
    return float(std::sin(double(angle))) / angle;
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
