/*
 * Forwards drawing calls and the creation of bitmaps, brushes, pens, fonts and device contexts to
 * the host's service tables. Constructors hand the handle returned by the host to their base
 * class, and later calls pass that handle back. The table pointers are shared by the whole library
 * and must be bound before the first drawing object is made, since the constructors already need
 * them.
 */
#include "hssdk/gui/Dc.h"

#include "hssdk/Exceptions.h"
#include "hssdk/gui/Window.h"

#include <cstring>

namespace hssdk {

// These start as null constants, set before any dynamic initialiser runs, and bindGuiServices
// fills them later.
const BitmapServices* bitmapServices = nullptr;
const BrushServices* brushServices = nullptr;
const PenServices* penServices = nullptr;
const FontServices* fontServices = nullptr;
const DcServices* dcServices = nullptr;
const MemoryDcServices* memoryDcServices = nullptr;
const PaintDcServices* paintDcServices = nullptr;
const WindowDcServices* windowDcServices = nullptr;
const ScreenDcServices* screenDcServices = nullptr;

namespace {

// The pointer is read again on each call instead of being cached, so a later binding is picked up
// at once.
const BitmapServices& bitmaps() { return requireService(bitmapServices, "hssdk::Bitmap"); }
const BrushServices& brushes() { return requireService(brushServices, "hssdk::Brush"); }
const PenServices& pens() { return requireService(penServices, "hssdk::Pen"); }
const FontServices& fonts() { return requireService(fontServices, "hssdk::Font"); }
const DcServices& dcs() { return requireService(dcServices, "hssdk::Dc"); }

// A null module stands for moduleIdentity, so callers can leave it out when loading resources.
const void* token(const void* given) { return given ? given : moduleIdentity; }
// Lets the select calls accept a null object: the host then receives a null handle instead of the
// code reading through a null pointer.
void* handleOf(const Object* object) { return object ? object->handle : nullptr; }

} // namespace

Bitmap::Bitmap(const Dc& dc, int32_t width, int32_t height)
    : GdiObject(bitmaps().createCompatible(dc.handle, width, height)) {}
Bitmap::Bitmap(int32_t width, int32_t height, uint32_t bitsPerPixel, uint32_t planes, const void* bits)
    : GdiObject(bitmaps().create(width, height, bitsPerPixel, planes, bits)) {}
Bitmap::Bitmap(int32_t resourceId, const void* module)
    : GdiObject(bitmaps().loadResourceId(resourceId, token(module))) {}
Bitmap::Bitmap(const char* name, int32_t flag, const void* module)
    : GdiObject(bitmaps().loadResource(name, flag, token(module))) {}
// The pattern bitmap comes from the brush's or pen's own table, so these two constructors need
// that service bound and not the bitmap one.
Bitmap::Bitmap(const Brush& brush) : GdiObject(brushes().getPatternBitmap(brush.handle)) {}
Bitmap::Bitmap(const Pen& pen) : GdiObject(pens().getPatternBitmap(pen.handle)) {}
Bitmap::Bitmap(const MemoryDc& dc)
    : GdiObject(requireService(memoryDcServices, "hssdk::MemoryDc").getBitmap(dc.handle)) {}
int32_t Bitmap::getWidth() const { return bitmaps().getWidth(handle); }
int32_t Bitmap::getHeight() const { return bitmaps().getHeight(handle); }
uint8_t Bitmap::getBitsPerPixel() const { return bitmaps().getBitsPerPixel(handle); }
uint8_t Bitmap::getPlanes() const { return bitmaps().getPlanes(handle); }

Brush::Brush(uint32_t colour, int32_t hatch) : GdiObject(brushes().create(colour, hatch)) {}
Brush::Brush(const Bitmap& pattern) : GdiObject(brushes().createPattern(pattern.handle)) {}
// Asks the device context's table for its brush, so the dc service must be bound here, not the
// brush service. The pen and font constructors that take a Dc work the same way.
Brush::Brush(const Dc& dc) : GdiObject(dcs().getBrush(dc.handle)) {}
int32_t Brush::getHatch() const { return brushes().getHatch(handle); }
uint32_t Brush::getColor() const { return brushes().getColor(handle); }

Pen::Pen(uint32_t colour, int32_t width, int32_t style) : GdiObject(pens().create(colour, width, style)) {}
Pen::Pen(const Bitmap& pattern) : GdiObject(pens().createPattern(pattern.handle)) {}
Pen::Pen(const Dc& dc) : GdiObject(dcs().getPen(dc.handle)) {}
int32_t Pen::getWidth() const { return pens().getWidth(handle); }
int32_t Pen::getStyle() const { return pens().getStyle(handle); }
uint32_t Pen::getColor() const { return pens().getColor(handle); }

// The underline flag crosses to the host as an integer, exactly 1 or 0.
Font::Font(const char* faceName, int32_t width, int32_t size, int32_t family, int32_t italic, int32_t weight,
           int32_t quality, int32_t charSet, bool underline)
    : GdiObject(fonts().create(faceName, width, size, family, italic, weight, quality, charSet, underline ? 1 : 0)) {}
// Delegates to the constructor above, so an underline value such as 5 becomes true and reaches the
// host as 1.
Font::Font(const FontInfo& info)
    : Font(info.faceName, info.width, info.size, info.family, info.italic, info.weight, info.quality, info.charSet,
           info.underline != 0) {}
Font::Font(const Dc& dc) : GdiObject(dcs().getFont(dc.handle)) {}
FontInfo Font::getInfo() const {
    // Zeroed first, so a field the host does not fill reads as zero rather than as stack contents.
    FontInfo info{};
    fonts().getInfo(handle, &info);
    return info;
}

void Dc::selectPen(const Pen* pen) { dcs().selectPen(handle, handleOf(pen)); }
void Dc::selectBrush(const Brush* brush) { dcs().selectBrush(handle, handleOf(brush)); }
void Dc::selectFont(const Font* font) { dcs().selectFont(handle, handleOf(font)); }
// The host reports success as a number; comparing with zero makes any nonzero value true, here and
// in the line and bitmap calls.
bool Dc::floodFill(int32_t x, int32_t y, uint32_t colour) { return dcs().floodFill(handle, x, y, colour) != 0; }
bool Dc::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return dcs().drawLine(handle, x1, y1, x2, y2) != 0;
}
void Dc::drawRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    dcs().drawRectangle(handle, x, y, width, height);
}
TextSize Dc::getTextExtent(const char* text) {
    // The host writes two integers in the order of TextSize's members; if it writes nothing, the
    // result is 0 by 0.
    int32_t size[2] = {0, 0};
    dcs().getTextExtent(handle, text, size);
    return TextSize{size[0], size[1]};
}
bool Dc::getCharPositions(const char* text, std::vector<int32_t>& positions) {
    // Null or empty text returns before the vector is touched, so its earlier contents stay.
    if (!text || !*text) return false;
    // The host needs room for one entry per byte of text, since strlen counts bytes, not
    // characters. Only added entries are zeroed: a vector holding 7 and 9 becomes 7, 9, 0 for
    // "abc" before the host writes.
    positions.resize(std::strlen(text), 0);
    return dcs().getCharPositions(handle, text, positions.data());
}
void Dc::textOut(const char* text, int32_t x, int32_t y) { dcs().textOut(handle, text, x, y); }
bool Dc::drawBitmap(const Bitmap& bitmap, int32_t x, int32_t y) {
    return dcs().drawBitmap(handle, bitmap.handle, x, y) != 0;
}
// This context is the destination and source is the one read from, starting at sx, sy. One width
// and height serve both, so this call does not scale.
bool Dc::bitBlt(int32_t x, int32_t y, int32_t width, int32_t height, const Dc& source, int32_t sx, int32_t sy,
                uint32_t rop) {
    return dcs().bitBlt(handle, x, y, width, height, source.handle, sx, sy, rop) != 0;
}
void Dc::setBackgroundMode(int32_t mode) { dcs().setBackgroundMode(handle, mode); }
int32_t Dc::getBackgroundMode() { return dcs().getBackgroundMode(handle); }
Brush Dc::getBackgroundBrush() { return Brush(dcs().getBackgroundBrush(handle)); }
void Dc::setBackgroundBrush(const Brush& brush) { dcs().setBackgroundBrush(handle, brush.handle); }
uint32_t Dc::getBackgroundColor() { return dcs().getBackgroundColor(handle); }
void Dc::setBackgroundColor(uint32_t colour) { dcs().setBackgroundColor(handle, colour); }
uint32_t Dc::getTextColor() { return dcs().getTextColor(handle); }
void Dc::setTextColor(uint32_t colour) { dcs().setTextColor(handle, colour); }

PaintDc::PaintDc(const Window& window)
    : Dc(requireService(paintDcServices, "hssdk::PaintDc").create(window.getHandle())) {}
// Unlike PaintDc, which takes a reference, this accepts a null window and passes a null handle to
// the host.
WindowDc::WindowDc(const Window* window)
    : Dc(requireService(windowDcServices, "hssdk::WindowDc").create(window ? window->getHandle() : nullptr)) {}
ScreenDc::ScreenDc() : Dc(requireService(screenDcServices, "hssdk::ScreenDc").create()) {}
MemoryDc::MemoryDc(const Dc& dc) : Dc(requireService(memoryDcServices, "hssdk::MemoryDc").create(dc.handle)) {}
// Selecting bitmaps goes through the memory context's own table, while pens, brushes and fonts use
// the general one. A null bitmap is passed on as a null handle.
void MemoryDc::selectBitmap(const Bitmap* bitmap) {
    requireService(memoryDcServices, "hssdk::MemoryDc").selectBitmap(handle, handleOf(bitmap));
}

} // namespace hssdk
