/*
** SPDX-License-Identifier: BSD-3-Clause
** Copyright (c) DreamWorks Animation LLC and Contributors of the OpenEXR Project
**
** DWAA and DWAB decoding for OpenEXR's C core library: the decoding path of
** the C++ library's DwaCompressor (ImfDwaCompressor.cpp, its scalar routines
** in ImfDwaCompressorSimd.h and the nonlinear-to-linear table's formula of
** dwaLookups.cpp, OpenEXR 3.1.5) in C, on the core's own Huffman decoder,
** RLE decoder, half conversion and zlib. Writing DWA stays refused.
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

static const uint16_t*
to_linear_table (void)
{
    int expected = 0;
    if (atomic_load_explicit (&toLinearState, memory_order_acquire) == 2)
        return toLinearTable;
    if (atomic_compare_exchange_strong (&toLinearState, &expected, 1))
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
        atomic_store_explicit (&toLinearState, 2, memory_order_release);
    }
    else
    {
        while (atomic_load_explicit (&toLinearState, memory_order_acquire) != 2)
            ;
    }
    return toLinearTable;
}

/**************************************/

/* Where each coefficient of an 8x8 block in row order sits in zig-zag
 * order. */
static const uint8_t zigZagOf[64] = {
    0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42,
    3,  8,  12, 17, 25, 30, 41, 43, 9,  11, 18, 24, 31, 40, 44, 53,
    10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38, 46, 51, 55, 60,
    21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63};

/* Inverse 1-D DCT of the eight values p[0], p[s], ..., p[7 s], in place. */
static inline void
dct_inverse_8 (float* p, int s)
{
    const float a = 3.535536e-01f;
    const float b = 4.903927e-01f;
    const float c = 4.619398e-01f;
    const float d = 4.157349e-01f;
    const float e = 2.777855e-01f;
    const float f = 1.913422e-01f;
    const float g = 9.754573e-02f;
    float       alpha[4], beta[4], theta[4], gamma[4];

    alpha[0] = c * p[2 * s];
    alpha[1] = f * p[2 * s];
    alpha[2] = c * p[6 * s];
    alpha[3] = f * p[6 * s];

    beta[0] = b * p[s] + d * p[3 * s] + e * p[5 * s] + g * p[7 * s];
    beta[1] = d * p[s] - g * p[3 * s] - b * p[5 * s] - e * p[7 * s];
    beta[2] = e * p[s] - b * p[3 * s] + g * p[5 * s] + d * p[7 * s];
    beta[3] = g * p[s] - e * p[3 * s] + d * p[5 * s] - b * p[7 * s];

    theta[0] = a * (p[0] + p[4 * s]);
    theta[3] = a * (p[0] - p[4 * s]);
    theta[1] = alpha[0] + alpha[3];
    theta[2] = alpha[1] - alpha[2];

    gamma[0] = theta[0] + theta[1];
    gamma[1] = theta[3] + theta[2];
    gamma[2] = theta[3] - theta[2];
    gamma[3] = theta[0] - theta[1];

    p[0]     = gamma[0] + beta[0];
    p[s]     = gamma[1] + beta[1];
    p[2 * s] = gamma[2] + beta[2];
    p[3 * s] = gamma[3] + beta[3];
    p[4 * s] = gamma[3] - beta[3];
    p[5 * s] = gamma[2] - beta[2];
    p[6 * s] = gamma[1] - beta[1];
    p[7 * s] = gamma[0] - beta[0];
}

/* Inverse 8x8 DCT in place, rows then columns; the last zeroedRows rows
 * are known to be zero (and stay so through the row pass). */
static void
dct_inverse_8x8 (float* data, int zeroedRows)
{
    for (int row = 0; row < 8 - zeroedRows; ++row)
        dct_inverse_8 (data + row * 8, 1);
    for (int column = 0; column < 8; ++column)
        dct_inverse_8 (data + column, 8);
}

/* Y'CbCr to R'G'B' (Rec. 709, no offsets). */
static inline void
csc709_inverse (float* y, float* cb, float* cr)
{
    const float s0 = *y, s1 = *cb, s2 = *cr;
    *y  = s0 + 1.5747f * s2;
    *cb = s0 - 0.1873f * s1 - 0.4682f * s2;
    *cr = s0 + 1.8556f * s1;
}

/* Un-RLEs the AC coefficients of one block (zig-zag order) from *ac into
 * block[1..63]; block must be zero there. A value 0xff00 ends the block, a
 * value 0xffNN skips NN zeros. Returns the zig-zag index of the last
 * nonzero coefficient (0: DC only), or -1 when the coefficients run out. */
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
            lastNonZero  = comp;
            block[comp++] = v;
        }
    }
    *ac = p;
    return lastNonZero;
}

/* Decodes numComp (1, or 3 for an R'G'B' triple coded as Y'CbCr) lossy
 * planes of width x height halves. The DC coefficients of component c are
 * dc[c * blocks ...]; the AC ones are read from *ac on. rowBlock holds
 * numComp x blocksX x 64 halves. */
static exr_result_t
lossy_dct_decode (
    int              numComp,
    uint16_t* const* planes,
    int              width,
    int              height,
    const uint16_t*  toLinear,
    const uint16_t** ac,
    const uint16_t*  acEnd,
    const uint16_t*  dc,
    uint16_t*        rowBlock)
{
    const int blocksX      = (width + 7) / 8;
    const int blocksY      = (height + 7) / 8;
    const int leftoverX    = width - (blocksX - 1) * 8;
    const int leftoverY    = height - (blocksY - 1) * 8;
    const size_t blocks    = (size_t) blocksX * (size_t) blocksY;
    const int fullBlocksX  = width / 8;
    uint16_t  halfZig[64];
    float     dct[3][64];

    for (int by = 0; by < blocksY; ++by)
    {
        const int maxY = by == blocksY - 1 ? leftoverY : 8;

        for (int bx = 0; bx < blocksX; ++bx)
        {
            int constant = 1;

            for (int comp = 0; comp < numComp; ++comp)
            {
                int lastNonZero;
                memset (halfZig, 0, sizeof (halfZig));
                halfZig[0]  = dc[(size_t) comp * blocks + (size_t) by * blocksX + bx];
                lastNonZero = un_rle_ac (ac, acEnd, halfZig);
                if (lastNonZero < 0) return EXR_ERR_CORRUPT_CHUNK;

                if (lastNonZero == 0)
                {
                    const float v =
                        half_to_float (halfZig[0]) * 3.535536e-01f * 3.535536e-01f;
                    for (int i = 0; i < 64; ++i)
                        dct[comp][i] = v;
                }
                else
                {
                    constant = 0;
                    for (int i = 0; i < 64; ++i)
                        dct[comp][i] = half_to_float (halfZig[zigZagOf[i]]);
                    /* Rows whose first zig-zag index lies past the last
                     * nonzero coefficient are all zero. */
                    if (lastNonZero < 2)
                        dct_inverse_8x8 (dct[comp], 7);
                    else if (lastNonZero < 3)
                        dct_inverse_8x8 (dct[comp], 6);
                    else if (lastNonZero < 9)
                        dct_inverse_8x8 (dct[comp], 5);
                    else if (lastNonZero < 10)
                        dct_inverse_8x8 (dct[comp], 4);
                    else if (lastNonZero < 20)
                        dct_inverse_8x8 (dct[comp], 3);
                    else if (lastNonZero < 21)
                        dct_inverse_8x8 (dct[comp], 2);
                    else if (lastNonZero < 35)
                        dct_inverse_8x8 (dct[comp], 1);
                    else
                        dct_inverse_8x8 (dct[comp], 0);
                }
            }

            if (numComp == 3)
            {
                const int n = constant ? 1 : 64;
                for (int i = 0; i < n; ++i)
                    csc709_inverse (&dct[0][i], &dct[1][i], &dct[2][i]);
            }

            for (int comp = 0; comp < numComp; ++comp)
            {
                uint16_t* dst = rowBlock + (comp * blocksX + bx) * 64;
                if (constant)
                {
                    const uint16_t h = float_to_half (dct[comp][0]);
                    for (int i = 0; i < 64; ++i)
                        dst[i] = h;
                }
                else
                {
                    for (int i = 0; i < 64; ++i)
                        dst[i] = float_to_half (dct[comp][i]);
                }
            }
        }

        /* Unblock this row of blocks into the planes, back to linear. */
        for (int comp = 0; comp < numComp; ++comp)
        {
            const uint16_t* blocksOf = rowBlock + comp * blocksX * 64;
            for (int y = 8 * by; y < 8 * by + maxY; ++y)
            {
                uint16_t* dst = planes[comp] + (size_t) y * (size_t) width;
                for (int bx = 0; bx < fullBlocksX; ++bx)
                {
                    const uint16_t* src = blocksOf + bx * 64 + (y & 7) * 8;
                    for (int x = 0; x < 8; ++x)
                        dst[x] = toLinear ? toLinear[src[x]] : src[x];
                    dst += 8;
                }
                if (fullBlocksX != blocksX)
                {
                    const uint16_t* src =
                        blocksOf + fullBlocksX * 64 + (y & 7) * 8;
                    for (int x = 0; x < leftoverX; ++x)
                        dst[x] = toLinear ? toLinear[src[x]] : src[x];
                }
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
    const uint8_t* source; /* where its decoded samples are */
    int         row;       /* the next row to put out */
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
    uint64_t        rleBound = 0, planeBytes = 0;
    int             maxBlocksX = 0, nCsc = 0;
    dwa_carve_t     space = {0, 0};
    uint64_t offChannels, offCsc, offAc, offDc, offDcZip, offRle, offRlePlanes;
    uint64_t offUnknown, offPlanes, offRowBlock, offSpare;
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
                    !add_size (&maxDc, bx * by) ||
                    !add_size (&planeBytes, (uint64_t) curc->width * curc->height * 2 + 16))
                    return EXR_ERR_CORRUPT_CHUNK;
                if ((int) bx > maxBlocksX) maxBlocksX = (int) bx;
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
        !carve (&space, planeBytes, &offPlanes) ||
        !carve (&space, (uint64_t) maxBlocksX * 3 * 64 * 2, &offRowBlock))
        return EXR_ERR_OUT_OF_MEMORY;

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

        /* Where each channel's samples are: planes of the lossy ones, byte
         * planes of the RLE ones, rows of the others. */
        {
            uint64_t planeAt = offPlanes, rleAt = offRlePlanes,
                     unknownAt = offUnknown;
            for (int c = 0; c < nChan; ++c)
            {
                const exr_coding_channel_info_t* curc = decode->channels + c;
                switch (chans[c].scheme)
                {
                    case SCHEME_LOSSY_DCT:
                        chans[c].source = scratch + planeAt;
                        planeAt += (uint64_t) curc->width * curc->height * 2 + 16;
                        planeAt &= ~(uint64_t) 15;
                        break;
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

        /* The lossy channels: triples first, in layer order, then the
         * others in channel order, each taking its coefficients in turn. */
        toLinear = to_linear_table ();
        {
            const uint16_t* acAt    = acBuf;
            const uint16_t* acEnd   = acBuf + acCount;
            uint64_t        dcUsed  = 0;
            uint16_t*       rowBlock = (uint16_t*) (scratch + offRowBlock);

            for (int pass = 0; pass < 2; ++pass)
            {
                const int n = pass == 0 ? nCsc : nChan;
                for (int i = 0; i < n; ++i)
                {
                    uint16_t*       planes[3];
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
                        planes[k] = (uint16_t*) chans[idx[k]].source;
                        chans[idx[k]].decoded = 1;
                    }
                    blocks = (uint64_t) ((first->width + 7) / 8) *
                             (uint64_t) ((first->height + 7) / 8) *
                             (uint64_t) numComp;
                    if (blocks > dcCount - dcUsed) return EXR_ERR_CORRUPT_CHUNK;
                    rv = lossy_dct_decode (
                        numComp,
                        planes,
                        first->width,
                        first->height,
                        table,
                        &acAt,
                        acEnd,
                        dcBuf + dcUsed,
                        rowBlock);
                    if (rv != EXR_ERR_SUCCESS) return rv;
                    dcUsed += blocks;
                }
            }
        }
    }

    /* Interleave the channels' rows into the chunk's scan lines. */
    {
        uint64_t written = 0;
        for (int y = 0; y < decode->chunk.height; ++y)
        {
            const int cury = y + decode->chunk.start_y;
            for (int c = 0; c < nChan; ++c)
            {
                const exr_coding_channel_info_t* curc = decode->channels + c;
                dwa_channel_t*                   ch   = chans + c;
                const int      ys  = curc->y_samples > 0 ? curc->y_samples : 1;
                const int      w   = curc->width;
                const int      bpe = curc->bytes_per_element;
                const uint64_t bpl = (uint64_t) w * (uint64_t) bpe;
                uint8_t*       dst = out + written;

                if (((cury % ys) + ys) % ys != 0) continue;
                if (ch->row >= curc->height || bpl > outSize - written)
                    return EXR_ERR_CORRUPT_CHUNK;

                if (ch->scheme == SCHEME_LOSSY_DCT)
                {
                    const uint16_t* src =
                        (const uint16_t*) ch->source + (size_t) ch->row * w;
                    if (curc->data_type == EXR_PIXEL_HALF)
                        memcpy (dst, src, (size_t) w * 2);
                    else
                    {
                        for (int x = 0; x < w; ++x)
                        {
                            const float v = half_to_float (src[x]);
                            memcpy (dst + 4 * x, &v, 4);
                        }
                    }
                }
                else if (ch->scheme == SCHEME_RLE)
                {
                    const uint64_t plane = (uint64_t) w * curc->height;
                    const uint8_t* src   = ch->source + (size_t) ch->row * w;
                    for (int x = 0; x < w; ++x)
                        for (int b = 0; b < bpe; ++b)
                            dst[x * bpe + b] = src[b * plane + x];
                }
                else
                {
                    memcpy (dst, ch->source + ch->row * bpl, bpl);
                }
                ++ch->row;
                written += bpl;
            }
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
