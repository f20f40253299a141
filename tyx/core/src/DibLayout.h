#pragma once
// Where the parts of a packed DIB lie, read from its information header.
// The colour table follows the header, and after a plain 40-byte header of a
// BI_BITFIELDS DIB its three colour masks; it has biClrUsed entries when
// that is not 0, else 2^bits for up to 8 bits per pixel and none above. The
// pixels follow the table: rows of ((width x bits + 31) / 32) x 4 bytes for
// uncompressed DIBs, biSizeImage bytes for compressed ones. Sizes are 64-bit
// and saturate, so a hostile header cannot wrap them into a small block.

#include "tyx/Tyx.h"

#include <cstdint>
#include <limits>

namespace tyx::detail {

struct DibLayout {
    uint64_t tableOffset = 0;   // bytes from the header's start
    uint64_t tableEntries = 0;  // RGBQUADs
    uint64_t bitsOffset = 0;    // bytes from the header's start
    uint64_t imageBytes = 0;    // the pixels; the largest value when they cannot be counted
};

inline uint64_t dibBytesPerRow(int64_t width, uint64_t bitsPerPixel) {
    return (uint64_t(width) * bitsPerPixel + 31) / 32 * 4;
}

// Padded rows of an uncompressed image; the largest value for a negative
// width or a size past 64 bits.
inline uint64_t dibImageBytes(int64_t width, uint64_t rows, uint64_t bitsPerPixel) {
    constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
    if (width < 0) return kMost;
    uint64_t row = dibBytesPerRow(width, bitsPerPixel);
    return row && rows > kMost / row ? kMost : row * rows;
}

inline DibLayout dibLayout(const BITMAPINFOHEADER& header) {
    DibLayout layout;
    layout.tableOffset = header.biSize;
    if (header.biCompression == BI_BITFIELDS && header.biSize == sizeof(BITMAPINFOHEADER)) layout.tableOffset += 12;
    layout.tableEntries = header.biClrUsed          ? header.biClrUsed
                          : header.biBitCount <= 8 ? uint64_t(1) << header.biBitCount
                                                   : 0;
    layout.bitsOffset = layout.tableOffset + layout.tableEntries * sizeof(RGBQUAD);
    if (header.biCompression != BI_RGB && header.biCompression != BI_BITFIELDS) {
        layout.imageBytes = header.biSizeImage;
    } else {
        uint64_t rows = header.biHeight < 0 ? uint64_t(-int64_t(header.biHeight)) : uint64_t(header.biHeight);
        layout.imageBytes = dibImageBytes(header.biWidth, rows, header.biBitCount);
    }
    return layout;
}

// Whether a block of size bytes holds the whole DIB its header describes:
// the header, the colour table and masks, and the pixels. A compressed
// image of unknown size (biSizeImage 0) cannot be bounded and never fits.
// Every path that turns a DIB block into a bitmap asks this first.
inline bool dibFits(const BITMAPINFOHEADER* header, uint64_t size) {
    if (!header || size < sizeof(BITMAPINFOHEADER) || header->biSize < sizeof(BITMAPINFOHEADER) ||
        header->biSize > size)
        return false;
    bool counted = header->biCompression == BI_RGB || header->biCompression == BI_BITFIELDS;
    if (!counted && header->biSizeImage == 0) return false;
    DibLayout layout = dibLayout(*header);
    return layout.bitsOffset <= size && layout.imageBytes <= size - layout.bitsOffset;
}

} // namespace tyx::detail
