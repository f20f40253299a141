/*
 * Turns 16-bit BMP pixels with freely placed colour and alpha fields into RGBA bytes. The
 * constructor reduces each mask to a shift and a width once, and row applies them to each pixel.
 */
#include "codec/bmp_bit_fields.h"

#include "codec/codec_error.h"

#include <bit>

namespace hsimageio::codec {
namespace {

// The field's value widened or narrowed to 8 bits.
uint8_t toByte(uint32_t value, int bits) {
    if (bits >= 8) return uint8_t(value >> (bits - 8));
    uint32_t wide = 0;
    int filled = 0;
    // Repeats the bits until at least 8 are filled, then drops the surplus: a 5-bit 10011 becomes
    // 1001110011 and, shifted by 2, 10011100. It needs bits above 0 to end.
    for (; filled < 8; filled += bits) wide = wide << bits | value;
    return uint8_t(wide >> (filled - 8));
}

} // namespace

BmpBitFieldRows::BmpBitFieldRows(const BmpHeader& header) : header_(header) {
    if (!header.alphaBitFields16()) throw CodecError("bmp : the picture is not of 16-bit fields with alpha");
    for (int c = 0; c < 4; ++c) {
        const uint32_t mask = header.masks[c] & 0xffff;
        // An empty mask leaves bits at 0, so row writes 0 for that channel and does not call
        // toByte.
        if (mask == 0) continue;
        fields_[c].shift = std::countr_zero(mask);
        fields_[c].bits = std::bit_width(mask >> fields_[c].shift);
    }
}

void BmpBitFieldRows::row(const uint8_t* data, int64_t row, uint8_t* rgba) const {
    // Rounds up to whole 32-bit words: 3 pixels are 6 bytes, stored as 8.
    const uint64_t rowBytes = (uint64_t(header_.width) * 16 + 31) / 32 * 4;
    const int64_t stored = header_.topDown ? row : header_.height - 1 - row;
    const uint8_t* in = data + header_.dataOffset + uint64_t(stored) * rowBytes;
    for (int64_t x = 0; x < header_.width; ++x, in += 2, rgba += 4) {
        const uint32_t pixel = uint32_t(in[0]) | uint32_t(in[1]) << 8;
        for (int c = 0; c < 4; ++c) {
            const Field& field = fields_[c];
            rgba[c] = field.bits == 0 ? 0 : toByte((pixel & header_.masks[c]) >> field.shift, field.bits);
        }
    }
}

} // namespace hsimageio::codec
