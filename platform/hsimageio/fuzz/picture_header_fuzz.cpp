// libFuzzer target of the JPEG, PNG and BMP header readers, which look at a
// file before the Imaging Component decodes it: each reader takes the
// input as the format reads its files.

#include "codec/codec_error.h"
#include "codec/picture_header.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hsimageio::codec;
    for (auto read : {+[](const uint8_t* d, size_t s) { readJpegHeader(d, s); },
                      +[](const uint8_t* d, size_t s) { readPngHeader(d, s); },
                      +[](const uint8_t* d, size_t s) { readBmpHeader(d, s); }}) {
        try {
            read(data, size);
        } catch (const CodecError&) {
        }
    }
    return 0;
}
