// Fuzz target for the OpenEXR reader: OpenEXR's core library reading the
// header and decoding every chunk, as the plug-in calls it, through the
// codec's decode.
#include "codec/exr.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        hsimageio::codec::exr::decode(data, size);
    } catch (const hsimageio::codec::CodecError&) {
    }
    return 0;
}
