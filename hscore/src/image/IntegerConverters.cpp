// Converters between integer layouts, copies of equal layouts, and integer
// sources into the display layout. None of them reads the exposure, the
// offset or a lookup.
#include "ConverterCore.h"

namespace helioscribe::image::detail {

namespace {

// ---- depth rules ---------------------------------------------------------

struct Same {
    // Passes the sample through, so channelRow can add or drop channels without touching the
    // values.
    template <class T> static T apply(T v) { return v; }
};
struct Widen {
    // 257 is 0x0101, so the byte is repeated in both halves: 0x12 becomes 0x1212, 0 stays 0 and
    // 255 reaches exactly 65535. A shift by 8 would stop at 65280.
    static uint16_t apply(uint8_t v) { return uint16_t(v * 257); }
};
struct Narrow {
    // Keeps the high byte and drops the low one without rounding: 0x12FF gives 0x12. It undoes
    // Widen exactly, so 8-bit samples survive a trip through 16 bits.
    static uint8_t apply(uint16_t v) { return uint8_t(v >> 8); }
};

// Channel rules: kept colour channels converted, grey repeated into red,
// green and blue, a source alpha converted or dropped, an added alpha 0.
template <class S, class D, int SC, int DC, class Depth>
void channelRow(const S* s, D* d, int32_t width) {
    // KS and KD count the channels before alpha: 1 for layouts of one or two channels, 3 for three
    // or four. An alpha therefore sits at index KS in the source and KD in the destination.
    constexpr int KS = SC >= 3 ? 3 : 1;
    constexpr int KD = DC >= 3 ? 3 : 1;
    for (int32_t x = 0; x < width; ++x, s += SC, d += DC) {
        if constexpr (KS == KD) {
            for (int ch = 0; ch < KS; ++ch) d[ch] = Depth::apply(s[ch]);
        } else {
            // Meant for one source channel and three destination channels. The reverse pair would
            // land here too and write three samples into a one-channel pixel, so colour to grey
            // must not be stored with this function.
            d[0] = d[1] = d[2] = Depth::apply(s[0]);
        }
        if constexpr (DC > KD) d[KD] = SC > KS ? D(Depth::apply(s[KS])) : D(0);
    }
}

template <class S, class D, int SC, int DC, class Depth>
int32_t convertChannels(const PixelConversion* c) {
    // The steps are bytes per pixel, hence the sizeof factors; the callback casts the row pointers
    // back to samples.
    forEachRow(walkRows(*c, SC * sizeof(S), DC * sizeof(D), false), [](const uint8_t* s, uint8_t* d, int32_t w) {
        channelRow<S, D, SC, DC, Depth>(reinterpret_cast<const S*>(s), reinterpret_cast<D*>(d), w);
    });
    return 1;
}

// Equal layouts: whole rows, or the whole block when no row is skipped.
// Display copies keep the rows in memory order.
template <int PixelBytes>
int32_t copyRows(const PixelConversion* c) {
    const LockedRegion& s = *c->source;
    const LockedRegion& d = *c->destination;
    // An empty region counts as success. The test has to come before the casts to size_t, where a
    // negative width would turn into a huge byte count.
    if (s.width <= 0 || s.height <= 0) return 1;
    const size_t rowBytes = size_t(s.width) * PixelBytes;
    // One block copy is right only when both sides are packed; a skip on one side alone would
    // shift the rows after the first. 100 by 50 pixels of 4 bytes go as a single memcpy of 20000
    // bytes. The size comes from the source, so the destination must hold at least as much.
    if (s.rowSkip == 0 && d.rowSkip == 0) {
        std::memcpy(d.data, s.data, rowBytes * size_t(s.height));
        return 1;
    }
    forEachRow(walkRows(*c, PixelBytes, PixelBytes, false),
               [rowBytes](const uint8_t* src, uint8_t* dst, int32_t) { std::memcpy(dst, src, rowBytes); });
    return 1;
}

// ---- integer sources into display ------------------------------------------

template <uint32_t K> struct Multiply {
    // The product is cut to 8 bits, so the sample must stay within its depth: with K = 85 a 2-bit
    // 3 gives 255, but a stray 4 would give 340 and be stored as 84.
    static uint8_t apply(uint32_t v) { return uint8_t(v * K); }
};
template <uint32_t K> struct Shift {
    // Keeps the top eight bits of a sample that is 8 + K bits deep: 1023 >> 2 is 255 for 10 bits.
    // Higher stray bits would be cut off by the cast.
    static uint8_t apply(uint32_t v) { return uint8_t(v >> K); }
};
template <uint32_t K> struct Divide {
    // Divides by full scale / 255, rounding down. For 24 bits 16777215 / 65793 is 255, while
    // 16777214 already gives 254.
    static uint8_t apply(uint32_t v) { return uint8_t(v / K); }
};

// AlphaShift < 0: no source alpha, the alpha byte is 0.
template <class S, int SC, class Value, int AlphaShift>
void integerDisplayRow(const S* s, uint8_t* d, int32_t width) {
    constexpr int K = SC >= 3 ? 3 : 1;
    for (int32_t x = 0; x < width; ++x, s += SC, d += 4) {
        if constexpr (K == 3) {
            // The display pixel holds its colours in reverse order, so the first source channel
            // goes to byte 2 and the third to byte 0.
            d[2] = Value::apply(s[0]);
            d[1] = Value::apply(s[1]);
            d[0] = Value::apply(s[2]);
        } else {
            d[0] = d[1] = d[2] = Value::apply(s[0]);
        }
        // The alpha is shifted on its own, not put through Value, so AlphaShift has to match the
        // sample depth: 0 for 8 bits, 8 for 16 bits. It may be 0 or more only when SC is K + 1, or
        // s[K] would belong to the next pixel.
        if constexpr (AlphaShift >= 0) d[3] = uint8_t(s[K] >> AlphaShift);
        else d[3] = 0;
    }
}

template <class S, int SC, class Value, int AlphaShift = -1>
int32_t integerToDisplay(const PixelConversion* c) {
    // The true sets these converters apart from the copies above, which pass false to keep the
    // rows in memory order. A display pixel is 4 bytes whatever the source.
    forEachRow(walkRows(*c, SC * sizeof(S), 4, true), [](const uint8_t* s, uint8_t* d, int32_t w) {
        integerDisplayRow<S, SC, Value, AlphaShift>(reinterpret_cast<const S*>(s), d, w);
    });
    return 1;
}

// ---- filling the table -------------------------------------------------------

constexpr PixelFormatCode grey8[2] = {pixelFormatGrey8, pixelFormatGreyAlpha8};
constexpr PixelFormatCode grey16[2] = {pixelFormatGrey16, pixelFormatGreyAlpha16};
constexpr PixelFormatCode greyF[2] = {pixelFormatGreyFloat, pixelFormatGreyAlphaFloat};
constexpr PixelFormatCode rgb8[2] = {pixelFormatRgb8, pixelFormatRgba8};
constexpr PixelFormatCode rgb16[2] = {pixelFormatRgb16, pixelFormatRgba16};
constexpr PixelFormatCode rgbF[2] = {pixelFormatRgbFloat, pixelFormatRgbaFloat};

// The four combinations of a family pair; C is the channel count without
// alpha on each side.
template <class S, class D, int CS, int CD, class Depth>
void storeFamily(const PixelFormatCode (&from)[2], const PixelFormatCode (&to)[2]) {
    // Index 0 of a pair is the layout without alpha, index 1 the one with it; the CS + 1 and CD +
    // 1 below depend on that order.
    setPixelConverter(from[0], to[0], &convertChannels<S, D, CS, CD, Depth>);
    setPixelConverter(from[0], to[1], &convertChannels<S, D, CS, CD + 1, Depth>);
    setPixelConverter(from[1], to[0], &convertChannels<S, D, CS + 1, CD, Depth>);
    setPixelConverter(from[1], to[1], &convertChannels<S, D, CS + 1, CD + 1, Depth>);
}

// Copies: equal layouts copy rows; alpha added or dropped goes by the
// channel rules.
template <class T, int C>
void storeCopyFamily(const PixelFormatCode (&codes)[2]) {
    // Plain byte copies, so float samples keep every bit, NaN payloads included.
    setPixelConverter(codes[0], codes[0], &copyRows<C * sizeof(T)>);
    setPixelConverter(codes[1], codes[1], &copyRows<(C + 1) * sizeof(T)>);
    setPixelConverter(codes[0], codes[1], &convertChannels<T, T, C, C + 1, Same>);
    setPixelConverter(codes[1], codes[0], &convertChannels<T, T, C + 1, C, Same>);
}

} // namespace

void storeIntegerDisplayConverters() {
    const PixelFormatCode d = pixelFormatDisplay;
    // Needs to run after storeLoadTimeConverters, which clears the table first. The factors 255,
    // 85 and 17 bring the top values 1, 3 and 15 of 1, 2 and 4 bits to 255.
    setPixelConverter(pixelFormatGrey1, d, &integerToDisplay<uint8_t, 1, Multiply<255>>);
    setPixelConverter(pixelFormatGrey2, d, &integerToDisplay<uint8_t, 1, Multiply<85>>);
    setPixelConverter(pixelFormatGrey4, d, &integerToDisplay<uint8_t, 1, Multiply<17>>);
    setPixelConverter(pixelFormatGrey6, d, &integerToDisplay<uint8_t, 1, Multiply<4>>);
    setPixelConverter(pixelFormatGrey8, d, &integerToDisplay<uint8_t, 1, Shift<0>>);
    setPixelConverter(pixelFormatGreyAlpha8, d, &integerToDisplay<uint8_t, 2, Shift<0>, 0>);
    setPixelConverter(pixelFormatGrey10, d, &integerToDisplay<uint16_t, 1, Shift<2>>);
    setPixelConverter(pixelFormatGrey12, d, &integerToDisplay<uint16_t, 1, Shift<4>>);
    setPixelConverter(pixelFormatGrey14, d, &integerToDisplay<uint16_t, 1, Shift<6>>);
    setPixelConverter(pixelFormatGrey16, d, &integerToDisplay<uint16_t, 1, Shift<8>>);
    setPixelConverter(pixelFormatGreyAlpha16, d, &integerToDisplay<uint16_t, 2, Shift<8>, 8>);
    // The divisors are 0x010101 and 0x01010101, which take the largest 24-bit and 32-bit samples
    // to exactly 255.
    setPixelConverter(pixelFormatGrey24, d, &integerToDisplay<uint32_t, 1, Divide<65793>>);
    setPixelConverter(pixelFormatGrey32, d, &integerToDisplay<uint32_t, 1, Divide<16843009>>);
    setPixelConverter(pixelFormatRgb2, d, &integerToDisplay<uint8_t, 3, Multiply<85>>);
    setPixelConverter(pixelFormatRgb4, d, &integerToDisplay<uint8_t, 3, Multiply<17>>);
    setPixelConverter(pixelFormatRgb8, d, &integerToDisplay<uint8_t, 3, Shift<0>>);
    setPixelConverter(pixelFormatRgba8, d, &integerToDisplay<uint8_t, 4, Shift<0>, 0>);
    setPixelConverter(pixelFormatRgb10, d, &integerToDisplay<uint16_t, 3, Shift<2>>);
    setPixelConverter(pixelFormatRgb12, d, &integerToDisplay<uint16_t, 3, Shift<4>>);
    setPixelConverter(pixelFormatRgb14, d, &integerToDisplay<uint16_t, 3, Shift<6>>);
    setPixelConverter(pixelFormatRgb16, d, &integerToDisplay<uint16_t, 3, Shift<8>>);
    setPixelConverter(pixelFormatRgba16, d, &integerToDisplay<uint16_t, 4, Shift<8>, 8>);
    setPixelConverter(pixelFormatRgb24, d, &integerToDisplay<uint32_t, 3, Divide<65793>>);
    setPixelConverter(pixelFormatRgb32, d, &integerToDisplay<uint32_t, 3, Divide<16843009>>);
}


} // namespace helioscribe::image::detail

namespace helioscribe::image {

void storeLoadTimeConverters() {
    using namespace detail;
    // Clearing comes first because it would discard whatever was stored before it.
    clearPixelConverterTable();
    storeCopyFamily<uint8_t, 1>(grey8);
    storeCopyFamily<uint16_t, 1>(grey16);
    storeCopyFamily<float, 1>(greyF);
    storeCopyFamily<uint8_t, 3>(rgb8);
    storeCopyFamily<uint16_t, 3>(rgb16);
    storeCopyFamily<float, 3>(rgbF);
    setPixelConverter(pixelFormatDisplay, pixelFormatDisplay, &copyRows<4>);

    // The sample types and channel counts are not checked against the codes: uint16_t given for
    // grey8 would compile and read two pixels as one sample. Change an array and its template
    // arguments together.
    storeFamily<uint8_t, uint16_t, 1, 1, Widen>(grey8, grey16);
    storeFamily<uint16_t, uint8_t, 1, 1, Narrow>(grey16, grey8);
    storeFamily<uint8_t, uint8_t, 1, 3, Same>(grey8, rgb8);
    storeFamily<uint16_t, uint16_t, 1, 3, Same>(grey16, rgb16);
    storeFamily<uint8_t, uint16_t, 1, 3, Widen>(grey8, rgb16);
    storeFamily<uint16_t, uint8_t, 1, 3, Narrow>(grey16, rgb8);
    storeFamily<uint8_t, uint16_t, 3, 3, Widen>(rgb8, rgb16);
    storeFamily<uint16_t, uint8_t, 3, 3, Narrow>(rgb16, rgb8);
}

} // namespace helioscribe::image
