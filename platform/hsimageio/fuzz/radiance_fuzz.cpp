// Fuzz target for the Radiance reader: the header, then the whole picture
// and its rows as floats, as the plug-in reads a file.
#include "codec/radiance.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hsimageio::codec;
    try {
        const radiance::Header header = radiance::readHeader(data, size);
        // Pictures past a few megapixels only cost the fuzzer time: their
        // scan lines take the same paths.
        if (header.width * header.height > (int64_t(1) << 22)) return 0;
        const radiance::Picture picture = radiance::decode(data, size);
        std::vector<float> row(size_t(picture.header.width) * 3);
        for (int64_t y = 0; y < picture.header.height; ++y) radiance::toFloats(picture, y, row.data());
    } catch (const CodecError&) {
    }
    return 0;
}
