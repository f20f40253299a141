/*
 * Maps buffer layouts to pixel format codes and keeps a square table of converters indexed by
 * source and destination code. convertPixels ties the two together: it derives a code from each
 * region's descriptor, looks up the converter for that pair and runs it when both regions have the
 * same size. The table is filled at load time and can be changed later through setPixelConverter,
 * so a lookup returns whatever was stored last for its pair.
 */
#include "helioscribe/image/PixelFormat.h"
#include "helioscribe/image/PixelConverters.h"
#include "ConverterCore.h"

namespace helioscribe::image {

namespace {

// Constant-initialised, so the load-time fill below can rely on it whatever
// the order of static initialisation.
PixelConverter converterTable[pixelFormatTableSize * pixelFormatTableSize] = {};

// The constant exists only for its initialiser: the comma operator runs the fill and then yields
// true.
const bool loadTimeConvertersStored = (storeLoadTimeConverters(), true);

} // namespace

PixelFormatCode pixelFormatCode(const BufferDescriptor& d) {
    // Consulted only at 32 bits, where integer and float samples have the same width; at other
    // depths the bit count alone picks the code.
    const bool isFloat = d.sampleFormat == sampleFormatFloat;
    switch (d.channels) {
    case 1:
        switch (d.bitsPerSample) {
        case 1: return pixelFormatGrey1;
        case 2: return pixelFormatGrey2;
        case 4: return pixelFormatGrey4;
        case 6: return pixelFormatGrey6;
        case 8: return pixelFormatGrey8;
        case 10: return pixelFormatGrey10;
        case 12: return pixelFormatGrey12;
        case 14: return pixelFormatGrey14;
        case 16: return pixelFormatGrey16;
        case 24: return pixelFormatGrey24;
        case 32: return isFloat ? pixelFormatGreyFloat : pixelFormatGrey32;
        default: return pixelFormatUnsupported;
        }
    case 2:
        switch (d.bitsPerSample) {
        case 8: return pixelFormatGreyAlpha8;
        case 16: return pixelFormatGreyAlpha16;
        case 32: return isFloat ? pixelFormatGreyAlphaFloat : pixelFormatGreyAlpha32;
        default: return pixelFormatUnsupported;
        }
    case 3:
        switch (d.bitsPerSample) {
        case 2: return pixelFormatRgb2;
        case 4: return pixelFormatRgb4;
        case 8: return pixelFormatRgb8;
        case 10: return pixelFormatRgb10;
        case 12: return pixelFormatRgb12;
        case 14: return pixelFormatRgb14;
        case 16: return pixelFormatRgb16;
        case 24: return pixelFormatRgb24;
        case 32: return isFloat ? pixelFormatRgbFloat : pixelFormatRgb32;
        default: return pixelFormatUnsupported;
        }
    case 4:
        // Tested before the depth, so a four-channel display buffer gets this code at whatever
        // bits per sample.
        if (d.photometric == photometricDisplay) return pixelFormatDisplay;
        switch (d.bitsPerSample) {
        case 8: return pixelFormatRgba8;
        case 16: return pixelFormatRgba16;
        case 32: return isFloat ? pixelFormatRgbaFloat : pixelFormatUnsupported;
        default: return pixelFormatUnsupported;
        }
    default:
        return pixelFormatUnsupported;
    }
}

PixelFormatCode pixelFormatCode(const LockedRegion& region) {
    return region.descriptor ? pixelFormatCode(*region.descriptor) : pixelFormatUnsupported;
}

PixelConverter setPixelConverter(PixelFormatCode source, PixelFormatCode destination,
                                 PixelConverter converter) {
    // Both codes are checked, since a destination that is too large could otherwise land in the
    // next source's row.
    if (source >= pixelFormatTableSize || destination >= pixelFormatTableSize) return nullptr;
    // One row per source: if the table size were 10, source 3 and destination 4 would use slot 34.
    // Storing null removes the pair.
    PixelConverter& slot = converterTable[source * pixelFormatTableSize + destination];
    PixelConverter previous = slot;
    slot = converter;
    return previous;
}

PixelConverter getPixelConverter(PixelFormatCode source, PixelFormatCode destination) {
    if (source >= pixelFormatTableSize || destination >= pixelFormatTableSize) return nullptr;
    return converterTable[source * pixelFormatTableSize + destination];
}

int32_t convertPixels(const PixelConversion& conversion) {
    if (!conversion.source || !conversion.destination) return 0;
    const PixelConverter converter =
        getPixelConverter(pixelFormatCode(*conversion.source), pixelFormatCode(*conversion.destination));
    if (!converter) return 0;
    // Nothing is clipped or scaled here, so the sizes must match exactly; a mismatch gives 0, as
    // does a pair without a converter.
    if (conversion.source->width != conversion.destination->width ||
        conversion.source->height != conversion.destination->height)
        return 0;
    return converter(&conversion);
}

namespace detail {
void clearPixelConverterTable() {
    for (PixelConverter& slot : converterTable) slot = nullptr;
}

} // namespace detail

} // namespace helioscribe::image
