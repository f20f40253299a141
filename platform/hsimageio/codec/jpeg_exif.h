#pragma once
// The EXIF block of a JPEG file: the APP1 segment that starts "Exif\0\0"
// holds a TIFF structure (header and directories, offsets counted from the
// block's start), read here through the TIFF directory walker. Plain C++,
// so the fuzz target runs the same code.

#include "codec/ifd.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hsimageio::codec {

// The image, EXIF and GPS directories of the file's first EXIF block;
// empty when the file has none. Throws CodecError when the segments before
// the picture data or the block itself are broken.
Metadata readJpegMetadata(const uint8_t* data, size_t size);

// The payload of an APP1 segment ("Exif\0\0" and a little-endian TIFF
// block) holding the picture fields, with the EXIF and GPS directories when
// given; pointer fields of the input are replaced by the block's own.
// Throws CodecError when it would not fit a segment.
std::vector<uint8_t> encodeExifBlock(FieldList image, const FieldList* exif, const FieldList* gps);

} // namespace hsimageio::codec
