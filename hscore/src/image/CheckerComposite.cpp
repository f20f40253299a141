/*
 * Blends four-byte pixels in place over a two-colour checkerboard, weighting by the alpha in byte
 * 3, which stays as it was. Coordinates count from the displayed top row, and the area is clipped
 * to the image before a pixel is touched, so a false return leaves the buffer unchanged.
 */
#include "helioscribe/image/CheckerComposite.h"

namespace helioscribe::image {

namespace {

// COLORREF 0x00BBGGRR to the pixel's 0x00RRGGBB.
uint32_t toPixelColour(COLORREF c) {
    // Swaps the outer bytes, 0x00112233 becoming 0x00332211, so that shifting by 8 * i later
    // yields the channel stored in byte i.
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

} // namespace

bool compositeOnChecker(uint8_t* pixels, int32_t width, int32_t height, int64_t bytesPerRow, bool bottomUp,
                        const RECT* area, int32_t offsetX, int32_t offsetY, int32_t squareSize,
                        COLORREF colourA, COLORREF colourB, int32_t mode) {
    // A square size below 1 has no checkerboard (and would divide by zero).
    if (!pixels || squareSize < 1) return false;
    const uint32_t a = toPixelColour(colourA);
    const uint32_t b = toPixelColour(colourB);

    int32_t left = 0, top = 0, right = width, bottom = height;
    if (area) {
        if (area->left == 0 && area->top == 0 && area->right == 0 && area->bottom == 0) return false;
        if (width == 0 && height == 0) return false;
        left = area->left > 0 ? area->left : 0;
        right = area->right < width ? area->right : width;
        if (left >= right) return false;
        top = area->top > 0 ? area->top : 0;
        bottom = area->bottom < height ? area->bottom : height;
        if (top >= bottom) return false;
    }

    const uint64_t size = uint64_t(squareSize);
    const float unit = 1.0f / 255.0f;
    for (int32_t y = top; y < bottom; ++y) {
        // Only the memory row is flipped; the pattern still follows y, so both storage orders show
        // the same squares.
        const int32_t stored = bottomUp ? height - 1 - y : y;
        uint8_t* row = pixels + int64_t(stored) * bytesPerRow;
        const uint64_t squareRow = uint64_t(int64_t(y) + offsetY) / size;
        for (int32_t x = left; x < right; ++x) {
            uint8_t* p = row + int64_t(x) * 4;
            const uint64_t squareColumn = uint64_t(int64_t(x) + offsetX) / size;
            // With squares of 8 and no offset, (8, 0) sums to 1 and takes b, (8, 8) sums to 2 and
            // takes a.
            const uint32_t background = ((squareColumn + squareRow) & 1) ? b : a;
            const int32_t alpha = p[3];
            for (int i = 0; i < 3; ++i) {
                const int32_t c = int32_t((background >> (8 * i)) & 0xFF);
                int32_t v;
                if (mode == 1) {
                    // The pixel's colour is added unscaled, as already multiplied by alpha; 200
                    // over 100 at alpha 0 gives 300, hence the cap below.
                    const float f = float(255 - alpha) * unit;
                    v = p[i] + int32_t(float(c) * f);
                    v = v < 0 ? 0 : v;
                } else {
                    v = (c * (255 - alpha) + p[i] * alpha) >> 8;
                }
                p[i] = uint8_t(v > 255 ? 255 : v);
            }
        }
    }
    return true;
}

} // namespace helioscribe::image
