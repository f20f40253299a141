#include "codec/jpeg_exif.h"

#include "codec/byte_io.h"
#include "codec/codec_error.h"

#include <cstring>
#include <string>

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

std::vector<uint8_t> encodeExifBlock(FieldList image, const FieldList* exif, const FieldList* gps) {
    removeField(image, tagExifIfd);
    removeField(image, tagGpsIfd);
    FieldList exifFields = exif ? *exif : FieldList();
    // Its offsets would point into the file the directory came from.
    removeField(exifFields, tagInteroperabilityIfd);
    // The pointers' values do not change the directory's size.
    if (exif) putField(image, Field::integers(tagExifIfd, typeLong, {0}));
    if (gps) putField(image, Field::integers(tagGpsIfd, typeLong, {0}));
    const uint64_t imageAt = 8;
    const uint64_t exifAt = imageAt + encodedIfdSize(image);
    const uint64_t gpsAt = exifAt + (exif ? encodedIfdSize(exifFields) : 0);
    const uint64_t end = gpsAt + (gps ? encodedIfdSize(*gps) : 0);
    // A segment's length field counts itself and the "Exif\0\0" mark.
    if (end > 0xffff - 2 - 6) throw CodecError("jpeg : the EXIF data takes " + std::to_string(end) + " bytes, more than a segment holds");
    if (exif) putField(image, Field::integers(tagExifIfd, typeLong, {int64_t(exifAt)}));
    if (gps) putField(image, Field::integers(tagGpsIfd, typeLong, {int64_t(gpsAt)}));

    std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    auto append = [&](const std::vector<uint8_t>& bytes) { block.insert(block.end(), bytes.begin(), bytes.end()); };
    append(encodeIfd(image, ByteOrder::little, imageAt, 0));
    if (exif) append(encodeIfd(exifFields, ByteOrder::little, exifAt, 0));
    if (gps) append(encodeIfd(*gps, ByteOrder::little, gpsAt, 0));
    return block;
}

} // namespace hsimageio::codec
