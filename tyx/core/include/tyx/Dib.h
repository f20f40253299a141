#pragma once
// Dib: a packed device-independent bitmap, the information header
// (BITMAPINFOHEADER or BITMAPV4HEADER), the colour table and the pixel rows
// in one block, which a DibContext owns. Bitmap resources, bitmaps read back
// from GDI and bitmaps built in memory all become Dibs; tool bars, statics
// and dialogs fill, blend, tint and recolour them and turn them into HBITMAPs
// that suit the screen.
//
// Copying a Dib (copy constructor or assignment) makes a private block;
// copies of a CountedRef<Dib> share one Dib and change it in place. Copying
// an empty Dib gives an empty Dib and a trace warning.
//
// A header is parsed against its block: the colour table has biClrUsed
// entries when that is not 0 (else 2^bits for up to 8 bits per pixel, none
// above), three BI_BITFIELDS masks after a plain 40-byte header are skipped,
// and a header whose table and pixels do not fit the block leaves the Dib
// empty: resource and resource-file bitmaps are outside input.
//
// Colour-table values (ReplaceColor, MapColors) are RGBQUAD values read as
// 32 bits, 0x00RRGGBB, not COLORREFs. Changes return false and change
// nothing when the Dib does not qualify. GUI thread only.

#include "tyx/CountedRef.h"
#include "tyx/DibContext.h"

#include <cstdint>
#include <map>

namespace tyx {

class Application;

class TYX_API Dib {
public:
    // --- Construction -----------------------------------------------------------
    // Empty.
    Dib();
    // A private copy of other's block.
    Dib(const Dib& other);
    // The "Bitmap" resource of the application's module (null: the current
    // application); resourceId is a number when bits 16 to 31 are 0, else a
    // UTF-16 name. Empty when there is no such resource or no application.
    explicit Dib(const wchar_t* resourceId, Application* application = nullptr);
    // The bitmap as dc sees it, with a 40-byte header; empty on failure.
    Dib(HDC dc, HBITMAP bitmap);
    ~Dib();
    // A private copy of other's block; other empty: this Dib becomes empty.
    Dib& operator=(const Dib& other);

    // A new Dib with a 108-byte V4 header and room for its colour table and
    // pixels, neither initialised. Throws XTyx 32730, 32729 or 32731 for a
    // width or height below 1 or a depth other than 1, 4, 8, 16, 24 or 32 (in
    // that order); empty when the memory cannot be had, also for an image
    // whose size does not fit the header's 32-bit field.
    static CountedRef<Dib> Create(int width, int height, int bitsPerPixel, bool bottomUp);
    // The checks of Create alone.
    static void CheckShape(int width, int height, int bitsPerPixel);

    // Reads the fields from the context's header; call after every change of
    // context. Leaves the Dib empty when the header does not fit its block.
    Dib& ParseHeader();

    // --- Queries ----------------------------------------------------------------
    bool IsEmpty() const { return !context_; }
    BITMAPINFOHEADER* GetHeader() const { return header_; }
    void* GetBits() const { return bits_; }
    // Null when empty.
    RGBQUAD* GetColorTable() const;
    const CountedRef<DibContext>& GetContext() const { return context_; }
    int GetStatus() const { return status_; }
    bool IsBottomUp() const { return bottomUp_ != 0; }
    uint64_t GetColorCount() const { return colourCount_; }
    uint64_t GetPlanes() const { return planes_; }
    uint64_t GetBitsPerPixel() const { return bitsPerPixel_; }
    // biWidth and |biHeight|; 0 when empty.
    int GetWidth() const;
    int GetHeight() const;
    // Rows are padded to a multiple of 4 bytes.
    uint64_t GetBytesPerRow() const;
    bool HasV4Header() const;
    // V4 header fields; 0 or null without a V4 header.
    DWORD GetColorSpaceType() const;
    DWORD GetGammaRed() const;
    DWORD GetGammaGreen() const;
    DWORD GetGammaBlue() const;
    const CIEXYZTRIPLE* GetEndpoints() const;

    // --- Conversions (the caller owns the handle; null on failure) -----------------
    // A palette of the colour table; null without one.
    HPALETTE CreatePalette() const;
    // A DIB section, or with matchScreen on a screen shallower than the Dib a
    // screen-compatible bitmap; a 32-bit Dib is then composited over
    // background (null: the button-face colour) first.
    HBITMAP CreateBitmap(bool matchScreen, const COLORREF* background) const;
    // A bitmap compatible with the screen, drawn through DrawDib (halftoned
    // on a screen of 24 bits or more, with the default palette below; a
    // top-down Dib from a bottom-up copy); null without DrawDib, when empty
    // or when DrawDib fails.
    HBITMAP CreateDeviceBitmap() const;

    // --- Changes ------------------------------------------------------------------
    // With a V4 header only.
    bool SetColorSpaceType(DWORD type);
    bool SetGammaRed(DWORD gamma);
    bool SetGammaGreen(DWORD gamma);
    bool SetGammaBlue(DWORD gamma);
    bool SetEndpoints(const CIEXYZTRIPLE* endpoints);
    // Every pixel of a 24- or 32-bit Dib (alpha from the top byte); the row
    // padding stays.
    bool Fill(COLORREF colour);
    // Copies a 24-bit or composites a 32-bit source of the same shape over
    // this Dib.
    bool Blend(const Dib& source);
    // Grey, with amount of colour mixed in (null colour: plain grey), for 8-,
    // 24- and 32-bit Dibs; 8 bits change the colour table.
    bool Tint(const COLORREF* colour, float amount);
    // The name the bars use: Tint, for the greyed images of disabled buttons.
    bool GrayBlend(const COLORREF* colour, float amount) { return Tint(colour, amount); }
    // Colour-table entries equal to from become to; true up to 23 bits.
    bool ReplaceColor(uint32_t from, uint32_t to);
    // Colour-table entries found as keys become their values; true up to 23 bits.
    bool MapColors(const std::map<uint32_t, uint32_t>& colours);

private:
    void Clear();
    BITMAPV4HEADER* V4() const;
    bool SetV4Field(DWORD BITMAPV4HEADER::*field, DWORD value);
    // Reverses the rows of a top-down Dib and makes its height positive.
    void TurnBottomUp();

    int32_t status_ = 0;
    BITMAPINFOHEADER* header_ = nullptr;
    void* bits_ = nullptr;
    CountedRef<DibContext> context_;
    int32_t bottomUp_ = 1;
    uint64_t colourCount_ = 0;
    uint64_t planes_ = 0;
    uint64_t bitsPerPixel_ = 0;
};

// What Dib::CreateBitmap and Dib::CreateDeviceBitmap take for the screen's
// bits per pixel, given the desktop's context: by default its
// GetDeviceCaps(BITSPIXEL). Tests install another to reach the branches of
// shallower screens; null restores the default. Returns the previous one.
using ScreenBitsFunction = int (*)(HDC desktop);
TYX_API ScreenBitsFunction setScreenBitsFunction(ScreenBitsFunction function);

} // namespace tyx
