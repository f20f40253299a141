#pragma once
// The converters of the pixel-format table and the two steps that fill it.
// Loading the library clears the table and stores the integer converters;
// registerPixelConverters, called once by the core plug-in's initialisation
// before any worker converts pixels, adds the float and display converters.
// Ten float families exist twice, plain and SSE2, with identical results;
// the SSE2 set is stored only when "helio.sse2.support" is "1".

#include "helioscribe/image/PixelFormat.h"

#include <cstdint>

namespace helioscribe::image {

// The ten float families that have an SSE2 twin. Each entry serves every
// code combination of its family pair (with and without alpha).
enum FloatFamily : uint32_t {
    floatFamilyGrey8ToGreyFloat,
    floatFamilyRgb8ToRgbFloat,
    floatFamilyGrey16ToGreyFloat,
    floatFamilyRgb16ToRgbFloat,
    floatFamilyGreyFloatToDisplay,
    floatFamilyGreyFloatToGrey8,
    floatFamilyGreyFloatToGrey16,
    floatFamilyRgbFloatToRgb8,
    floatFamilyRgbFloatToRgb16,
    floatFamilyRgbFloatToDisplay,
    floatFamilyCount,
};

enum class ConverterSet { plain, sse2 };

// The converter of one code pair of a family in the chosen set; null when
// the pair is not one of the family's codes.
PixelConverter floatFamilyConverter(ConverterSet set, FloatFamily family,
                                    PixelFormatCode source, PixelFormatCode destination);

// Clears the table and stores the load-time integer converters (57 entries).
// Runs while the library loads; exposed so that tests can start from it.
void storeLoadTimeConverters();

// Adds the plain float and display converters (60 entries), then the SSE2
// set over ten families (36 entries) when "helio.sse2.support" is exactly
// "1". The result carries no meaning.
int32_t registerPixelConverters();

} // namespace helioscribe::image
