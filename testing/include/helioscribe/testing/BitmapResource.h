#pragma once
// A bitmap resource of a loaded module read as the packed DIB it holds:
// header, colour table and rows (bottom-up, padded to four bytes), for
// tests of the pictures a module carries. Header only.

#include <windows.h>

#include <cstdint>

namespace helioscribe::testing {

struct BitmapResource {
    const BITMAPINFOHEADER* header = nullptr;  // null when the module has no such bitmap
    const RGBQUAD* table = nullptr;
    const uint8_t* rows = nullptr;

    static BitmapResource find(HMODULE module, int number) {
        BitmapResource bitmap;
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(number), MAKEINTRESOURCEW(2));
        if (!found) return bitmap;
        bitmap.header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, found)));
        const auto* end = reinterpret_cast<const uint8_t*>(bitmap.header) + bitmap.header->biSize;
        bitmap.table = reinterpret_cast<const RGBQUAD*>(end);
        DWORD colours = bitmap.header->biClrUsed;
        if (colours == 0 && bitmap.header->biBitCount <= 8) colours = 1u << bitmap.header->biBitCount;
        bitmap.rows = end + colours * sizeof(RGBQUAD);
        return bitmap;
    }

    int width() const { return header->biWidth; }
    int height() const { return header->biHeight; }
    int bits() const { return header->biBitCount; }
    int stride() const { return (width() * bits() + 31) / 32 * 4; }
    // Pixel (x, y), y counted from the top, as 0xRRGGBB (8 bits through the
    // colour table, 24 and 32 bits as stored).
    uint32_t colour(int x, int y) const {
        const uint8_t* row = rows + size_t(height() - 1 - y) * stride();
        if (bits() == 8) {
            const RGBQUAD& entry = table[row[x]];
            return uint32_t(entry.rgbRed) << 16 | uint32_t(entry.rgbGreen) << 8 | entry.rgbBlue;
        }
        const uint8_t* p = row + size_t(x) * (bits() / 8);
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // The alpha byte of a 32-bit pixel.
    uint8_t alpha(int x, int y) const { return rows[size_t(height() - 1 - y) * stride() + size_t(x) * 4 + 3]; }
};

} // namespace helioscribe::testing
