#pragma once
// Per-call state of the float converters: what one colour or alpha sample
// becomes, built once from the conversion record. Both converter sets use
// these; the plain rows call colour() and alpha() per sample, the SSE2 rows
// compute the same values four lanes at a time and call them in their tails.

#include "ConverterCore.h"

namespace helioscribe::image::detail {

// Float into 8 or 16 bits, with or without a lookup.
struct QuantiseKernel {
    float offset;
    float scale;       // float(2^exposure) x max
    float max;         // 255 or 65535
    bool lookup;
    bool alphaDouble;  // colour float into 8 bits with a lookup
    QuantiseLookup q{};
    const uint8_t* tables[3]{};

    // False when the lookup is of a kind this conversion cannot use.
    bool init(const PixelConversion& c, bool sixteenBits, bool colour) {
        const DisplayLookup* l = c.displayLookup;
        if (!usableLookup(l)) return false;
        const float factor = exposureFactor(c.exposure);
        offset = c.offset;
        max = sixteenBits ? 65535.0f : 255.0f;
        scale = factor * max;
        lookup = l != nullptr;
        alphaDouble = lookup && colour && !sixteenBits;
        if (lookup) {
            q = makeQuantiseLookup(*l, factor, sixteenBits);
            for (int i = 0; i < 3; ++i) tables[i] = l->coarseTables[colour ? i : 0];
        }
        return true;
    }
    int32_t colour(float v, int channel) const {
        return lookup ? quantisePick(quantiseIndex(v, offset, q), tables[channel], q) : quantise(v, offset, scale, max);
    }
    int32_t alpha(float a) const { return alphaDouble ? quantiseAlphaDouble(a) : quantiseAlpha(a, max); }
};

struct GreyDisplayKernel {
    float offset;
    float scale;  // float(2^exposure) x 255
    bool lookup;
    GreyDisplayLookup g;
    const uint8_t* table;

    bool init(const PixelConversion& c) {
        const DisplayLookup* l = c.displayLookup;
        if (!usableLookup(l)) return false;
        const float factor = exposureFactor(c.exposure);
        offset = c.offset;
        scale = factor * 255.0f;
        lookup = l != nullptr;
        if (lookup) {
            g = makeGreyDisplayLookup(*l, factor);
            table = l->coarseTables[0];
        }
        return true;
    }
    int32_t colour(float v, int) const {
        return lookup ? greyDisplayPick(greyDisplayIndex(v, offset, g), table, g) : quantise(v, offset, scale, 255.0f);
    }
    int32_t alpha(float a) const { return quantiseAlpha(a, 255.0f); }
};

struct ColourDisplayKernel {
    float offset;
    float scale;  // float(2^exposure) x 255
    bool lookup;
    ColourDisplayLookup c{};

    bool init(const PixelConversion& conversion) {
        const DisplayLookup* l = conversion.displayLookup;
        if (!usableLookup(l)) return false;
        const float factor = exposureFactor(conversion.exposure);
        offset = conversion.offset;
        scale = factor * 255.0f;
        lookup = l != nullptr;
        if (lookup) c = makeColourDisplayLookup(*l, factor);
        return true;
    }
    int32_t colour(float v, int channel) const {
        return lookup ? colourDisplay(v, offset, channel, c) : displayColour(v, offset, scale);
    }
    int32_t alpha(float a) const { return quantiseAlphaDouble(a); }
};

// Channels per pixel of a family's colour part: grey 1, colour 3.
constexpr int colourChannels(int channels) { return channels >= 3 ? 3 : 1; }

// ---- plain rows --------------------------------------------------------------

// Integer samples into float: every kept channel scaled, an added alpha 0.
template <class S, int SC, int DC>
inline void toFloatRow(const S* s, float* d, int32_t width) {
    constexpr int kept = SC < DC ? SC : DC;
    for (int32_t x = 0; x < width; ++x, s += SC, d += DC) {
        for (int ch = 0; ch < kept; ++ch) d[ch] = toFloat(s[ch]);
        if constexpr (DC > SC) d[SC] = 0.0f;
    }
}

// Float into integer samples; K colour channels, then alpha rules.
template <class D, int SC, int DC, class Kernel>
inline void quantiseRow(const float* s, D* d, int32_t width, const Kernel& k) {
    constexpr int K = colourChannels(SC);
    for (int32_t x = 0; x < width; ++x, s += SC, d += DC) {
        for (int ch = 0; ch < K; ++ch) d[ch] = D(k.colour(s[ch], ch));
        if constexpr (DC > K) d[K] = SC > K ? D(k.alpha(s[K])) : D(0);
    }
}

// Float into display pixels: blue, green, red, alpha.
template <int SC, class Kernel>
inline void floatDisplayRow(const float* s, uint8_t* d, int32_t width, const Kernel& k) {
    constexpr int K = colourChannels(SC);
    for (int32_t x = 0; x < width; ++x, s += SC, d += 4) {
        if constexpr (K == 3) {
            d[2] = uint8_t(k.colour(s[0], 0));
            d[1] = uint8_t(k.colour(s[1], 1));
            d[0] = uint8_t(k.colour(s[2], 2));
        } else {
            d[0] = d[1] = d[2] = uint8_t(k.colour(s[0], 0));
        }
        d[3] = SC > K ? uint8_t(k.alpha(s[K])) : 0;
    }
}

} // namespace helioscribe::image::detail
