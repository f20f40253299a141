/*
 * Offers display buffers to callers through a table of plain functions that take opaque handles.
 * Each handle is resolved to its DibImageBuffer and DIB section first, and a handle of another
 * kind ends in false. Drawing and copying share drawToDeviceContext, a copy being a draw into the
 * target's own device context. GDI calls and direct pixel access work on the same memory, so
 * GdiFlush stands wherever one follows the other. The table is registered by name and is also
 * returned by displayBufferUtilServices.
 */
#include "helioscribe/image/DisplayBufferUtilServices.h"

#include <windows.h>

#include <exception>
#include <new>

#include "helioscribe/image/CheckerComposite.h"
#include "helioscribe/image/DibImageBuffer.h"
#include "helioscribe/image/ImageAllocator.h"
#include "helioscribe/image/ImageBufferServices.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/NamingService.h"
#include "hssdk/GdiObject.h"

namespace helioscribe::image {

namespace {

using system::CountedRefBlock;

// The handle itself is not checked: it must be a CountedRefBlock whose object was stored as an
// ImageBuffer pointer, or the casts go wrong. Only the kind of buffer is tested, by the
// dynamic_cast, which gives null for other kinds.
DibImageBuffer* displayBufferOf(void* handle) {
    if (!handle) return nullptr;
    auto* buffer = static_cast<ImageBuffer*>(static_cast<CountedRefBlock*>(handle)->object);
    return dynamic_cast<DibImageBuffer*>(buffer);
}

// The DIB section of a display buffer handle; null for a null handle, a
// buffer of another kind or a display buffer without pixels.
DibSection* dibSectionOf(void* handle) {
    DibImageBuffer* buffer = displayBufferOf(handle);
    return buffer ? buffer->getDibSection().get() : nullptr;
}

const BITMAPV4HEADER& headerOf(const DibSection& dib) { return *static_cast<const BITMAPV4HEADER*>(dib.header); }

bool drawToDeviceContext(void* handle, const RECT* source, HDC dc, const RECT* destination) {
    DibSection* dib = dibSectionOf(handle);
    if (!dib || !dc) return false;
    const BITMAPV4HEADER& header = headerOf(*dib);
    // A top-down section has a negative height in its header; the row arithmetic below needs the
    // plain count.
    const LONG storedHeight = header.bV4Height < 0 ? -header.bV4Height : header.bV4Height;

    // A missing source means the whole image, and a missing destination means the source rectangle
    // itself, so the copy is unscaled and at the same coordinates.
    const RECT from = source ? *source : RECT{0, 0, header.bV4Width, storedHeight};
    const RECT to = destination ? *destination : from;
    // StretchDIBits counts the source rows of a bottom-up DIB from its
    // bottom-left corner.
    LONG fromTop = from.top, fromBottom = from.bottom;
    // With 100 stored rows, a source from row 10 to 30 becomes 70 to 90; its height of 20 is kept.
    if (dib->bottomUp) {
        fromTop = storedHeight - from.bottom;
        fromBottom = storedHeight - from.top;
    }

    // Direct pixel writes may still sit in GDI's batch otherwise.
    GdiFlush();
    // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining their
    // colours. The caller's mode is put back afterwards, unless setting it failed and returned 0.
    const int previous = SetStretchBltMode(dc, COLORONCOLOR);
    const int lines = StretchDIBits(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, from.left, fromTop,
                                    from.right - from.left, fromBottom - fromTop, dib->bits,
                                    reinterpret_cast<const BITMAPINFO*>(dib->header), DIB_RGB_COLORS, SRCCOPY);
    if (previous != 0) SetStretchBltMode(dc, previous);
    // A device context that is not one (or a handle of another GDI kind)
    // fails here; that must not read as drawn. An empty source draws
    // nothing and has nothing to fail.
    if (lines == static_cast<int>(GDI_ERROR)) return false;
    return lines > 0 || from.right == from.left || fromBottom == fromTop;
}

void* createEntry(int32_t width, int32_t height) {
    ImageBuffer* buffer = nullptr;
    try {
        ImageBufferAllocator allocator;
        // Four unsigned 8-bit channels with the display photometric are the one layout for which
        // allocateImageBuffer builds a DibImageBuffer; a change to any of these values would give
        // a buffer the other entries refuse.
        buffer = allocator.create(width, height, 4, 8, sampleFormatUnsigned, photometricDisplay, "display", nullptr,
                                  0);
    } catch (const std::exception&) {
        return nullptr;
    } catch (...) {
        return nullptr;
    }
    return newImageBufferHandle(buffer);
}

// Tests the kind only, so a display buffer without pixels would still count here, while drawing
// and filling go through dibSectionOf and refuse it.
bool isDisplayBufferEntry(void* handle) {
    try {
        return displayBufferOf(handle) != nullptr;
    } catch (const std::exception&) {
        return false;
    } catch (...) {
        return false;
    }
}

// Without the editor's GDI object table (console programs, tests) the
// caller's handle is the device context itself.
HDC deviceContextOf(void* gdiObject) {
    if (hssdk::gdiObjectServices) return static_cast<HDC>(hssdk::gdiObjectServices->getHandle(gdiObject));
    return static_cast<HDC>(gdiObject);
}

bool drawEntry(void* handle, const RECT* source, void* gdiObject, const RECT* destination) {
    try {
        // A null object is refused before deviceContextOf passes it to the editor's table.
        if (!gdiObject) return false;
        return drawToDeviceContext(handle, source, deviceContextOf(gdiObject), destination);
    } catch (const std::exception&) {
        return false;
    } catch (...) {
        return false;
    }
}

bool copyEntry(void* sourceHandle, const RECT* source, void* destinationHandle, const RECT* destination) {
    try {
        DibSection* target = dibSectionOf(destinationHandle);
        if (!target) return false;
        // The target's bitmap is selected into this context, so whatever is drawn there lands in
        // its pixels, scaled if the rectangles differ in size.
        const bool drawn = drawToDeviceContext(sourceHandle, source, target->deviceContext, destination);
        // The destination's pixels are read directly next.
        GdiFlush();
        return drawn;
    } catch (const std::exception&) {
        return false;
    } catch (...) {
        return false;
    }
}

bool fillEntry(void* handle, uint32_t colour) {
    try {
        DibSection* dib = dibSectionOf(handle);
        if (!dib) return false;
        // The colour is a COLORREF with red in the low byte: 0x000000FF is pure red.
        HBRUSH brush = CreateSolidBrush(colour);
        if (!brush) return false;
        const BITMAPV4HEADER& header = headerOf(*dib);
        // FillRect leaves out the right and bottom edges, so width and height as limits cover
        // exactly every pixel.
        const RECT all{0, 0, header.bV4Width, header.bV4Height < 0 ? -header.bV4Height : header.bV4Height};
        HGDIOBJ previous = SelectObject(dib->deviceContext, brush);
        const bool filled = FillRect(dib->deviceContext, &all, brush) != 0;
        // The brush must be out of the context before it is deleted.
        SelectObject(dib->deviceContext, previous);
        DeleteObject(brush);
        GdiFlush();
        return filled;
    } catch (const std::exception&) {
        return false;
    } catch (...) {
        return false;
    }
}

bool compositeOnCheckerEntry(void* handle, const RECT* area, int32_t offsetX, int32_t offsetY, int32_t squareSize,
                             uint32_t colourA, uint32_t colourB, int32_t mode) {
    try {
        DibImageBuffer* buffer = displayBufferOf(handle);
        DibSection* dib = buffer ? buffer->getDibSection().get() : nullptr;
        if (!dib) return false;
        // The compositing reads and writes the bytes directly, so GDI drawing still in the batch
        // has to land first.
        GdiFlush();
        const int32_t width = buffer->getWidth();
        const int32_t height = buffer->getHeight();
        // Rows of four-byte pixels always meet the DIB rule of four-byte alignment, so the stride
        // is width x 4 without padding: 5 pixels take 20 bytes. It is widened to 64 bits before
        // multiplying.
        return compositeOnChecker(static_cast<uint8_t*>(dib->bits), width, height, int64_t(width) * 4,
                                  dib->bottomUp != 0, area, offsetX, offsetY, squareSize, colourA, colourB, mode);
    } catch (const std::exception&) {
        return false;
    } catch (...) {
        return false;
    }
}

// The functions are matched to the members of DisplayBufferUtilServices by position alone; two of
// the same signature could be swapped without the compiler noticing.
const hssdk::DisplayBufferUtilServices table = {
    createEntry, isDisplayBufferEntry, drawEntry, copyEntry, fillEntry, compositeOnCheckerEntry,
};

// Runs during static initialisation. The const_cast only satisfies the parameter type: the table
// is a const object and must not be written through this pointer.
system::ServiceRegistration registration("hssdk::DisplayBufferUtil",
                                         const_cast<hssdk::DisplayBufferUtilServices*>(&table));

} // namespace

const hssdk::DisplayBufferUtilServices& displayBufferUtilServices() { return table; }

} // namespace helioscribe::image
