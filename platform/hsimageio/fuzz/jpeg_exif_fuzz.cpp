// libFuzzer target of the JPEG EXIF reader: the segments before the picture
// data and the TIFF directories of the APP1 block, as the JPEG format reads
// them.

#include "codec/codec_error.h"
#include "codec/jpeg_exif.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        hsimageio::codec::readJpegMetadata(data, size);
    } catch (const hsimageio::codec::CodecError&) {
    }
    return 0;
}
