#pragma once
// Static: the framework object of a Win32 "STATIC" control, which paints
// most kinds itself: filled and etched rectangles, text in its own colours
// (optionally drawn off screen and copied in one BitBlt, so text that
// changes often does not flicker), and device-independent bitmaps drawn
// through DrawDib with a palette of their own (a halftone palette for a
// bitmap without colour table). Kinds it does not paint (icons, frames,
// SS_NOPREFIX text and the like) are left to the control class.
//
// The paint kind is style & 0x28F: 0, 1, 2 text left, centred, right;
// 0x200 left text centred vertically; 4, 5, 6 black, grey and white
// rectangles; 14 a bitmap. The etched styles 0x10 to 0x12 fall on 0 to 2
// and are drawn as text.
//
// Colour modes: 2 system colours (at first), 0 own colours ("TEXT",
// "STATICRECT", "BACKGROUND"), 1 etched rectangles ("GROUPFRAME"); "DEFAULT"
// goes back to 2. The static keeps its own copy of its text and answers the
// text messages from it: the control class never sees WM_SETTEXT.
// GUI thread only.

#include "tyx/Control.h"
#include "tyx/CountedRef.h"
#include "tyx/String.h"

namespace tyx {

class Bitmap;
class Brush;
class Dib;
class DibDrawer;
class MemoryDc;

class TYX_API Static : public Control {
    TYX_DISPATCH_CLASS(Static)
public:
    enum ColorMode : int { kOwnColors = 0, kEtched = 1, kDefaultColors = 2 };

    Static(HWND hwnd, Application* application);
    // A new child; the style is kept as given (WS_VISIBLE is not added).
    Static(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, int id,
           Module* module = nullptr);
    // The parent's dialog item with the id.
    Static(Window* parent, int id, Module* module = nullptr);
    ~Static() override;

    // --- Window's and Control's operations ---------------------------------------------
    const wchar_t* GetClassName() const override { return L"STATIC"; }
    // A bitmap's palette, then the system's text colour unless own colours
    // were set before; no children are made.
    void SetupWindow() override;
    bool SetColor(const char* key, COLORREF colour) override;
    // "TEXT", "STATICRECT", "BACKGROUND": the stored colour; else 0.
    COLORREF GetColor(const char* key) const override;

    // --- Static's own operations -----------------------------------------------------------
    void RestoreDefaultColors();
    int GetColorMode() const { return colorMode_; }
    // Shares the picture; a live window gets its palette and is repainted.
    void SetBitmap(const CountedRef<Dib>& bitmap);
    // The resource factories' name for SetBitmap.
    void SetDib(const CountedRef<Dib>& bitmap) { SetBitmap(bitmap); }
    const CountedRef<Dib>& GetBitmap() const { return bitmap_; }
    HPALETTE GetPalette() const { return palette_; }
    // Text drawn into a bitmap of the client size and copied in one BitBlt.
    void CreateOffscreenBuffer();
    void DestroyOffscreenBuffer();
    bool HasOffscreenBuffer() const { return buffered_ != 0; }
    // The text over the client area in the static's colours, into dc.
    void DrawTextInto(HDC dc, const char* text);

    // --- Bindings --------------------------------------------------------------------------
    void OnPaint();
    BOOL OnEraseBkgnd(HDC dc);
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind);
    void OnSize(UINT type, SIZE size);
    void OnPaletteChanged(HWND changer);
    void OnSysColorChange();
    String OnGetText();
    LRESULT OnGetTextLength();
    int OnSetText(const char* text);

private:
    UINT PaintKind() const;
    bool HasImage() const;
    bool ShowsBitmap() const;
    // The bitmap's own palette, or a halftone one without colour table,
    // given to the drawer and realized in the background.
    void ChoosePalette(const Dib& picture);
    void Invalidate();
    void PaintRectangle(HDC dc, const RECT& client);

    COLORREF background_;
    COLORREF text_;
    COLORREF rectangle_ = 0;
    int colorMode_ = kDefaultColors;
    int buffered_ = 0;
    int textHeld_ = 0;
    MemoryDc* memoryDc_ = nullptr;
    Bitmap* memoryBitmap_ = nullptr;
    String textCopy_;
    Brush* brush_ = nullptr;
    CountedRef<Dib> bitmap_;
    DibDrawer* drawer_ = nullptr;
    HPALETTE palette_ = nullptr;
};

} // namespace tyx
