#pragma once
// The editor's GDI and device-context tables as host and SDK share them:
// "hssdk::Bitmap", "hssdk::Brush", "hssdk::Pen", "hssdk::Font", "hssdk::Dc",
// "hssdk::MemoryDc", "hssdk::PaintDc", "hssdk::WindowDc" and
// "hssdk::ScreenDc". Every handle is a counted host object of the
// "hssdk::GdiObject" table (GdiObject.h): creating entries answer it with
// count 0, getters lend it without a reference. Creating entries answer
// null on failure. GUI thread only.

#include <cstddef>
#include <cstdint>

namespace hssdk {

// Brush hatch codes: 0 solid, 1 no fill (drawRectangle fills nothing),
// 2 backward diagonal, 3 diagonal cross, 4 forward diagonal, 5 cross,
// 6 horizontal, 7 vertical, 8 pattern (createPattern only).
enum BrushHatch : int32_t {
    brushSolid = 0, brushNone = 1, brushBackwardDiagonal = 2, brushDiagonalCross = 3,
    brushForwardDiagonal = 4, brushCross = 5, brushHorizontal = 6, brushVertical = 7, brushPattern = 8,
};
// Pen styles: 0 solid, 1 no line (the stock NULL_PEN), 7 pattern
// (createPattern only); others go to Win32 as the pen style.
enum PenStyle : int32_t { penSolid = 0, penNone = 1, penPattern = 7 };

// A font's description. family: 1 script, 2 roman, 3 decorative, 4 swiss,
// 5 modern, 0 any; weight: 1 light, 2 bold, 0 normal; quality: 1
// antialiased; charSet: 1 ANSI, 2 East European, 3 Baltic, 4 Russian,
// 5 Arabic, 6 Greek, 7 Hebrew, 8 Turkish, 10 Thai, 11 Shift-JIS, 12 GB2312,
// 0 default. faceName: UTF-8, cut to whole characters, terminated.
struct FontInfo {
    int32_t width;
    int32_t size;
    int32_t family;
    int32_t italic;
    int32_t weight;
    int32_t quality;
    int32_t charSet;
    int64_t underline;
    char faceName[64];
};
static_assert(offsetof(FontInfo, underline) == 32 && sizeof(FontInfo) == 104);

struct BitmapServices {
    void* (*createCompatible)(void* dc, int32_t width, int32_t height);
    // bits null with the screen's depth and planes: a screen-compatible
    // bitmap; else exactly the format asked for.
    void* (*create)(int32_t width, int32_t height, uint32_t bitsPerPixel, uint32_t planes, const void* bits);
    void* (*loadResourceId)(int32_t id, const void* module);
    // flag must be 0; the name's leading number is the resource number.
    void* (*loadResource)(const char* name, int32_t flag, const void* module);
    int32_t (*getWidth)(void* bitmap);
    int32_t (*getHeight)(void* bitmap);
    uint8_t (*getBitsPerPixel)(void* bitmap);
    uint8_t (*getPlanes)(void* bitmap);
};

struct BrushServices {
    void* (*create)(uint32_t colour, int32_t hatch);
    // Holds a reference to the bitmap.
    void* (*createPattern)(void* bitmap);
    int32_t (*getHatch)(void* brush);
    uint32_t (*getColor)(void* brush);
    void* (*getPatternBitmap)(void* brush);
};

struct PenServices {
    void* (*create)(uint32_t colour, int32_t width, int32_t style);
    void* (*createPattern)(void* bitmap);
    int32_t (*getWidth)(void* pen);
    int32_t (*getStyle)(void* pen);
    uint32_t (*getColor)(void* pen);
    void* (*getPatternBitmap)(void* pen);
};

struct FontServices {
    void* (*create)(const char* faceName, int32_t width, int32_t size, int32_t family, int32_t italic,
                    int32_t weight, int32_t quality, int32_t charSet, int32_t underline);
    // A null record is left alone.
    void (*getInfo)(void* font, FontInfo* info);
};

// Drawing on a device context; the first argument is never null. Selected
// objects hold a reference while selected; null puts back what the DC had.
struct DcServices {
    void (*selectPen)(void* dc, void* pen);
    void* (*getPen)(void* dc);
    void (*selectBrush)(void* dc, void* brush);
    void* (*getBrush)(void* dc);
    void (*selectFont)(void* dc, void* font);
    void* (*getFont)(void* dc);
    int32_t (*floodFill)(void* dc, int32_t x, int32_t y, uint32_t colour);
    int32_t (*drawLine)(void* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Filled with the brush (not hatch 1), outlined inside with the pen
    // (not style 1).
    void (*drawRectangle)(void* dc, int32_t x, int32_t y, int32_t width, int32_t height);
    void (*getTextExtent)(void* dc, const char* text, int32_t* size);
    // One cumulative extent per UTF-16 character of the text.
    bool (*getCharPositions)(void* dc, const char* text, int32_t* positions);
    // With the stored background mode (1 opaque) and colours, for this
    // call only.
    void (*textOut)(void* dc, const char* text, int32_t x, int32_t y);
    // 32-bit bitmaps are blended by their alpha, others copied.
    int32_t (*drawBitmap)(void* dc, void* bitmap, int32_t x, int32_t y);
    // rop 1: SRCCOPY; others are Win32 raster operations.
    int32_t (*bitBlt)(void* dc, int32_t x, int32_t y, int32_t width, int32_t height, void* source, int32_t sx,
                      int32_t sy, uint32_t rop);
    void (*setBackgroundMode)(void* dc, int32_t mode);
    int32_t (*getBackgroundMode)(void* dc);
    void* (*getBackgroundBrush)(void* dc);
    void (*setBackgroundBrush)(void* dc, void* brush);
    uint32_t (*getBackgroundColor)(void* dc);
    void (*setBackgroundColor)(void* dc, uint32_t colour);
    uint32_t (*getTextColor)(void* dc);
    void (*setTextColor)(void* dc, uint32_t colour);
};

struct MemoryDcServices {
    void* (*create)(void* dc);
    void* (*getBitmap)(void* memoryDc);
    void (*selectBitmap)(void* memoryDc, void* bitmap);
};
struct PaintDcServices {
    void* (*create)(void* window);
};
// A null window: the screen.
struct WindowDcServices {
    void* (*create)(void* window);
};
struct ScreenDcServices {
    void* (*create)();
};

// Bound by bindGuiServices; null while the editor has not registered them.
extern const BitmapServices* bitmapServices;
extern const BrushServices* brushServices;
extern const PenServices* penServices;
extern const FontServices* fontServices;
extern const DcServices* dcServices;
extern const MemoryDcServices* memoryDcServices;
extern const PaintDcServices* paintDcServices;
extern const WindowDcServices* windowDcServices;
extern const ScreenDcServices* screenDcServices;

} // namespace hssdk
