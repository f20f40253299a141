#pragma once
// Pixel-format codes and the one dispatch point of every pixel conversion:
// the codes of a source and a destination region select a converter from a
// process-wide 34 x 34 table. The table is filled while the library loads
// and by registerPixelConverters (PixelConverters.h), both on one thread
// before any conversion runs; afterwards it is only read, without a lock,
// and converters may run on many threads at once on disjoint destinations.

#include "helioscribe/image/BufferDescriptor.h"
#include "helioscribe/image/DisplayCurves.h"

#include <cstdint>

namespace helioscribe::image {

using PixelFormatCode = uint32_t;

// Samples of 1 to 8 bits take a byte each, 10 to 16 bits two, 24 and 32
// bits four. "Alpha" layouts carry the alpha channel last.
enum PixelFormat : PixelFormatCode {
    pixelFormatGrey1 = 1,
    pixelFormatGrey2 = 2,
    pixelFormatGrey4 = 3,
    pixelFormatGrey6 = 4,
    pixelFormatGrey8 = 5,
    pixelFormatGreyAlpha8 = 6,
    pixelFormatGrey10 = 7,
    pixelFormatGrey12 = 8,
    pixelFormatGrey14 = 9,
    pixelFormatGrey16 = 10,
    pixelFormatGreyAlpha16 = 11,
    pixelFormatGrey24 = 12,
    pixelFormatGrey32 = 13,
    pixelFormatGreyAlpha32 = 14,
    pixelFormatGreyFloat = 15,
    pixelFormatGreyAlphaFloat = 16,
    pixelFormatRgb2 = 18,
    pixelFormatRgb4 = 19,
    pixelFormatRgb8 = 20,
    pixelFormatRgba8 = 21,
    pixelFormatDisplay = 22, // blue, green, red, alpha bytes; rows bottom-up
    pixelFormatRgb10 = 23,
    pixelFormatRgb12 = 24,
    pixelFormatRgb14 = 25,
    pixelFormatRgb16 = 26,
    pixelFormatRgba16 = 27,
    pixelFormatRgb24 = 28,
    pixelFormatRgb32 = 29,
    pixelFormatRgbFloat = 30,
    pixelFormatRgbaFloat = 31,
    pixelFormatUnsupported = 34,
};

// Rows and columns of the converter table (codes 0 to 33).
constexpr PixelFormatCode pixelFormatTableSize = 34;

// The job record of one conversion; the caller owns it and both regions,
// which must have the same width and height.
struct PixelConversion {
    float exposure;                   // stops; float sources are scaled by 2^exposure
    float offset;                     // added to float colour samples before scaling
    const DisplayLookup* displayLookup; // or null: a linear scale
    const LockedRegion* source;
    const LockedRegion* destination;
};

// Nonzero on success; 0, with the destination untouched, when refused.
using PixelConverter = int32_t (*)(const PixelConversion* conversion);

PixelFormatCode pixelFormatCode(const LockedRegion& region);
PixelFormatCode pixelFormatCode(const BufferDescriptor& descriptor);

// Stores a converter and returns the one it replaces; stores nothing and
// returns null when either code is above 33.
PixelConverter setPixelConverter(PixelFormatCode source, PixelFormatCode destination,
                                 PixelConverter converter);
PixelConverter getPixelConverter(PixelFormatCode source, PixelFormatCode destination);

// Looks up the converter of the two regions' codes and runs it; 0 without
// writing anything when there is none or the regions differ in size.
int32_t convertPixels(const PixelConversion& conversion);

} // namespace helioscribe::image
