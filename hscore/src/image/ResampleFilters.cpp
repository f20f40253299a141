// The seven reconstruction filters. All arithmetic is single precision with
// the constants written below, so weights are the same on every machine;
// only Lanczos evaluates its sines in double precision, one at a time or,
// for the warp's taps, four at a time with the same results.

#include "helioscribe/image/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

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

// The same sine, two at a time: both polynomials for every lane, the
// quadrant's chosen by mask, each lane's operations those of sine() in the
// same order, so each lane gives the same double.
inline __m128d sine2(__m128d x) {
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d q = _mm_mul_pd(x, _mm_set1_pd(0.63661977236758134308));
    // q - 0.5 below zero, q + 0.5 from zero, then truncated.
    const __m128i quadrant = _mm_cvttpd_epi32(_mm_add_pd(q, _mm_or_pd(_mm_and_pd(q, sign), _mm_set1_pd(0.5))));
    const __m128d k = _mm_cvtepi32_pd(quadrant);
    const __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(k, _mm_set1_pd(1.57079632673412561417e+00))),
                                 _mm_mul_pd(k, _mm_set1_pd(6.07710050650619224932e-11)));
    const __m128d z = _mm_mul_pd(r, r);
    const auto step = [&](double coefficient, __m128d inner) {
        return _mm_add_pd(_mm_set1_pd(coefficient), _mm_mul_pd(z, inner));
    };
    __m128d odd = step(-2.50507602534068634195e-08, _mm_set1_pd(1.58969099521155010221e-10));
    odd = step(2.75573137070700676789e-06, odd);
    odd = step(-1.98412698298579493134e-04, odd);
    odd = step(8.33333333332248946124e-03, odd);
    odd = step(-1.66666666666666324348e-01, odd);
    odd = _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, z), odd));
    __m128d even = step(2.08757232129817482790e-09, _mm_set1_pd(-1.13596475577881948265e-11));
    even = step(-2.75573143513906633035e-07, even);
    even = step(2.48015872894767294178e-05, even);
    even = step(-1.38888888888741095749e-03, even);
    even = step(4.16666666666666019037e-02, even);
    even = _mm_add_pd(_mm_sub_pd(_mm_set1_pd(1.0), _mm_mul_pd(_mm_set1_pd(0.5), z)), _mm_mul_pd(_mm_mul_pd(z, z), even));
    // Bits 0 and 1 of each lane's quadrant, widened to the lane's 64 bits.
    const __m128i one = _mm_set1_epi32(1);
    const __m128d cosine =
        _mm_castsi128_pd(_mm_shuffle_epi32(_mm_cmpeq_epi32(_mm_and_si128(quadrant, one), one), _MM_SHUFFLE(1, 1, 0, 0)));
    const __m128d negative = _mm_castsi128_pd(_mm_shuffle_epi32(_mm_slli_epi32(quadrant, 30), _MM_SHUFFLE(1, 1, 0, 0)));
    const __m128d v = _mm_or_pd(_mm_and_pd(cosine, even), _mm_andnot_pd(cosine, odd));
    return _mm_xor_pd(v, _mm_and_pd(negative, sign));
}

// float(sine(double(angle))) for four angles.
inline __m128 sine4(__m128 angle) {
    const __m128d low = sine2(_mm_cvtps_pd(angle));
    const __m128d high = sine2(_mm_cvtps_pd(_mm_movehl_ps(angle, angle)));
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}

inline __m128 select(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// LanczosFilter::weight for four distances.
inline __m128 lanczos4(__m128 x) {
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 a = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    const __m128 third = _mm_mul_ps(a, _mm_set1_ps(0.33333334f));
    const __m128 angle = _mm_mul_ps(_mm_set1_ps(pi), a), thirdAngle = _mm_mul_ps(_mm_set1_ps(pi), third);
    const __m128 first = _mm_div_ps(sine4(angle), angle);
    const __m128 second = select(_mm_cmpeq_ps(third, zero), one, _mm_div_ps(sine4(thirdAngle), thirdAngle));
    const __m128 w = select(_mm_cmpeq_ps(x, zero), one, _mm_mul_ps(first, second));
    const __m128 outside = _mm_or_ps(_mm_cmplt_ps(x, _mm_set1_ps(-3.0f)), _mm_cmpge_ps(x, _mm_set1_ps(3.0f)));
    return _mm_andnot_ps(outside, w);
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

void lanczosWeights(const float* distances, float* weights, size_t count) {
    size_t i = 0;
    for (; i + 4 <= count; i += 4) _mm_storeu_ps(weights + i, lanczos4(_mm_loadu_ps(distances + i)));
    if (i < count) {
        alignas(16) float in[4] = {}, out[4];
        std::copy(distances + i, distances + count, in);
        _mm_store_ps(out, lanczos4(_mm_load_ps(in)));
        std::copy(out, out + (count - i), weights + i);
    }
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
