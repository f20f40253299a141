#pragma once
// The editor's GDI objects and device contexts as the SDK sees them: each
// client holds one counted reference to a host object (hssdk::GdiObject),
// whatever entry made or lent the handle. The device context of an
// erase-background event is lent for that event only: a reference kept
// beyond it stays valid, but its drawing handle is null. Members throw
// ServiceException when their table is not bound. GUI thread only.

#include "hssdk/GdiObject.h"
#include "hssdk/gui/GdiTables.h"

#include <cstdint>
#include <vector>

namespace hssdk {

class Brush;
class Dc;
class MemoryDc;
class Pen;
class Window;

class Bitmap : public GdiObject {
public:
    Bitmap() = default;
    // Takes one reference to the host object (null stays null).
    explicit Bitmap(void* object) : GdiObject(object) {}
    Bitmap(const Dc& dc, int32_t width, int32_t height);
    Bitmap(int32_t width, int32_t height, uint32_t bitsPerPixel, uint32_t planes, const void* bits);
    // A bitmap resource of this DLL's module (the token: null for this DLL).
    explicit Bitmap(int32_t resourceId, const void* token = nullptr);
    Bitmap(const char* name, int32_t flag, const void* token = nullptr);
    // The pattern of a brush or pen, the bitmap selected in a memory DC.
    explicit Bitmap(const Brush& brush);
    explicit Bitmap(const Pen& pen);
    explicit Bitmap(const MemoryDc& dc);
    int32_t getWidth() const;
    int32_t getHeight() const;
    uint8_t getBitsPerPixel() const;
    uint8_t getPlanes() const;
};

class Brush : public GdiObject {
public:
    Brush() = default;
    explicit Brush(void* object) : GdiObject(object) {}
    Brush(uint32_t colour, int32_t hatch);
    explicit Brush(const Bitmap& pattern);
    // The brush selected in the DC.
    explicit Brush(const Dc& dc);
    int32_t getHatch() const;
    uint32_t getColor() const;
};

class Pen : public GdiObject {
public:
    Pen() = default;
    explicit Pen(void* object) : GdiObject(object) {}
    Pen(uint32_t colour, int32_t width, int32_t style);
    explicit Pen(const Bitmap& pattern);
    explicit Pen(const Dc& dc);
    int32_t getWidth() const;
    int32_t getStyle() const;
    uint32_t getColor() const;
};

class Font : public GdiObject {
public:
    Font() = default;
    explicit Font(void* object) : GdiObject(object) {}
    Font(const char* faceName, int32_t width, int32_t size, int32_t family, int32_t italic, int32_t weight,
         int32_t quality, int32_t charSet, bool underline);
    explicit Font(const FontInfo& info);
    explicit Font(const Dc& dc);
    FontInfo getInfo() const;
};

struct TextSize {
    int32_t width;
    int32_t height;
};

class Dc : public GdiObject {
public:
    Dc() = default;
    // Takes one reference to the host object (null stays null).
    explicit Dc(void* object) : GdiObject(object) {}
    // The HDC, borrowed; null once the host has taken it back.
    void* getHdc() const { return handle ? getHandle() : nullptr; }

    void selectPen(const Pen* pen);
    void selectBrush(const Brush* brush);
    void selectFont(const Font* font);
    bool floodFill(int32_t x, int32_t y, uint32_t colour);
    bool drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void drawRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
    TextSize getTextExtent(const char* text);
    // False for a null or empty text without asking the host; else one
    // cumulative extent per character (the vector sized by the text's
    // bytes).
    bool getCharPositions(const char* text, std::vector<int32_t>& positions);
    void textOut(const char* text, int32_t x, int32_t y);
    bool drawBitmap(const Bitmap& bitmap, int32_t x, int32_t y);
    // rop 1: copy.
    bool bitBlt(int32_t x, int32_t y, int32_t width, int32_t height, const Dc& source, int32_t sx, int32_t sy,
                uint32_t rop);
    void setBackgroundMode(int32_t mode);
    int32_t getBackgroundMode();
    Brush getBackgroundBrush();
    void setBackgroundBrush(const Brush& brush);
    uint32_t getBackgroundColor();
    void setBackgroundColor(uint32_t colour);
    uint32_t getTextColor();
    void setTextColor(uint32_t colour);
};

// BeginPaint of the window now, EndPaint with the last reference.
class PaintDc : public Dc {
public:
    explicit PaintDc(const Window& window);
};
// The whole window's DC; the screen's for a null window.
class WindowDc : public Dc {
public:
    explicit WindowDc(const Window* window);
};
class ScreenDc : public Dc {
public:
    ScreenDc();
};
class MemoryDc : public Dc {
public:
    explicit MemoryDc(const Dc& dc);
    void selectBitmap(const Bitmap* bitmap);
};

} // namespace hssdk
