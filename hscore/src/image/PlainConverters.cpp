// The plain set of the ten float families, the registration that stores
// them, and the choice of the SSE2 set.
#include "FloatKernels.h"

#include "helioscribe/system/Environment.h"

namespace helioscribe::image::detail {

namespace {

template <class S, int SC, int DC>
int32_t toFloatPlain(const PixelConversion* c) {
    forEachRow(walkRows(*c, SC * sizeof(S), DC * sizeof(float), false), [](const uint8_t* s, uint8_t* d, int32_t w) {
        toFloatRow<S, SC, DC>(reinterpret_cast<const S*>(s), reinterpret_cast<float*>(d), w);
    });
    return 1;
}

template <class D, int SC, int DC>
int32_t quantisePlain(const PixelConversion* c) {
    QuantiseKernel k;
    if (!k.init(*c, sizeof(D) == 2, SC >= 3)) return 0;
    forEachRow(walkRows(*c, SC * sizeof(float), DC * sizeof(D), false), [&k](const uint8_t* s, uint8_t* d, int32_t w) {
        quantiseRow<D, SC, DC>(reinterpret_cast<const float*>(s), reinterpret_cast<D*>(d), w, k);
    });
    return 1;
}

template <int SC, class Kernel>
int32_t floatDisplayPlain(const PixelConversion* c) {
    Kernel k;
    if (!k.init(*c)) return 0;
    forEachRow(walkRows(*c, SC * sizeof(float), 4, true), [&k](const uint8_t* s, uint8_t* d, int32_t w) {
        floatDisplayRow<SC>(reinterpret_cast<const float*>(s), d, w, k);
    });
    return 1;
}

constexpr PixelFormatCode G8 = pixelFormatGrey8, GA8 = pixelFormatGreyAlpha8;
constexpr PixelFormatCode G16 = pixelFormatGrey16, GA16 = pixelFormatGreyAlpha16;
constexpr PixelFormatCode GF = pixelFormatGreyFloat, GAF = pixelFormatGreyAlphaFloat;
constexpr PixelFormatCode C8 = pixelFormatRgb8, CA8 = pixelFormatRgba8;
constexpr PixelFormatCode C16 = pixelFormatRgb16, CA16 = pixelFormatRgba16;
constexpr PixelFormatCode CF = pixelFormatRgbFloat, CAF = pixelFormatRgbaFloat;
constexpr PixelFormatCode DSP = pixelFormatDisplay;

const FamilyEntries plainFamilies[floatFamilyCount] = {
    {{{G8, GF, &toFloatPlain<uint8_t, 1, 1>}, {G8, GAF, &toFloatPlain<uint8_t, 1, 2>},
      {GA8, GF, &toFloatPlain<uint8_t, 2, 1>}, {GA8, GAF, &toFloatPlain<uint8_t, 2, 2>}}, 4},
    {{{C8, CF, &toFloatPlain<uint8_t, 3, 3>}, {C8, CAF, &toFloatPlain<uint8_t, 3, 4>},
      {CA8, CF, &toFloatPlain<uint8_t, 4, 3>}, {CA8, CAF, &toFloatPlain<uint8_t, 4, 4>}}, 4},
    {{{G16, GF, &toFloatPlain<uint16_t, 1, 1>}, {G16, GAF, &toFloatPlain<uint16_t, 1, 2>},
      {GA16, GF, &toFloatPlain<uint16_t, 2, 1>}, {GA16, GAF, &toFloatPlain<uint16_t, 2, 2>}}, 4},
    {{{C16, CF, &toFloatPlain<uint16_t, 3, 3>}, {C16, CAF, &toFloatPlain<uint16_t, 3, 4>},
      {CA16, CF, &toFloatPlain<uint16_t, 4, 3>}, {CA16, CAF, &toFloatPlain<uint16_t, 4, 4>}}, 4},
    {{{GF, DSP, &floatDisplayPlain<1, GreyDisplayKernel>}, {GAF, DSP, &floatDisplayPlain<2, GreyDisplayKernel>}}, 2},
    {{{GF, G8, &quantisePlain<uint8_t, 1, 1>}, {GF, GA8, &quantisePlain<uint8_t, 1, 2>},
      {GAF, G8, &quantisePlain<uint8_t, 2, 1>}, {GAF, GA8, &quantisePlain<uint8_t, 2, 2>}}, 4},
    {{{GF, G16, &quantisePlain<uint16_t, 1, 1>}, {GF, GA16, &quantisePlain<uint16_t, 1, 2>},
      {GAF, G16, &quantisePlain<uint16_t, 2, 1>}, {GAF, GA16, &quantisePlain<uint16_t, 2, 2>}}, 4},
    {{{CF, C8, &quantisePlain<uint8_t, 3, 3>}, {CF, CA8, &quantisePlain<uint8_t, 3, 4>},
      {CAF, C8, &quantisePlain<uint8_t, 4, 3>}, {CAF, CA8, &quantisePlain<uint8_t, 4, 4>}}, 4},
    {{{CF, C16, &quantisePlain<uint16_t, 3, 3>}, {CF, CA16, &quantisePlain<uint16_t, 3, 4>},
      {CAF, C16, &quantisePlain<uint16_t, 4, 3>}, {CAF, CA16, &quantisePlain<uint16_t, 4, 4>}}, 4},
    {{{CF, DSP, &floatDisplayPlain<3, ColourDisplayKernel>}, {CAF, DSP, &floatDisplayPlain<4, ColourDisplayKernel>}}, 2},
};

void storeFamilySet(const FamilyEntries& f) {
    for (int i = 0; i < f.count; ++i) setPixelConverter(f.entries[i].source, f.entries[i].destination, f.entries[i].converter);
}

} // namespace

const FamilyEntries& plainFamily(FloatFamily family) { return plainFamilies[family]; }

} // namespace helioscribe::image::detail

namespace helioscribe::image {

PixelConverter floatFamilyConverter(ConverterSet set, FloatFamily family, PixelFormatCode source,
                                    PixelFormatCode destination) {
    if (family >= floatFamilyCount) return nullptr;
    const detail::FamilyEntries& f = set == ConverterSet::sse2 ? detail::sse2Family(family) : detail::plainFamily(family);
    for (int i = 0; i < f.count; ++i)
        if (f.entries[i].source == source && f.entries[i].destination == destination) return f.entries[i].converter;
    return nullptr;
}

int32_t registerPixelConverters() {
    using namespace detail;
    for (uint32_t f = 0; f < floatFamilyCount; ++f) storeFamilySet(plainFamily(FloatFamily(f)));
    storeIntegerDisplayConverters();

    if (system::getEnvironment("helio.sse2.support") == "1") {
        for (uint32_t f = 0; f < floatFamilyCount; ++f) storeFamilySet(sse2Family(FloatFamily(f)));
    }
    return 1;
}

} // namespace helioscribe::image
