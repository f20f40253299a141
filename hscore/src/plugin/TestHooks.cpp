// Exports that only the core's tests call, to force failures that nothing
// outside the core can bring about on demand and to see choices the core
// makes inside. The programs never call them.

#include <cstdint>

#include "helioscribe/image/ImageBufferServices.h"
#include "helioscribe/image/PixelConverters.h"

// Non-zero: every write through the "hssdk::ImageBuffer" table fails, as a
// buffer that cannot take the pixels does; 0 restores the writes.
extern "C" __declspec(dllexport) void failImageBufferWrites(int32_t fail) {
    helioscribe::image::failTableWrites(fail != 0);
}

// Non-zero when the converter the table holds for float RGB into display
// pixels is the SSE2 one.
extern "C" __declspec(dllexport) int32_t displayConverterIsSse2() {
    using namespace helioscribe::image;
    return getPixelConverter(pixelFormatRgbFloat, pixelFormatDisplay) ==
                   floatFamilyConverter(ConverterSet::sse2, floatFamilyRgbFloatToDisplay, pixelFormatRgbFloat,
                                        pixelFormatDisplay)
               ? 1
               : 0;
}
