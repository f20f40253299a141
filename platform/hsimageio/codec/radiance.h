#pragma once
// Radiance RGBE pictures (.hdr, .pic): plain C++, no system calls, so the
// same code runs in the plug-in and in the fuzz target.
//
// A file is a text header ("#?RADIANCE" or "#?RGBE", variable lines such as
// "FORMAT=32-bit_rle_rgbe" and "EXPOSURE=2.5", an empty line), a resolution
// line such as "-Y 480 +X 640", then the scan lines: flat 4-byte pixels,
// the old run-length form (a pixel 1,1,1,n repeats the previous pixel) or
// the newer form (2,2,length, then each of the four components run-length
// coded by itself). The resolution line may name any of the eight
// orientations; decode() turns every one into rows from the top, left to
// right.
//
// Sizes from the header are checked before anything is allocated (a flat
// repeat can claim billions of pixels in a few bytes: codec/plausible_size.h),
// and the whole data is walked for faults before the picture is allocated,
// the picture held again to the bytes up to where the walk found the codes
// end (padding after them codes nothing), each scan line decoded into room
// of the header's width and never past it.
// Every fault throws CodecError with a text "hdr : fault".

#include "codec_error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hsimageio::codec {
namespace radiance {

struct Header {
    int64_t width = 0;   // of the picture as shown
    int64_t height = 0;
    double exposure = 1; // product of the EXPOSURE lines; samples carry it
    bool xyz = false;    // FORMAT=32-bit_rle_xyze: decode() converts to RGB
    std::string orientation = "-Y +X"; // axes of the resolution line
    size_t dataOffset = 0; // first byte after the resolution line
};

// The header of a file; throws when it is not a Radiance file or its
// resolution line is bad.
Header readHeader(const uint8_t* data, size_t size);

// The whole picture as RGBE quadruples, width * height * 4 bytes, rows from
// the top.
struct Picture {
    Header header;
    std::vector<uint8_t> rgbe;
};
Picture decode(const uint8_t* data, size_t size);

// Samples of one decoded pixel row as linear RGB floats (XYZ converted).
void toFloats(const Picture& picture, int64_t row, float* rgb);

// A header for a picture of the size, rows from the top; an exposure other
// than 1 is written as an EXPOSURE line.
std::string encodeHeader(int64_t width, int64_t height, double exposure);
// One row of width RGB floats, run-length coded when the width allows it,
// appended to out. Negative and NaN samples are stored as 0, infinite ones
// as the largest RGBE value.
void encodeRow(const float* rgb, int64_t width, std::vector<uint8_t>& out);

} // namespace radiance
} // namespace hsimageio::codec
