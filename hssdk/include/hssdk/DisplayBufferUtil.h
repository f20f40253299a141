#pragma once
// The "hssdk::DisplayBufferUtil" table of the core plug-in: display buffers
// (8-bit BGRA DIB sections, photometric 3) on the same counted handles as
// "hssdk::ImageBuffer". It creates them, draws them into a host device
// context, copies one into another, fills one with a colour and blends its
// transparent pixels over a checkerboard.
//
// Rectangles are Win32 RECTs in image coordinates (row 0 at the top, right
// and bottom exclusive); colours are COLORREFs (0x00BBGGRR). Every entry
// reports failure as false (create as null). The drawing entries use the
// buffer's own memory device context: call them for one buffer from one
// thread at a time, normally the GUI thread.

#include "hssdk/ImageBuffer.h"

#include <cstdint>

struct tagRECT;

namespace hssdk {

struct DisplayBufferUtilServices {
    // A new image buffer handle with count 0 (take it with
    // ImageBufferServices::addRef), or null.
    void* (*create)(int32_t width, int32_t height);
    bool (*isDisplayBuffer)(void* handle);
    // gdiObject: a handle of the editor's "hssdk::GdiObject" table; where
    // that table is not registered, the HDC itself. Null rectangles mean the
    // whole buffer and, for the destination, the source rectangle.
    bool (*draw)(void* handle, const tagRECT* source, void* gdiObject, const tagRECT* destination);
    bool (*copy)(void* sourceHandle, const tagRECT* source, void* destinationHandle, const tagRECT* destination);
    bool (*fill)(void* handle, uint32_t colour);
    // mode 1: pixels premultiplied by alpha; any other mode: straight alpha.
    // False for a square size below 1.
    bool (*compositeOnChecker)(void* handle, const tagRECT* area, int32_t offsetX, int32_t offsetY,
                               int32_t squareSize, uint32_t colourA, uint32_t colourB, int32_t mode);
};

// Bound by bindImageServices; null while the table is not registered.
extern const DisplayBufferUtilServices* displayBufferUtilServices;

class DisplayBufferUtil {
public:
    // A new display buffer of the size (4 channels, 8 bits) holding one
    // reference; an empty client when the core cannot make it.
    // ServiceException when the table is not bound.
    static ImageBuffer create(int32_t width, int32_t height);
};

} // namespace hssdk
