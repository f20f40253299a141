#pragma once
// BMP pictures of 16-bit pixels whose bit fields hold alpha too
// (compression 3 under the headers of 56 bytes and more, or compression 6),
// as ImageMagick writes ARGB1555 and ARGB4444, decoded row by row into
// 8-bit RGBA. The Imaging Component has no conversion from such pixels;
// other bit fields stay its own. Plain C++, so the fuzz target runs the
// same code.
//
// Rows are stored as they are, each padded to 4 bytes, from the bottom
// (from the top under a negative height); readBmpHeader has checked that
// the file holds them all. A field of fewer than 8 bits is widened by
// repeating its bits (a 5-bit 31, a 4-bit 15 and a 1-bit 1 all give 255), a
// wider one keeps its top 8 bits.

#include "codec/picture_header.h"

#include <cstddef>
#include <cstdint>

namespace hsimageio::codec {

class BmpBitFieldRows {
public:
    // For the file whose header is given, of alphaBitFields16(). Throws
    // CodecError "bmp : ..." when it is not.
    explicit BmpBitFieldRows(const BmpHeader& header);

    // Row `row` from the top, width x 4 bytes of R, G, B, A, from the
    // file's bytes.
    void row(const uint8_t* data, int64_t row, uint8_t* rgba) const;

private:
    // Where a field lies in a pixel: its lowest bit and how many bits it
    // spans.
    struct Field {
        int shift = 0;
        int bits = 0;
    };

    BmpHeader header_;
    Field fields_[4];
};

} // namespace hsimageio::codec
