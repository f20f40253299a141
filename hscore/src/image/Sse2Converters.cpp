// The SSE2 set of the ten float families. Each row runs a vector body over
// groups of four pixels and hands the remaining pixels to the plain row
// function; the vector body performs the scalar rules of ConverterCore.h
// operation for operation (MAXPS/MINPS for the saturating ternaries, the
// same single and double steps) and ends table lookups in the scalar pick
// functions, so both sets give the same bytes for every input.
#include "FamilyTable.h"

#include <emmintrin.h>

namespace helioscribe::image::detail {

namespace {

// ---- moving four pixels in and out --------------------------------------

// The first K channels of four pixels, in pixel order; points into the row
// itself when the pixels have no other channels.
template <int K, int SC, class S>
inline const S* gather4(const S* s, S* scratch) {
    if constexpr (SC == K) {
        return s;
    } else {
        for (int p = 0; p < 4; ++p)
            for (int k = 0; k < K; ++k) scratch[p * K + k] = s[p * SC + k];
        return scratch;
    }
}

template <int K, int DC, class D, class V>
inline void scatter4(const V* values, D* d) {
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < K; ++k) d[p * DC + k] = D(values[p * K + k]);
}

inline __m128i packBytes(__m128i a, __m128i b, __m128i c, __m128i e) {
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, e));
}

// 4K results in [0, 255] into K x 4 contiguous bytes.
template <int K>
inline void storeBytes(const int32_t* values, uint8_t* d) {
    const __m128i* v = reinterpret_cast<const __m128i*>(values);
    if constexpr (K == 1) {
        const int32_t packed = _mm_cvtsi128_si32(packBytes(v[0], v[0], v[0], v[0]));
        std::memcpy(d, &packed, 4);
    } else {
        alignas(16) uint8_t bytes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes), packBytes(v[0], v[1], v[2], v[2]));
        std::memcpy(d, bytes, 4 * K);
    }
}

// ---- the vector forms of the kernels -----------------------------------

inline __m128i saturateTruncate4(__m128 x, __m128 lo, __m128 hi) {
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(x, lo), hi));
}

// n colour samples (a multiple of 4) of K-channel pixels into results.
template <int K>
inline void colourVector(const QuantiseKernel& k, const float* in, int32_t* out, int n) {
    const __m128 offset = _mm_set1_ps(k.offset);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 zero = _mm_setzero_ps();
    if (!k.lookup) {
        const __m128 scale = _mm_set1_ps(k.scale), max = _mm_set1_ps(k.max);
        for (int i = 0; i < n; i += 4) {
            const __m128 x = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_loadu_ps(in + i), offset), scale), half);
            _mm_store_si128(reinterpret_cast<__m128i*>(out + i), saturateTruncate4(x, zero, max));
        }
        return;
    }
    const __m128 scale = _mm_set1_ps(k.q.scale), last = _mm_set1_ps(k.q.last);
    for (int i = 0; i < n; i += 4) {
        const __m128 x = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_loadu_ps(in + i), offset), scale), half);
        _mm_store_si128(reinterpret_cast<__m128i*>(out + i), saturateTruncate4(x, zero, last));
    }
    for (int i = 0; i < n; ++i) out[i] = quantisePick(out[i], k.tables[i % K], k.q);
}

template <int K>
inline void colourVector(const GreyDisplayKernel& k, const float* in, int32_t* out, int n) {
    const __m128 offset = _mm_set1_ps(k.offset);
    const __m128 half = _mm_set1_ps(0.5f);
    if (!k.lookup) {
        const __m128 scale = _mm_set1_ps(k.scale), zero = _mm_setzero_ps(), max = _mm_set1_ps(255.0f);
        for (int i = 0; i < n; i += 4) {
            const __m128 x = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_loadu_ps(in + i), offset), scale), half);
            _mm_store_si128(reinterpret_cast<__m128i*>(out + i), saturateTruncate4(x, zero, max));
        }
        return;
    }
    const __m128 scale = _mm_set1_ps(k.g.scale), below = _mm_set1_ps(k.g.below), above = _mm_set1_ps(k.g.above);
    for (int i = 0; i < n; i += 4) {
        const __m128 x = _mm_add_ps(_mm_mul_ps(_mm_add_ps(offset, _mm_loadu_ps(in + i)), scale), half);
        _mm_store_si128(reinterpret_cast<__m128i*>(out + i), saturateTruncate4(x, below, above));
    }
    for (int i = 0; i < n; ++i) out[i] = greyDisplayPick(out[i], k.table, k.g);
}

// double(x) + 0.5 truncated, for x below 2^23 (NaN giving 0). From 0.5
// up the single precision sum x + 0.5 either is exact or rounds within the
// same integer; below 0.5 it can round up to 1 (from just under one half),
// so those lanes are cleared instead, and NaN lanes fail the comparison.
inline __m128i roundHalfUp4(__m128 x) {
    const __m128 half = _mm_set1_ps(0.5f);
    return _mm_and_si128(_mm_cvttps_epi32(_mm_add_ps(x, half)), _mm_castps_si128(_mm_cmpge_ps(x, half)));
}

// quantiseAlphaDouble for four alphas; the product needs double precision.
inline __m128i alphaDouble4(__m128 a) {
    const __m128d scale = _mm_set1_pd(255.0), half = _mm_set1_pd(0.5);
    const __m128d lo = _mm_setzero_pd(), hi = _mm_set1_pd(255.0);
    __m128d x = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(a), scale), half);
    __m128d y = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(a, a)), scale), half);
    x = _mm_min_pd(_mm_max_pd(x, lo), hi);
    y = _mm_min_pd(_mm_max_pd(y, lo), hi);
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(x), _mm_cvttpd_epi32(y));
}

// Four colour pixels into one vector per channel, so that every lane of a
// vector uses the same table and results land in place for BGRA.
template <int SC>
inline void splitColour(const float* s, __m128& r, __m128& g, __m128& b, __m128& a) {
    if constexpr (SC == 3) {
        const __m128 p = _mm_loadu_ps(s), q = _mm_loadu_ps(s + 4), u = _mm_loadu_ps(s + 8);
        // p = R0 G0 B0 R1, q = G1 B1 R2 G2, u = B2 R3 G3 B3
        r = _mm_shuffle_ps(p, _mm_shuffle_ps(q, u, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
        g = _mm_shuffle_ps(_mm_shuffle_ps(p, q, _MM_SHUFFLE(0, 0, 1, 1)), _mm_shuffle_ps(q, u, _MM_SHUFFLE(2, 2, 3, 3)),
                           _MM_SHUFFLE(2, 0, 2, 0));
        b = _mm_shuffle_ps(_mm_shuffle_ps(p, q, _MM_SHUFFLE(1, 1, 2, 2)), u, _MM_SHUFFLE(3, 0, 2, 0));
        a = _mm_setzero_ps();
    } else {
        r = _mm_loadu_ps(s);
        g = _mm_loadu_ps(s + 4);
        b = _mm_loadu_ps(s + 8);
        a = _mm_loadu_ps(s + 12);
        _MM_TRANSPOSE4_PS(r, g, b, a);
    }
}

// ---- rows ----------------------------------------------------------------------

// Equal channel counts scale every sample alike: one stream of samples,
// sixteen at a time.
template <class S>
void toFloatStreamSse(const S* s, float* d, int32_t count) {
    const __m128 scale = _mm_set1_ps(sizeof(S) == 1 ? byteToFloatScale : wordToFloatScale);
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 16 <= count; i += 16, s += 16, d += 16) {
        __m128i lo, hi;
        if constexpr (sizeof(S) == 1) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            lo = _mm_unpacklo_epi8(b, zero);
            hi = _mm_unpackhi_epi8(b, zero);
        } else {
            lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s) + 1);
        }
        _mm_storeu_ps(d, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)), scale));
        _mm_storeu_ps(d + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)), scale));
        _mm_storeu_ps(d + 8, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)), scale));
        _mm_storeu_ps(d + 12, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)), scale));
    }
    toFloatRow<S, 1, 1>(s, d, count - i);
}

template <class S, int SC, int DC>
void toFloatRowSse(const S* s, float* d, int32_t width) {
    if constexpr (SC == DC) {
        toFloatStreamSse(s, d, width * SC);
        return;
    }
    constexpr int K = SC < DC ? SC : DC;
    const __m128 scale = _mm_set1_ps(sizeof(S) == 1 ? byteToFloatScale : wordToFloatScale);
    const __m128i zero = _mm_setzero_si128();
    alignas(16) S samples[16] = {};
    alignas(16) float values[16];
    int32_t x = 0;
    for (; x + 4 <= width; x += 4, s += 4 * SC, d += 4 * DC) {
        if constexpr (SC == K) std::memcpy(samples, s, 4 * K * sizeof(S));
        else gather4<K, SC>(s, samples);
        __m128i words[4];
        if constexpr (sizeof(S) == 1) {
            const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(samples));
            const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
            words[0] = _mm_unpacklo_epi16(lo, zero);
            words[1] = _mm_unpackhi_epi16(lo, zero);
            words[2] = _mm_unpacklo_epi16(hi, zero);
            words[3] = _mm_unpackhi_epi16(hi, zero);
        } else {
            const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(samples));
            const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(samples) + 1);
            words[0] = _mm_unpacklo_epi16(lo, zero);
            words[1] = _mm_unpackhi_epi16(lo, zero);
            words[2] = _mm_unpacklo_epi16(hi, zero);
            words[3] = _mm_unpackhi_epi16(hi, zero);
        }
        for (int i = 0; i < K; ++i) {
            const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(words[i]), scale);
            if constexpr (DC == K) _mm_storeu_ps(d + 4 * i, f);
            else _mm_store_ps(values + 4 * i, f);
        }
        if constexpr (DC != K) {
            scatter4<K, DC>(values, d);
            if constexpr (DC > K)
                for (int p = 0; p < 4; ++p) d[p * DC + K] = 0.0f;
        }
    }
    toFloatRow<S, SC, DC>(s, d, width - x);
}

template <class D, int SC, int DC, class Kernel>
void quantiseRowSse(const float* s, D* d, int32_t width, const Kernel& k) {
    constexpr int K = colourChannels(SC);
    alignas(16) float scratch[16];
    alignas(16) int32_t results[16];
    int32_t x = 0;
    for (; x + 4 <= width; x += 4, s += 4 * SC, d += 4 * DC) {
        colourVector<K>(k, gather4<K, SC>(s, scratch), results, 4 * K);
        if constexpr (sizeof(D) == 1 && DC == K) storeBytes<K>(results, d);
        else scatter4<K, DC>(results, d);
        if constexpr (DC > K)
            for (int p = 0; p < 4; ++p) d[p * DC + K] = SC > K ? D(k.alpha(s[p * SC + K])) : D(0);
    }
    quantiseRow<D, SC, DC>(s, d, width - x, k);
}

template <int SC, class Kernel>
void floatDisplayRowSse(const float* s, uint8_t* d, int32_t width, const Kernel& k) {
    constexpr int K = colourChannels(SC);
    alignas(16) float scratch[16];
    alignas(16) int32_t results[16];
    int32_t x = 0;
    for (; x + 4 <= width; x += 4, s += 4 * SC, d += 16) {
        colourVector<K>(k, gather4<K, SC>(s, scratch), results, 4 * K);
        for (int p = 0; p < 4; ++p) {
            uint32_t pixel;
            if constexpr (K == 3) {
                pixel = uint32_t(results[3 * p + 2]) | uint32_t(results[3 * p + 1]) << 8 |
                        uint32_t(results[3 * p]) << 16;
            } else {
                pixel = uint32_t(results[p]) * 0x010101u;
            }
            if constexpr (SC > K) pixel |= uint32_t(k.alpha(s[p * SC + K])) << 24;
            std::memcpy(d + 4 * p, &pixel, 4);
        }
    }
    floatDisplayRow<SC>(s, d, width - x, k);
}

// Colour into display. Without a lookup every step stays in vectors:
// capping the scaled value at 254.5 before rounding gives what saturating
// the rounded double at 255 gives. With a lookup the
// coarse indices come from vectors and only the byte loads are scalar; a
// group with any lane in the fine range goes through the plain row, which
// keeps the fine index rules in one place.
template <int SC>
void floatDisplayRowSse(const float* s, uint8_t* d, int32_t width, const ColourDisplayKernel& k) {
    const __m128 offset = _mm_set1_ps(k.offset), zero = _mm_setzero_ps();
    int32_t x = 0;
    if (!k.lookup) {
        const __m128 scale = _mm_set1_ps(k.scale), top = _mm_set1_ps(254.5f);
        // MINPS returns its second operand for NaN, which must stay NaN here.
        const auto level = [&](__m128 v) { return roundHalfUp4(_mm_min_ps(top, _mm_mul_ps(_mm_add_ps(v, offset), scale))); };
        for (; x + 4 <= width; x += 4, s += 4 * SC, d += 16) {
            __m128 r, g, b, a;
            splitColour<SC>(s, r, g, b, a);
            __m128i pixel = _mm_or_si128(level(b), _mm_or_si128(_mm_slli_epi32(level(g), 8), _mm_slli_epi32(level(r), 16)));
            if constexpr (SC == 4) pixel = _mm_or_si128(pixel, _mm_slli_epi32(alphaDouble4(a), 24));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), pixel);
        }
    } else {
        const ColourDisplayLookup& c = k.c;
        const __m128 factor = _mm_set1_ps(c.factor), one = _mm_set1_ps(1.0f);
        const __m128 coarseLast = _mm_set1_ps(c.coarseLast);
        // A sample takes the fine table when 0 < unit <= min(limit, below 1),
        // unit being t clamped to [0, 1]: one unsigned comparison of the
        // bits of unit minus one, done signed with the sign bit flipped.
        uint32_t limitBits = 0;
        if (c.fineLimit > 0.0f) limitBits = std::bit_cast<uint32_t>(c.fineLimit < 1.0f ? c.fineLimit : 0.99999994f);
        const __m128i fineBelow = _mm_set1_epi32(int32_t(limitBits ^ 0x80000000u));
        const __m128i bias = _mm_set1_epi32(0x7FFFFFFF);
        if (!(c.coarseLast < 8388608.0f)) {
            floatDisplayRow<SC>(s, d, width, k);
            return;
        }
        const uint8_t* const red = c.coarse[0];
        const uint8_t* const green = c.coarse[1];
        const uint8_t* const blue = c.coarse[2];
        alignas(16) int32_t at[16];
        // Stores the coarse indices, returns the lanes that need the fine table.
        const auto index = [&](__m128 v, int32_t* out) {
            const __m128 t = _mm_mul_ps(_mm_add_ps(v, offset), factor);
            const __m128 unit = _mm_min_ps(_mm_max_ps(t, zero), one);
            _mm_store_si128(reinterpret_cast<__m128i*>(out), roundHalfUp4(_mm_mul_ps(unit, coarseLast)));
            return _mm_cmplt_epi32(_mm_add_epi32(_mm_castps_si128(unit), bias), fineBelow);
        };
        // Position in at[] of channel ch (red first) of pixel p.
        constexpr auto position = [](int p, int ch) { return SC == 3 ? 3 * p + ch : 4 * ch + p; };
        const auto group = [&](const float* s, uint8_t* d) {
            __m128i fine;
            if constexpr (SC == 3) {
                // Every channel follows the same index rule, so the samples
                // need no reordering; only the table differs by position.
                fine = _mm_or_si128(_mm_or_si128(index(_mm_loadu_ps(s), at), index(_mm_loadu_ps(s + 4), at + 4)),
                                    index(_mm_loadu_ps(s + 8), at + 8));
            } else {
                __m128 r, g, b, a;
                splitColour<SC>(s, r, g, b, a);
                fine = _mm_or_si128(_mm_or_si128(index(r, at), index(g, at + 4)), index(b, at + 8));
                _mm_store_si128(reinterpret_cast<__m128i*>(at + 12), _mm_slli_epi32(alphaDouble4(a), 24));
            }
            if (_mm_movemask_epi8(fine)) {
                floatDisplayRow<SC>(s, d, 4, k);
                return;
            }
            for (int p = 0; p < 4; ++p) {
                uint32_t pixel = uint32_t(blue[at[position(p, 2)]]) | uint32_t(green[at[position(p, 1)]]) << 8 |
                                 uint32_t(red[at[position(p, 0)]]) << 16;
                if constexpr (SC == 4) pixel |= uint32_t(at[12 + p]);
                std::memcpy(d + 4 * p, &pixel, 4);
            }
        };
        if (c.coarseLast <= 32767.0f) {
            // The fast body rounds without clearing the lanes below one half
            // and does not test the fine range: a group with any index at or
            // below the largest one a fine sample or such a lane can reach
            // goes through the exact body above instead. Clamping the scaled
            // value to [0, N - 1] gives the product of the clamped unit.
            // Indices pack into 16 bits for that test. Each group's indices
            // are computed one iteration early: the scalar lookups of a group
            // wait on a long vector chain, and the out-of-order window holds
            // too few groups to hide it on its own.
            const __m128 half = _mm_set1_ps(0.5f);
            const float limit = c.fineLimit > 0.0f ? (c.fineLimit < 1.0f ? c.fineLimit : 0.99999994f) : 0.0f;
            const int32_t reach = _mm_cvttss_si32(
                _mm_add_ss(_mm_mul_ss(_mm_set_ss(limit), _mm_set_ss(c.coarseLast)), _mm_set_ss(0.5f)));
            const __m128i low = _mm_set1_epi16(int16_t(reach > 1 ? reach : 1));
            alignas(16) uint32_t wide[16];
            // Without an offset and at exposure 0 the sum and the first
            // product return the sample itself, or +0 for -0, which clamps
            // alike.
            const auto fast = [&](auto scale) {
                const auto fastIndex = [&](__m128 v) {
                    return _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(_mm_max_ps(scale(v), zero), coarseLast), half));
                };
                struct Indices {
                    __m128i i0, i1, i2, alpha;
                };
                const auto indices = [&](const float* s) {
                    Indices n;
                    if constexpr (SC == 3) {
                        n.i0 = fastIndex(_mm_loadu_ps(s));
                        n.i1 = fastIndex(_mm_loadu_ps(s + 4));
                        n.i2 = fastIndex(_mm_loadu_ps(s + 8));
                        n.alpha = _mm_setzero_si128();
                    } else {
                        __m128 r, g, b, a;
                        splitColour<SC>(s, r, g, b, a);
                        n.i0 = fastIndex(r);
                        n.i1 = fastIndex(g);
                        n.i2 = fastIndex(b);
                        n.alpha = _mm_slli_epi32(alphaDouble4(a), 24);
                    }
                    return n;
                };
                Indices next{};
                if (x + 4 <= width) next = indices(s);
                for (; x + 4 <= width; x += 4, s += 4 * SC, d += 16) {
                    const Indices n = next;
                    if (x + 8 <= width) next = indices(s + 4 * SC);
                    const __m128i least = _mm_min_epi16(_mm_packs_epi32(n.i0, n.i1), _mm_packs_epi32(n.i2, n.i2));
                    if (_mm_movemask_epi8(_mm_cmpgt_epi16(least, low)) != 0xFFFF) {
                        group(s, d);
                        continue;
                    }
                    _mm_store_si128(reinterpret_cast<__m128i*>(wide), n.i0);
                    _mm_store_si128(reinterpret_cast<__m128i*>(wide + 4), n.i1);
                    _mm_store_si128(reinterpret_cast<__m128i*>(wide + 8), n.i2);
                    if constexpr (SC == 4) _mm_store_si128(reinterpret_cast<__m128i*>(wide + 12), n.alpha);
                    for (int p = 0; p < 4; ++p) {
                        uint32_t pixel = uint32_t(blue[wide[position(p, 2)]]) |
                                         uint32_t(green[wide[position(p, 1)]]) << 8 |
                                         uint32_t(red[wide[position(p, 0)]]) << 16;
                        if constexpr (SC == 4) pixel |= wide[12 + p];
                        std::memcpy(d + 4 * p, &pixel, 4);
                    }
                }
            };
            if (k.offset == 0.0f && c.factor == 1.0f) fast([&](__m128 v) { return _mm_mul_ps(v, coarseLast); });
            else fast([&](__m128 v) { return _mm_mul_ps(_mm_mul_ps(_mm_add_ps(v, offset), factor), coarseLast); });
        }
        for (; x + 4 <= width; x += 4, s += 4 * SC, d += 16) group(s, d);
    }
    floatDisplayRow<SC>(s, d, width - x, k);
}

// ---- converters ------------------------------------------------------------------

// The SSE2 rows, as FamilyConverters wants them.
struct Sse2Rows {
    template <class S, int SC, int DC>
    static void toFloat(const S* s, float* d, int32_t w) { toFloatRowSse<S, SC, DC>(s, d, w); }
    template <class D, int SC, int DC>
    static void quantise(const float* s, D* d, int32_t w, const QuantiseKernel& k) {
        quantiseRowSse<D, SC, DC>(s, d, w, k);
    }
    template <int SC, class Kernel>
    static void floatDisplay(const float* s, uint8_t* d, int32_t w, const Kernel& k) {
        floatDisplayRowSse<SC>(s, d, w, k);
    }
};

} // namespace

const FamilyEntries& sse2Family(FloatFamily family) { return FamilyConverters<Sse2Rows>::table[family]; }

} // namespace helioscribe::image::detail
