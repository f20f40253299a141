#pragma once
// OpenEXR pictures through tinyexr, plain C++ without system calls, so the
// same code runs in the plug-in and in the fuzz target.
//
// Reading: single-part scan-line and tiled files (the full-resolution
// level), compressed NONE, RLE, ZIPS, ZIP or PIZ, with half, float or
// unsigned channels. The channels R, G, B (with A when present) give RGB or
// RGBA, else Y (with A) gives grey, else a file's only channel is grey.
// PXR24, B44, B44A, DWAA and DWAB are lossy codings tinyexr does not decode:
// they fail with "exr : unsupported compression NAME". Sizes are checked
// against the file before tinyexr allocates the picture.
//
// Writing: one part of scan lines, channels named B, G, R (A) or Y (A),
// stored as half or float with any of the compressions read.
//
// Every fault throws CodecError with a text "exr : fault".

#include "codec_error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hsimageio::codec::exr {

// Compression codes as the file stores them.
enum Compression { none = 0, rle = 1, zips = 2, zip = 3, piz = 4 };

struct Picture {
    int64_t width = 0;
    int64_t height = 0;
    int channels = 0;           // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    std::vector<float> samples; // channel-interleaved, rows from the top
    int compression = zip;
    bool half = false;          // the file's first channel is half
    std::string owner;          // the "owner" and "comments" attributes
    std::string comments;
};

Picture decode(const uint8_t* data, size_t size);
std::vector<uint8_t> encode(const Picture& picture);

// "NONE", "RLE", ..., "DWAB" for a file's compression code.
std::string compressionName(int code);

} // namespace hsimageio::codec::exr
