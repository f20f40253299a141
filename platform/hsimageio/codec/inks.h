#pragma once
// CMYK inks to RGB without a colour profile, as readers of such pictures
// convert them: for ink amounts c, m, y and k from 0 (none) to 1 (full),
// r = (1 - c)(1 - k), g = (1 - m)(1 - k) and b = (1 - y)(1 - k), rounded to
// the nearest level. The JPEG reader's CMYK and YCCK pictures (as the
// Imaging Component decodes them) and the TIFF reader's separated ones
// (ink set CMYK) both convert here.
//
// A pixel of `samples` samples (4 or more) holds the four inks and then its
// extra samples; it becomes one of samples - 1: red, green and blue, then
// the extra samples as they are. When the first extra sample is associated
// alpha (the inks premultiplied by it, as in a TIFF file whose extra
// sample 1 says so), the colours come out premultiplied too:
// r = (a - c)(a - k) / a of the stored values.

#include <cstddef>
#include <cstdint>

namespace hsimageio::codec {

// Samples of 8 bits.
void inksToRgb(const uint8_t* inks, unsigned samples, uint8_t* rgb, size_t pixels, bool associatedAlpha = false);
// Samples of 16 bits in host order; the rows may lie at any address.
void inksToRgb16(const uint8_t* inks, unsigned samples, uint8_t* rgb, size_t pixels, bool associatedAlpha = false);

} // namespace hsimageio::codec
