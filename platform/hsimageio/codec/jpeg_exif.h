#pragma once
// The EXIF block of a JPEG file: the APP1 segment that starts "Exif\0\0"
// holds a TIFF structure (header and directories, offsets counted from the
// block's start), read here through the TIFF directory walker. Plain C++,
// so the fuzz target runs the same code.

#include "codec/ifd.h"

#include <cstddef>
#include <cstdint>

namespace hsimageio::codec {

// The image, EXIF and GPS directories of the file's first EXIF block;
// empty when the file has none. Throws CodecError when the segments before
// the picture data or the block itself are broken.
Metadata readJpegMetadata(const uint8_t* data, size_t size);

} // namespace hsimageio::codec
