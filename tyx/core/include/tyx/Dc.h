#pragma once
// Device contexts. Dc wraps an HDC and remembers the pen, brush, font and
// bitmap selected through it with the handle each displaced, and puts them
// back on request, at destruction and, through the GDI object tracker, when
// the selected object itself is destroyed. Texts are UTF-8 and converted to
// UTF-16 at every call; a length counts characters and stops at the first
// NUL (SIZE_MAX: the whole text). Dc keeps its own current position for
// LineTo and PolylineTo and never reads or moves the platform's.
//
// Dc never releases its handle: WindowDc (and ClientDc, ScreenDc,
// DesktopDc) give it back with ReleaseDC, CreatedDc (Ic, MemoryDc) delete it,
// PaintDc ends the paint; each restores its selections first.
//
// Tracker: every Dc is registered from the end of its construction to the
// start of its destruction; notifyGdiObjectDeleted calls RestoreObject of
// each under one critical section. A context belongs to the thread that
// made it (in practice the GUI thread).

#include "tyx/Gdi.h"
#include "tyx/String.h"

#include <cstddef>

namespace tyx {

class TYX_API Dc : public GdiBase {
public:
    explicit Dc(HDC dc);
    Dc();
    Dc(HDC dc, int owned);
    ~Dc() override;

    HDC GetDc() const { return static_cast<HDC>(handle_); }

    // Forgets the selections, resets the code page and registers again.
    void Init();

    // --- Overridable ----------------------------------------------------------
    virtual bool ResetDc(const DEVMODEW& mode);
    virtual int SaveDc() const;
    virtual bool RestoreDc(int saved);
    virtual int GetDeviceCaps(int index) const;
    virtual void RestoreFont();
    // Restores the pen, brush, font or bitmap (first match) that is object;
    // false when this context did not select it.
    virtual bool RestoreObject(const GdiBase* object);
    virtual COLORREF SetBkColor(COLORREF colour);
    virtual int SetMapMode(int mode);
    virtual COLORREF SetTextColor(COLORREF colour);
    virtual POINT SetViewportOrg(const POINT& origin);
    virtual POINT OffsetViewportOrg(const POINT& offset);
    virtual SIZE SetViewportExt(const SIZE& extent);
    virtual SIZE ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);
    virtual SIZE SetWindowExt(const SIZE& extent);
    virtual SIZE ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom);
    virtual bool TextOut(int x, int y, const char* text, size_t length);
    virtual bool TextOut(int x, int y, const String& text);
    virtual bool ExtTextOut(int x, int y, uint16_t options, const RECT* clip, const char* text, size_t length,
                            const int* dx);
    virtual bool ExtTextOut(int x, int y, uint16_t options, const RECT* clip, const String& text, const int* dx);
    // Always true; extent gets the platform's width and height.
    virtual bool TabbedTextOut(const POINT& at, const char* text, size_t length, int tabCount, const int* tabStops,
                               int tabOrigin, SIZE& extent);
    virtual int DrawText(const char* text, size_t length, RECT& rect, UINT format);
    // With a callback data goes to it unchanged; without, data is the text.
    virtual bool GrayString(const Brush& brush, GRAYSTRINGPROC callback, LPARAM data, size_t length,
                            const RECT& rect);
    // Where state is read; the output context.
    virtual HDC GetAttributeDc() const;

    // --- Selection --------------------------------------------------------------
    HGDIOBJ SelectPen(Pen& pen);
    HGDIOBJ SelectBrush(Brush& brush);
    HGDIOBJ SelectFont(Font& font);
    HGDIOBJ SelectBitmap(Bitmap& bitmap);
    HGDIOBJ SelectStockObject(int index);
    void RestorePen();
    void RestoreBrush();
    void RestoreBitmap();
    void RestoreObjects();

    // --- State ------------------------------------------------------------------
    int SetBkMode(int mode);
    POINT SetWindowOrg(const POINT& origin);
    POINT OffsetWindowOrg(const POINT& offset);
    COLORREF GetBkColor() const;
    COLORREF GetTextColor() const;
    bool GetTextMetrics(TEXTMETRICW& metrics) const;
    POINT GetViewportOrg() const;
    String GetTextFace() const;

    // --- Text ---------------------------------------------------------------------
    int DrawText(const String& text, RECT& rect, UINT format);
    SIZE GetTabbedTextExtent(const char* text, size_t length, int tabCount, const int* tabStops) const;
    bool GetTextExtent(const char* text, size_t length, SIZE& size) const;
    // (0, 0) on failure.
    SIZE GetTextExtent(const char* text, size_t length) const;

    // --- Lines, pixels, filling -------------------------------------------------
    void MoveTo(int x, int y) {
        x_ = x;
        y_ = y;
    }
    POINT GetCurrentPosition() const { return POINT{x_, y_}; }
    // On failure the current position stays.
    bool LineTo(int x, int y);
    bool PolylineTo(const POINT* points, int count);
    // Four non-overlapping strips inside rect, thickX wide at the sides and
    // thickY high at top and bottom.
    void FillFrame(const Brush& brush, const RECT& rect, int thickX, int thickY);
    void ReplaceColor(const RECT& rect, const COLORREF& from, const COLORREF& to);

    // --- Composite bitmap drawing -----------------------------------------------
    // Each works through temporary memory contexts, bitmaps and brushes and
    // releases them before it returns; those raise XGdi "GDI failure." when
    // they cannot be made. Colour CLR_INVALID (-1) picks a pixel as said.
    // Bitmap handles are borrowed, never deleted.

    // Copies the source rectangle except the pixels of the transparent colour.
    // The background and text colours are put back afterwards.
    void TransparentBlt(int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                        COLORREF transparent);
    // TransparentBlt from the bitmap; CLR_INVALID: its pixel at the source point.
    void DrawTransparentBitmap(int x, int y, int width, int height, HBITMAP bitmap, int sourceX, int sourceY,
                               COLORREF transparent);
    void DrawTransparentBitmap(const RECT& destination, HBITMAP bitmap, const POINT& source, COLORREF transparent);
    // The whole bitmap at the point.
    void DrawTransparentBitmap(const POINT& at, HBITMAP bitmap, COLORREF transparent);
    // The embossed look of a disabled image: the shape (every pixel that is
    // neither transparent nor the source's background colour) in the button
    // shadow colour over its highlight-coloured copy one pixel down and
    // right, on background. CLR_INVALID background: this context's pixel at
    // (x, y); CLR_INVALID transparent: the source pixel at the source point.
    void DisabledBlt(int x, int y, int width, int height, HDC source, int sourceX, int sourceY, COLORREF background,
                     COLORREF transparent);
    // DisabledBlt of the whole bitmap at the point.
    void DrawDisabledBitmap(const POINT& at, HBITMAP bitmap, COLORREF background, COLORREF transparent);
    // Blends the source's 32-bit pixels (not premultiplied) over destination,
    // each channel (d * (255 - a) + s * a) / 256 with the source's alpha a.
    // False, drawing nothing, for a negative or empty destination, a negative
    // source point or any failure of the platform.
    bool AlphaBlend(const RECT& destination, HDC source, const POINT& sourcePoint);
    // The complement of colour as this device renders it.
    COLORREF GetInvertedColor(const COLORREF& colour);

protected:
    HGDIOBJ previousBrush_ = nullptr;
    HGDIOBJ previousPen_ = nullptr;
    HGDIOBJ previousFont_ = nullptr;
    HGDIOBJ previousBitmap_ = nullptr;
    int x_ = 0;
    int y_ = 0;
    UINT codePage_ = CP_UTF8;
    const Pen* selectedPen_ = nullptr;
    const Brush* selectedBrush_ = nullptr;
    const Font* selectedFont_ = nullptr;
    const Bitmap* selectedBitmap_ = nullptr;

private:
    template <typename T>
    HGDIOBJ Select(T& object, const T*& selected, HGDIOBJ& previous);
    template <typename T>
    void Restore(const T*& selected, HGDIOBJ previous);
};

// A window's context: the whole window, the client area, the screen or the
// desktop window; given back with ReleaseDC.
class TYX_API WindowDc : public Dc {
public:
    WindowDc();
    explicit WindowDc(HWND window);
    WindowDc(HWND window, HDC dc);
    ~WindowDc() override;

    HWND GetWindow() const { return window_; }

protected:
    HWND window_ = nullptr;
};

class TYX_API ClientDc : public WindowDc {
public:
    explicit ClientDc(HWND window);
};

class TYX_API ScreenDc : public WindowDc {
public:
    ScreenDc();
};

class TYX_API DesktopDc : public WindowDc {
public:
    DesktopDc();
};

// A context deleted with DeleteDC when owned.
class TYX_API CreatedDc : public Dc {
public:
    CreatedDc();
    CreatedDc(HDC dc, int owned);
    // CreateDCW of UTF-8 names; a null name is passed as empty.
    CreatedDc(const char* driver, const char* device, const char* output, const DEVMODEW* init);
    ~CreatedDc() override;
};

class TYX_API Ic : public CreatedDc {
public:
    Ic(const char* driver, const char* device, const char* output, const DEVMODEW* init);
};

// An off-screen context with a bitmap slot of its own; destruction selects
// the context's first bitmap again before DeleteDC.
class TYX_API MemoryDc : public CreatedDc {
public:
    // Compatible with the screen.
    MemoryDc();
    explicit MemoryDc(const Dc& dc);
    MemoryDc(HDC dc, int owned);
    ~MemoryDc() override;

    // Remembers the bitmap and the handle it displaced (a second call
    // remembers the first bitmap as the displaced one).
    HGDIOBJ SelectBitmap(const Bitmap& bitmap);
    void RestoreBitmap();
    bool RestoreObject(const GdiBase* object) override;
    void RestoreObjects();

private:
    HGDIOBJ previousMemoryBitmap_ = nullptr;
    const Bitmap* selectedMemoryBitmap_ = nullptr;
};

// The context of one WM_PAINT: BeginPaint here, EndPaint at destruction
// after the selections are restored.
class TYX_API PaintDc : public Dc {
public:
    explicit PaintDc(HWND window);
    ~PaintDc() override;

    const PAINTSTRUCT& GetPaintStruct() const { return paint_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
};

// --- GDI object tracker -------------------------------------------------------
TYX_API void registerDc(Dc* dc);
TYX_API void unregisterDc(Dc* dc);
// Every registered context restores object, in ascending address order.
TYX_API void notifyGdiObjectDeleted(GdiBase* object);
// The number of registered contexts; for tests.
TYX_API size_t registeredDcCount();

} // namespace tyx
