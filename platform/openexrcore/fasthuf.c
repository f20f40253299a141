/*
** SPDX-License-Identifier: BSD-3-Clause
** Copyright (c) DreamWorks Animation LLC and Contributors of the OpenEXR Project
**
** The fast Huffman decoder of OpenEXR's C++ library (FastHufDecoder,
** ImfFastHuf.cpp, OpenEXR 3.1.5) in C, for the core library, whose own copy
** of it is switched off. Used by PIZ and by the AC coefficients of DWA.
**
** internal_huf_decompress is defined here; the core's own is built under the
** name exr_plain_huf_decompress (a compile definition of internal_huf.c) and
** decodes what the fast decoder is not chosen for, as in the C++ library:
** streams of 128 bits or fewer.
**
** The fast decoder reads the table of code lengths once, builds the numerically
** lowest code of each length (the canonical code of the encoder), and decodes
** codes of up to TABLE_BITS bits by one look-up of the stream's next bits;
** longer ones by comparing the next 64 bits with the lowest code of each
** length. Every read stays within the chunk's bytes: the table is read no
** further than the bytes after the header, the stream no further than its
** bit count's bytes (bits past them read as zeroes), and a stream whose
** codes do not use exactly its bit count, a code the table does not hold, a
** run with nothing to repeat or past the output, or a table whose codes do
** not fit their lengths is EXR_ERR_CORRUPT_CHUNK.
*/

#include "internal_huf.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

exr_result_t exr_plain_huf_decompress (
    const uint8_t* compressed,
    uint64_t       nCompressed,
    uint16_t*      raw,
    uint64_t       nRaw,
    void*          spare,
    uint64_t       sparebytes);

#define HUF_ENCSIZE ((1 << 16) + 1)
#define MAX_CODE_LEN 58
#define TABLE_BITS 12
#define TABLE_SIZE (1 << TABLE_BITS)

/* Code lengths of the packed table: 0-58 a length, 59-62 a run of 2-5
** unused symbols, 63 a run of 6-261 given by the next 8 bits. */
#define SHORT_ZEROCODE_RUN 59
#define LONG_ZEROCODE_RUN 63
#define SHORTEST_LONG_RUN (2 + LONG_ZEROCODE_RUN - SHORT_ZEROCODE_RUN)

/* A look-up entry: the symbol above bit 8, the code's length in bits 0-5;
** or ENTRY_LONG (the code is longer than TABLE_BITS) with the shortest
** length it can have above bit 8; or ENTRY_BAD (no code starts with these
** bits). */
#define ENTRY_LONG 0x40u
#define ENTRY_BAD 0x80u

typedef struct
{
    uint64_t  base[MAX_CODE_LEN + 1];   /* lowest code of each length */
    uint64_t  ljBase[MAX_CODE_LEN + 2]; /* the same, left-justified in 64 bits;
                                         ** 0 past the longest code */
    uint64_t  count[MAX_CODE_LEN + 1];  /* codes of each length */
    uint64_t  offset[MAX_CODE_LEN + 1]; /* id of the lowest code of each length */
    int       minLen, maxLen;
    uint32_t  rleSymbol;
    uint32_t* table;      /* [TABLE_SIZE] */
    uint32_t* idToSymbol; /* [HUF_ENCSIZE], ids from the longest codes */
    uint8_t*  lengths;    /* [HUF_ENCSIZE], by symbol */
} fast_huf_t;

/* The bytes of spare the decoder uses (less than the plain decoder's). */
#define FAST_SPARE_BYTES                                                       \
    (TABLE_SIZE * sizeof (uint32_t) + HUF_ENCSIZE * sizeof (uint32_t) +        \
     HUF_ENCSIZE)

static inline uint32_t
read_uint (const uint8_t* b)
{
    return ((uint32_t) b[0]) | (((uint32_t) b[1]) << 8u) |
           (((uint32_t) b[2]) << 16u) | (((uint32_t) b[3]) << 24u);
}

/* The table's next nBits bits, most significant first. The caller checks
** that a byte is left before each call that may need one. */
static inline uint32_t
table_bits (int nBits, uint64_t* c, int* lc, const uint8_t** p)
{
    while (*lc < nBits)
    {
        *c = (*c << 8) | (uint64_t) (*(*p)++);
        *lc += 8;
    }
    *lc -= nBits;
    return (uint32_t) ((*c >> *lc) & ((1u << nBits) - 1u));
}

/* Reads the packed code lengths of symbols im..iM from *table (nBytes of
** them), advancing *table past them, and builds the decoding tables. */
static exr_result_t
fast_huf_build (
    fast_huf_t*     h,
    const uint8_t** table,
    uint64_t        nBytes,
    uint32_t        im,
    uint32_t        iM,
    void*           spare)
{
    const uint8_t* start = *table;
    const uint8_t* p     = start;
    uint64_t       c     = 0;
    int            lc    = 0;
    uint64_t       total = 0;

    h->table      = (uint32_t*) spare;
    h->idToSymbol = h->table + TABLE_SIZE;
    h->lengths    = (uint8_t*) (h->idToSymbol + HUF_ENCSIZE);
    h->rleSymbol  = iM;
    h->minLen     = MAX_CODE_LEN + 1;
    h->maxLen     = 0;
    memset (h->count, 0, sizeof (h->count));

    for (uint64_t symbol = im; symbol <= iM; symbol++)
    {
        if ((uint64_t) (p - start) >= nBytes) return EXR_ERR_CORRUPT_CHUNK;
        uint32_t len = table_bits (6, &c, &lc, &p);
        if (len == LONG_ZEROCODE_RUN)
        {
            if ((uint64_t) (p - start) >= nBytes) return EXR_ERR_CORRUPT_CHUNK;
            uint64_t run = table_bits (8, &c, &lc, &p) + SHORTEST_LONG_RUN;
            if (symbol + run > (uint64_t) iM + 1) return EXR_ERR_CORRUPT_CHUNK;
            memset (h->lengths + symbol, 0, run);
            symbol += run - 1;
        }
        else if (len >= SHORT_ZEROCODE_RUN)
        {
            uint64_t run = len - SHORT_ZEROCODE_RUN + 2;
            if (symbol + run > (uint64_t) iM + 1) return EXR_ERR_CORRUPT_CHUNK;
            memset (h->lengths + symbol, 0, run);
            symbol += run - 1;
        }
        else
        {
            h->lengths[symbol] = (uint8_t) len;
            if (len == 0) continue;
            h->count[len]++;
            total++;
            if ((int) len < h->minLen) h->minLen = (int) len;
            if ((int) len > h->maxLen) h->maxLen = (int) len;
        }
    }
    *table = p;
    if (total == 0) return EXR_ERR_CORRUPT_CHUNK;

    /* The canonical code: from the longest codes up, each length's lowest
    ** code follows the prefixes of the longer ones. Codes that do not fit
    ** their length are refused, as the plain decoder refuses them. */
    uint64_t next = 0;
    for (int l = MAX_CODE_LEN; l > 0; --l)
    {
        h->base[l] = next;
        next       = (next + h->count[l]) >> 1;
        if (h->base[l] + h->count[l] > ((uint64_t) 1 << l))
            return EXR_ERR_CORRUPT_CHUNK;
        h->ljBase[l] = h->base[l] << (64 - l);
    }
    h->ljBase[h->maxLen + 1] = 0;
    uint64_t id = 0;
    memset (h->offset, 0, sizeof (h->offset));
    for (int l = h->maxLen; l >= h->minLen; --l)
    {
        h->offset[l] = id;
        id += h->count[l];
    }

    /* Ids in code order: by length from the longest, then by symbol. */
    {
        uint64_t at[MAX_CODE_LEN + 1];
        memcpy (at, h->offset, sizeof (at));
        for (uint32_t s = im; s <= iM; s++)
        {
            uint8_t l = h->lengths[s];
            if (l) h->idToSymbol[at[l]++] = s;
        }
    }

    /* The look-up table: for the bits of each entry, the shortest length
    ** whose lowest code does not exceed them (longer lengths' lowest codes
    ** are lower), so each length fills the entries below the shorter
    ** ones'. */
    uint32_t upper = TABLE_SIZE;
    int      top   = h->maxLen < TABLE_BITS ? h->maxLen : TABLE_BITS;
    for (int l = h->minLen; l <= top; ++l)
    {
        uint64_t first = h->base[l] << (TABLE_BITS - l);
        if (first >= upper) continue;
        for (uint32_t i = (uint32_t) first; i < upper; ++i)
        {
            uint64_t code = (uint64_t) i >> (TABLE_BITS - l);
            uint64_t k    = code - h->base[l];
            h->table[i]   = k < h->count[l]
                                ? (h->idToSymbol[h->offset[l] + k] << 8) |
                                    (uint32_t) l
                                : ENTRY_BAD;
        }
        upper = (uint32_t) first;
    }
    /* Entries of longer codes hold the shortest length a code starting with
    ** their bits can have: the first whose lowest code starts with no
    ** higher bits. Lengths are filled as above; the longest length's
    ** lowest code is 0, so every entry gets one. */
    uint32_t longUpper = upper;
    for (int l = h->minLen > TABLE_BITS ? h->minLen : TABLE_BITS + 1;
         l <= h->maxLen;
         ++l)
    {
        uint32_t first = (uint32_t) (h->ljBase[l] >> (64 - TABLE_BITS));
        if (first >= longUpper) continue;
        for (uint32_t i = first; i < longUpper; ++i)
            h->table[i] = ENTRY_LONG | ((uint32_t) l << 8);
        longUpper = first;
    }
    return EXR_ERR_SUCCESS;
}

/* The stream's bit reader: the next bits in the top of buf, cnt of them
** counted (bits below them are the stream's too, or zero), the next byte
** to load at index at; bytes past n read as zeroes. */
typedef struct
{
    const uint8_t* src;
    uint64_t       n;
    uint64_t       at;
    uint64_t       buf;
    int            cnt;
} bit_reader_t;

static inline uint64_t
load_be64 (const uint8_t* src, uint64_t n, uint64_t at)
{
    uint64_t w = 0;
    if (at + 8 <= n)
    {
        memcpy (&w, src + at, 8);
#if defined(__GNUC__)
        return __builtin_bswap64 (w);
#else
        const uint8_t* b = src + at;
        return ((uint64_t) b[0] << 56) | ((uint64_t) b[1] << 48) |
               ((uint64_t) b[2] << 40) | ((uint64_t) b[3] << 32) |
               ((uint64_t) b[4] << 24) | ((uint64_t) b[5] << 16) |
               ((uint64_t) b[6] << 8) | (uint64_t) b[7];
#endif
    }
    for (int i = 0; i < 8 && at + (uint64_t) i < n; ++i)
        w |= (uint64_t) src[at + (uint64_t) i] << (56 - 8 * i);
    return w;
}

/* Tops the counted bits up to 56 or more; cnt must be below 64. */
static inline void
refill (bit_reader_t* r)
{
    r->buf |= load_be64 (r->src, r->n, r->at) >> r->cnt;
    int bytes = (63 - r->cnt) >> 3;
    r->at += (uint64_t) bytes;
    r->cnt += 8 * bytes;
}

/* Puts the reader at bit position pos of the stream. */
static inline void
seek (bit_reader_t* r, uint64_t pos)
{
    r->at  = pos >> 3;
    r->buf = 0;
    r->cnt = 0;
    refill (r);
    r->buf <<= (pos & 7);
    r->cnt -= (int) (pos & 7);
}

static exr_result_t
fast_huf_decode (
    const fast_huf_t* h,
    const uint8_t*    src,
    uint64_t          nBits,
    uint16_t*         dst,
    uint64_t          nDst)
{
    bit_reader_t    r = {src, (nBits + 7) / 8, 0, 0, 0};
    const uint32_t* table = h->table;
    const uint32_t  rle   = h->rleSymbol;
    uint16_t*       out   = dst;
    uint16_t* const end   = dst + nDst;

    refill (&r);
    while (out < end)
    {
        if (r.cnt < TABLE_BITS + 8) refill (&r);
        uint32_t e = table[r.buf >> (64 - TABLE_BITS)];
        uint32_t symbol;
        if (!(e & (ENTRY_LONG | ENTRY_BAD)))
        {
            int len = (int) (e & 63);
            r.buf <<= len;
            r.cnt -= len;
            symbol = e >> 8;
        }
        else
        {
            if (e & ENTRY_BAD) return EXR_ERR_CORRUPT_CHUNK;
            /* A long code: compare the next bits with the lowest code of
            ** each longer length (each comparison looks at as many bits as
            ** the length has). Codes longer than a refill's 56 bits, which
            ** no real stream has, are looked for in 64 bits read afresh. */
            uint64_t w, pos = 0;
            if (h->maxLen <= 56)
            {
                if (r.cnt < h->maxLen) refill (&r);
                w = r.buf;
            }
            else
            {
                pos = r.at * 8 - (uint64_t) r.cnt;
                w   = load_be64 (src, r.n, pos >> 3) << (pos & 7);
                if (pos & 7)
                    w |= load_be64 (src, r.n, (pos >> 3) + 8) >>
                         (64 - (pos & 7));
            }
            int len = (int) (e >> 8);
            while (h->ljBase[len] > w)
                len++;
            if (len > h->maxLen) return EXR_ERR_CORRUPT_CHUNK;
            uint64_t k = (w >> (64 - len)) - h->base[len];
            if (k >= h->count[len]) return EXR_ERR_CORRUPT_CHUNK;
            symbol = h->idToSymbol[h->offset[len] + k];
            if (h->maxLen <= 56)
            {
                r.buf <<= len;
                r.cnt -= len;
            }
            else
                seek (&r, pos + (uint64_t) len);
        }

        if (symbol == rle)
        {
            /* The previous symbol again, as often as the next 8 bits say. */
            if (r.cnt < 8) refill (&r);
            uint64_t run = r.buf >> 56;
            r.buf <<= 8;
            r.cnt -= 8;
            if (out == dst || run == 0 || run > (uint64_t) (end - out))
                return EXR_ERR_CORRUPT_CHUNK;
            uint16_t s = out[-1];
            for (uint64_t i = 0; i < run; ++i)
                out[i] = s;
            out += run;
        }
        else
            *out++ = (uint16_t) symbol;
    }

    /* Exactly the stream's bits: fewer leave codes undecoded, more were
    ** read past its end. */
    if (r.at * 8 - (uint64_t) r.cnt != nBits) return EXR_ERR_CORRUPT_CHUNK;
    return EXR_ERR_SUCCESS;
}

exr_result_t
internal_huf_decompress (
    const uint8_t* compressed,
    uint64_t       nCompressed,
    uint16_t*      raw,
    uint64_t       nRaw,
    void*          spare,
    uint64_t       sparebytes)
{
    /* Short streams, and the header's own checks, go to the plain decoder;
    ** the fast one wants more than two 64-bit words of codes. */
    if (nCompressed < 20 ||
        sparebytes != internal_exr_huf_decompress_spare_bytes () ||
        read_uint (compressed + 12) <= 128)
        return exr_plain_huf_decompress (
            compressed, nCompressed, raw, nRaw, spare, sparebytes);

    uint32_t im    = read_uint (compressed);
    uint32_t iM    = read_uint (compressed + 4);
    uint64_t nBits = read_uint (compressed + 12);
    if (im >= HUF_ENCSIZE || iM >= HUF_ENCSIZE || im > iM)
        return EXR_ERR_CORRUPT_CHUNK;
    if (sparebytes < FAST_SPARE_BYTES) return EXR_ERR_INVALID_ARGUMENT;

    const uint8_t* ptr = compressed + 20;
    fast_huf_t     h;
    exr_result_t   rv = fast_huf_build (&h, &ptr, nCompressed - 20, im, iM, spare);
    if (rv != EXR_ERR_SUCCESS) return rv;

    uint64_t left = nCompressed - (uint64_t) (ptr - compressed);
    if ((nBits + 7) / 8 > left) return EXR_ERR_CORRUPT_CHUNK;
    return fast_huf_decode (&h, ptr, nBits, raw, nRaw);
}
