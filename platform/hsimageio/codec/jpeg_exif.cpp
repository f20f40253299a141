#include "codec/jpeg_exif.h"

#include "codec/byte_io.h"
#include "codec/codec_error.h"

#include <cstring>

namespace hsimageio::codec {

Metadata readJpegMetadata(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != 0xff || data[1] != 0xd8) throw CodecError("jpeg : not a JPEG file");
    size_t at = 2;
    // Segments up to the start of the scan: each a marker (0xff, code,
    // with any number of 0xff fill bytes before the code) and a big-endian
    // length that counts itself.
    for (;;) {
        if (at >= size || data[at] != 0xff) throw CodecError("jpeg : broken segment before the picture data");
        while (at < size && data[at] == 0xff) ++at;
        if (at >= size) throw CodecError("jpeg : the file ends before the picture data");
        const uint8_t code = data[at++];
        if (code == 0xda || code == 0xd9) return {}; // start of scan, end of image
        if (code == 0x01 || (code >= 0xd0 && code <= 0xd7)) continue; // markers without a length
        if (size - at < 2) throw CodecError("jpeg : the file ends inside a segment");
        const size_t length = (size_t(data[at]) << 8) | data[at + 1];
        if (length < 2 || length > size - at) throw CodecError("jpeg : a segment runs past the end of the file");
        const uint8_t* payload = data + at + 2;
        const size_t payloadSize = length - 2;
        if (code == 0xe1 && payloadSize >= 6 && std::memcmp(payload, "Exif\0\0", 6) == 0) {
            MemorySource block(payload + 6, payloadSize - 6);
            TiffStructure structure(block);
            return readMetadata(structure);
        }
        at += length;
    }
}

} // namespace hsimageio::codec
