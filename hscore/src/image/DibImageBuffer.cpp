/*
 * Wraps a GDI DIB section and the device context it is selected into as the pixel store of an
 * image buffer. createDibSection builds header, bitmap and context as one counted object, and
 * deleteDibSection takes it apart again, including one only partly built. DibImageBuffer points
 * its pixels into that section, stored bottom-up, and lock turns the caller's top-down rows into
 * stored ones.
 */
#include "helioscribe/image/DibImageBuffer.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace helioscribe::image {

namespace {

int32_t deleteDibSection(void* object) {
    auto* dib = static_cast<DibSection*>(object);
    if (dib->deviceContext) {
        // GDI does not delete a bitmap that is still selected into a device context, so the old
        // one goes back first.
        SelectObject(dib->deviceContext, dib->previousBitmap);
        DeleteDC(dib->deviceContext);
    }
    if (dib->bitmap) DeleteObject(dib->bitmap);
    std::free(dib->header);
    delete dib;
    return 0;
}

} // namespace

system::CountedRef<DibSection> createDibSection(int32_t width, int32_t height, int32_t bitsPerPixel,
                                                bool bottomUp) {
    // A negative height would silently turn the rows around; GDI limits the
    // rest.
    if (width < 1 || height < 1) return {};
    size_t headerSize = sizeof(BITMAPV4HEADER);
    // A colour table of four bytes per entry follows the header, at 8 bits 4 << 8 = 1024 bytes.
    if (bitsPerPixel <= 8) headerSize += 4u << bitsPerPixel;
    void* header = std::malloc(headerSize);
    if (!header) return {};
    std::memset(header, 0, sizeof(BITMAPV4HEADER));
    auto* info = static_cast<BITMAPV4HEADER*>(header);
    info->bV4Size = sizeof(BITMAPV4HEADER);
    info->bV4Width = width;
    // The sign carries the row order: positive is bottom-up, negative top-down. bottomUp is read
    // back from it below.
    info->bV4Height = bottomUp ? height : -height;
    info->bV4Planes = 1;
    info->bV4BitCount = static_cast<WORD>(bitsPerPixel);
    info->bV4V4Compression = BI_RGB;

    auto* dib = new (std::nothrow) DibSection{header, nullptr, nullptr, nullptr, nullptr, 0};
    if (!dib) {
        std::free(header);
        return {};
    }
    HDC screen = GetDC(nullptr);
    void* bits = nullptr;
    dib->bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(header),
                                   bitsPerPixel < 24 ? DIB_PAL_COLORS : DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib->bitmap) {
        dib->deviceContext = CreateCompatibleDC(screen);
        if (dib->deviceContext) {
            dib->previousBitmap = static_cast<HBITMAP>(SelectObject(dib->deviceContext, dib->bitmap));
        } else {
            // Without a context the bitmap is of no use; clearing it sends this case down the same
            // failure path as a missing bitmap.
            DeleteObject(dib->bitmap);
            dib->bitmap = nullptr;
        }
    }
    if (screen) ReleaseDC(nullptr, screen);
    dib->bits = bits;
    dib->bottomUp = info->bV4Height >= 0 ? 1 : 0;
    if (!dib->bitmap) {
        deleteDibSection(dib);
        return {};
    }
    return system::CountedRef<DibSection>(dib, deleteDibSection);
}

DibImageBuffer::DibImageBuffer(int32_t width, int32_t height, const char* name)
    : StandardImageBuffer(nullptr, width, height, 4, 8, sampleFormatUnsigned, photometricDisplay, name,
                          rowOrderBottomUp, 0, 0) {
    dib = createDibSection(width, height, 32, true);
    // On failure the pixels stay null instead of an exception being thrown; allocateImageBuffer
    // asks hasPixels() for that reason.
    if (dib) pixels = dib->bits;
}

DibImageBuffer::~DibImageBuffer() {
    pixels = nullptr;
    dib.release();
}

LockedRegion* DibImageBuffer::lock(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t mode) {
    // Image rows above the top would mirror into valid stored rows.
    if (y < 0) return nullptr;
    // With 100 rows, y = 10 and height = 20 give stored row 70: rows 10 to 29 lie at 89 down to
    // 70. The 64-bit sum cannot overflow before the range check.
    int64_t storedRow = static_cast<int64_t>(descriptor.height) - y - height;
    if (storedRow < INT32_MIN || storedRow > INT32_MAX) return nullptr;
    return StandardImageBuffer::lock(x, static_cast<int32_t>(storedRow), width, height, mode);
}

} // namespace helioscribe::image
