// Baseline JPEG (encodeJpeg of lowrange.h): Y'CbCr from 8-bit grey or RGB,
// rounded to whole levels as a decoder's planes are, the example
// quantisation tables of the JPEG standard scaled by quality as
// the common encoders scale them, its example Huffman tables, chroma at half
// the resolution both ways up to quality 90 (full above, as before). The
// picture is cut into restart intervals of MCU rows, the same whatever the
// machine; the rows come in bands of a bounded size, each cut into runs of
// MCUs that are coded side by side on the processors as bits without
// stuffing and joined in order, with the stuffing, padding and restart
// markers that one coder of each whole interval would have written.

#include "lowrange.h"

#include "kept_blocks.h"
#include "workers.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace hsimageio::codec {
namespace {

constexpr uint8_t zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr uint8_t lumaQuantisation[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55,  64,
    81, 104, 113, 92, 49, 64, 78,  87,  103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr uint8_t chromaQuantisation[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Huffman tables as stored in the file: the count of codes of each length
// 1 to 16, then the symbols in code order.
struct HuffmanSpec {
    uint8_t counts[16];
    uint8_t symbols[162];
    size_t symbolCount;
};

const HuffmanSpec lumaDc = {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12};
const HuffmanSpec chromaDc = {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 12};
const HuffmanSpec lumaAc = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
     0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
     0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
     0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
     0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
     0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
     0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
     0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa},
    162};
const HuffmanSpec chromaAc = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
     0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
     0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
     0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
     0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
     0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
     0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
     0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa},
    162};

// Code and length of each symbol.
struct HuffmanCodes {
    uint16_t code[256] = {};
    uint8_t length[256] = {};
};

HuffmanCodes codesOf(const HuffmanSpec& spec) {
    HuffmanCodes out;
    unsigned code = 0;
    size_t k = 0;
    for (unsigned length = 1; length <= 16; ++length) {
        for (unsigned i = 0; i < spec.counts[length - 1]; ++i, ++k) {
            out.code[spec.symbols[k]] = uint16_t(code++);
            out.length[spec.symbols[k]] = uint8_t(length);
        }
        code <<= 1;
    }
    return out;
}

// What one coder needs of a component: its quantisation (reciprocals of
// the divisors of the scaled DCT, laid out as the transform leaves the
// coefficients) and its Huffman codes.
struct ComponentTables {
    float reciprocal[64];
    const HuffmanCodes* dc;
    const HuffmanCodes* ac;
};

// Bits written into `out` (made `room` bytes long at first, longer as
// needed), with 0xFF bytes stuffed (the entropy-coded data of a file) or
// without (a run of MCUs that is joined to others later); finish() cuts it
// to what was written.
template <bool stuffed>
class BitWriter {
public:
    BitWriter(std::vector<uint8_t>& out, size_t room) : out_(out) { out_.resize(room); }

    // Room for the worst block (64 codes of 27 bits, every byte stuffed).
    void reserveBlock() {
        if (out_.size() - at_ < 512) out_.resize(std::max(out_.size() * 2, at_ + 4096));
    }
    // Up to 32 bits.
    void put(uint32_t bits, unsigned count) {
        accumulator_ = accumulator_ << count | bits;
        count_ += count;
        if (count_ >= 32) {
            count_ -= 32;
            const auto word = uint32_t(accumulator_ >> count_);
            // No 0xFF byte in the word: its four bytes as they are.
            if (!stuffed || ((~word - 0x01010101u) & word & 0x80808080u) == 0) {
                const uint32_t stored = __builtin_bswap32(word);
                std::memcpy(out_.data() + at_, &stored, 4);
                at_ += 4;
            } else {
                for (int shift = 24; shift >= 0; shift -= 8) byte(uint8_t(word >> shift));
            }
        }
    }
    // The bits of a run written without stuffing: its whole bytes, then
    // the `bits` % 8 high bits of the byte after them.
    void append(const uint8_t* data, uint64_t bits) {
        const size_t bytes = size_t(bits / 8);
        constexpr size_t piece = 16 << 10;
        for (size_t k = 0; k < bytes;) {
            // Room for the piece with every byte stuffed, made as needed
            // (the buffer's fresh pages are written only once used).
            const size_t end = std::min(bytes, k + piece);
            if (out_.size() - at_ < 2 * piece + 64) out_.resize(at_ + 4 * piece);
            for (; k + 4 <= end; k += 4) {
                uint32_t word;
                std::memcpy(&word, data + k, 4);
                put(__builtin_bswap32(word), 32);
            }
            for (; k < end; ++k) put(data[k], 8);
        }
        reserveBlock();
        if (const unsigned rest = unsigned(bits % 8)) put(uint32_t(data[bytes] >> (8 - rest)), rest);
    }
    // Pads the last byte with 1 bits, as at the end of an interval.
    void pad() {
        out_.resize(std::max(out_.size(), at_ + 16));
        while (count_ >= 8) {
            count_ -= 8;
            byte(uint8_t(accumulator_ >> count_));
        }
        if (count_) byte(uint8_t((accumulator_ << (8 - count_)) | (0xffu >> count_)));
        count_ = 0;
    }
    // Bytes as they are (a marker), after pad().
    void raw(const uint8_t* data, size_t size) {
        out_.resize(std::max(out_.size(), at_ + size + 16));
        std::memcpy(out_.data() + at_, data, size);
        at_ += size;
    }
    // Cuts the buffer to the bytes written (the last one padded with 0
    // bits) and returns the count of bits written.
    uint64_t finish() {
        const uint64_t bits = uint64_t(at_) * 8 + count_;
        out_.resize(std::max(out_.size(), at_ + 16));
        while (count_ >= 8) {
            count_ -= 8;
            byte(uint8_t(accumulator_ >> count_));
        }
        if (count_) byte(uint8_t(accumulator_ << (8 - count_)));
        count_ = 0;
        out_.resize(at_);
        return bits;
    }
    // The whole bytes written so far; rewind() starts the buffer again,
    // the bits not yet in a byte kept.
    const uint8_t* data() const { return out_.data(); }
    size_t size() const { return at_; }
    void rewind() { at_ = 0; }

private:
    void byte(uint8_t value) {
        out_[at_++] = value;
        if (stuffed && value == 0xff) out_[at_++] = 0;
    }

    std::vector<uint8_t>& out_;
    size_t at_ = 0;
    uint64_t accumulator_ = 0;
    unsigned count_ = 0;
};

// The scaled forward DCT of Arai, Agui and Nakajima down each column of an
// 8 x 8 block (row r at data[8 r]), the eight columns side by side so that
// the compiler codes them as vector operations.
void dctColumns(float* d) {
    for (int i = 0; i < 8; ++i) {
        const float tmp0 = d[i] + d[56 + i], tmp7 = d[i] - d[56 + i];
        const float tmp1 = d[8 + i] + d[48 + i], tmp6 = d[8 + i] - d[48 + i];
        const float tmp2 = d[16 + i] + d[40 + i], tmp5 = d[16 + i] - d[40 + i];
        const float tmp3 = d[24 + i] + d[32 + i], tmp4 = d[24 + i] - d[32 + i];
        // Even part.
        float tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
        d[i] = tmp10 + tmp11;
        d[32 + i] = tmp10 - tmp11;
        const float z1 = (tmp12 + tmp13) * 0.707106781f;
        d[16 + i] = tmp13 + z1;
        d[48 + i] = tmp13 - z1;
        // Odd part.
        tmp10 = tmp4 + tmp5;
        tmp11 = tmp5 + tmp6;
        tmp12 = tmp6 + tmp7;
        const float z5 = (tmp10 - tmp12) * 0.382683433f;
        const float z2 = 0.541196100f * tmp10 + z5;
        const float z4 = 1.306562965f * tmp12 + z5;
        const float z3 = tmp11 * 0.707106781f;
        const float z11 = tmp7 + z3, z13 = tmp7 - z3;
        d[40 + i] = z13 + z2;
        d[24 + i] = z13 - z2;
        d[8 + i] = z11 + z4;
        d[56 + i] = z11 - z4;
    }
}

// The 2-D transform, transposed: coefficient (u, v) (u down, v across) at
// data[8 v + u].
void forwardDct(float* data) {
    dctColumns(data);
    // Transposed as four 4 x 4 quarters: the two on the diagonal in place,
    // the other two swapped.
    __m128 q[4][4];
    for (int quarter = 0; quarter < 4; ++quarter)
        for (int r = 0; r < 4; ++r) q[quarter][r] = _mm_loadu_ps(data + 8 * (4 * (quarter / 2) + r) + 4 * (quarter % 2));
    for (auto& quarter : q) _MM_TRANSPOSE4_PS(quarter[0], quarter[1], quarter[2], quarter[3]);
    const int to[4] = {0, 2, 1, 3};
    for (int quarter = 0; quarter < 4; ++quarter)
        for (int r = 0; r < 4; ++r)
            _mm_storeu_ps(data + 8 * (4 * (to[quarter] / 2) + r) + 4 * (to[quarter] % 2), q[quarter][r]);
    dctColumns(data);
}

constexpr int transposed(int natural) { return natural % 8 * 8 + natural / 8; }

// Where the transposed transform leaves each coefficient of the zigzag order.
struct ZigzagTransposed {
    uint8_t at[64];
    constexpr ZigzagTransposed() : at() {
        for (int k = 0; k < 64; ++k) at[k] = uint8_t(transposed(zigzag[k]));
    }
    constexpr uint8_t operator[](int k) const { return at[k]; }
};
constexpr ZigzagTransposed zigzagTransposed;

unsigned magnitudeBits(int value) {
    const unsigned magnitude = unsigned(value < 0 ? -value : value);
    return magnitude ? unsigned(32 - __builtin_clz(magnitude)) : 0;
}

// Transforms and quantises one block; `block` is 8 x 8 floats, rows
// `stride` apart. The coefficients come transposed (the DC first).
void quantiseBlock(const float* block, size_t stride, const ComponentTables& tables, int16_t* quantised) {
    alignas(16) float data[64];
    for (int r = 0; r < 8; ++r) std::memcpy(data + 8 * r, block + r * stride, 8 * sizeof(float));
    forwardDct(data);
    // Nearest, halves away from zero: the sign's half added, the sum cut.
    const __m128 sign = _mm_set1_ps(-0.0f), half = _mm_set1_ps(0.5f);
    for (int k = 0; k < 64; k += 8) {
        const __m128 low = _mm_mul_ps(_mm_load_ps(data + k), _mm_loadu_ps(tables.reciprocal + k));
        const __m128 high = _mm_mul_ps(_mm_load_ps(data + k + 4), _mm_loadu_ps(tables.reciprocal + k + 4));
        const __m128i lowInt = _mm_cvttps_epi32(_mm_add_ps(low, _mm_or_ps(half, _mm_and_ps(low, sign))));
        const __m128i highInt = _mm_cvttps_epi32(_mm_add_ps(high, _mm_or_ps(half, _mm_and_ps(high, sign))));
        _mm_store_si128(reinterpret_cast<__m128i*>(quantised + k), _mm_packs_epi32(lowInt, highInt));
    }
}

// Transforms, quantises and codes one block.
void codeBlock(BitWriter<false>& bits, const float* block, size_t stride, const ComponentTables& tables,
               int& previousDc) {
    alignas(16) int16_t quantised[64];
    quantiseBlock(block, stride, tables, quantised);
    alignas(16) int16_t coefficients[64];
    for (int k = 0; k < 64; ++k) coefficients[k] = quantised[zigzagTransposed[k]];
    uint64_t nonzero = 0; // bit k: coefficient k of the zigzag order is not 0
    for (int k = 0; k < 64; k += 16) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i low = _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(coefficients + k)), zero);
        const __m128i high = _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(coefficients + k + 8)), zero);
        nonzero |= uint64_t(~unsigned(_mm_movemask_epi8(_mm_packs_epi16(low, high))) & 0xffffu) << k;
    }
    bits.reserveBlock();
    const int difference = coefficients[0] - previousDc;
    previousDc = coefficients[0];
    unsigned size = magnitudeBits(difference);
    bits.put(tables.dc->code[size], tables.dc->length[size]);
    if (size) bits.put(uint32_t(difference < 0 ? difference - 1 : difference) & ((1u << size) - 1), size);
    // From one coefficient that is not 0 to the next, the zeros between
    // counted from the mask.
    nonzero &= ~uint64_t(1);
    int last = 0;
    while (nonzero) {
        const int k = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        unsigned run = unsigned(k - last - 1);
        last = k;
        while (run > 15) {
            bits.put(tables.ac->code[0xf0], tables.ac->length[0xf0]);
            run -= 16;
        }
        const int value = coefficients[k];
        size = magnitudeBits(value);
        const unsigned symbol = run << 4 | size;
        bits.put(uint32_t(tables.ac->code[symbol]) << size | (uint32_t(value < 0 ? value - 1 : value) & ((1u << size) - 1)),
                 tables.ac->length[symbol] + size);
    }
    const unsigned run = unsigned(63 - last);
    if (run) bits.put(tables.ac->code[0], tables.ac->length[0]);
}

void putMarker(std::vector<uint8_t>& out, uint8_t marker, size_t length) {
    out.insert(out.end(), {0xff, marker, uint8_t((length + 2) >> 8), uint8_t((length + 2) & 0xff)});
}

void putHuffman(std::vector<uint8_t>& out, uint8_t tableClass, uint8_t id, const HuffmanSpec& spec) {
    out.push_back(uint8_t(tableClass << 4 | id));
    out.insert(out.end(), spec.counts, spec.counts + 16);
    out.insert(out.end(), spec.symbols, spec.symbols + spec.symbolCount);
}

// Pictures of fewer pixels are coded on the calling thread: handing them to
// the threads would cost more than it saves. The threads are the process's
// and already running, so a picture of a megapixel gains from them.
constexpr uint64_t shareWork = 1 << 18;

struct Layout {
    const IntegerPicture* picture;
    bool subsample;
    size_t mcuSize;      // 16 or 8 pixels a side
    size_t mcusAcross;
    ComponentTables luma, chroma;
};

// Four samples side by side, with the operations of the colour conversion,
// so that one template converts a pixel and four pixels alike.
struct Four {
    __m128 v;
};
inline Four operator+(Four a, Four b) { return {_mm_add_ps(a.v, b.v)}; }
inline Four operator-(Four a, Four b) { return {_mm_sub_ps(a.v, b.v)}; }
inline Four operator+(Four a, float b) { return {_mm_add_ps(a.v, _mm_set1_ps(b))}; }
inline Four operator-(Four a, float b) { return {_mm_sub_ps(a.v, _mm_set1_ps(b))}; }
inline Four operator+(float a, Four b) { return {_mm_add_ps(_mm_set1_ps(a), b.v)}; }
inline Four operator-(float a, Four b) { return {_mm_sub_ps(_mm_set1_ps(a), b.v)}; }
inline Four operator*(float a, Four b) { return {_mm_mul_ps(_mm_set1_ps(a), b.v)}; }
inline Four atMost(Four a, float b) { return {_mm_min_ps(a.v, _mm_set1_ps(b))}; }
inline float atMost(float a, float b) { return a < b ? a : b; }
// Cut to a whole number: rounds the sums below, which are never negative.
inline Four cut(Four a) { return {_mm_cvtepi32_ps(_mm_cvttps_epi32(a.v))}; }
inline float cut(float a) { return float(int(a)); }

// Y'CbCr of 8-bit RGB less 128, each rounded to a whole level as a
// decoder's planes are. A picture that was a JPEG then comes back to about
// the planes it was decoded from, whose blocks sit on the grid of its
// quantisation; the fractions that rounding its RGB samples added would be
// transformed as noise, costing bits and moving the samples off that grid
// (up to a decibel at the same size at high qualities). Chroma stays
// within the 8-bit levels (blue 255 gives Cb 255.5).
template <typename T>
inline void yCbCr(T red, T green, T blue, T& y, T& cb, T& cr) {
    y = cut(0.299f * red + 0.587f * green + 0.114f * blue + 0.5f) - 128.0f;
    cb = cut(atMost(128.5f - 0.168735892f * red - 0.331264108f * green + 0.5f * blue, 255.0f)) - 128.0f;
    cr = cut(atMost(128.5f + 0.5f * red - 0.418687589f * green - 0.081312411f * blue, 255.0f)) - 128.0f;
}

// The red, green and blue samples of four RGB pixels (12 bytes at `in`).
inline void loadFour(const uint8_t* in, Four& red, Four& green, Four& blue) {
    int32_t last;
    std::memcpy(&last, in + 8, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)), _mm_cvtsi32_si128(last));
    const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
    // r0 g0 b0 r1, g1 b1 r2 g2, b2 r3 g3 b3
    const __m128 a = _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero));
    const __m128 b = _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero));
    const __m128 c = _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero));
    red.v = _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 1, 0, 2)), _MM_SHUFFLE(2, 0, 3, 0));
    const __m128 greenLow = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 0, 1));  // g0 r0 g1 g1
    const __m128 greenHigh = _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 2, 0, 3)); // g2 g1 g3 b2
    green.v = _mm_shuffle_ps(greenLow, greenHigh, _MM_SHUFFLE(2, 0, 2, 0));
    blue.v = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 1, 0, 2)), c, _MM_SHUFFLE(3, 0, 2, 0));
}

// One MCU's samples as Y'CbCr less 128 (yCbCr), chroma halved both ways
// when subsampled; taken from the picture's rows (row `top` at `rows`), the
// last column and row repeated past the picture's edges.
struct McuSamples {
    float luma[256], cb[256], cr[256], cbSmall[64], crSmall[64];
    const float* blue = cb;
    const float* red = cr;

    void take(const Layout& layout, const uint8_t* rows, size_t top, size_t mcuRow, size_t m) {
        const IntegerPicture& picture = *layout.picture;
        const size_t width = size_t(picture.width), height = size_t(picture.height);
        const size_t channels = size_t(picture.channels);
        const size_t mcu = layout.mcuSize;
        const size_t x0 = m * mcu;
        const size_t inside = std::min(mcu, width - std::min(width, x0));
        for (size_t r = 0; r < mcu; ++r) {
            const size_t y = std::min(mcuRow * mcu + r, height - 1);
            const uint8_t* in = rows + ((y - top) * width + x0) * channels;
            float* ly = luma + r * mcu;
            float* lb = cb + r * mcu;
            float* lr = cr + r * mcu;
            if (channels == 1) {
                for (size_t x = 0; x < inside; ++x) {
                    ly[x] = float(in[x]) - 128.0f;
                    lb[x] = lr[x] = 0.0f;
                }
            } else {
                size_t x = 0;
                for (; x + 4 <= inside; x += 4, in += 12) {
                    Four red, green, blue, y, b, r;
                    loadFour(in, red, green, blue);
                    yCbCr(red, green, blue, y, b, r);
                    _mm_storeu_ps(ly + x, y.v);
                    _mm_storeu_ps(lb + x, b.v);
                    _mm_storeu_ps(lr + x, r.v);
                }
                for (; x < inside; ++x, in += 3) yCbCr<float>(in[0], in[1], in[2], ly[x], lb[x], lr[x]);
            }
            for (size_t x = inside; x < mcu; ++x) {
                ly[x] = ly[inside - 1];
                lb[x] = lb[inside - 1];
                lr[x] = lr[inside - 1];
            }
        }
        blue = cb;
        red = cr;
        if (layout.subsample) {
            for (size_t r = 0; r < 8; ++r)
                for (size_t x = 0; x < 8; ++x) {
                    const size_t a = 2 * r * 16 + 2 * x, b = a + 16;
                    cbSmall[r * 8 + x] = 0.25f * (cb[a] + cb[a + 1] + cb[b] + cb[b + 1]);
                    crSmall[r * 8 + x] = 0.25f * (cr[a] + cr[a + 1] + cr[b] + cr[b + 1]);
                }
            blue = cbSmall;
            red = crSmall;
        }
    }
};

// The DC coefficients (luma, Cb, Cr) that follow MCU `mcuIndex` (counted
// across, then down): those of its last blocks, which the next MCU's
// differences start from.
void dcAfter(const Layout& layout, const uint8_t* rows, size_t top, size_t mcuIndex, int dc[3]) {
    McuSamples samples;
    samples.take(layout, rows, top, mcuIndex / layout.mcusAcross, mcuIndex % layout.mcusAcross);
    const size_t mcu = layout.mcuSize;
    alignas(16) int16_t quantised[64];
    quantiseBlock(samples.luma + (mcu - 8) * mcu + (mcu - 8), mcu, layout.luma, quantised);
    dc[0] = quantised[0];
    quantiseBlock(samples.blue, 8, layout.chroma, quantised);
    dc[1] = quantised[0];
    quantiseBlock(samples.red, 8, layout.chroma, quantised);
    dc[2] = quantised[0];
}

// Codes MCUs [first, end) (counted across, then down; of one restart
// interval), the DC differences starting from dc, which ends as the last
// MCU leaves it, into out as bits without stuffing; returns their count.
uint64_t codeRun(const Layout& layout, const uint8_t* rows, size_t top, size_t first, size_t end, int dc[3],
                 std::vector<uint8_t>& out) {
    const size_t mcu = layout.mcuSize;
    McuSamples samples;
    BitWriter<false> bits(out, (end - first) * mcu * mcu / 4 + 4096);
    for (size_t index = first; index < end; ++index) {
        samples.take(layout, rows, top, index / layout.mcusAcross, index % layout.mcusAcross);
        for (size_t by = 0; by < mcu; by += 8)
            for (size_t bx = 0; bx < mcu; bx += 8) codeBlock(bits, samples.luma + by * mcu + bx, mcu, layout.luma, dc[0]);
        codeBlock(bits, samples.blue, 8, layout.chroma, dc[1]);
        codeBlock(bits, samples.red, 8, layout.chroma, dc[2]);
    }
    return bits.finish();
}

void setQuantisation(ComponentTables& tables, uint8_t stored[64], const uint8_t base[64], int quality) {
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    static const double aan[8] = {1.0, 1.387039845, 1.306562965, 1.175875602, 1.0, 0.785694958, 0.541196100, 0.275899379};
    for (int k = 0; k < 64; ++k) {
        const int natural = zigzag[k];
        const int divisor = std::clamp((base[natural] * scale + 50) / 100, 1, 255);
        stored[k] = uint8_t(divisor);
        tables.reciprocal[transposed(natural)] = float(1.0 / (divisor * aan[natural / 8] * aan[natural % 8] * 8.0));
    }
}

// Source rows a band holds at most (whole MCU rows, at least one): the
// memory of a save stays bounded whatever the picture's size and the
// processors' count.
constexpr size_t bandBytes = size_t(16) << 20;

// The header at once; then bands of MCU rows, each cut into runs of MCUs
// (none across a restart interval's end), coded side by side on the
// processors and joined in order.
class JpegWriter : public BandWriter {
public:
    JpegWriter(const IntegerPicture& picture, int quality, const std::vector<uint8_t>& app1, WriteAt write,
               size_t runsPerBand)
        : picture_(picture), out_(std::move(write)) {
        if (picture.width <= 0 || picture.height <= 0) throw CodecError("jpeg : bad picture size");
        if (picture.channels != 1 && picture.channels != 3) {
            throw CodecError(picture.channels == 2 ? "jpeg : can't store grey with alpha"
                                                   : "jpeg : can't store " + std::to_string(picture.channels) +
                                                         " channels");
        }
        if (picture.bits != 8) throw CodecError("jpeg : can't store " + std::to_string(picture.bits) + "-bit samples");
        if (quality < 1 || quality > 100) throw CodecError("jpeg : bad quality " + std::to_string(quality));
        if (picture.width > jpegMaximumSide || picture.height > jpegMaximumSide)
            throw CodecError("jpeg : larger than " + std::to_string(jpegMaximumSide) + " pixels a side");
        if (app1.size() > 0xffff - 2) throw CodecError("jpeg : the APP1 segment is too large");

        static const HuffmanCodes codes[4] = {codesOf(lumaDc), codesOf(lumaAc), codesOf(chromaDc), codesOf(chromaAc)};
        Layout& layout = layout_;
        layout.picture = &picture_;
        layout.subsample = quality <= 90;
        layout.mcuSize = layout.subsample ? 16 : 8;
        layout.mcusAcross = (size_t(picture.width) + layout.mcuSize - 1) / layout.mcuSize;
        uint8_t lumaTable[64], chromaTable[64];
        setQuantisation(layout.luma, lumaTable, lumaQuantisation, quality);
        setQuantisation(layout.chroma, chromaTable, chromaQuantisation, quality);
        layout.luma.dc = &codes[0];
        layout.luma.ac = &codes[1];
        layout.chroma.dc = &codes[2];
        layout.chroma.ac = &codes[3];

        // Up to 32 intervals of MCU rows, whatever the machine, so that a
        // picture always makes the same file; a restart interval counts at
        // most 65535 MCUs.
        mcuRows_ = (size_t(picture.height) + layout.mcuSize - 1) / layout.mcuSize;
        intervalRows_ = std::max<size_t>(4, (mcuRows_ + 31) / 32);
        intervalRows_ = std::min(intervalRows_, std::max<size_t>(1, 0xffff / layout.mcusAcross));
        intervals_ = (mcuRows_ + intervalRows_ - 1) / intervalRows_;
        intervalMcus_ = intervalRows_ * layout.mcusAcross;
        const size_t mcuRowBytes = layout.mcuSize * size_t(picture.width) * size_t(picture.channels);
        bandMcuRows_ = std::clamp<size_t>(bandBytes / mcuRowBytes, 1, mcuRows_);
        share_ = uint64_t(picture.width) * uint64_t(picture.height) >= shareWork;
        // A few runs for each processor, so that one slow run keeps the
        // others waiting little.
        runsPerBand_ = runsPerBand ? runsPerBand : share_ ? 2 * (size_t(Workers::helpers()) + 1) : 1;
        joined_ = takeVector();
        joiner_.emplace(joined_, 1 << 16);

        std::vector<uint8_t> out = {0xff, 0xd8};
        if (!app1.empty()) {
            putMarker(out, 0xe1, app1.size());
            out.insert(out.end(), app1.begin(), app1.end());
        }
        putMarker(out, 0xe0, 14); // JFIF 1.1, no density, no thumbnail
        out.insert(out.end(), {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
        putMarker(out, 0xdb, 2 * 65);
        out.push_back(0);
        out.insert(out.end(), lumaTable, lumaTable + 64);
        out.push_back(1);
        out.insert(out.end(), chromaTable, chromaTable + 64);
        putMarker(out, 0xc0, 6 + 3 * 3);
        const uint8_t lumaSampling = layout.subsample ? 0x22 : 0x11;
        out.insert(out.end(), {8, uint8_t(picture.height >> 8), uint8_t(picture.height), uint8_t(picture.width >> 8),
                               uint8_t(picture.width), 3, 1, lumaSampling, 0, 2, 0x11, 1, 3, 0x11, 1});
        putMarker(out, 0xc4, 4 * 17 + 12 + 12 + 162 + 162);
        putHuffman(out, 0, 0, lumaDc);
        putHuffman(out, 1, 0, lumaAc);
        putHuffman(out, 0, 1, chromaDc);
        putHuffman(out, 1, 1, chromaAc);
        if (intervals_ > 1) {
            putMarker(out, 0xdd, 2);
            out.insert(out.end(), {uint8_t(intervalMcus_ >> 8), uint8_t(intervalMcus_)});
        }
        putMarker(out, 0xda, 1 + 3 * 2 + 3);
        out.insert(out.end(), {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
        out_.put(out.data(), out.size());
    }

    ~JpegWriter() override {
        // Jobs still running code into the runs' bytes: they end first.
        try {
            workers_.wait();
        } catch (...) {
        }
        for (std::vector<Run>& runs : runs_)
            for (Run& run : runs) giveVector(std::move(run.bytes));
        joiner_.reset();
        giveVector(std::move(joined_));
    }

    int64_t bandRows() const override { return int64_t(bandMcuRows_ * layout_.mcuSize); }

    void encodeRows(int64_t first, int64_t count, const uint8_t* rows) override {
        // The band before ends; this one's runs start on the threads while
        // the caller joins that one's.
        const size_t done = coding_, doneSet = set_;
        coding_ = 0;
        if (done) {
            workers_.wait();
            std::copy(runs_[doneSet][done - 1].dc, runs_[doneSet][done - 1].dc + 3, dcCarried_);
        }
        set_ = 1 - set_;
        std::vector<Run>& runs = runs_[set_];
        const size_t across = layout_.mcusAcross, mcu = layout_.mcuSize;
        const size_t begin = size_t(first) / mcu * across;
        const size_t end = std::min(mcuRows_, (size_t(first) + size_t(count) + mcu - 1) / mcu) * across;
        const size_t step = std::max<size_t>(1, (end - begin + runsPerBand_ - 1) / runsPerBand_);
        size_t made = 0;
        for (size_t at = begin; at < end; ++made) {
            if (made == runs.size()) {
                runs.emplace_back();
                runs.back().bytes = takeVector();
            }
            Run& run = runs[made];
            run.first = at;
            run.end = std::min({at + step, (at / intervalMcus_ + 1) * intervalMcus_, end});
            // The first run of an interval starts its DC differences from 0;
            // the band's first run where the last band's left them; the
            // others from the MCU before them, worked out again.
            for (int c = 0; c < 3; ++c) run.dc[c] = at % intervalMcus_ == 0 ? 0 : dcCarried_[c];
            run.dcBefore = at % intervalMcus_ != 0 && at != begin;
            at = run.end;
        }
        coding_ = made;
        workers_.start(made, [this, &runs, rows, top = size_t(first)](size_t k) {
            Run& run = runs[k];
            if (run.dcBefore) dcAfter(layout_, rows, top, run.first - 1, run.dc);
            run.bits = codeRun(layout_, rows, top, run.first, run.end, run.dc, run.bytes);
        }, share_);
        join(runs_[doneSet], done);
    }

    void finish() override {
        const size_t done = coding_;
        coding_ = 0;
        if (done) workers_.wait();
        join(runs_[set_], done);
        const uint8_t end[2] = {0xff, 0xd9};
        out_.put(end, 2);
    }

private:
    // MCUs [first, end) coded into bytes (bits of them), from the DC
    // coefficients dc (worked out first when dcBefore) to those it leaves
    // there.
    struct Run {
        size_t first = 0, end = 0;
        int dc[3] = {};
        bool dcBefore = false;
        std::vector<uint8_t> bytes;
        uint64_t bits = 0;
    };

    // Joins the first `count` runs, coded, each interval padded at its end
    // and followed by its restart marker, and writes the whole bytes.
    void join(const std::vector<Run>& runs, size_t count) {
        if (!count) return;
        const size_t allMcus = mcuRows_ * layout_.mcusAcross;
        for (size_t k = 0; k < count; ++k) {
            const Run& run = runs[k];
            joiner_->append(run.bytes.data(), run.bits);
            if (run.end % intervalMcus_ && run.end != allMcus) continue;
            joiner_->pad();
            if (run.end == allMcus) continue;
            const uint8_t marker[2] = {0xff, uint8_t(0xd0 + (run.end / intervalMcus_ - 1) % 8)};
            joiner_->raw(marker, 2);
        }
        out_.put(joiner_->data(), joiner_->size());
        joiner_->rewind();
    }

    IntegerPicture picture_;
    Appender out_;
    Layout layout_;
    size_t mcuRows_ = 0, intervalRows_ = 1, intervals_ = 1, intervalMcus_ = 1, bandMcuRows_ = 1;
    bool share_ = false;
    size_t runsPerBand_ = 1;
    // The runs of two bands, kept from band to band with their bytes: the
    // band being coded (the first `coding_` of set_) and the one before,
    // being joined.
    std::vector<Run> runs_[2];
    size_t coding_ = 0;
    int set_ = 0;
    int dcCarried_[3] = {};
    // The file's entropy-coded bytes as they are joined.
    std::vector<uint8_t> joined_;
    std::optional<BitWriter<true>> joiner_;
    Workers workers_;
};

} // namespace

std::unique_ptr<BandWriter> jpegWriter(const IntegerPicture& shape, int quality, const std::vector<uint8_t>& app1,
                                       WriteAt write, size_t runsPerBand) {
    return std::make_unique<JpegWriter>(shape, quality, app1, std::move(write), runsPerBand);
}

std::vector<uint8_t> encodeJpeg(const IntegerPicture& picture, int quality, const std::vector<uint8_t>& app1,
                                size_t runsPerBand) {
    return encodeWhole(picture, "jpeg", [&](WriteAt write) {
        return jpegWriter(picture, quality, app1, std::move(write), runsPerBand);
    });
}

} // namespace hsimageio::codec
