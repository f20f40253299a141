#pragma once
// Owning wrappers of GDI and USER graphics handles. GdiBase holds a handle
// and whether the wrapper releases it (the owned flag is set only by the
// value 1; anything else borrows). A constructor that obtains a handle from
// a create, load or copy call throws GdiBase::XGdi "GDI failure." (32739)
// instead of leaving a null handle; a wrapper never changes its handle
// afterwards, and copies make new handles.
//
// GdiObject (Pen, Font, Brush, Bitmap) and Region release with DeleteObject.
// Before an owned one is deleted the GDI object tracker (Dc.h) restores it
// out of every live Dc that selected it, so wrappers may die in any order.
// Destructors never throw: a failed delete is traced ("GDI object %X .
// Delete failure.", 32734), once per construction of a wrapper of the same
// family, so wrappers can be members of any class and die during
// unwinding. Icons and cursors take no part in the tracker.
//
// GUI thread only: the text buffers of XGdi and the failure flags are
// unsynchronised statics.

#include "tyx/Exceptions.h"

#include <cstdint>

namespace tyx {

class Dc;
class Module;

class TYX_API GdiBase {
public:
    // Every failure of the GDI wrappers. Code 0; Clone gives a plain XTyx.
    class TYX_API XGdi : public XTyx {
    public:
        // The text of the framework string id with "%X" filled with the low
        // 32 bits of handle; "Exception #<id> ..." when the id is missing.
        XGdi(int id, const void* handle);
        ~XGdi() override;

        // Static buffer valid until the next call.
        static const char* FormatText(int id, const void* handle);
        // A heap XGdi with the text and code of exception; the caller owns it.
        static XGdi* Copy(const XTyx& exception);

    private:
        explicit XGdi(const XTyx& exception);
    };

    GdiBase() = default;
    // Owned only when owned is exactly 1.
    GdiBase(void* handle, int owned) : handle_(handle), owned_(owned == 1 ? 1 : 0) {}
    virtual ~GdiBase();
    GdiBase(const GdiBase&) = delete;
    GdiBase& operator=(const GdiBase&) = delete;

    bool IsValid() const { return handle_ != nullptr; }
    void* GetHandle() const { return handle_; }
    bool IsOwned() const { return owned_ == 1; }

    // Throws XGdi(id, null) when handle is null.
    static void Check(const void* handle, int id);
    void Check(int id) const { Check(handle_, id); }

protected:
    void* handle_ = nullptr;
    int owned_ = 1;
};

// Framework strings of the GDI wrappers.
enum : int {
    kStringDibHeightZero = 32729,   // "Error: Height of a DIB is 0."
    kStringDibWidthZero = 32730,    // "Error: Width of a DIB is 0."
    kStringDibBitsPerPixel = 32731, // "Invalid number of bits per pixel in DIB."
    kStringGdiDeleteFailure = 32734, // "GDI object %X . Delete failure."
    kStringGdiFailure = 32739,      // "GDI failure."
};

// Base of the wrappers released with DeleteObject.
class TYX_API GdiObject : public GdiBase {
public:
    GdiObject();
    GdiObject(void* handle, int owned);
    ~GdiObject() override;

    // Set by the first traced delete failure, cleared by every construction.
    static unsigned char deleteFailureReported;
};

class Brush;

class TYX_API Pen : public GdiObject {
public:
    Pen(HPEN pen, bool owned) : GdiObject(pen, owned ? 1 : 0) {}
    // A solid pen of width 1 in black or white is the stock pen, borrowed.
    Pen(COLORREF colour, int width, int style);
    explicit Pen(const LOGPEN* description);
    Pen(const Pen& other);
    Pen(DWORD penStyle, DWORD width, const Brush& brush, DWORD styleCount, const DWORD* styles);
    Pen(DWORD penStyle, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles);

    HPEN GetPen() const { return static_cast<HPEN>(handle_); }
};

class TYX_API Font : public GdiObject {
public:
    Font(HFONT font, bool owned) : GdiObject(font, owned ? 1 : 0) {}
    explicit Font(const LOGFONTW& description);
    Font(const Font& other);
    Font(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
         BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
         const char* faceName);
    // Face name first; note that pitch and family come right after the weight.
    // The UTF-8 name keeps at most 31 characters; null counts as empty.
    Font(const char* faceName, int height, int width, int escapement, int orientation, int weight,
         BYTE pitchAndFamily, BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
         BYTE clipPrecision, BYTE quality);

    HFONT GetFont() const { return static_cast<HFONT>(handle_); }
};

// The bounding rectangle of an elliptic region, to tell its constructor
// from the rectangular one.
struct EllipseBounds {
    RECT rect;
};

class TYX_API Region : public GdiBase {
public:
    // A valid, empty region.
    Region();
    Region(HRGN region, bool owned);
    Region(const Region& other);
    explicit Region(const RECT& rect);
    explicit Region(const EllipseBounds& bounds);
    Region(const RECT& rect, const SIZE& corner);
    Region(const POINT* points, int count, int fillMode);
    Region(const POINT* points, const INT* counts, int polygonCount, int fillMode);
    ~Region() override;

    Region& operator&=(const RECT& rect);
    Region& operator|=(const RECT& rect);
    Region& operator^=(const RECT& rect);

    HRGN GetRegion() const { return static_cast<HRGN>(handle_); }

    static unsigned char deleteFailureReported;

private:
    static void Constructed();
    void Combine(const RECT& rect, int mode);
};

class TYX_API Bitmap : public GdiObject {
public:
    Bitmap() = default;
    Bitmap(HBITMAP bitmap, int owned) : GdiObject(bitmap, owned) {}
    explicit Bitmap(const BITMAP& description);
    Bitmap(const Dc& dc, int width, int height);
    Bitmap(HINSTANCE instance, LPCWSTR name);
    // A bitmap resource of module (null: the framework library's), through
    // the module's bitmap loader or, with throughDib, its DIB-based loader.
    Bitmap(const wchar_t* resourceId, const Module* module, bool throughDib);
    // Width, height and depth are checked first (XTyx 32730, 32729, 32731).
    // One bit per pixel makes a monochrome device-dependent bitmap; other
    // depths a bottom-up DIB section, filled from bits and colours when given.
    Bitmap(int width, int height, uint8_t bitsPerPixel, uint8_t planes, const void* bits, const RGBQUAD* colours);
    // A copy in the screen's format (monochrome stays monochrome).
    Bitmap(const Bitmap& other);

    HBITMAP GetBitmap() const { return static_cast<HBITMAP>(handle_); }
    // Zero when the handle does not describe a bitmap.
    int GetWidth() const;
    int GetHeight() const;
    uint8_t GetPlanes() const;
    uint8_t GetBitsPerPixel() const;
    SIZE GetSize() const;
    void* GetBits();
    bool IsDibSection() const;

    // Gives a bitmap without a handle a copy of other's picture.
    void Copy(const Bitmap& other);
};

class TYX_API Brush : public GdiObject {
public:
    Brush(HBRUSH brush, int owned) : GdiObject(brush, owned) {}
    explicit Brush(COLORREF colour);
    Brush(COLORREF colour, int hatchStyle);
    explicit Brush(const Bitmap& pattern);
    explicit Brush(const LOGBRUSH& description);
    Brush(const Brush& other);

    HBRUSH GetBrush() const { return static_cast<HBRUSH>(handle_); }
};

class TYX_API Icon : public GdiBase {
public:
    Icon(HICON icon, bool owned) : GdiBase(icon, owned ? 1 : 0) {}
    Icon(HINSTANCE instance, const Icon& other);
    // Owned only with an instance: system icons are shared.
    Icon(HINSTANCE instance, const wchar_t* nameOrNumber);
    explicit Icon(const ICONINFO* info);
    Icon(HINSTANCE instance, const SIZE& size, BYTE planes, BYTE bitsPerPixel, const BYTE* andBits,
         const BYTE* xorBits);
    // The large icon at index of an executable, library or icon file (UTF-8).
    Icon(const char* fileName, int index);
    ~Icon() override;

    HICON GetIcon() const { return static_cast<HICON>(handle_); }
};

class TYX_API Cursor : public GdiBase {
public:
    Cursor(HCURSOR cursor, int owned) : GdiBase(cursor, owned) {}
    Cursor(HINSTANCE instance, const Cursor& other);
    Cursor(HINSTANCE instance, const POINT& hotSpot, const SIZE& size, const void* andMask, const void* xorMask);
    Cursor(const void* resourceBits, DWORD resourceSize);
    // Owned only with an instance: system cursors are shared.
    Cursor(HINSTANCE instance, LPCWSTR name);
    explicit Cursor(const ICONINFO& info);
    ~Cursor() override;

    HCURSOR GetCursor() const { return static_cast<HCURSOR>(handle_); }
};

} // namespace tyx
