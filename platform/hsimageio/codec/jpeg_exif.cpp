/*
 * Moves picture metadata between field lists and the EXIF segment of a JPEG file. Reading finds
 * the segment and hands its TIFF block to readMetadata; writing sizes the directories first, then
 * stores their offsets in the pointer fields and encodes them.
 */
#include "codec/jpeg_exif.h"

#include "codec/byte_io.h"
#include "codec/codec_error.h"
#include "codec/picture_header.h"

#include <cstring>
#include <string>

namespace hsimageio::codec {

Metadata readJpegMetadata(const uint8_t* data, size_t size) {
    Metadata metadata;
    walkJpegSegments(data, size, [&](uint8_t code, const uint8_t* payload, size_t payloadSize) {
        // APP1 also carries other data such as XMP, so the mark decides; the length test comes
        // first to keep memcmp inside the payload.
        if (code != 0xe1 || payloadSize < 6 || std::memcmp(payload, "Exif\0\0", 6) != 0) return false;
        // Starts after the 6-byte mark, as the offsets count from the TIFF header. The structure
        // refers to block, which must outlive it.
        MemorySource block(payload + 6, payloadSize - 6);
        TiffStructure structure(block);
        metadata = readMetadata(structure);
        return true;
    });
    return metadata;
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
    // An image list of one SHORT plus the EXIF pointer takes 2 + 24 + 4 = 30 bytes, which puts the
    // EXIF directory at 38.
    const uint64_t exifAt = imageAt + encodedIfdSize(image);
    const uint64_t gpsAt = exifAt + (exif ? encodedIfdSize(exifFields) : 0);
    const uint64_t end = gpsAt + (gps ? encodedIfdSize(*gps) : 0);
    // A segment's length field counts itself and the "Exif\0\0" mark.
    if (end > 0xffff - 2 - 6) throw CodecError("jpeg : the EXIF data takes " + std::to_string(end) + " bytes, more than a segment holds");
    if (exif) putField(image, Field::integers(tagExifIfd, typeLong, {int64_t(exifAt)}));
    if (gps) putField(image, Field::integers(tagGpsIfd, typeLong, {int64_t(gpsAt)}));

    std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    auto append = [&](const std::vector<uint8_t>& bytes) { block.insert(block.end(), bytes.begin(), bytes.end()); };
    // The directories must follow in the order the offsets were computed, with nothing between
    // them.
    append(encodeIfd(image, ByteOrder::little, imageAt, 0));
    if (exif) append(encodeIfd(exifFields, ByteOrder::little, exifAt, 0));
    if (gps) append(encodeIfd(*gps, ByteOrder::little, gpsAt, 0));
    return block;
}

} // namespace hsimageio::codec
