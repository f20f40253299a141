/*
** SPDX-License-Identifier: BSD-3-Clause
** Copyright (c) DreamWorks Animation LLC and Contributors of the OpenEXR Project
**
** DWAA and DWAB decoding for OpenEXR's C core library: the decoding path of
** the C++ library's DwaCompressor (ImfDwaCompressor.cpp, its routines in
** ImfDwaCompressorSimd.h and the nonlinear-to-linear table's formula of
** dwaLookups.cpp, OpenEXR 3.1.5) in C, on the core's own Huffman decoder,
** RLE decoder, half conversion and zlib. The inverse DCT, the colour
** conversion and the half conversions of whole rows run four lanes at a
** time in SSE2 (always there on x86-64), each lane doing what the C++
** library's scalar routine does, to the bit. Writing DWA stays refused.
**
** The C++ library's builds run its SSE2 or AVX inverse DCT instead, which
** round in another order (and differ from each other the same way): now
** and then a sample comes out of the DCT as the neighbouring half, which
** the conversion to linear values then spreads to up to a few halves
** apart. So the samples are those of OpenEXR's own decoding to one half of
** the coded (nonlinear) value, not to the bit: against Debian's build of
** it, about one sample in 4000 differs so.
**
** A chunk starts with eleven little-endian 64-bit counts (version, the
** sizes of the four compressed sections and of what they hold), then, from
** version 2 on, the channel rules that name which channels are lossy, RLE or
** kept as they are, then the sections: the zlib-compressed UNKNOWN channels,
** the AC coefficients of the lossy channels (static Huffman or zlib), their
** DC coefficients (zlib with the ZIP predictor) and the RLE channels (RLE,
** then zlib). Every count is checked against the chunk's bytes and the sizes
** the channels need; a chunk that does not add up is EXR_ERR_CORRUPT_CHUNK.
*/

#include "internal_coding.h"
#include "internal_compress.h"
#include "internal_decompress.h"
#include "internal_huf.h"
#include "internal_structs.h"
#include "once.h"

#include <emmintrin.h>
#include <math.h>
#include <stdatomic.h>
#include <string.h>
#include <zlib.h>

/**************************************/

/* Writing DWA stays refused, as the library's own stub refuses it. */
static exr_result_t
refuse_encoding (exr_encode_pipeline_t* encode, const char* what)
{
    EXR_PROMOTE_CONST_CONTEXT_AND_PART_OR_ERROR_NO_LOCK (
        encode->context, encode->part_index);
    (void) part;
    return pctxt->print_error (
        pctxt,
        EXR_ERR_FEATURE_NOT_IMPLEMENTED,
        "%s compression not yet implemented in C",
        what);
}

exr_result_t
internal_exr_apply_dwaa (exr_encode_pipeline_t* encode)
{
    return refuse_encoding (encode, "DWA/A");
}

exr_result_t
internal_exr_apply_dwab (exr_encode_pipeline_t* encode)
{
    return refuse_encoding (encode, "DWA/B");
}

/**************************************/

enum
{
    DWA_VERSION = 0,
    DWA_UNKNOWN_UNCOMPRESSED_SIZE,
    DWA_UNKNOWN_COMPRESSED_SIZE,
    DWA_AC_COMPRESSED_SIZE,
    DWA_DC_COMPRESSED_SIZE,
    DWA_RLE_COMPRESSED_SIZE,
    DWA_RLE_UNCOMPRESSED_SIZE,
    DWA_RLE_RAW_SIZE,
    DWA_AC_UNCOMPRESSED_COUNT,
    DWA_DC_UNCOMPRESSED_COUNT,
    DWA_AC_COMPRESSION,
    DWA_NUM_SIZES
};

enum
{
    SCHEME_UNKNOWN   = 0,
    SCHEME_LOSSY_DCT = 1,
    SCHEME_RLE       = 2
};

enum
{
    AC_STATIC_HUFFMAN = 0,
    AC_DEFLATE        = 1
};

/* A channel rule: channels whose name's last part (after the last '.')
 * equals suffix and whose type is type are coded by scheme; csc names the
 * place (0 R, 1 G, 2 B, -1 none) in a triple of one layer turned to Y'CbCr
 * before the DCT. */
typedef struct
{
    const char* suffix;
    size_t      length;
    int         scheme;
    int         csc;
    int         caseInsensitive;
    int         type;
} dwa_rule_t;

/* The rules of files whose chunks carry none (versions 0 and 1). */
#define LEGACY_RULE(s, scheme, type, csc)                                     \
    {                                                                          \
        s, sizeof (s) - 1, scheme, csc, 1, type                                \
    }
static const dwa_rule_t legacyRules[] = {
    LEGACY_RULE ("r", SCHEME_LOSSY_DCT, EXR_PIXEL_HALF, 0),
    LEGACY_RULE ("r", SCHEME_LOSSY_DCT, EXR_PIXEL_FLOAT, 0),
    LEGACY_RULE ("red", SCHEME_LOSSY_DCT, EXR_PIXEL_HALF, 0),
    LEGACY_RULE ("red", SCHEME_LOSSY_DCT, EXR_PIXEL_FLOAT, 0),
    LEGACY_RULE ("g", SCHEME_LOSSY_DCT, EXR_PIXEL_HALF, 1),
    LEGACY_RULE ("g", SCHEME_LOSSY_DCT, EXR_PIXEL_FLOAT, 1),
    LEGACY_RULE ("grn", SCHEME_LOSSY_DCT, EXR_PIXEL_HALF, 1),
    LEGACY_RULE ("grn", SCHEME_LOSSY_DCT, EXR_PIXEL_FLOAT, 1),
    LEGACY_RULE ("green", SCHEME_LOSSY_DCT, EXR_PIXEL_HALF, 1),
    LEGACY_RULE ("green", SCHEME_LOSSY_DCT, EXR_PIXEL_FLOAT, 1),
    LEGACY_RULE ("b", SCHEME_LOSSY_DCT, EXR_PIXEL_HALF, 2),
    LEGACY_RULE ("b", SCHEME_LOSSY_DCT, EXR_PIXEL_FLOAT, 2),
    LEGACY_RULE ("blu", SCHEME_LOSSY_DCT, EXR_PIXEL_HALF, 2),
    LEGACY_RULE ("blu", SCHEME_LOSSY_DCT, EXR_PIXEL_FLOAT, 2),
    LEGACY_RULE ("blue", SCHEME_LOSSY_DCT, EXR_PIXEL_HALF, 2),
    LEGACY_RULE ("blue", SCHEME_LOSSY_DCT, EXR_PIXEL_FLOAT, 2),
    LEGACY_RULE ("y", SCHEME_LOSSY_DCT, EXR_PIXEL_HALF, -1),
    LEGACY_RULE ("y", SCHEME_LOSSY_DCT, EXR_PIXEL_FLOAT, -1),
    LEGACY_RULE ("by", SCHEME_LOSSY_DCT, EXR_PIXEL_HALF, -1),
    LEGACY_RULE ("by", SCHEME_LOSSY_DCT, EXR_PIXEL_FLOAT, -1),
    LEGACY_RULE ("ry", SCHEME_LOSSY_DCT, EXR_PIXEL_HALF, -1),
    LEGACY_RULE ("ry", SCHEME_LOSSY_DCT, EXR_PIXEL_FLOAT, -1),
    LEGACY_RULE ("a", SCHEME_RLE, EXR_PIXEL_UINT, -1),
    LEGACY_RULE ("a", SCHEME_RLE, EXR_PIXEL_HALF, -1),
    LEGACY_RULE ("a", SCHEME_RLE, EXR_PIXEL_FLOAT, -1),
};

/* The rules a chunk names: a stream of rules, or the legacy table. */
typedef struct
{
    const uint8_t* bytes;
    size_t         size;
    int            legacy;
} dwa_rule_list_t;

/* Reads the rule at *at of the list into rule and advances *at; 0 at the
 * end, -1 for a malformed rule. */
static int
next_rule (const dwa_rule_list_t* list, size_t* at, dwa_rule_t* rule)
{
    if (list->legacy)
    {
        if (*at >= sizeof (legacyRules) / sizeof (legacyRules[0])) return 0;
        *rule = legacyRules[(*at)++];
        return 1;
    }
    if (*at >= list->size) return 0;
    {
        const uint8_t* p    = list->bytes + *at;
        size_t         left = list->size - *at;
        size_t         scan = left < 256 ? left : 256;
        const uint8_t* end  = memchr (p, 0, scan);
        size_t         length;
        uint8_t        value, type;
        if (!end) return -1;
        length = (size_t) (end - p);
        if (length + 3 > left) return -1;
        value = p[length + 1];
        type  = p[length + 2];
        /* The csc place in the high four bits (plus one), the scheme in the
         * next two, case-insensitive matching in the lowest. */
        rule->csc             = (int) (value >> 4) - 1;
        rule->scheme          = (value >> 2) & 3;
        rule->caseInsensitive = value & 1;
        rule->type            = type;
        rule->suffix          = (const char*) p;
        rule->length          = length;
        if (rule->csc > 2 || rule->scheme > SCHEME_RLE ||
            rule->type > EXR_PIXEL_FLOAT)
            return -1;
        /* Unsigned samples are never coded by the DCT. */
        if (rule->scheme == SCHEME_LOSSY_DCT && rule->type == EXR_PIXEL_UINT)
            return -1;
        *at += length + 3;
        return 1;
    }
}

static int
rule_matches (
    const dwa_rule_t* rule, const char* suffix, size_t length, int type)
{
    if (rule->type != type || rule->length != length) return 0;
    if (!rule->caseInsensitive) return memcmp (rule->suffix, suffix, length) == 0;
    /* The channel's suffix is folded to lower case, the rule's is not. */
    for (size_t i = 0; i < length; ++i)
    {
        char c = suffix[i];
        if (c >= 'A' && c <= 'Z') c = (char) (c - 'A' + 'a');
        if (c != rule->suffix[i]) return 0;
    }
    return 1;
}

/**************************************/

/* The table from nonlinear half values (as the DCT codes them) to linear
 * ones: x^2.2 up to 1, a logarithmic curve joining it smoothly above; NaN
 * and infinity give 0. Made once, on the first DWA chunk. */
static uint16_t   toLinearTable[65536];
static atomic_int toLinearState;

static void
make_to_linear_table (void)
{
    const float logBase = (float) pow (2.7182818, 2.2);
    toLinearTable[0]    = 0;
    for (int i = 1; i < 65536; ++i)
    {
        float h, sign, r;
        if ((i & 0x7c00) == 0x7c00)
        {
            toLinearTable[i] = 0;
            continue;
        }
        h    = half_to_float ((uint16_t) i);
        sign = h < 0 ? -1.f : 1.f;
        if (fabsf (h) <= 1.0f)
            r = sign * powf (fabsf (h), 2.2f);
        else
            r = sign * powf (logBase, fabsf (h) - 1.0f);
        toLinearTable[i] = float_to_half (r);
    }
}

static const uint16_t*
to_linear_table (void)
{
    run_once (&toLinearState, make_to_linear_table);
    return toLinearTable;
}

/**************************************/

/* The row-order place of each zig-zag index of an 8x8 block. */
static const uint8_t rowOrderOf[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

/* Inverse 1-D DCT of p[0..7], four transforms side by side, one in each
 * lane. Every lane takes the same operations in the same order as a plain
 * float transform would, so the results are the same to the bit. */
static inline void
dct_inverse_8_x4 (__m128* p)
{
    const __m128 a = _mm_set1_ps (3.535536e-01f);
    const __m128 b = _mm_set1_ps (4.903927e-01f);
    const __m128 c = _mm_set1_ps (4.619398e-01f);
    const __m128 d = _mm_set1_ps (4.157349e-01f);
    const __m128 e = _mm_set1_ps (2.777855e-01f);
    const __m128 f = _mm_set1_ps (1.913422e-01f);
    const __m128 g = _mm_set1_ps (9.754573e-02f);
    __m128       alpha[4], beta[4], theta[4], gamma[4];

    alpha[0] = _mm_mul_ps (c, p[2]);
    alpha[1] = _mm_mul_ps (f, p[2]);
    alpha[2] = _mm_mul_ps (c, p[6]);
    alpha[3] = _mm_mul_ps (f, p[6]);

    /* b p1 + d p3 + e p5 + g p7 and the others, summed left to right. */
    beta[0] = _mm_add_ps (
        _mm_add_ps (
            _mm_add_ps (_mm_mul_ps (b, p[1]), _mm_mul_ps (d, p[3])),
            _mm_mul_ps (e, p[5])),
        _mm_mul_ps (g, p[7]));
    beta[1] = _mm_sub_ps (
        _mm_sub_ps (
            _mm_sub_ps (_mm_mul_ps (d, p[1]), _mm_mul_ps (g, p[3])),
            _mm_mul_ps (b, p[5])),
        _mm_mul_ps (e, p[7]));
    beta[2] = _mm_add_ps (
        _mm_add_ps (
            _mm_sub_ps (_mm_mul_ps (e, p[1]), _mm_mul_ps (b, p[3])),
            _mm_mul_ps (g, p[5])),
        _mm_mul_ps (d, p[7]));
    beta[3] = _mm_sub_ps (
        _mm_add_ps (
            _mm_sub_ps (_mm_mul_ps (g, p[1]), _mm_mul_ps (e, p[3])),
            _mm_mul_ps (d, p[5])),
        _mm_mul_ps (b, p[7]));

    theta[0] = _mm_mul_ps (a, _mm_add_ps (p[0], p[4]));
    theta[3] = _mm_mul_ps (a, _mm_sub_ps (p[0], p[4]));
    theta[1] = _mm_add_ps (alpha[0], alpha[3]);
    theta[2] = _mm_sub_ps (alpha[1], alpha[2]);

    gamma[0] = _mm_add_ps (theta[0], theta[1]);
    gamma[1] = _mm_add_ps (theta[3], theta[2]);
    gamma[2] = _mm_sub_ps (theta[3], theta[2]);
    gamma[3] = _mm_sub_ps (theta[0], theta[1]);

    p[0] = _mm_add_ps (gamma[0], beta[0]);
    p[1] = _mm_add_ps (gamma[1], beta[1]);
    p[2] = _mm_add_ps (gamma[2], beta[2]);
    p[3] = _mm_add_ps (gamma[3], beta[3]);
    p[4] = _mm_sub_ps (gamma[3], beta[3]);
    p[5] = _mm_sub_ps (gamma[2], beta[2]);
    p[6] = _mm_sub_ps (gamma[1], beta[1]);
    p[7] = _mm_sub_ps (gamma[0], beta[0]);
}

/* Inverse 8x8 DCT in place (16-byte aligned), rows then columns. When the
 * lower four rows are zero (and then left unread) they stay so through the
 * row pass, which skips them. */
static void
dct_inverse_8x8 (float* data, int lowerRowsZero)
{
    __m128 left[8], right[8], top[8], bottom[8];

    for (int r = 0; r < (lowerRowsZero ? 4 : 8); ++r)
    {
        left[r]  = _mm_load_ps (data + 8 * r);
        right[r] = _mm_load_ps (data + 8 * r + 4);
    }
    /* The row pass, a lane for each row: top[k] holds coefficient k of
     * rows 0-3, bottom[k] that of rows 4-7. */
    _MM_TRANSPOSE4_PS (left[0], left[1], left[2], left[3]);
    _MM_TRANSPOSE4_PS (right[0], right[1], right[2], right[3]);
    for (int k = 0; k < 4; ++k)
    {
        top[k]     = left[k];
        top[k + 4] = right[k];
    }
    dct_inverse_8_x4 (top);
    if (lowerRowsZero)
    {
        for (int k = 0; k < 8; ++k)
            bottom[k] = _mm_setzero_ps ();
    }
    else
    {
        _MM_TRANSPOSE4_PS (left[4], left[5], left[6], left[7]);
        _MM_TRANSPOSE4_PS (right[4], right[5], right[6], right[7]);
        for (int k = 0; k < 4; ++k)
        {
            bottom[k]     = left[k + 4];
            bottom[k + 4] = right[k + 4];
        }
        dct_inverse_8_x4 (bottom);
    }

    /* Back to rows, then the column pass, a lane for each column. */
    _MM_TRANSPOSE4_PS (top[0], top[1], top[2], top[3]);
    _MM_TRANSPOSE4_PS (top[4], top[5], top[6], top[7]);
    _MM_TRANSPOSE4_PS (bottom[0], bottom[1], bottom[2], bottom[3]);
    _MM_TRANSPOSE4_PS (bottom[4], bottom[5], bottom[6], bottom[7]);
    for (int r = 0; r < 4; ++r)
    {
        left[r]      = top[r];
        right[r]     = top[r + 4];
        left[r + 4]  = bottom[r];
        right[r + 4] = bottom[r + 4];
    }
    dct_inverse_8_x4 (left);
    dct_inverse_8_x4 (right);
    for (int r = 0; r < 8; ++r)
    {
        _mm_store_ps (data + 8 * r, left[r]);
        _mm_store_ps (data + 8 * r + 4, right[r]);
    }
}

/* Y'CbCr to R'G'B' (Rec. 709, no offsets) of n values, in place; n is 1 or
 * a multiple of four, the planes 16-byte aligned. */
static void
csc709_inverse (float* y, float* cb, float* cr, int n)
{
    if (n == 1)
    {
        const float s0 = *y, s1 = *cb, s2 = *cr;
        *y  = s0 + 1.5747f * s2;
        *cb = s0 - 0.1873f * s1 - 0.4682f * s2;
        *cr = s0 + 1.8556f * s1;
        return;
    }
    for (int i = 0; i < n; i += 4)
    {
        const __m128 s0 = _mm_load_ps (y + i);
        const __m128 s1 = _mm_load_ps (cb + i);
        const __m128 s2 = _mm_load_ps (cr + i);
        _mm_store_ps (y + i, _mm_add_ps (s0, _mm_mul_ps (_mm_set1_ps (1.5747f), s2)));
        _mm_store_ps (
            cb + i,
            _mm_sub_ps (
                _mm_sub_ps (s0, _mm_mul_ps (_mm_set1_ps (0.1873f), s1)),
                _mm_mul_ps (_mm_set1_ps (0.4682f), s2)));
        _mm_store_ps (cr + i, _mm_add_ps (s0, _mm_mul_ps (_mm_set1_ps (1.8556f), s1)));
    }
}

/* float_to_half of four floats (as bits) into the low halves of the lanes,
 * where each is a normal half, zero or too small for one; *other gets the
 * mask of the lanes that are none of these (denormal halves, overflow,
 * infinity, NaN), which the caller converts one by one. */
static inline __m128i
float_to_half_x4 (__m128i bits, int* other)
{
    const __m128i sign = _mm_and_si128 (_mm_srli_epi32 (bits, 16), _mm_set1_epi32 (0x8000));
    const __m128i ui   = _mm_and_si128 (bits, _mm_set1_epi32 (0x7fffffff));
    const __m128i normal = _mm_and_si128 (
        _mm_cmpgt_epi32 (ui, _mm_set1_epi32 (0x387fffff)),
        _mm_cmplt_epi32 (ui, _mm_set1_epi32 (0x477ff000)));
    const __m128i small = _mm_cmplt_epi32 (ui, _mm_set1_epi32 (0x33000001));
    /* Rounded to nearest, ties to even. */
    const __m128i t = _mm_sub_epi32 (ui, _mm_set1_epi32 (0x38000000));
    const __m128i r = _mm_srli_epi32 (
        _mm_add_epi32 (
            _mm_add_epi32 (t, _mm_set1_epi32 (0xfff)),
            _mm_and_si128 (_mm_srli_epi32 (t, 13), _mm_set1_epi32 (1))),
        13);
    *other = _mm_movemask_epi8 (_mm_or_si128 (normal, small)) != 0xffff;
    return _mm_or_si128 (sign, _mm_and_si128 (normal, r));
}

/* half_to_float of the halves in the low halves of four lanes, as bits. */
static inline __m128i
half_to_float_x4 (__m128i h)
{
    const __m128i exponent = _mm_and_si128 (h, _mm_set1_epi32 (0x7c00));
    const __m128i magnitude =
        _mm_slli_epi32 (_mm_and_si128 (h, _mm_set1_epi32 (0x7fff)), 13);
    const __m128i sign =
        _mm_slli_epi32 (_mm_and_si128 (h, _mm_set1_epi32 (0x8000)), 16);
    const __m128i isZeroExp = _mm_cmpeq_epi32 (exponent, _mm_setzero_si128 ());
    const __m128i isMaxExp  = _mm_cmpeq_epi32 (exponent, _mm_set1_epi32 (0x7c00));
    const __m128i normal = _mm_add_epi32 (magnitude, _mm_set1_epi32 (0x38000000));
    const __m128i special = _mm_or_si128 (magnitude, _mm_set1_epi32 (0x7f800000));
    /* Denormal halves and zero: the mantissa times 2^-24, exact. */
    const __m128i tiny = _mm_castps_si128 (_mm_mul_ps (
        _mm_cvtepi32_ps (_mm_and_si128 (h, _mm_set1_epi32 (0x3ff))),
        _mm_set1_ps (5.9604644775390625e-08f)));
    __m128i v = _mm_or_si128 (
        _mm_and_si128 (isMaxExp, special), _mm_andnot_si128 (isMaxExp, normal));
    v = _mm_or_si128 (_mm_and_si128 (isZeroExp, tiny), _mm_andnot_si128 (isZeroExp, v));
    return _mm_or_si128 (v, sign);
}

/* Where the rows of a lossy channel go in the chunk's scan lines: row r at
 * out + rowAt[r], or nowhere when rowAt[r] is NO_ROW (the lines hold fewer
 * rows of the channel than it has); as halves, or as floats. */
typedef struct
{
    uint8_t*        out;
    const uint64_t* rowAt;
    int             asFloat;
} dwa_rows_t;

#define NO_ROW UINT64_MAX

/* A decoded block's rows (eight floats each, 16-byte aligned) as halves,
 * through the table when there is one, into rows x columns samples of the
 * channel from (firstColumn, firstRow) on. */
static void
block_to_rows (
    const float*      block,
    int               rows,
    int               columns,
    const uint16_t*   toLinear,
    const dwa_rows_t* dst,
    int               firstColumn,
    int               firstRow)
{
    for (int y = 0; y < rows; ++y)
    {
        const uint64_t at  = dst->rowAt[firstRow + y];
        const float*   src = block + 8 * y;
        int            other0, other1;
        __m128i        lo, hi;
        _Alignas (16) uint16_t h[8];

        if (at == NO_ROW) continue;
        lo = float_to_half_x4 (_mm_castps_si128 (_mm_load_ps (src)), &other0);
        hi = float_to_half_x4 (_mm_castps_si128 (_mm_load_ps (src + 4)), &other1);
        if (other0 | other1)
        {
            for (int x = 0; x < 8; ++x)
                h[x] = float_to_half (src[x]);
        }
        else
        {
            /* The halves are below 0x10000: sign-extend them so that the
             * signed pack keeps them. */
            lo = _mm_srai_epi32 (_mm_slli_epi32 (lo, 16), 16);
            hi = _mm_srai_epi32 (_mm_slli_epi32 (hi, 16), 16);
            _mm_store_si128 ((__m128i*) h, _mm_packs_epi32 (lo, hi));
        }
        if (toLinear)
        {
            for (int x = 0; x < 8; ++x)
                h[x] = toLinear[h[x]];
        }

        if (dst->asFloat)
        {
            uint8_t*      p      = dst->out + at + (size_t) firstColumn * 4;
            const __m128i halves = _mm_load_si128 ((const __m128i*) h);
            const __m128i f0 = half_to_float_x4 (
                _mm_unpacklo_epi16 (halves, _mm_setzero_si128 ()));
            const __m128i f1 = half_to_float_x4 (
                _mm_unpackhi_epi16 (halves, _mm_setzero_si128 ()));
            if (columns == 8)
            {
                _mm_storeu_si128 ((__m128i*) p, f0);
                _mm_storeu_si128 ((__m128i*) (p + 16), f1);
            }
            else
            {
                _Alignas (16) uint8_t f[32];
                _mm_store_si128 ((__m128i*) f, f0);
                _mm_store_si128 ((__m128i*) (f + 16), f1);
                memcpy (p, f, (size_t) columns * 4);
            }
        }
        else
            memcpy (dst->out + at + (size_t) firstColumn * 2, h, (size_t) columns * 2);
    }
}

/* One value (a half) into rows x columns samples of the channel from
 * (firstColumn, firstRow) on. */
static void
fill_rows (
    uint16_t          h,
    int               rows,
    int               columns,
    const dwa_rows_t* dst,
    int               firstColumn,
    int               firstRow)
{
    const float f = half_to_float (h);
    for (int y = 0; y < rows; ++y)
    {
        const uint64_t at = dst->rowAt[firstRow + y];
        if (at == NO_ROW) continue;
        if (dst->asFloat)
        {
            uint8_t* p = dst->out + at + (size_t) firstColumn * 4;
            for (int x = 0; x < columns; ++x)
                memcpy (p + 4 * x, &f, 4);
        }
        else
        {
            uint8_t* p = dst->out + at + (size_t) firstColumn * 2;
            for (int x = 0; x < columns; ++x)
                memcpy (p + 2 * x, &h, 2);
        }
    }
}

/* Un-RLEs the AC coefficients of one block (zig-zag order) from *ac into
 * block, in row order; block must be zero but for its DC. A
 * value 0xff00 ends the block, a value 0xffNN skips NN zeros. Returns the
 * zig-zag index of the last nonzero coefficient (0: DC only), or -1 when
 * the coefficients run out. */
static int
un_rle_ac (const uint16_t** ac, const uint16_t* acEnd, uint16_t* block)
{
    int             lastNonZero = 0;
    int             comp        = 1;
    const uint16_t* p           = *ac;
    while (comp < 64)
    {
        uint16_t v;
        if (p >= acEnd) return -1;
        v = *p++;
        if (v == 0xff00)
            comp = 64;
        else if ((v >> 8) == 0xff)
            comp += v & 0xff;
        else
        {
            lastNonZero                = comp;
            block[rowOrderOf[comp++]] = v;
        }
    }
    *ac = p;
    return lastNonZero;
}

/* Decodes numComp (1, or 3 for an R'G'B' triple coded as Y'CbCr) lossy
 * channels of width x height samples into their rows. The DC coefficients
 * of component c are dc[c * blocks ...]; the AC ones are read from *ac
 * on. */
static exr_result_t
lossy_dct_decode (
    int               numComp,
    const dwa_rows_t* rows,
    int               width,
    int               height,
    const uint16_t*   toLinear,
    const uint16_t**  ac,
    const uint16_t*   acEnd,
    const uint16_t*   dc)
{
    const int    blocksX   = (width + 7) / 8;
    const int    blocksY   = (height + 7) / 8;
    const int    leftoverX = width - (blocksX - 1) * 8;
    const int    leftoverY = height - (blocksY - 1) * 8;
    const size_t blocks    = (size_t) blocksX * (size_t) blocksY;
    _Alignas (16) float dct[3][64];
    _Alignas (16) uint16_t halves[64];

    for (int by = 0; by < blocksY; ++by)
    {
        const int maxY = by == blocksY - 1 ? leftoverY : 8;

        for (int bx = 0; bx < blocksX; ++bx)
        {
            const int maxX     = bx == blocksX - 1 ? leftoverX : 8;
            int       constant = 1;

            for (int comp = 0; comp < numComp; ++comp)
            {
                float* block = dct[comp];
                int    lastNonZero;
                for (int i = 0; i < 64; i += 8)
                    _mm_store_si128 ((__m128i*) (halves + i), _mm_setzero_si128 ());
                halves[0] = dc[(size_t) comp * blocks + (size_t) by * blocksX + bx];
                lastNonZero = un_rle_ac (ac, acEnd, halves);
                if (lastNonZero < 0) return EXR_ERR_CORRUPT_CHUNK;

                if (lastNonZero == 0)
                {
                    const __m128 v = _mm_set1_ps (
                        half_to_float (halves[0]) * 3.535536e-01f * 3.535536e-01f);
                    for (int i = 0; i < 64; i += 4)
                        _mm_store_ps (block + i, v);
                }
                else
                {
                    /* Rows 4-7 hold zig-zag indices from 10 on only; the
                     * coefficients of the others as floats, eight at a
                     * time. */
                    const int lowerRowsZero = lastNonZero < 10;
                    constant = 0;
                    for (int i = 0; i < (lowerRowsZero ? 32 : 64); i += 8)
                    {
                        const __m128i h = _mm_load_si128 ((const __m128i*) (halves + i));
                        _mm_store_si128 (
                            (__m128i*) (block + i),
                            half_to_float_x4 (_mm_unpacklo_epi16 (h, _mm_setzero_si128 ())));
                        _mm_store_si128 (
                            (__m128i*) (block + i + 4),
                            half_to_float_x4 (_mm_unpackhi_epi16 (h, _mm_setzero_si128 ())));
                    }
                    dct_inverse_8x8 (block, lowerRowsZero);
                }
            }

            if (numComp == 3)
                csc709_inverse (dct[0], dct[1], dct[2], constant ? 1 : 64);

            for (int comp = 0; comp < numComp; ++comp)
            {
                if (constant)
                {
                    uint16_t h = float_to_half (dct[comp][0]);
                    if (toLinear) h = toLinear[h];
                    fill_rows (h, maxY, maxX, rows + comp, 8 * bx, 8 * by);
                }
                else
                    block_to_rows (
                        dct[comp], maxY, maxX, toLinear, rows + comp, 8 * bx, 8 * by);
            }
        }
    }
    return EXR_ERR_SUCCESS;
}

/**************************************/

/* What the decoder knows of a channel of the chunk. */
typedef struct
{
    int         scheme;
    const char* prefix; /* the name up to its last '.', or "" */
    size_t      prefixLength;
    uint64_t    bytes; /* width x height x bytes a sample */
    const uint8_t* source; /* where its decoded samples are, but lossy ones */
    uint64_t*   rowAt;     /* where its rows go in the chunk's lines */
    int         rows;      /* how many of them have a place there */
    int         decoded;
} dwa_channel_t;

typedef struct
{
    int         idx[3];
    const char* prefix;
    size_t      prefixLength;
} dwa_csc_t;

static int
prefix_less (const dwa_csc_t* x, const dwa_csc_t* y)
{
    size_t n = x->prefixLength < y->prefixLength ? x->prefixLength
                                                 : y->prefixLength;
    int    c = memcmp (x->prefix, y->prefix, n);
    if (c != 0) return c < 0;
    return x->prefixLength < y->prefixLength;
}

static inline uint64_t
load64 (const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

/* Adds n to *total; 0 on overflow. */
static inline int
add_size (uint64_t* total, uint64_t n)
{
    if (n > UINT64_MAX - *total) return 0;
    *total += n;
    return 1;
}

/* The space of one decode, carved out of the pipeline's first scratch
 * buffer. */
typedef struct
{
    uint64_t at;
    uint64_t size;
} dwa_carve_t;

static int
carve (dwa_carve_t* c, uint64_t bytes, uint64_t* offset)
{
    const uint64_t start = (c->at + 15) & ~(uint64_t) 15;
    if (start < c->at || bytes > UINT64_MAX - start) return 0;
    *offset = start;
    c->at   = start + bytes;
    return 1;
}

static exr_result_t
undo_dwa_impl (
    exr_decode_pipeline_t* decode,
    const uint8_t*         in,
    uint64_t               inSize,
    uint8_t*               out,
    uint64_t               outSize)
{
    const int       nChan = decode->channel_count;
    uint64_t        sizes[DWA_NUM_SIZES];
    uint64_t        headerSize = DWA_NUM_SIZES * 8;
    uint64_t        compressedSize = 0;
    dwa_rule_list_t rules = {NULL, 0, 1};
    const uint8_t*  data;
    uint64_t        maxAc = 0, maxDc = 0, unknownBytes = 0, rleBytes = 0;
    uint64_t        rleBound = 0, rowCount = 0;
    int             nCsc = 0;
    dwa_carve_t     space = {0, 0};
    uint64_t offChannels, offCsc, offAc, offDc, offDcZip, offRle, offRlePlanes;
    uint64_t offUnknown, offRowAt, offSpare;
    uint8_t*        scratch;
    dwa_channel_t*  chans;
    dwa_csc_t*      cscs;
    const uint16_t* toLinear;
    exr_result_t    rv;

    if (nChan <= 0) return EXR_ERR_CORRUPT_CHUNK;
    if (inSize < headerSize) return EXR_ERR_CORRUPT_CHUNK;
    for (int i = 0; i < DWA_NUM_SIZES; ++i)
        sizes[i] = load64 (in + 8 * i);

    if (sizes[DWA_VERSION] > 2) return EXR_ERR_CORRUPT_CHUNK;
    for (int i = DWA_UNKNOWN_COMPRESSED_SIZE; i <= DWA_RLE_COMPRESSED_SIZE; ++i)
        if (!add_size (&compressedSize, sizes[i])) return EXR_ERR_CORRUPT_CHUNK;

    data = in + headerSize;
    if (sizes[DWA_VERSION] == 2)
    {
        uint16_t ruleSize;
        size_t   at = 0;
        int      r;
        dwa_rule_t rule;
        if (inSize < headerSize + 2) return EXR_ERR_CORRUPT_CHUNK;
        ruleSize = (uint16_t) (data[0] | (data[1] << 8));
        if (ruleSize < 2 || inSize - headerSize < ruleSize)
            return EXR_ERR_CORRUPT_CHUNK;
        rules.bytes  = data + 2;
        rules.size   = ruleSize - 2u;
        rules.legacy = 0;
        while ((r = next_rule (&rules, &at, &rule)) > 0)
            ;
        if (r < 0) return EXR_ERR_CORRUPT_CHUNK;
        headerSize += ruleSize;
        data += ruleSize;
    }
    if (compressedSize > inSize - headerSize) return EXR_ERR_CORRUPT_CHUNK;
    /* zlib counts in 32 bits here. */
    for (int i = DWA_UNKNOWN_UNCOMPRESSED_SIZE; i <= DWA_DC_UNCOMPRESSED_COUNT; ++i)
        if (sizes[i] > 0x7fffffffu) return EXR_ERR_CORRUPT_CHUNK;

    /* The channels' tables, and the Huffman decoder's space when the AC
     * coefficients need it, in the second scratch buffer. */
    {
        dwa_carve_t tables = {0, 0};
        const int   huffman = sizes[DWA_AC_COMPRESSED_SIZE] > 0 &&
                            sizes[DWA_AC_COMPRESSION] == AC_STATIC_HUFFMAN;
        if (!carve (&tables, (uint64_t) nChan * sizeof (dwa_channel_t), &offChannels) ||
            !carve (&tables, (uint64_t) nChan * sizeof (dwa_csc_t), &offCsc) ||
            !carve (&tables, huffman ? internal_exr_huf_decompress_spare_bytes () : 0, &offSpare))
            return EXR_ERR_OUT_OF_MEMORY;
        rv = internal_decode_alloc_buffer (
            decode,
            EXR_TRANSCODE_BUFFER_SCRATCH2,
            &(decode->scratch_buffer_2),
            &(decode->scratch_alloc_size_2),
            tables.at);
        if (rv != EXR_ERR_SUCCESS) return rv;
    }
    chans = (dwa_channel_t*) ((uint8_t*) decode->scratch_buffer_2 + offChannels);
    cscs  = (dwa_csc_t*) ((uint8_t*) decode->scratch_buffer_2 + offCsc);

    for (int c = 0; c < nChan; ++c)
    {
        const exr_coding_channel_info_t* curc = decode->channels + c;
        const char*   name   = curc->channel_name ? curc->channel_name : "";
        const char*   dot    = strrchr (name, '.');
        const char*   suffix = dot ? dot + 1 : name;
        size_t        suffixLength = strlen (suffix);
        dwa_channel_t* ch    = chans + c;
        dwa_rule_t    rule;
        size_t        at = 0;
        int           set = -1;

        memset (ch, 0, sizeof (*ch));
        ch->scheme       = SCHEME_UNKNOWN;
        ch->prefix       = name;
        ch->prefixLength = dot ? (size_t) (dot - name) : 0;
        if (curc->width < 0 || curc->height < 0 ||
            (curc->bytes_per_element != 2 && curc->bytes_per_element != 4))
            return EXR_ERR_CORRUPT_CHUNK;
        ch->bytes = (uint64_t) curc->width * (uint64_t) curc->height *
                    (uint64_t) curc->bytes_per_element;
        if (!add_size (&rowCount, (uint64_t) curc->height))
            return EXR_ERR_CORRUPT_CHUNK;

        /* The set of the channel's layer, made on first sight. */
        for (int s = 0; s < nCsc; ++s)
            if (cscs[s].prefixLength == ch->prefixLength &&
                memcmp (cscs[s].prefix, ch->prefix, ch->prefixLength) == 0)
                set = s;
        if (set < 0)
        {
            set                    = nCsc++;
            cscs[set].idx[0]       = -1;
            cscs[set].idx[1]       = -1;
            cscs[set].idx[2]       = -1;
            cscs[set].prefix       = ch->prefix;
            cscs[set].prefixLength = ch->prefixLength;
        }

        /* Every matching rule applies, the last one winning. */
        while (next_rule (&rules, &at, &rule) > 0)
        {
            if (!rule_matches (&rule, suffix, suffixLength, curc->data_type))
                continue;
            ch->scheme = rule.scheme;
            if (rule.csc >= 0) cscs[set].idx[rule.csc] = c;
        }
    }

    /* Keep the sets of three with one sampling, ordered by layer name. */
    {
        int kept = 0;
        for (int s = 0; s < nCsc; ++s)
        {
            const int* idx = cscs[s].idx;
            const exr_coding_channel_info_t* ch = decode->channels;
            if (idx[0] < 0 || idx[1] < 0 || idx[2] < 0) continue;
            if (ch[idx[0]].x_samples != ch[idx[1]].x_samples ||
                ch[idx[0]].x_samples != ch[idx[2]].x_samples ||
                ch[idx[0]].y_samples != ch[idx[1]].y_samples ||
                ch[idx[0]].y_samples != ch[idx[2]].y_samples)
                continue;
            cscs[kept++] = cscs[s];
        }
        nCsc = kept;
        for (int s = 1; s < nCsc; ++s)
        {
            dwa_csc_t t = cscs[s];
            int       j = s;
            while (j > 0 && prefix_less (&t, &cscs[j - 1]))
            {
                cscs[j] = cscs[j - 1];
                --j;
            }
            cscs[j] = t;
        }
    }

    for (int c = 0; c < nChan; ++c)
    {
        const exr_coding_channel_info_t* curc = decode->channels + c;
        switch (chans[c].scheme)
        {
            case SCHEME_LOSSY_DCT: {
                const uint64_t bx = ((uint64_t) curc->width + 7) / 8;
                const uint64_t by = ((uint64_t) curc->height + 7) / 8;
                if (!add_size (&maxAc, bx * by * 63) ||
                    !add_size (&maxDc, bx * by))
                    return EXR_ERR_CORRUPT_CHUNK;
                break;
            }
            case SCHEME_RLE:
                if (!add_size (&rleBytes, chans[c].bytes) ||
                    !add_size (&rleBound, 2 * chans[c].bytes))
                    return EXR_ERR_CORRUPT_CHUNK;
                break;
            default:
                if (!add_size (&unknownBytes, chans[c].bytes))
                    return EXR_ERR_CORRUPT_CHUNK;
                break;
        }
    }

    /* The counts the chunk states, against what its channels hold. */
    if (sizes[DWA_AC_UNCOMPRESSED_COUNT] > maxAc ||
        sizes[DWA_DC_UNCOMPRESSED_COUNT] > maxDc ||
        (sizes[DWA_AC_COMPRESSED_SIZE] > 0 &&
         sizes[DWA_AC_COMPRESSION] != AC_STATIC_HUFFMAN &&
         sizes[DWA_AC_COMPRESSION] != AC_DEFLATE) ||
        (sizes[DWA_DC_COMPRESSED_SIZE] == 0 &&
         sizes[DWA_DC_UNCOMPRESSED_COUNT] != 0) ||
        (unknownBytes > 0 &&
         (sizes[DWA_UNKNOWN_COMPRESSED_SIZE] == 0 ||
          sizes[DWA_UNKNOWN_UNCOMPRESSED_SIZE] != unknownBytes)) ||
        (sizes[DWA_UNKNOWN_COMPRESSED_SIZE] > 0 && unknownBytes == 0) ||
        (sizes[DWA_AC_COMPRESSED_SIZE] == 0 &&
         sizes[DWA_AC_UNCOMPRESSED_COUNT] != 0) ||
        sizes[DWA_RLE_RAW_SIZE] != rleBytes ||
        sizes[DWA_RLE_UNCOMPRESSED_SIZE] > rleBound ||
        (rleBytes > 0 && (sizes[DWA_RLE_COMPRESSED_SIZE] == 0 ||
                          sizes[DWA_RLE_UNCOMPRESSED_SIZE] == 0)))
        return EXR_ERR_CORRUPT_CHUNK;

    if (!carve (&space, sizes[DWA_AC_UNCOMPRESSED_COUNT] * 2, &offAc) ||
        !carve (&space, sizes[DWA_DC_UNCOMPRESSED_COUNT] * 2, &offDc) ||
        !carve (&space, sizes[DWA_DC_UNCOMPRESSED_COUNT] * 2, &offDcZip) ||
        !carve (&space, sizes[DWA_RLE_UNCOMPRESSED_SIZE], &offRle) ||
        !carve (&space, rleBytes, &offRlePlanes) ||
        !carve (&space, unknownBytes, &offUnknown) ||
        !carve (&space, rowCount * 8, &offRowAt))
        return EXR_ERR_OUT_OF_MEMORY;

    /* The counts vary from chunk to chunk: an eighth more than this one
     * needs spares the chunks after it a fresh buffer each. */
    if (decode->scratch_alloc_size_1 < space.at && space.at <= UINT64_MAX - space.at / 8)
        space.at += space.at / 8;
    rv = internal_decode_alloc_buffer (
        decode,
        EXR_TRANSCODE_BUFFER_SCRATCH1,
        &(decode->scratch_buffer_1),
        &(decode->scratch_alloc_size_1),
        space.at);
    if (rv != EXR_ERR_SUCCESS) return rv;
    scratch = decode->scratch_buffer_1;

    {
        const uint8_t* unknownIn = data;
        const uint8_t* acIn      = unknownIn + sizes[DWA_UNKNOWN_COMPRESSED_SIZE];
        const uint8_t* dcIn      = acIn + sizes[DWA_AC_COMPRESSED_SIZE];
        const uint8_t* rleIn     = dcIn + sizes[DWA_DC_COMPRESSED_SIZE];
        uint16_t*      acBuf     = (uint16_t*) (scratch + offAc);
        uint16_t*      dcBuf     = (uint16_t*) (scratch + offDc);
        const uint64_t acCount   = sizes[DWA_AC_UNCOMPRESSED_COUNT];
        const uint64_t dcCount   = sizes[DWA_DC_UNCOMPRESSED_COUNT];

        if (unknownBytes > 0)
        {
            uLongf got = (uLongf) unknownBytes;
            if (uncompress (
                    scratch + offUnknown,
                    &got,
                    unknownIn,
                    (uLong) sizes[DWA_UNKNOWN_COMPRESSED_SIZE]) != Z_OK ||
                got != unknownBytes)
                return EXR_ERR_CORRUPT_CHUNK;
        }

        if (sizes[DWA_AC_COMPRESSED_SIZE] > 0)
        {
            if (sizes[DWA_AC_COMPRESSION] == AC_STATIC_HUFFMAN)
            {
                rv = internal_huf_decompress (
                    acIn,
                    sizes[DWA_AC_COMPRESSED_SIZE],
                    acBuf,
                    acCount,
                    (uint8_t*) decode->scratch_buffer_2 + offSpare,
                    internal_exr_huf_decompress_spare_bytes ());
                if (rv != EXR_ERR_SUCCESS) return EXR_ERR_CORRUPT_CHUNK;
            }
            else
            {
                uLongf got = (uLongf) (acCount * 2);
                if (uncompress (
                        (Bytef*) acBuf,
                        &got,
                        acIn,
                        (uLong) sizes[DWA_AC_COMPRESSED_SIZE]) != Z_OK ||
                    got != acCount * 2)
                    return EXR_ERR_CORRUPT_CHUNK;
            }
        }

        if (sizes[DWA_DC_COMPRESSED_SIZE] > 0 && dcCount > 0)
        {
            /* zlib, then the ZIP predictor and the two byte halves
             * interleaved again. */
            uint8_t*       z   = scratch + offDcZip;
            uint8_t*       dst = (uint8_t*) dcBuf;
            const uint64_t n   = dcCount * 2;
            uLongf         got = (uLongf) n;
            if (uncompress (
                    z, &got, dcIn, (uLong) sizes[DWA_DC_COMPRESSED_SIZE]) !=
                    Z_OK ||
                got != n)
                return EXR_ERR_CORRUPT_CHUNK;
            for (uint64_t i = 1; i < n; ++i)
                z[i] = (uint8_t) (z[i - 1] + z[i] - 128);
            for (uint64_t i = 0; i < n; ++i)
                dst[i] = (i & 1) ? z[(n + 1) / 2 + i / 2] : z[i / 2];
        }

        if (rleBytes > 0)
        {
            uint8_t* packed = scratch + offRle;
            uLongf   got    = (uLongf) sizes[DWA_RLE_UNCOMPRESSED_SIZE];
            uint64_t raw;
            if (uncompress (
                    packed,
                    &got,
                    rleIn,
                    (uLong) sizes[DWA_RLE_COMPRESSED_SIZE]) != Z_OK ||
                got != sizes[DWA_RLE_UNCOMPRESSED_SIZE])
                return EXR_ERR_CORRUPT_CHUNK;
            raw = internal_rle_decompress (
                scratch + offRlePlanes, rleBytes, packed, got);
            if (raw != rleBytes) return EXR_ERR_CORRUPT_CHUNK;
        }

        /* Where each channel's samples are: byte planes of the RLE ones,
         * rows of the others; the lossy ones are decoded into their place. */
        {
            uint64_t rleAt = offRlePlanes, unknownAt = offUnknown;
            for (int c = 0; c < nChan; ++c)
            {
                switch (chans[c].scheme)
                {
                    case SCHEME_LOSSY_DCT: break;
                    case SCHEME_RLE:
                        chans[c].source = scratch + rleAt;
                        rleAt += chans[c].bytes;
                        break;
                    default:
                        chans[c].source = scratch + unknownAt;
                        unknownAt += chans[c].bytes;
                        break;
                }
            }
        }

        /* Where each channel's rows go in the chunk's scan lines, which
         * hold a row of every channel sampled on a line, in channel order. */
        {
            uint64_t* rowAt   = (uint64_t*) (scratch + offRowAt);
            uint64_t  written = 0;
            for (int c = 0; c < nChan; ++c)
            {
                chans[c].rowAt = rowAt;
                chans[c].rows  = 0;
                for (int r = 0; r < decode->channels[c].height; ++r)
                    rowAt[r] = NO_ROW;
                rowAt += decode->channels[c].height;
            }
            for (int y = 0; y < decode->chunk.height; ++y)
            {
                const int cury = y + decode->chunk.start_y;
                for (int c = 0; c < nChan; ++c)
                {
                    const exr_coding_channel_info_t* curc = decode->channels + c;
                    dwa_channel_t* ch  = chans + c;
                    const int      ys  = curc->y_samples > 0 ? curc->y_samples : 1;
                    const uint64_t bpl = (uint64_t) curc->width *
                                         (uint64_t) curc->bytes_per_element;

                    if (((cury % ys) + ys) % ys != 0) continue;
                    if (ch->rows >= curc->height || bpl > outSize - written)
                        return EXR_ERR_CORRUPT_CHUNK;
                    ch->rowAt[ch->rows++] = written;
                    written += bpl;
                }
            }
        }

        /* The lossy channels: triples first, in layer order, then the
         * others in channel order, each taking its coefficients in turn. */
        toLinear = to_linear_table ();
        {
            const uint16_t* acAt    = acBuf;
            const uint16_t* acEnd   = acBuf + acCount;
            uint64_t        dcUsed  = 0;

            for (int pass = 0; pass < 2; ++pass)
            {
                const int n = pass == 0 ? nCsc : nChan;
                for (int i = 0; i < n; ++i)
                {
                    dwa_rows_t      rows[3];
                    int             idx[3], numComp = pass == 0 ? 3 : 1;
                    const exr_coding_channel_info_t* first;
                    uint64_t        blocks;
                    const uint16_t* table = toLinear;

                    if (pass == 0)
                    {
                        memcpy (idx, cscs[i].idx, sizeof (idx));
                        for (int k = 0; k < 3; ++k)
                            if (chans[idx[k]].scheme != SCHEME_LOSSY_DCT)
                                return EXR_ERR_CORRUPT_CHUNK;
                    }
                    else
                    {
                        idx[0] = i;
                        if (chans[i].decoded ||
                            chans[i].scheme != SCHEME_LOSSY_DCT)
                            continue;
                        if (decode->channels[i].p_linear) table = NULL;
                    }
                    first = decode->channels + idx[0];
                    for (int k = 0; k < numComp; ++k)
                    {
                        const exr_coding_channel_info_t* other =
                            decode->channels + idx[k];
                        if (other->width != first->width ||
                            other->height != first->height)
                            return EXR_ERR_CORRUPT_CHUNK;
                        rows[k].out     = out;
                        rows[k].rowAt   = chans[idx[k]].rowAt;
                        rows[k].asFloat = other->bytes_per_element == 4;
                        chans[idx[k]].decoded = 1;
                    }
                    blocks = (uint64_t) ((first->width + 7) / 8) *
                             (uint64_t) ((first->height + 7) / 8) *
                             (uint64_t) numComp;
                    if (blocks > dcCount - dcUsed) return EXR_ERR_CORRUPT_CHUNK;
                    rv = lossy_dct_decode (
                        numComp,
                        rows,
                        first->width,
                        first->height,
                        table,
                        &acAt,
                        acEnd,
                        dcBuf + dcUsed);
                    if (rv != EXR_ERR_SUCCESS) return rv;
                    dcUsed += blocks;
                }
            }
        }
    }

    /* The RLE and the other channels' rows into their places. */
    for (int c = 0; c < nChan; ++c)
    {
        const exr_coding_channel_info_t* curc = decode->channels + c;
        const dwa_channel_t*             ch   = chans + c;
        const int      w   = curc->width;
        const int      bpe = curc->bytes_per_element;
        const uint64_t bpl = (uint64_t) w * (uint64_t) bpe;

        if (ch->scheme == SCHEME_LOSSY_DCT) continue;
        for (int r = 0; r < ch->rows; ++r)
        {
            uint8_t* dst = out + ch->rowAt[r];
            if (ch->scheme == SCHEME_RLE)
            {
                const uint64_t plane = (uint64_t) w * curc->height;
                const uint8_t* src   = ch->source + (size_t) r * w;
                for (int x = 0; x < w; ++x)
                    for (int b = 0; b < bpe; ++b)
                        dst[x * bpe + b] = src[b * plane + x];
            }
            else
                memcpy (dst, ch->source + r * bpl, bpl);
        }
    }
    return EXR_ERR_SUCCESS;
}

/* DWAA and DWAB chunks decode alike: they differ in the lines a chunk
 * holds, which the caller knows, and in the AC coding, which each chunk
 * names. */
exr_result_t
internal_exr_undo_dwaa (
    exr_decode_pipeline_t* decode,
    const void*            compressed_data,
    uint64_t               comp_buf_size,
    void*                  uncompressed_data,
    uint64_t               uncompressed_size)
{
    return undo_dwa_impl (
        decode, compressed_data, comp_buf_size, uncompressed_data, uncompressed_size);
}

exr_result_t
internal_exr_undo_dwab (
    exr_decode_pipeline_t* decode, const void* compressed_data, uint64_t comp_buf_size,
    void* uncompressed_data, uint64_t uncompressed_size)
{
    return internal_exr_undo_dwaa (
        decode, compressed_data, comp_buf_size, uncompressed_data, uncompressed_size);
}
