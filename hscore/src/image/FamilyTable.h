/*
 * Maps pairs of source and destination pixel formats to the function that converts between them,
 * for conversions from or to float samples. Each function is one instantiation with sample type
 * and channel counts fixed at compile time; it has walkRows work out the rows from the conversion
 * record and hands every row to the matching template of Rows. Converters from float first build a
 * kernel from the record and return 0 if that fails, before a row is touched; otherwise the result
 * is 1.
 */
#pragma once
// The converters of the ten float families, built once over a set of row
// functions. The plain and the SSE2 sets differ only in their rows; the row
// walk, the kernels' set-up and the table of codes are the same for both.
//
// Rows supplies three static templates:
//   toFloat<S, SC, DC>(const S*, float*, width)
//   quantise<D, SC, DC>(const float*, D*, width, const QuantiseKernel&)
//   floatDisplay<SC>(const float*, uint8_t*, width, const Kernel&)
#include "FloatKernels.h"

namespace helioscribe::image::detail {

template <class Rows>
struct FamilyConverters {
    // Needs no kernel, so it has no failure of its own: the rows get nothing but pointers and a
    // width. The sizes given to walkRows are bytes per pixel, for <uint8_t, 3, 4> 3 in and 16 out.
    template <class S, int SC, int DC>
    static int32_t toFloat(const PixelConversion* c) {
        forEachRow(walkRows(*c, SC * sizeof(S), DC * sizeof(float), false),
                   [](const uint8_t* s, uint8_t* d, int32_t w) {
                       Rows::template toFloat<S, SC, DC>(reinterpret_cast<const S*>(s), reinterpret_cast<float*>(d), w);
                   });
        return 1;
    }

    template <class D, int SC, int DC>
    static int32_t quantise(const PixelConversion* c) {
        QuantiseKernel k;
        // The sample size selects the maximum, 255 or 65535, and three or more source channels
        // select a lookup table per channel; grey uses the first table throughout. An unusable
        // lookup ends here.
        if (!k.init(*c, sizeof(D) == 2, SC >= 3)) return 0;
        // The kernel lives on this stack frame and is captured by reference, so the rows must be
        // finished when forEachRow returns.
        forEachRow(walkRows(*c, SC * sizeof(float), DC * sizeof(D), false),
                   [&k](const uint8_t* s, uint8_t* d, int32_t w) {
                       Rows::template quantise<D, SC, DC>(reinterpret_cast<const float*>(s), reinterpret_cast<D*>(d),
                                                          w, k);
                   });
        return 1;
    }

    // Kernel has to suit SC: the table pairs GreyDisplayKernel with 1 or 2 channels and
    // ColourDisplayKernel with 3 or 4.
    template <int SC, class Kernel>
    static int32_t floatDisplay(const PixelConversion* c) {
        Kernel k;
        if (!k.init(*c)) return 0;
        // Display pixels are four bytes whatever the source has, so there is no destination
        // channel count to choose.
        forEachRow(walkRows(*c, SC * sizeof(float), 4, true), [&k](const uint8_t* s, uint8_t* d, int32_t w) {
            Rows::template floatDisplay<SC>(reinterpret_cast<const float*>(s), d, w, k);
        });
        return 1;
    }

    // G is grey, C colour, a following A means with alpha, and 8, 16 or F names the sample.
    // Template arguments in the table must agree with the codes beside them: GA16 to GF needs
    // <uint16_t, 2, 1>, or the rows would step by the wrong pixel size.
    static constexpr PixelFormatCode G8 = pixelFormatGrey8, GA8 = pixelFormatGreyAlpha8;
    static constexpr PixelFormatCode G16 = pixelFormatGrey16, GA16 = pixelFormatGreyAlpha16;
    static constexpr PixelFormatCode GF = pixelFormatGreyFloat, GAF = pixelFormatGreyAlphaFloat;
    static constexpr PixelFormatCode C8 = pixelFormatRgb8, CA8 = pixelFormatRgba8;
    static constexpr PixelFormatCode C16 = pixelFormatRgb16, CA16 = pixelFormatRgba16;
    static constexpr PixelFormatCode CF = pixelFormatRgbFloat, CAF = pixelFormatRgbaFloat;
    // Appears in the table as a destination only.
    static constexpr PixelFormatCode DSP = pixelFormatDisplay;

    // In FloatFamily order.
    static constexpr FamilyEntries table[floatFamilyCount] = {
        {{{G8, GF, &toFloat<uint8_t, 1, 1>}, {G8, GAF, &toFloat<uint8_t, 1, 2>},
          {GA8, GF, &toFloat<uint8_t, 2, 1>}, {GA8, GAF, &toFloat<uint8_t, 2, 2>}}, 4},
        {{{C8, CF, &toFloat<uint8_t, 3, 3>}, {C8, CAF, &toFloat<uint8_t, 3, 4>},
          {CA8, CF, &toFloat<uint8_t, 4, 3>}, {CA8, CAF, &toFloat<uint8_t, 4, 4>}}, 4},
        {{{G16, GF, &toFloat<uint16_t, 1, 1>}, {G16, GAF, &toFloat<uint16_t, 1, 2>},
          {GA16, GF, &toFloat<uint16_t, 2, 1>}, {GA16, GAF, &toFloat<uint16_t, 2, 2>}}, 4},
        {{{C16, CF, &toFloat<uint16_t, 3, 3>}, {C16, CAF, &toFloat<uint16_t, 3, 4>},
          {CA16, CF, &toFloat<uint16_t, 4, 3>}, {CA16, CAF, &toFloat<uint16_t, 4, 4>}}, 4},
        {{{GF, DSP, &floatDisplay<1, GreyDisplayKernel>}, {GAF, DSP, &floatDisplay<2, GreyDisplayKernel>}}, 2},
        {{{GF, G8, &quantise<uint8_t, 1, 1>}, {GF, GA8, &quantise<uint8_t, 1, 2>},
          {GAF, G8, &quantise<uint8_t, 2, 1>}, {GAF, GA8, &quantise<uint8_t, 2, 2>}}, 4},
        {{{GF, G16, &quantise<uint16_t, 1, 1>}, {GF, GA16, &quantise<uint16_t, 1, 2>},
          {GAF, G16, &quantise<uint16_t, 2, 1>}, {GAF, GA16, &quantise<uint16_t, 2, 2>}}, 4},
        {{{CF, C8, &quantise<uint8_t, 3, 3>}, {CF, CA8, &quantise<uint8_t, 3, 4>},
          {CAF, C8, &quantise<uint8_t, 4, 3>}, {CAF, CA8, &quantise<uint8_t, 4, 4>}}, 4},
        {{{CF, C16, &quantise<uint16_t, 3, 3>}, {CF, CA16, &quantise<uint16_t, 3, 4>},
          {CAF, C16, &quantise<uint16_t, 4, 3>}, {CAF, CA16, &quantise<uint16_t, 4, 4>}}, 4},
        {{{CF, DSP, &floatDisplay<3, ColourDisplayKernel>}, {CAF, DSP, &floatDisplay<4, ColourDisplayKernel>}}, 2},
    };
};

} // namespace helioscribe::image::detail
