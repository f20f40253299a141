#pragma once
// Display buffers: standard buffers of 8-bit BGRA pixels (photometric 3)
// whose memory is the bits of a bottom-up 32-bit DIB section selected into
// the buffer's own memory device context, so they can be drawn with GDI.
// The DIB section lives while the buffer or any copy of its counted pointer
// does. lock takes image coordinates (row 0 at the top) and mirrors them to
// the stored rows; read, write and unlock work on stored rows.

#include <cstdint>

#include "helioscribe/image/StandardImageBuffer.h"
#include "helioscribe/system/CountedRef.h"

struct HBITMAP__;
struct HDC__;

namespace helioscribe::image {

struct DibSection {
    void* header;             // BITMAPV4HEADER, malloc'ed
    HBITMAP__* bitmap;
    HBITMAP__* previousBitmap;
    HDC__* deviceContext;     // memory DC holding the bitmap
    void* bits;
    int32_t bottomUp;
};

// A DIB section of width x height at bitsPerPixel; empty when GDI refuses.
system::CountedRef<DibSection> createDibSection(int32_t width, int32_t height, int32_t bitsPerPixel,
                                                bool bottomUp);

class DibImageBuffer : public StandardImageBuffer {
public:
    // Without a DIB section (bad size, GDI out of resources) the buffer has
    // no pixels: hasPixels() is false and every lock fails.
    DibImageBuffer(int32_t width, int32_t height, const char* name);
    ~DibImageBuffer() override;

    LockedRegion* lock(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t mode) override;
    const char* getTypeName() const override { return "system"; }

    bool hasPixels() const { return pixels != nullptr; }
    const system::CountedRef<DibSection>& getDibSection() const { return dib; }

private:
    system::CountedRef<DibSection> dib;
};

} // namespace helioscribe::image
