#pragma once
// Blends the transparent pixels of a 32-bit blue-green-red-alpha pixel block
// over a two-colour checkerboard, in place. A pure function over caller
// memory; the caller keeps other threads off the block while it runs.

#include <windows.h>

#include <cstdint>

namespace helioscribe::image {

// pixels: height rows of width 4-byte pixels, rows bytesPerRow apart in
// memory; bottomUp: image row 0 is the last row in memory. area: the image
// rectangle to blend, or null for all of it. Colours are COLORREFs. Mode 1
// takes the pixels as premultiplied by alpha, any other mode as straight
// alpha. False, with nothing changed, for a square size below 1, an empty
// or outside area, or a rectangle of all zeros.
bool compositeOnChecker(uint8_t* pixels, int32_t width, int32_t height, int64_t bytesPerRow,
                        bool bottomUp, const RECT* area, int32_t offsetX, int32_t offsetY,
                        int32_t squareSize, COLORREF colourA, COLORREF colourB, int32_t mode);

} // namespace helioscribe::image
