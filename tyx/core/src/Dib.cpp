// Dib: packed DIBs, their header parsing against the block, the pixel
// changes in single-precision float, and the conversions to GDI bitmaps.

#include "tyx/Dib.h"

#include "tyx/Application.h"
#include "tyx/Dc.h"
#include "tyx/DibDrawer.h"
#include "tyx/Trace.h"
#include "tyx/Utility.h"
#include "DibLayout.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace tyx {

namespace {

// Keeps a device-independent bitmap as one block, owned by a counted context, with the header, the
// colour table and the pixels in it. The header and pixel pointers point into that block, so they
// hold only as long as the context does. Loading, converting and Create attach a context and let
// ParseHeader derive the cached fields, whereas assignment duplicates the block and moves the
// pointers over. Changes are written straight into the block, and the conversions to GDI read from
// it, choosing their path by the screen depth that the replaceable screenBits function reports.
int deviceScreenBits(HDC desktop) { return GetDeviceCaps(desktop, BITSPIXEL); }

ScreenBitsFunction screenBits = &deviceScreenBits;

// Drops the fraction, so 127.9 becomes 127. The value must lie above -1 and below 256, since C++
// leaves other float to byte conversions undefined.
uint8_t truncated(float value) { return uint8_t(value); }

} // namespace

// Returns the function in use until now, so a caller can put it back afterwards. Null selects the
// device query again, so screenBits itself is never null.
ScreenBitsFunction setScreenBitsFunction(ScreenBitsFunction function) {
    ScreenBitsFunction previous = screenBits;
    screenBits = function ? function : &deviceScreenBits;
    return previous;
}

// --- Construction ----------------------------------------------------------------

Dib::Dib() = default;

// Goes through assignment, so each copy has its own block and changes to one do not show in the
// other.
Dib::Dib(const Dib& other) { *this = other; }

Dib::Dib(const wchar_t* resourceId, Application* application) {
    if (!application) application = currentApplication();
    // Without any application the Dib simply stays empty; the constructor reports nothing.
    if (!application) return;
    context_ = application->LoadBitmapResource(resourceId);
    ParseHeader();
}

Dib::Dib(HDC dc, HBITMAP bitmap) {
    BITMAPINFO* block = bitmapToDib(dc, bitmap);
    if (!block) return;
    const BITMAPINFOHEADER& header = block->bmiHeader;
    // Added up in 64 bits from the header's own fields, so it relies on bitmapToDib having filled
    // in the colour count and image size. A 10 by 2 bitmap of 24 bits with a 40-byte header gives
    // 40 + 0 + 64 = 104.
    uint64_t size = header.biSize + uint64_t(4) * header.biClrUsed + header.biSizeImage;
    auto* context = new (std::nothrow) TrcDibContext(block, size);
    if (!context) {
        ::operator delete(block);
        return;
    }
    context_ = CountedRef<DibContext>(context);
    ParseHeader();
}

Dib::~Dib() = default;

Dib& Dib::operator=(const Dib& other) {
    if (&other == this) return *this;
    if (!other.context_) {
        // Vectors and temporaries copy Dibs: a box here would stop the program.
        Clear();
        trace("Dib : warning : assigned DIB is not valid!\n");
        return *this;
    }
    // The new block is complete before any member changes. If an allocation throws, the target
    // still has its old picture.
    uint64_t size = other.context_->Size();
    void* block = ::operator new(size_t(size));
    std::memcpy(block, other.context_->Data(), size_t(size));
    TrcDibContext* owner = nullptr;
    try {
        owner = new TrcDibContext(block, size);
    } catch (...) {
        ::operator delete(block);
        throw;
    }
    // From here the context owns the block: a reference that cannot be made
    // deletes the context, and the context gives the block back.
    context_ = CountedRef<DibContext>(owner);
    colourCount_ = other.colourCount_;
    planes_ = other.planes_;
    bitsPerPixel_ = other.bitsPerPixel_;
    status_ = other.status_;
    bottomUp_ = other.bottomUp_;
    header_ = static_cast<BITMAPINFOHEADER*>(block);
    // Rebases the pixel pointer: its distance from the header in the source block is applied to
    // the new block, so the layout need not be worked out again.
    bits_ = static_cast<char*>(block) +
            (static_cast<const char*>(other.bits_) - reinterpret_cast<const char*>(other.header_));
    return *this;
}

// Height must be positive here even for a top-down picture, as Create takes the direction as a
// separate argument.
void Dib::CheckShape(int width, int height, int bitsPerPixel) {
    const Module* library = Module::LibraryModule();
    if (width <= 0) throw XTyx(kStringDibWidthZero, library);
    if (height <= 0) throw XTyx(kStringDibHeightZero, library);
    switch (bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: throw XTyx(kStringDibBitsPerPixel, library);
    }
}

// Fails in two ways: a bad shape throws from CheckShape, while an image that is too large or a
// failed malloc gives an empty reference. Callers have to check the result.
CountedRef<Dib> Dib::Create(int width, int height, int bitsPerPixel, bool bottomUp) {
    CheckShape(width, height, bitsPerPixel);
    uint64_t row = detail::dibBytesPerRow(width, uint64_t(bitsPerPixel));
    // biSizeImage is 32 bits: a larger image cannot be described.
    if (row > std::numeric_limits<DWORD>::max() / uint64_t(height)) return CountedRef<Dib>();
    uint64_t imageSize = row * uint64_t(height);
    // Up to 8 bits a full colour table is reserved, so 4 bits give 16 entries and 8 bits give 256.
    // Deeper formats get none.
    uint64_t entries = bitsPerPixel <= 8 ? uint64_t(1) << bitsPerPixel : 0;
    // For 3 by 2 pixels of 24 bits, 9 bytes per row are padded to 12, so the total is 24 + 0 + 108
    // = 132.
    uint64_t total = imageSize + 4 * entries + sizeof(BITMAPV4HEADER);
    void* block = std::malloc(size_t(total));
    if (!block) return CountedRef<Dib>();

    // Only the header is zeroed. The colour table and pixels keep whatever malloc returned, and
    // the caller has to fill them.
    std::memset(block, 0, sizeof(BITMAPV4HEADER));
    auto* header = static_cast<BITMAPV4HEADER*>(block);
    header->bV4Size = sizeof(BITMAPV4HEADER);
    header->bV4Width = width;
    // The sign of the height carries the direction: negative means that the top row comes first in
    // memory.
    header->bV4Height = bottomUp ? height : -height;
    header->bV4Planes = 1;
    header->bV4BitCount = WORD(bitsPerPixel);
    header->bV4V4Compression = BI_RGB;
    header->bV4SizeImage = DWORD(imageSize);
    header->bV4ClrUsed = DWORD(entries);

    auto* context = new (std::nothrow) GlobalDibContext(block, total);
    if (!context) {
        // No context owns the block yet, so it is released by hand, with free because it came from
        // malloc.
        std::free(block);
        return CountedRef<Dib>();
    }
    // Held before the Dib is allocated, so that the context is released if that allocation throws.
    CountedRef<DibContext> held(context);
    CountedRef<Dib> dib(new Dib);
    dib->context_ = held;
    dib->ParseHeader();
    return dib;
}

// Sets every cached field from the block, and must run after a new context is attached. Without a
// context it changes nothing.
Dib& Dib::ParseHeader() {
    if (!context_) return *this;
    auto* header = static_cast<BITMAPINFOHEADER*>(const_cast<void*>(static_cast<const void*>(context_->Data())));
    uint64_t size = context_->Size();
    // The fit against the block size is checked before any pointer is derived. A block that fails
    // is dropped altogether, so a Dib with a context also has a header.
    if (!detail::dibFits(header, size)) {
        trace("Dib : warning : bitmap header does not fit its block\n");
        Clear();
        return *this;
    }
    detail::DibLayout layout = detail::dibLayout(*header);
    header_ = header;
    planes_ = header->biPlanes;
    bitsPerPixel_ = header->biBitCount;
    // Deeper formats may carry a table too, but it is not counted here, so the palette and colour
    // mapping code ignores it.
    colourCount_ = bitsPerPixel_ <= 8 ? layout.tableEntries : 0;
    bits_ = reinterpret_cast<char*>(header) + layout.bitsOffset;
    status_ = 0;
    // A height of zero counts as bottom-up.
    bottomUp_ = header->biHeight >= 0 ? 1 : 0;
    return *this;
}

// Resets the pointers together with the context, because they would otherwise point into a block
// that may be gone.
void Dib::Clear() {
    context_ = CountedRef<DibContext>();
    header_ = nullptr;
    bits_ = nullptr;
    status_ = 0;
    bottomUp_ = 1;
    colourCount_ = 0;
    planes_ = 0;
    bitsPerPixel_ = 0;
}

// --- Queries ------------------------------------------------------------------------

RGBQUAD* Dib::GetColorTable() const {
    // Gives the position of the table even if it has no entries, so a pointer that is not null
    // does not mean that there are colours to read.
    if (!header_) return nullptr;
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<char*>(header_) + detail::dibLayout(*header_).tableOffset);
}

int Dib::GetWidth() const { return header_ ? header_->biWidth : 0; }

// A top-down Dib stores a negative height: -20 is reported as 20, and the direction is kept in
// bottomUp_.
int Dib::GetHeight() const { return header_ ? int(std::abs(int64_t(header_->biHeight))) : 0; }

uint64_t Dib::GetBytesPerRow() const {
    return header_ ? detail::dibBytesPerRow(header_->biWidth, bitsPerPixel_) : 0;
}

// Only the exact V4 size passes. A plain info header and the larger V5 header both count as not
// V4.
bool Dib::HasV4Header() const { return context_ && header_ && header_->biSize == sizeof(BITMAPV4HEADER); }

BITMAPV4HEADER* Dib::V4() const { return HasV4Header() ? reinterpret_cast<BITMAPV4HEADER*>(header_) : nullptr; }

// Zero is returned both for a missing V4 header and for a stored zero; HasV4Header tells them
// apart.
DWORD Dib::GetColorSpaceType() const { return V4() ? V4()->bV4CSType : 0; }
DWORD Dib::GetGammaRed() const { return V4() ? V4()->bV4GammaRed : 0; }
DWORD Dib::GetGammaGreen() const { return V4() ? V4()->bV4GammaGreen : 0; }
DWORD Dib::GetGammaBlue() const { return V4() ? V4()->bV4GammaBlue : 0; }
const CIEXYZTRIPLE* Dib::GetEndpoints() const { return V4() ? &V4()->bV4Endpoints : nullptr; }

// --- Conversions ----------------------------------------------------------------------

HPALETTE Dib::CreatePalette() const {
    if (!colourCount_ || !header_) return nullptr;
    // LOGPALETTE already includes one entry, so there is room for one more than needed: 8 + 256 *
    // 4 = 1032 bytes for 256 colours.
    size_t size = sizeof(LOGPALETTE) + colourCount_ * sizeof(PALETTEENTRY);
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[size]());
    if (!block) return nullptr;
    auto* palette = reinterpret_cast<LOGPALETTE*>(block.get());
    palette->palVersion = 0x300;
    palette->palNumEntries = WORD(colourCount_);
    const RGBQUAD* table = GetColorTable();
    for (uint64_t i = 0; i < colourCount_; ++i) {
        PALETTEENTRY& entry = palette->palPalEntry[i];
        // Copied field by field because the orders differ: table entries start with blue, palette
        // entries with red.
        entry.peRed = table[i].rgbRed;
        entry.peGreen = table[i].rgbGreen;
        entry.peBlue = table[i].rgbBlue;
        entry.peFlags = PC_NOCOLLAPSE;
    }
    return ::CreatePalette(palette);
}

// The caller owns the returned bitmap, and null means failure. The background is used only for a
// Dib of more than 24 bits that is deeper than the screen; on the other paths it has no effect.
HBITMAP Dib::CreateBitmap(bool matchScreen, const COLORREF* background) const {
    if (!header_) return nullptr;
    DesktopDc desktop;
    auto* info = reinterpret_cast<const BITMAPINFO*>(header_);
    UINT rows = UINT(GetHeight());
    // One-bit pictures become a true monochrome bitmap here. With matchScreen they go on to the
    // DIB section below instead.
    if (bitsPerPixel_ == 1 && !matchScreen) {
        HBITMAP bitmap = ::CreateBitmap(GetWidth(), int(rows), UINT(planes_), 1, nullptr);
        if (bitmap) SetDIBits(desktop.GetDc(), bitmap, 0, rows, bits_, info, DIB_RGB_COLORS);
        return bitmap;
    }
    // A DIB section keeps the Dib's own format, which will do unless the caller wants the screen's
    // depth and the screen has fewer bits. 8 bits on a 32-bit screen end here, 24 bits on a 16-bit
    // screen do not.
    if (!matchScreen || bitsPerPixel_ <= uint64_t(screenBits(desktop.GetDc()))) {
        void* pixels = nullptr;
        HBITMAP bitmap = CreateDIBSection(desktop.GetDc(), info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        if (bitmap) SetDIBits(desktop.GetDc(), bitmap, 0, rows, bits_, info, DIB_RGB_COLORS);
        return bitmap;
    }
    if (bitsPerPixel_ <= 24) return CreateDeviceBitmap();
    // Composited once here, so that drawing is a plain blit afterwards.
    Dib composite(*this);
    // Filling must come first, as Blend mixes with the colours already in the target. The copy has
    // the same shape as this Dib, which Blend demands, and the original's alpha is still intact
    // for it to read.
    composite.Fill(background ? *background : GetSysColor(COLOR_3DFACE));
    composite.Blend(*this);
    return composite.CreateDeviceBitmap();
}

HBITMAP Dib::CreateDeviceBitmap() const {
    DibDrawer drawer;
    if (!drawer.GetHandle() || !header_) return nullptr;
    if (!bottomUp_) {
        // DrawDib draws nothing of a top-down DIB: it gets a bottom-up copy.
        Dib flipped(*this);
        // The copy is marked bottom-up afterwards, so the call below does not come back to this
        // branch.
        flipped.TurnBottomUp();
        return flipped.CreateDeviceBitmap();
    }
    DesktopDc desktop;
    int depth = screenBits(desktop.GetDc());
    int width = GetWidth();
    int height = GetHeight();
    HBITMAP bitmap = CreateCompatibleBitmap(desktop.GetDc(), width, height);
    if (!bitmap) return nullptr;
    Bitmap target(bitmap, 0);
    MemoryDc memory(desktop);
    memory.SelectBitmap(target);
    UINT flags = kDrawDibHalftone;
    // Below 24 bits the default palette is realized in the memory context before drawing, and the
    // background palette flag replaces halftoning.
    if (depth < 24) {
        drawer.SetPalette(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
        drawer.Realize(memory.GetDc(), TRUE);
        flags = kDrawDibBackgroundPalette;
    }
    RECT all{0, 0, width, height};
    BOOL drawn = drawer.Draw(memory.GetDc(), all, *this, all, flags);
    // Has to come before DeleteObject below, since GDI does not delete a bitmap that is still
    // selected into a device context.
    memory.RestoreBitmap();
    if (drawn) return bitmap;
    DeleteObject(bitmap);
    return nullptr;
}

// Needs a Dib that has a header and is top-down. It does not check the direction: on a bottom-up
// one it would turn the picture over and leave the header saying the same as before.
void Dib::TurnBottomUp() {
    size_t row = size_t(GetBytesPerRow());
    auto* bits = static_cast<unsigned char*>(bits_);
    // Swaps rows from both ends towards the middle. With 5 rows, 0 and 4 then 1 and 3 change
    // places, and row 2 stays.
    for (int top = 0, bottom = GetHeight() - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(bits + size_t(top) * row, bits + size_t(top + 1) * row, bits + size_t(bottom) * row);
    header_->biHeight = GetHeight();
    bottomUp_ = 1;
}

// --- Changes ---------------------------------------------------------------------------

bool Dib::SetV4Field(DWORD BITMAPV4HEADER::*field, DWORD value) {
    // The member pointer lets the four setters share this check. False means there is no V4 header
    // and nothing was written.
    if (!V4()) return false;
    V4()->*field = value;
    return true;
}

bool Dib::SetColorSpaceType(DWORD type) { return SetV4Field(&BITMAPV4HEADER::bV4CSType, type); }
bool Dib::SetGammaRed(DWORD gamma) { return SetV4Field(&BITMAPV4HEADER::bV4GammaRed, gamma); }
bool Dib::SetGammaGreen(DWORD gamma) { return SetV4Field(&BITMAPV4HEADER::bV4GammaGreen, gamma); }
bool Dib::SetGammaBlue(DWORD gamma) { return SetV4Field(&BITMAPV4HEADER::bV4GammaBlue, gamma); }

bool Dib::SetEndpoints(const CIEXYZTRIPLE* endpoints) {
    if (!V4() || !endpoints) return false;
    std::memcpy(&V4()->bV4Endpoints, endpoints, sizeof(CIEXYZTRIPLE));
    return true;
}

namespace {

// Runs action(pixel) over every pixel of every row of a 24- or 32-bit Dib.
template <typename Action>
void forEachPixel(const Dib& dib, Action action) {
    size_t step = size_t(dib.GetBitsPerPixel() / 8);
    // Each row starts from its own offset, because rows end in padding: 3 pixels of 24 bits use 9
    // of 12 bytes. Row 0 is the first in memory, which is the bottom row of a bottom-up Dib.
    size_t row = size_t(dib.GetBytesPerRow());
    auto* bits = static_cast<unsigned char*>(dib.GetBits());
    for (int y = 0; y < dib.GetHeight(); ++y) {
        unsigned char* pixel = bits + size_t(y) * row;
        for (int x = 0; x < dib.GetWidth(); ++x, pixel += step) action(pixel);
    }
}

} // namespace

bool Dib::Fill(COLORREF colour) {
    if (planes_ != 1 || (bitsPerPixel_ != 24 && bitsPerPixel_ != 32) || !bits_) return false;
    bool alpha = bitsPerPixel_ == 32;
    forEachPixel(*this, [&](unsigned char* pixel) {
        pixel[0] = GetBValue(colour);
        pixel[1] = GetGValue(colour);
        pixel[2] = GetRValue(colour);
        // Alpha comes from the top byte of the colour. The usual RGB values have zero there, so
        // they fill a 32-bit Dib with alpha 0.
        if (alpha) pixel[3] = uint8_t(colour >> 24);
    });
    return true;
}

bool Dib::Blend(const Dib& source) {
    if (&source == this || !bits_ || !source.bits_) return false;
    // Both pictures are walked by the same byte offsets, so size, direction, row length and depth
    // must all agree.
    if (GetWidth() != source.GetWidth() || GetHeight() != source.GetHeight() || bottomUp_ != source.bottomUp_ ||
        GetBytesPerRow() != source.GetBytesPerRow() || bitsPerPixel_ != source.bitsPerPixel_)
        return false;
    if (planes_ != 1 || source.planes_ != 1 || bitsPerPixel_ < 24 || source.bitsPerPixel_ < 24) return false;
    size_t row = size_t(GetBytesPerRow());
    auto* target = static_cast<unsigned char*>(bits_);
    const auto* from = static_cast<const unsigned char*>(source.bits_);
    // Without alpha the source is opaque and simply replaces the target, row by row and without
    // the padding.
    if (bitsPerPixel_ == 24) {
        for (int y = 0; y < GetHeight(); ++y)
            std::memcpy(target + size_t(y) * row, from + size_t(y) * row, size_t(GetWidth()) * 3);
        return true;
    }
    for (int y = 0; y < GetHeight(); ++y) {
        unsigned char* pixel = target + size_t(y) * row;
        const unsigned char* over = from + size_t(y) * row;
        for (int x = 0; x < GetWidth(); ++x, pixel += 4, over += 4) {
            // The source colours must not be multiplied by alpha beforehand, as that happens here.
            // With alpha 128, 200 over 100 gives 150.2, stored as 150. Alpha 0 keeps the target's
            // colour and 255 takes the source's.
            float a = over[3] / 255.0f;
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = truncated(over[channel] * a + pixel[channel] * (1.0f - a));
            // The target takes over the source's alpha as it is; the two are not mixed.
            pixel[3] = over[3];
        }
    }
    return true;
}

// Amount runs from 0, plain grey, to 1, the pure colour; values outside that range can take the
// results beyond a byte. A null colour gives grey whatever the amount.
bool Dib::Tint(const COLORREF* colour, float amount) {
    if (!header_ || planes_ != 1 || (bitsPerPixel_ != 8 && bitsPerPixel_ != 24 && bitsPerPixel_ != 32)) return false;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    if (colour) {
        r = GetRValue(*colour) / 255.0f;
        g = GetGValue(*colour) / 255.0f;
        b = GetBValue(*colour) / 255.0f;
    } else {
        amount = 0.0f;
    }
    // Bytes blue, green, red, as in colour-table entries and pixels.
    auto tint = [&](unsigned char* value) {
        // Computed from all three bytes before any of them is overwritten. Red 200, green 100,
        // blue 50 weigh 124.5; tinted half with pure red, grey adds 62.25 and red 127.5, giving
        // 189, 62, 62.
        float grey = (0.3f * value[2] + 0.59f * value[1] + 0.11f * value[0]) / 255.0f * (1.0f - amount);
        value[2] = truncated((grey + r * amount) * 255.0f);
        value[1] = truncated((grey + g * amount) * 255.0f);
        value[0] = truncated((grey + b * amount) * 255.0f);
    };
    // In an 8-bit Dib the pixels are indices, so only the table is recoloured and the pixels stay
    // as they are.
    if (bitsPerPixel_ == 8) {
        RGBQUAD* table = GetColorTable();
        for (uint64_t i = 0; i < colourCount_; ++i) tint(&table[i].rgbBlue);
    } else {
        forEachPixel(*this, tint);
    }
    return true;
}

// Both values are laid out like table entries, with red in bits 16 to 23: pure red is 0x00FF0000,
// not 0x000000FF as in a COLORREF.
bool Dib::ReplaceColor(uint32_t from, uint32_t to) {
    return MapColors(std::map<uint32_t, uint32_t>{{from, to}});
}

bool Dib::MapColors(const std::map<uint32_t, uint32_t>& colours) {
    // Only table entries are changed. A 16-bit or an empty Dib has none, so the call returns true
    // without changing anything.
    if (bitsPerPixel_ > 23) return false;
    auto* table = reinterpret_cast<uint32_t*>(GetColorTable());
    for (uint64_t i = 0; i < colourCount_; ++i) {
        // All 32 bits must match, including the reserved byte. Each entry is looked up once, so
        // with A to B and B to C in the map, an A becomes B and not C.
        auto found = colours.find(table[i]);
        if (found != colours.end()) table[i] = found->second;
    }
    return true;
}

} // namespace tyx
