// GDI wrappers: the base classes with their exception, pens, fonts,
// regions, bitmaps, brushes, icons and cursors.

#include "tyx/Gdi.h"

#include "tyx/Buffers.h"
#include "tyx/Dc.h"
#include "tyx/Dib.h"
#include "tyx/Module.h"
#include "tyx/Trace.h"

#include "Crt.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <shellapi.h>

namespace tyx {

// --- GdiBase and XGdi ---------------------------------------------------------

GdiBase::~GdiBase() = default;

// Throws when a create or load call gave no handle. The handle passed on is null because there is
// none to show.
void GdiBase::Check(const void* handle, int id) {
    if (!handle) throw XGdi(id, nullptr);
}

GdiBase::XGdi::XGdi(int id, const void* handle) : XTyx(FormatText(id, handle)) {}

GdiBase::XGdi::XGdi(const XTyx& exception) : XTyx(exception) {}

GdiBase::XGdi::~XGdi() = default;

// Builds the message for a failed GDI call from a string resource that serves as a format with the
// handle as its argument. The result lies in a static buffer and lasts until the next call; the
// constructor above copies it at once.
const char* GdiBase::XGdi::FormatText(int id, const void* handle) {
    static char loaded[256];
    static char formatted[255];
    std::memset(loaded, 0, sizeof(loaded));
    int found = 0;
    const char* text = XTyx::LoadText(&found, unsigned(id), Module::LibraryModule());
    // LoadText returns its own shared buffer, so the format is copied before anything else can
    // load a string over it.
    std::strncpy(loaded, text, sizeof(loaded) - 1);
    // The fallback text is returned as it is: it may hold system text with percent signs, which
    // must not be read as a format.
    if (!found) return loaded;
    std::memset(formatted, 0, sizeof(formatted));
    // Only the low 32 bits of the handle are shown: 0x100000010 is passed as 0x10.
    crt::format(formatted, sizeof(formatted) - 1, loaded, unsigned(uintptr_t(handle)));
    return formatted;
}

// The caller owns the new exception.
GdiBase::XGdi* GdiBase::XGdi::Copy(const XTyx& exception) { return new XGdi(exception); }

namespace {

// The delete of an owned GDI object, shared by GdiObject and Region: the
// tracker deselects it first. A failure is traced once per construction;
// a destructor never throws.
void deleteOwned(GdiBase* object, unsigned char& failureReported, const char* className) noexcept {
    void* handle = object->GetHandle();
    // Stock and borrowed handles stop here, as does an object whose constructor threw in Check,
    // since its base destructor still runs with a null handle.
    if (!object->IsOwned() || !handle) return;
    // Must come before DeleteObject, which fails for a pen or brush that is still selected into a
    // device context.
    notifyGdiObjectDeleted(object);
    // The delete stands first in the condition, so it runs even when a failure has been reported
    // already; the flag silences only the trace.
    if (DeleteObject(static_cast<HGDIOBJ>(handle)) || failureReported) return;
    failureReported = 1;
    trace("%s : error : %s\n", className, GdiBase::XGdi::FormatText(kStringGdiDeleteFailure, handle));
}

} // namespace

// --- GdiObject ----------------------------------------------------------------

unsigned char GdiObject::deleteFailureReported = 0;

// The flag is shared by all GdiObjects. Two failing deletes with no construction between them
// trace once; constructing another object arms the trace again.
GdiObject::GdiObject() { deleteFailureReported = 0; }

GdiObject::GdiObject(void* handle, int owned) : GdiBase(handle, owned) { deleteFailureReported = 0; }

GdiObject::~GdiObject() { deleteOwned(this, deleteFailureReported, "GdiObject"); }

// --- Pen ----------------------------------------------------------------------

Pen::Pen(COLORREF colour, int width, int style) {
    // Solid black or white pens of width exactly 1 use the system's stock pens. These are shared,
    // so owned_ is cleared and the destructor leaves them alone. Other widths, 0 included, go
    // through CreatePen.
    if (style == PS_SOLID && width == 1 && (colour == RGB(0, 0, 0) || colour == RGB(255, 255, 255))) {
        handle_ = GetStockObject(colour == RGB(0, 0, 0) ? BLACK_PEN : WHITE_PEN);
        owned_ = 0;
        return;
    }
    handle_ = CreatePen(style, width, colour);
    Check(kStringGdiFailure);
}

Pen::Pen(const LOGPEN* description) {
    handle_ = CreatePenIndirect(description);
    Check(kStringGdiFailure);
}

// Reads the other pen's description and creates a second pen from it, so each object deletes a
// handle of its own.
Pen::Pen(const Pen& other) : GdiObject() {
    LOGPEN description{};
    GetObjectW(other.handle_, sizeof(description), &description);
    handle_ = CreatePenIndirect(&description);
    Check(kStringGdiFailure);
}

Pen::Pen(DWORD penStyle, DWORD width, const Brush& brush, DWORD styleCount, const DWORD* styles) {
    LOGBRUSH description{};
    // ExtCreatePen takes a brush description, not a handle, so the brush's attributes are read out
    // first. The brush itself is not kept.
    GetObjectW(brush.GetHandle(), sizeof(description), &description);
    handle_ = ExtCreatePen(penStyle, width, &description, styleCount, styles);
    Check(kStringGdiFailure);
}

Pen::Pen(DWORD penStyle, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
    handle_ = ExtCreatePen(penStyle, width, brush, styleCount, styles);
    Check(kStringGdiFailure);
}

// --- Font ---------------------------------------------------------------------

namespace {

// lfFaceName from a UTF-8 name: at most 31 units, the rest zero.
void setFaceName(LOGFONTW& font, const char* faceName) {
    // Clearing the whole field supplies the terminator, since the copy below does not write one.
    std::memset(font.lfFaceName, 0, sizeof(font.lfFaceName));
    WideBuffer<120> name(faceName ? faceName : "", CP_UTF8, SIZE_MAX);
    // With no converted text the name stays empty, and GDI then chooses a font by the other
    // attributes.
    if (!name.text) return;
    // LF_FACESIZE is 32 and counts the terminator: a 40-unit name is cut to 31 units, and a 5-unit
    // name is copied whole.
    size_t count = name.length < LF_FACESIZE - 1 ? name.length : LF_FACESIZE - 1;
    std::memcpy(font.lfFaceName, name.text, count * sizeof(wchar_t));
}

} // namespace

Font::Font(const LOGFONTW& description) {
    handle_ = CreateFontIndirectW(&description);
    Check(kStringGdiFailure);
}

// Creates a separate font from the other's description, so the two can be destroyed in either
// order.
Font::Font(const Font& other) : GdiObject() {
    LOGFONTW description{};
    GetObjectW(other.handle_, sizeof(description), &description);
    handle_ = CreateFontIndirectW(&description);
    Check(kStringGdiFailure);
}

// Takes the arguments in the order of the CreateFont function and passes them on in the order of
// the constructor below. Most neighbours are plain integers or bytes, so the compiler would not
// notice a swapped pair.
Font::Font(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
           BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
           const char* faceName)
    : Font(faceName, height, width, escapement, orientation, weight, pitchAndFamily, italic, underline, strikeOut,
           charSet, outPrecision, clipPrecision, quality) {}

Font::Font(const char* faceName, int height, int width, int escapement, int orientation, int weight,
           BYTE pitchAndFamily, BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
           BYTE clipPrecision, BYTE quality) {
    LOGFONTW description{};
    description.lfHeight = height;
    description.lfWidth = width;
    description.lfEscapement = escapement;
    description.lfOrientation = orientation;
    description.lfWeight = weight;
    description.lfItalic = italic;
    description.lfUnderline = underline;
    description.lfStrikeOut = strikeOut;
    description.lfCharSet = charSet;
    description.lfOutPrecision = outPrecision;
    description.lfClipPrecision = clipPrecision;
    description.lfQuality = quality;
    description.lfPitchAndFamily = pitchAndFamily;
    setFaceName(description, faceName);
    handle_ = CreateFontIndirectW(&description);
    Check(kStringGdiFailure);
}

// --- Region -------------------------------------------------------------------

unsigned char Region::deleteFailureReported = 0;

// Region derives from GdiBase and not from GdiObject, so it keeps its own flag, and each directly
// initialising constructor has to reset it here.
void Region::Constructed() {
    deleteFailureReported = 0;
}

namespace {
const RECT kEmptyRect{0, 0, 0, 0};
}

// An empty region still has a real handle. The copy constructor depends on that, because
// CombineRgn writes into an existing region and does not create one.
Region::Region() {
    Constructed();
    handle_ = CreateRectRgnIndirect(&kEmptyRect);
    Check(kStringGdiFailure);
}

// Wraps a given handle without checking it, so a null is accepted. With owned false the caller
// remains responsible for deleting the region.
Region::Region(HRGN region, bool owned) : GdiBase(region, owned ? 1 : 0) { Constructed(); }

Region::Region(const Region& other) : Region() {
    CombineRgn(GetRegion(), other.GetRegion(), nullptr, RGN_COPY);
}

Region::Region(const RECT& rect) {
    Constructed();
    handle_ = CreateRectRgnIndirect(&rect);
    Check(kStringGdiFailure);
}

// EllipseBounds only wraps a RECT, so that overload resolution can tell an ellipse from a
// rectangle.
Region::Region(const EllipseBounds& bounds) {
    Constructed();
    handle_ = CreateEllipticRgnIndirect(&bounds.rect);
    Check(kStringGdiFailure);
}

// corner is the full width and height of the ellipse that rounds the corners, not its radii.
Region::Region(const RECT& rect, const SIZE& corner) {
    Constructed();
    handle_ = CreateRoundRectRgn(rect.left, rect.top, rect.right, rect.bottom, corner.cx, corner.cy);
    Check(kStringGdiFailure);
}

Region::Region(const POINT* points, int count, int fillMode) {
    Constructed();
    handle_ = CreatePolygonRgn(points, count, fillMode);
    Check(kStringGdiFailure);
}

// The points of all polygons lie one after another, and counts gives the number for each: counts
// of 3 and 4 with polygonCount 2 read 7 points.
Region::Region(const POINT* points, const INT* counts, int polygonCount, int fillMode) {
    Constructed();
    handle_ = CreatePolyPolygonRgn(points, counts, polygonCount, fillMode);
    Check(kStringGdiFailure);
}

Region::~Region() { deleteOwned(this, deleteFailureReported, "Region"); }

// The result replaces this region, which CombineRgn allows as both source and destination. The
// temporary region is deleted on return. For example, RGN_AND of (0, 0, 10, 10) with (5, 5, 20,
// 20) leaves (5, 5, 10, 10).
void Region::Combine(const RECT& rect, int mode) {
    Region other(rect);
    CombineRgn(GetRegion(), GetRegion(), other.GetRegion(), mode);
}

Region& Region::operator&=(const RECT& rect) {
    Combine(rect, RGN_AND);
    return *this;
}

Region& Region::operator|=(const RECT& rect) {
    Combine(rect, RGN_OR);
    return *this;
}

Region& Region::operator^=(const RECT& rect) {
    Combine(rect, RGN_XOR);
    return *this;
}

// --- Bitmap -------------------------------------------------------------------

namespace {

// Clears info first, so the getters below can ignore the result: for a null handle or a failed
// read they report 0 or null instead of stack contents.
bool getBitmapInfo(const void* handle, BITMAP& info) {
    std::memset(&info, 0, sizeof(info));
    return handle && GetObjectW(const_cast<void*>(handle), sizeof(info), &info) == int(sizeof(info));
}

} // namespace

Bitmap::Bitmap(const BITMAP& description) {
    handle_ = CreateBitmap(description.bmWidth, description.bmHeight, description.bmPlanes, description.bmBitsPixel,
                           description.bmBits);
    Check(kStringGdiFailure);
}

// The colour format follows what dc has selected. A fresh memory DC holds a monochrome bitmap, so
// pass a screen or window DC to get colour.
Bitmap::Bitmap(const Dc& dc, int width, int height) {
    handle_ = CreateCompatibleBitmap(dc.GetDc(), width, height);
    Check(kStringGdiFailure);
}

Bitmap::Bitmap(HINSTANCE instance, LPCWSTR name) {
    handle_ = LoadBitmapW(instance, name);
    Check(kStringGdiFailure);
}

Bitmap::Bitmap(const wchar_t* resourceId, const Module* module, bool throughDib) {
    // A null module stands for the library module. Either loading route leaves its failure to the
    // common Check.
    if (!module) module = Module::LibraryModule();
    if (module) handle_ = throughDib ? module->LoadDibBitmap(resourceId) : module->LoadBitmap(resourceId);
    Check(kStringGdiFailure);
}

Bitmap::Bitmap(int width, int height, uint8_t bitsPerPixel, uint8_t planes, const void* bits,
               const RGBQUAD* colours) {
    // The shape is checked before the values are used in the shift and size computations below.
    Dib::CheckShape(width, height, bitsPerPixel);
    if (planes == 0) planes = 1;
    // One-bit images become plain monochrome bitmaps. colours has no effect on this path, because
    // such a bitmap takes its two colours from the device context it is drawn to.
    if (bitsPerPixel == 1) {
        handle_ = CreateBitmap(width, height, planes, 1, bits);
    } else {
        // A colour table exists only up to 8 bits: 8 bits give 256 entries and a block of 40 +
        // 1024 = 1064 bytes, while 24 bits need the 40-byte header alone.
        size_t entries = bitsPerPixel <= 8 ? size_t(1) << bitsPerPixel : 0;
        size_t size = sizeof(BITMAPINFOHEADER) + entries * sizeof(RGBQUAD);
        // A failed allocation skips the creation, so it ends in Check like a GDI failure and not
        // in bad_alloc. The trailing parentheses zero the block: header fields not set below are
        // 0, and without colours the table is black.
        std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[size]());
        if (block) {
            auto* info = reinterpret_cast<BITMAPINFO*>(block.get());
            info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info->bmiHeader.biWidth = width;
            // A positive height means that rows run bottom-up, so bits must begin with the lowest
            // row.
            info->bmiHeader.biHeight = height;
            info->bmiHeader.biPlanes = planes;
            info->bmiHeader.biBitCount = bitsPerPixel;
            info->bmiHeader.biCompression = BI_RGB;
            info->bmiHeader.biClrUsed = DWORD(entries);
            if (colours && entries) std::memcpy(info->bmiColors, colours, entries * sizeof(RGBQUAD));
            ScreenDc screen;
            void* pixels = nullptr;
            // With no section handle the system allocates the pixel memory and frees it with the
            // bitmap, so pixels need not be kept.
            handle_ = CreateDIBSection(screen.GetDc(), info, DIB_RGB_COLORS, &pixels, nullptr, 0);
            // Without bits the bitmap is left as the system created it.
            if (handle_ && bits)
                SetDIBits(screen.GetDc(), GetBitmap(), 0, UINT(height), bits, info, DIB_RGB_COLORS);
        }
    }
    Check(kStringGdiFailure);
}

Bitmap::Bitmap(const Bitmap& other) : GdiObject() { Copy(other); }

// Creates a new bitmap of the same size and blits the pixels across, which leaves the source's
// handle untouched.
void Bitmap::Copy(const Bitmap& other) {
    MemoryDc source;
    MemoryDc target;
    BITMAP info;
    getBitmapInfo(other.handle_, info);
    // Monochrome is handled apart because a bitmap compatible with the screen would normally be a
    // colour one. Everything else takes the screen's format, so the copy of a DIB section is a
    // device bitmap, with possibly another depth and no direct access to its bits.
    if (info.bmPlanes == 1 && info.bmBitsPixel == 1) {
        handle_ = CreateBitmap(info.bmWidth, info.bmHeight, 1, 1, nullptr);
    } else {
        ScreenDc screen;
        handle_ = CreateCompatibleBitmap(screen.GetDc(), info.bmWidth, info.bmHeight);
    }
    // The new handle has to exist before it is selected into the target DC.
    Check(kStringGdiFailure);
    source.SelectBitmap(other);
    target.SelectBitmap(*this);
    BitBlt(target.GetDc(), 0, 0, info.bmWidth, info.bmHeight, source.GetDc(), 0, 0, SRCCOPY);
}

int Bitmap::GetWidth() const {
    BITMAP info;
    getBitmapInfo(handle_, info);
    return info.bmWidth;
}

int Bitmap::GetHeight() const {
    BITMAP info;
    getBitmapInfo(handle_, info);
    return info.bmHeight;
}

uint8_t Bitmap::GetPlanes() const {
    BITMAP info;
    getBitmapInfo(handle_, info);
    return uint8_t(info.bmPlanes);
}

uint8_t Bitmap::GetBitsPerPixel() const {
    BITMAP info;
    getBitmapInfo(handle_, info);
    return uint8_t(info.bmBitsPixel);
}

SIZE Bitmap::GetSize() const {
    BITMAP info;
    getBitmapInfo(handle_, info);
    return SIZE{info.bmWidth, info.bmHeight};
}

// Non-null only for a DIB section, the one kind of bitmap whose pixels GDI exposes in memory. The
// pointer is valid as long as the bitmap is.
void* Bitmap::GetBits() {
    BITMAP info;
    getBitmapInfo(handle_, info);
    return info.bmBits;
}

bool Bitmap::IsDibSection() const {
    // GetObject fills a whole DIBSECTION only for DIB sections; for a device bitmap it returns the
    // smaller size of BITMAP, so comparing sizes tells them apart.
    DIBSECTION section;
    return handle_ && GetObjectW(handle_, sizeof(section), &section) == int(sizeof(section));
}

// --- Brush --------------------------------------------------------------------

Brush::Brush(COLORREF colour) {
    handle_ = CreateSolidBrush(colour);
    Check(kStringGdiFailure);
}

Brush::Brush(COLORREF colour, int hatchStyle) {
    handle_ = CreateHatchBrush(hatchStyle, colour);
    Check(kStringGdiFailure);
}

Brush::Brush(const Bitmap& pattern) {
    handle_ = CreatePatternBrush(pattern.GetBitmap());
    Check(kStringGdiFailure);
}

Brush::Brush(const LOGBRUSH& description) {
    handle_ = CreateBrushIndirect(&description);
    Check(kStringGdiFailure);
}

Brush::Brush(const Brush& other) : GdiObject() {
    LOGBRUSH description{};
    GetObjectW(other.handle_, sizeof(description), &description);
    handle_ = CreateBrushIndirect(&description);
    Check(kStringGdiFailure);
}

// --- Icon ---------------------------------------------------------------------

Icon::Icon(HINSTANCE, const Icon& other) : GdiBase() {
    handle_ = CopyIcon(other.GetIcon());
    Check(kStringGdiFailure);
}

Icon::Icon(HINSTANCE instance, const wchar_t* nameOrNumber) {
    handle_ = LoadIconW(instance, nameOrNumber);
    // A null instance loads one of the system's predefined icons, which are shared and must not be
    // destroyed.
    owned_ = instance ? 1 : 0;
    Check(kStringGdiFailure);
}

// The system copies the mask and colour bitmaps in info, so the caller still has to delete its
// own.
Icon::Icon(const ICONINFO* info) {
    handle_ = CreateIconIndirect(const_cast<ICONINFO*>(info));
    Check(kStringGdiFailure);
}

Icon::Icon(HINSTANCE instance, const SIZE& size, BYTE planes, BYTE bitsPerPixel, const BYTE* andBits,
           const BYTE* xorBits) {
    handle_ = CreateIcon(instance, size.cx, size.cy, planes, bitsPerPixel, andBits, xorBits);
    Check(kStringGdiFailure);
}

// Loads one large icon from a file whose name is UTF-8; a null name is treated as empty. index
// counts from 0, while a negative one names a resource: -3 asks for the icon with identifier 3.
Icon::Icon(const char* fileName, int index) {
    WideBuffer<120> path(fileName ? fileName : "", CP_UTF8, SIZE_MAX);
    HICON large = nullptr;
    // The shell answers 1 for a file that is no icon source at all.
    if (path.text && ExtractIconExW(path.text, index, &large, nullptr, 1) != 0 && large != HICON(1))
        handle_ = large;
    Check(kStringGdiFailure);
}

Icon::~Icon() {
    // Icons are released with DestroyIcon and not DeleteObject, which is why they bypass
    // deleteOwned.
    if (owned_ == 1 && handle_) DestroyIcon(GetIcon());
}

// --- Cursor -------------------------------------------------------------------

Cursor::Cursor(HINSTANCE, const Cursor& other) : GdiBase() {
    // A cursor handle is an icon handle in Win32, so CopyIcon serves for both and keeps the hot
    // spot.
    handle_ = CopyIcon(other.GetCursor());
    Check(kStringGdiFailure);
}

Cursor::Cursor(HINSTANCE instance, const POINT& hotSpot, const SIZE& size, const void* andMask,
               const void* xorMask) {
    // hotSpot is measured in pixels from the cursor's upper left corner. Both masks must cover the
    // full size given.
    handle_ = CreateCursor(instance, hotSpot.x, hotSpot.y, size.cx, size.cy, andMask, xorMask);
    Check(kStringGdiFailure);
}

Cursor::Cursor(const void* resourceBits, DWORD resourceSize) {
    // FALSE asks for a cursor and not an icon. The function only reads the bits; the cast is there
    // because its parameter is not const.
    handle_ = CreateIconFromResource(static_cast<BYTE*>(const_cast<void*>(resourceBits)), resourceSize, FALSE,
                                     0x00030000);
    Check(kStringGdiFailure);
}

Cursor::Cursor(HINSTANCE instance, LPCWSTR name) {
    handle_ = LoadCursorW(instance, name);
    // As with icons, a null instance means a predefined cursor such as the arrow, which the system
    // shares and this object must leave alone.
    owned_ = instance ? 1 : 0;
    Check(kStringGdiFailure);
}

// fIcon in info must be FALSE to get a cursor; only then are the hot spot fields used.
Cursor::Cursor(const ICONINFO& info) {
    handle_ = CreateIconIndirect(const_cast<ICONINFO*>(&info));
    Check(kStringGdiFailure);
}

Cursor::~Cursor() {
    // Only an owned, non-null handle is destroyed, so a constructor that ended in Check leaves
    // nothing to release.
    if (owned_ == 1 && handle_) DestroyCursor(GetCursor());
}

} // namespace tyx
