// Composite bitmap drawing of Dc: transparent and disabled (embossed)
// bitmaps, per-pixel alpha blending and the device's inverted colour.
//
// The transparent and disabled looks rest on GDI's colour conversions: a
// copy from a colour context into a monochrome bitmap turns the pixels equal
// to the source's background colour into 1 and all others into 0; a copy
// from a monochrome source into a colour context turns 1 into the
// destination's background colour and 0 into its text colour.
//
// Temporary bitmaps are declared after the memory contexts that select
// them, so they go first and the GDI object tracker puts each context's
// previous bitmap back before the bitmap is deleted.

#include "tyx/Dc.h"

#include "ScratchContext.h"

#include <cstdint>

namespace tyx {

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
// Where the monochrome source is 1 the destination stays, where it is 0
// the brush is painted.
constexpr DWORD kPaintBrushWhereSourceIsZero = 0x00B8074A;

// A monochrome bitmap without initial bits.
BITMAP monochrome(int width, int height) {
    BITMAP description{};
    description.bmWidth = width;
    description.bmHeight = height;
    description.bmPlanes = 1;
    description.bmBitsPixel = 1;
    return description;
}

} // namespace

void Dc::TransparentBlt(int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                        COLORREF transparent) {
    COLORREF previousBackground = SetBkColor(kWhite);
    COLORREF previousText = SetTextColor(kBlack);

    Dc from(source);
    MemoryDc maskDc(*this);
    MemoryDc inverseDc(*this);
    MemoryDc imageDc(*this);
    Bitmap mask(monochrome(width, height));
    Bitmap inverse(monochrome(width, height));
    Bitmap image(*this, width, height);

    imageDc.SelectBitmap(image);
    BitBlt(imageDc.GetDc(), 0, 0, width, height, source, sourceX, sourceY, SRCCOPY);

    // Transparent pixels become 1 in the mask, all others 0.
    COLORREF sourceBackground = from.SetBkColor(transparent);
    maskDc.SelectBitmap(mask);
    BitBlt(maskDc.GetDc(), 0, 0, width, height, source, sourceX, sourceY, SRCCOPY);
    from.SetBkColor(sourceBackground);

    inverseDc.SelectBitmap(inverse);
    BitBlt(inverseDc.GetDc(), 0, 0, width, height, maskDc.GetDc(), 0, 0, NOTSRCCOPY);
    // Black where transparent in the image, black where opaque here, then or-ed.
    BitBlt(imageDc.GetDc(), 0, 0, width, height, inverseDc.GetDc(), 0, 0, SRCAND);
    BitBlt(GetDc(), x, y, width, height, maskDc.GetDc(), 0, 0, SRCAND);
    BitBlt(GetDc(), x, y, width, height, imageDc.GetDc(), 0, 0, SRCPAINT);

    SetBkColor(previousBackground);
    SetTextColor(previousText);
}

void Dc::DrawTransparentBitmap(int x, int y, int width, int height, HBITMAP bitmap, int sourceX, int sourceY,
                               COLORREF transparent) {
    Bitmap borrowed(bitmap, 0);
    MemoryDc memory(*this);
    memory.SelectBitmap(borrowed);
    if (transparent == CLR_INVALID) transparent = GetPixel(memory.GetDc(), sourceX, sourceY);
    TransparentBlt(x, y, width, height, memory.GetDc(), sourceX, sourceY, transparent);
}

void Dc::DrawTransparentBitmap(const RECT& destination, HBITMAP bitmap, const POINT& source, COLORREF transparent) {
    DrawTransparentBitmap(destination.left, destination.top, destination.right - destination.left,
                          destination.bottom - destination.top, bitmap, source.x, source.y, transparent);
}

void Dc::DrawTransparentBitmap(const POINT& at, HBITMAP bitmap, COLORREF transparent) {
    Bitmap borrowed(bitmap, 0);
    DrawTransparentBitmap(at.x, at.y, borrowed.GetWidth(), borrowed.GetHeight(), bitmap, 0, 0, transparent);
}

void Dc::DisabledBlt(int x, int y, int width, int height, HDC source, int sourceX, int sourceY, COLORREF background,
                     COLORREF transparent) {
    MemoryDc mono(*this);
    MemoryDc work(*this);
    Brush highlight(GetSysColor(COLOR_BTNHIGHLIGHT));
    Brush shadow(GetSysColor(COLOR_BTNSHADOW));
    Bitmap shape(monochrome(width, height));
    Bitmap picture(*this, width, height);

    if (transparent == CLR_INVALID) transparent = GetPixel(source, sourceX, sourceY);
    if (background == CLR_INVALID) background = GetPixel(GetDc(), x, y);
    Brush backgroundBrush(background);

    // 1 where the source is transparent or its background colour, 0 on the shape.
    mono.SelectBitmap(shape);
    PatBlt(mono.GetDc(), 0, 0, width, height, WHITENESS);
    mono.TransparentBlt(0, 0, width, height, source, sourceX, sourceY, transparent);

    COLORREF workBackground = work.SetBkColor(kWhite);
    work.SelectBitmap(picture);
    RECT all{0, 0, width, height};
    FillRect(work.GetDc(), &all, backgroundBrush.GetBrush());

    // Each temporary brush is put back at once, so work ends with its own
    // brush selected and every brush deletes cleanly.
    work.SelectBrush(highlight);
    BitBlt(work.GetDc(), 1, 1, width, height, mono.GetDc(), 0, 0, kPaintBrushWhereSourceIsZero);
    work.RestoreBrush();
    work.SelectBrush(shadow);
    BitBlt(work.GetDc(), 0, 0, width, height, mono.GetDc(), 0, 0, kPaintBrushWhereSourceIsZero);
    work.RestoreBrush();

    BitBlt(GetDc(), x, y, width, height, work.GetDc(), 0, 0, SRCCOPY);
    work.SetBkColor(workBackground);
}

void Dc::DrawDisabledBitmap(const POINT& at, HBITMAP bitmap, COLORREF background, COLORREF transparent) {
    Bitmap borrowed(bitmap, 0);
    MemoryDc memory(*this);
    memory.SelectBitmap(borrowed);
    DisabledBlt(at.x, at.y, borrowed.GetWidth(), borrowed.GetHeight(), memory.GetDc(), 0, 0, background,
                transparent);
}

namespace {

// d * (255 - a) + s * a over 256 in every colour channel, red and blue in
// one multiplication; the alpha byte is the source's.
inline uint32_t blendPixel(uint32_t s, uint32_t d) {
    uint32_t a = s >> 24;
    uint32_t n = 255 - a;
    uint32_t green = ((d & 0x0000FF00u) * n + (s & 0x0000FF00u) * a) & 0x00FF0000u;
    uint32_t redBlue = ((d & 0x00FF00FFu) * n + (s & 0x00FF00FFu) * a) & 0xFF00FF00u;
    return ((green | redBlue) >> 8) | (s & 0xFF000000u);
}

} // namespace

bool Dc::AlphaBlend(const RECT& destination, HDC source, const POINT& sourcePoint) {
    const RECT& d = destination;
    if (d.left < 0 || d.top < 0 || d.right < 0 || d.bottom < 0) return false;
    if (d.left >= d.right || d.top >= d.bottom) return false;
    if (sourcePoint.x < 0 || sourcePoint.y < 0) return false;
    int width = d.right - d.left;
    int height = d.bottom - d.top;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* sourceBits = nullptr;
    void* targetBits = nullptr;
    Bitmap sourceDib(CreateDIBSection(source, &info, DIB_RGB_COLORS, &sourceBits, nullptr, 0), 1);
    Bitmap targetDib(CreateDIBSection(GetDc(), &info, DIB_RGB_COLORS, &targetBits, nullptr, 0), 1);
    if (!sourceDib.IsValid() || !targetDib.IsValid()) return false;

    {
        detail::ScratchContext copy(source, sourceDib.GetBitmap());
        if (!copy.Get() || !BitBlt(copy.Get(), 0, 0, width, height, source, sourcePoint.x, sourcePoint.y, SRCCOPY))
            return false;
    }
    detail::ScratchContext target(GetDc(), targetDib.GetBitmap());
    if (!target.Get() || !BitBlt(target.Get(), 0, 0, width, height, GetDc(), d.left, d.top, SRCCOPY)) return false;

    GdiFlush();
    const uint32_t* s = static_cast<const uint32_t*>(sourceBits);
    uint32_t* t = static_cast<uint32_t*>(targetBits);
    size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) t[i] = blendPixel(s[i], t[i]);

    return BitBlt(GetDc(), d.left, d.top, width, height, target.Get(), 0, 0, SRCCOPY) != 0;
}

COLORREF Dc::GetInvertedColor(const COLORREF& colour) {
    MemoryDc first(*this);
    MemoryDc second(*this);
    Bitmap firstPixel(*this, 1, 1);
    Bitmap secondPixel(*this, 1, 1);
    first.SelectBitmap(firstPixel);
    second.SelectBitmap(secondPixel);
    SetPixel(first.GetDc(), 0, 0, colour);
    PatBlt(second.GetDc(), 0, 0, 1, 1, WHITENESS);
    BitBlt(second.GetDc(), 0, 0, 1, 1, first.GetDc(), 0, 0, SRCINVERT);
    return GetPixel(second.GetDc(), 0, 0);
}

} // namespace tyx
