// The tables "hssdk::Bitmap", "hssdk::Brush", "hssdk::Pen" and "hssdk::Font":
// counted GDI objects made for plug-ins. Creating entries answer a new
// proxy with count 0, or null when the framework could not make the
// object; getters lend without a reference.

#include "services/GdiObjectProxy.h"
#include "services/GdiServices.h"
#include "services/ServiceEntry.h"
#include "services/WindowService.h"

#include "helioscribe/system/Utf.h"
#include "hssdk/gui/GdiTables.h"
#include "tyx/Dc.h"
#include "tyx/Module.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Makes and reads bitmaps, brushes, pens and fonts for plug-ins through four tables of functions,
// which are registered during static initialisation. A creating entry makes the framework object,
// passes it to a new proxy and answers the proxy's address as the handle; a reading entry casts
// the handle back and asks the proxy or the object inside it. The casts are unchecked, so a handle
// must go to the table of its own kind. The fontcodes functions turn SDK font codes into a
// LOGFONTW and back, using one pair of lookup tables for both directions and the screen's DPI for
// sizes.
GdiObjectProxy* proxy(void* handle) { return GdiObjectProxy::FromHandle(handle); }
tyx::Bitmap* bitmapOf(void* handle) { return static_cast<tyx::Bitmap*>(proxy(handle)->Get()); }
BrushProxy* brushOf(void* handle) { return static_cast<BrushProxy*>(proxy(handle)); }
PenProxy* penOf(void* handle) { return static_cast<PenProxy*>(proxy(handle)); }

// Wraps what make() returns in a new plain proxy; null when anything
// throws (the framework object made so far goes with it).
template <typename Make>
void* made(Make make) noexcept {
    try {
        std::unique_ptr<tyx::GdiBase> object(make());
        if (!object) return nullptr;
        // The unique_ptr keeps ownership until the proxy exists, so a failed allocation still
        // deletes the object. Only then does release() leave the proxy as sole owner; without it
        // the object would be deleted twice.
        auto* result = new GdiObjectProxy(object.get());
        object.release();
        return result;
    } catch (...) {
        return nullptr;
    }
}

int logPixelsY() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // A result of 0 falls back to 96, which also keeps fontInfo from dividing by zero.
    return dpi > 0 ? dpi : 96;
}

// Takes the resource id as decimal text: "101" loads resource 101, while a null or non-numeric
// name gives id 0. A nonzero flag is refused with null. The module lookup runs inside made(), so
// an exception there ends as a null handle too.
void* loadBitmap(const char* name, int32_t flag, const void* token) noexcept {
    if (flag != 0) return nullptr;
    return made([&]() -> tyx::GdiBase* {
        tyx::Module* module = moduleOfToken(token);
        const int id = std::atoi(name ? name : "");
        return new tyx::Bitmap(MAKEINTRESOURCEW(id), module, false);
    });
}

const hssdk::BitmapServices bitmapTable = {
    [](void* dc, int32_t width, int32_t height) -> void* {
        return made([&]() -> tyx::GdiBase* {
            auto* dcProxy = static_cast<DcProxy*>(proxy(dc));
            // Covers both a null handle and a device context that was already detached, whose
            // GetDc() answers null.
            if (!dcProxy || !dcProxy->GetDc()) return nullptr;
            return new tyx::Bitmap(*dcProxy->GetDc(), width, height);
        });
    },
    [](int32_t width, int32_t height, uint32_t bitsPerPixel, uint32_t planes, const void* bits) -> void* {
        return made([&]() -> tyx::GdiBase* {
            // Without initial bits, a format equal to the screen's is made from the screen DC
            // itself, for example 32 bits and 1 plane on a 32-bit desktop. Any other format, such
            // as a 1-bit mask, and every request with bits goes to the general constructor below.
            if (!bits) {
                tyx::ScreenDc screen;
                if (int32_t(bitsPerPixel) == screen.GetDeviceCaps(BITSPIXEL) &&
                    int32_t(planes) == screen.GetDeviceCaps(PLANES))
                    return new tyx::Bitmap(screen, width, height);
            }
            return new tyx::Bitmap(width, height, uint8_t(bitsPerPixel), uint8_t(planes), bits, nullptr);
        });
    },
    [](int32_t id, const void* token) -> void* {
        // The longest 32-bit value, "-2147483648", needs 12 bytes with its terminator, so 16 are
        // enough. Going through text lets both loading entries share one path.
        char name[16];
        std::snprintf(name, sizeof name, "%d", int(id));
        return loadBitmap(name, 0, token);
    },
    &loadBitmap,
    [](void* bitmap) { return serviceEntry<int32_t>(0, [&] { return int32_t(bitmapOf(bitmap)->GetWidth()); }); },
    [](void* bitmap) { return serviceEntry<int32_t>(0, [&] { return int32_t(bitmapOf(bitmap)->GetHeight()); }); },
    [](void* bitmap) { return serviceEntry<uint8_t>(0, [&] { return bitmapOf(bitmap)->GetBitsPerPixel(); }); },
    [](void* bitmap) { return serviceEntry<uint8_t>(0, [&] { return bitmapOf(bitmap)->GetPlanes(); }); },
};

// Turns an SDK hatch code into the GDI one. Codes without a case of their own end as vertical
// lines; the solid code has to be sorted out by the caller before this point.
int hatchStyle(int32_t hatch) {
    switch (hatch) {
    case hssdk::brushBackwardDiagonal: return HS_BDIAGONAL;
    case hssdk::brushDiagonalCross: return HS_DIAGCROSS;
    case hssdk::brushForwardDiagonal: return HS_FDIAGONAL;
    case hssdk::brushCross: return HS_CROSS;
    case hssdk::brushHorizontal: return HS_HORIZONTAL;
    default: return HS_VERTICAL;
    }
}

const hssdk::BrushServices brushTable = {
    [](uint32_t colour, int32_t hatch) -> void* {
        try {
            std::unique_ptr<tyx::Brush> brush(hatch == hssdk::brushSolid ? new tyx::Brush(COLORREF(colour))
                                                                          : new tyx::Brush(colour, hatchStyle(hatch)));
            // The proxy keeps the hatch code as the plug-in gave it, not the HS_ value, so the
            // getter answers in SDK codes.
            auto* result = new BrushProxy(brush.get(), colour, hatch, nullptr);
            brush.release();
            return result;
        } catch (...) {
            return nullptr;
        }
    },
    [](void* bitmap) -> void* {
        try {
            if (!bitmap || !bitmapOf(bitmap)) return nullptr;
            std::unique_ptr<tyx::Brush> brush(new tyx::Brush(*bitmapOf(bitmap)));
            // A pattern brush has no colour of its own and reports 0. The bitmap's proxy goes
            // along so that GetPattern() can lend it back later.
            auto* result = new BrushProxy(brush.get(), 0, hssdk::brushPattern, proxy(bitmap));
            brush.release();
            return result;
        } catch (...) {
            return nullptr;
        }
    },
    [](void* brush) { return serviceEntry<int32_t>(0, [&] { return brushOf(brush)->GetHatch(); }); },
    [](void* brush) { return serviceEntry<uint32_t>(0, [&] { return uint32_t(brushOf(brush)->GetColour()); }); },
    [](void* brush) {
        return serviceEntry<void*>(nullptr, [&]() -> void* { return brushOf(brush)->GetPattern(); });
    },
};

const hssdk::PenServices penTable = {
    [](uint32_t colour, int32_t width, int32_t style) -> void* {
        try {
            // No pen at all is the stock NULL_PEN, passed with false, whereas the pen created by
            // ExtCreatePen below is passed with true. Styles other than none and solid go to GDI
            // unchanged, so their SDK codes must equal the PS_ values.
            std::unique_ptr<tyx::Pen> pen(style == hssdk::penNone
                                              ? new tyx::Pen(static_cast<HPEN>(GetStockObject(NULL_PEN)), false)
                                              : new tyx::Pen(colour, width, style == hssdk::penSolid ? PS_SOLID : style));
            auto* result = new PenProxy(pen.get(), colour, width, style, nullptr);
            pen.release();
            return result;
        } catch (...) {
            return nullptr;
        }
    },
    [](void* bitmap) -> void* {
        if (!bitmap || !bitmapOf(bitmap)) return nullptr;
        const LOGBRUSH brush{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(bitmapOf(bitmap)->GetBitmap())};
        // Only a geometric pen can take a pattern brush; a cosmetic one accepts solid brushes
        // alone.
        HPEN handle = ExtCreatePen(PS_GEOMETRIC, 1, &brush, 0, nullptr);
        if (!handle) return nullptr;
        tyx::Pen* pen = nullptr;
        try {
            pen = new tyx::Pen(handle, true);
            return new PenProxy(pen, 0, 1, hssdk::penPattern, proxy(bitmap));
        } catch (...) {
            // Which cleanup is right depends on how far the try block came. Once the framework pen
            // exists it is deleted as a whole; before that only the raw handle exists and goes
            // back to GDI directly.
            if (pen)
                delete pen;
            else
                DeleteObject(handle);
            return nullptr;
        }
    },
    [](void* pen) { return serviceEntry<int32_t>(0, [&] { return penOf(pen)->GetWidth(); }); },
    [](void* pen) { return serviceEntry<int32_t>(0, [&] { return penOf(pen)->GetStyle(); }); },
    [](void* pen) { return serviceEntry<uint32_t>(0, [&] { return uint32_t(penOf(pen)->GetColour()); }); },
    [](void* pen) { return serviceEntry<void*>(nullptr, [&]() -> void* { return penOf(pen)->GetPattern(); }); },
};

const hssdk::FontServices fontTable = {
    [](const char* faceName, int32_t width, int32_t size, int32_t family, int32_t italic, int32_t weight,
       int32_t quality, int32_t charSet, int32_t underline) -> void* {
        return made([&]() -> tyx::GdiBase* {
            const LOGFONTW font = fontcodes::logFont(faceName, width, size, family, italic, weight, quality, charSet,
                                                     underline, logPixelsY());
            return new tyx::Font(font);
        });
    },
    [](void* font, hssdk::FontInfo* info) {
        serviceEntry([&] {
            // On a null argument, a detached font or a failed GetObjectW the caller's structure
            // stays untouched, so a plug-in should fill it with defaults beforehand.
            if (!info || !font || !proxy(font)->GetHandle()) return;
            LOGFONTW description{};
            if (!GetObjectW(proxy(font)->GetHandle(), sizeof description, &description)) return;
            *info = fontcodes::fontInfo(description, logPixelsY());
        });
    },
};

// The && chain stops at the first table that fails to register, so later ones are then not tried,
// and the flag is true only when all four succeeded.
const bool registered = registerServiceTable("hssdk::Bitmap", &bitmapTable) &&
                        registerServiceTable("hssdk::Brush", &brushTable) &&
                        registerServiceTable("hssdk::Pen", &penTable) &&
                        registerServiceTable("hssdk::Font", &fontTable);

} // namespace

namespace fontcodes {

namespace {

struct CharSet {
    int32_t code;
    BYTE value;
};
// Codes 1 and 9 both stand for ANSI_CHARSET. A font made with 9 therefore reads back as 1.
constexpr CharSet charSets[] = {{1, ANSI_CHARSET},     {2, EASTEUROPE_CHARSET}, {3, BALTIC_CHARSET},
                                {4, RUSSIAN_CHARSET},  {5, ARABIC_CHARSET},     {6, GREEK_CHARSET},
                                {7, HEBREW_CHARSET},   {8, TURKISH_CHARSET},    {9, ANSI_CHARSET},
                                {10, THAI_CHARSET},    {11, SHIFTJIS_CHARSET},  {12, GB2312_CHARSET}};
// The index is the SDK family code, so the order is part of the interface. logFont indexes it and
// fontInfo searches it.
constexpr BYTE families[] = {FF_DONTCARE, FF_SCRIPT, FF_ROMAN, FF_DECORATIVE, FF_SWISS, FF_MODERN};

} // namespace

LOGFONTW logFont(const char* faceName, int32_t width, int32_t size, int32_t family, int32_t italic, int32_t weight,
                 int32_t quality, int32_t charSet, int32_t underline, int dpi) {
    LOGFONTW font{};
    // A negative height asks GDI for the character height without internal leading. 10 points at
    // 96 DPI give 10 * 96 / 72 = 13.33, rounded to -13.
    font.lfHeight = -MulDiv(size, dpi, 72);
    font.lfWidth = width;
    font.lfWeight = weight == 1 ? FW_LIGHT : weight == 2 ? FW_BOLD : FW_NORMAL;
    font.lfItalic = italic == 1 ? TRUE : FALSE;
    font.lfUnderline = underline ? TRUE : FALSE;
    // A code missing from the table, 0 included, keeps DEFAULT_CHARSET.
    font.lfCharSet = DEFAULT_CHARSET;
    for (const CharSet& c : charSets)
        if (c.code == charSet) font.lfCharSet = c.value;
    font.lfQuality = quality == 1 ? ANTIALIASED_QUALITY : DEFAULT_QUALITY;
    font.lfPitchAndFamily = family >= 1 && family <= 5 ? families[family] : FF_DONTCARE;
    if (faceName) {
        const std::wstring face = helioscribe::system::utf8ToWide(faceName);
        const size_t length = std::min<size_t>(face.size(), LF_FACESIZE - 1);
        std::wmemcpy(font.lfFaceName, face.c_str(), length);
        font.lfFaceName[length] = 0;
    }
    return font;
}

hssdk::FontInfo fontInfo(const LOGFONTW& font, int dpi) {
    hssdk::FontInfo info{};
    info.width = font.lfWidth;
    // Undoes the scaling in logFont with rounding: 13 pixels at 96 DPI give 9.75 + 0.5, cut to 10
    // points. abs() lets positive heights through as well.
    info.size = int32_t(std::abs(font.lfHeight) * 72.0 / dpi + 0.5);
    // The two low bits hold the pitch and must go before comparing. Swiss with variable pitch is
    // 0x22, which becomes 0x20 and so matches code 4.
    const BYTE family = font.lfPitchAndFamily & ~BYTE(3);
    for (int32_t code = 0; code <= 5; ++code)
        if (families[code] == family) info.family = code;
    info.italic = font.lfItalic ? 1 : 0;
    // Weights from 400 to 500 count as normal, so FW_MEDIUM is not reported as bold.
    info.weight = font.lfWeight <= 399 ? 1 : font.lfWeight >= 501 ? 2 : 0;
    info.quality = font.lfQuality == ANTIALIASED_QUALITY ? 1 : 0;
    info.charSet = 0;
    for (const CharSet& c : charSets)
        if (c.value == font.lfCharSet && c.code != 9) {
            info.charSet = c.code;
            break;
        }
    info.underline = font.lfUnderline ? 1 : 0;
    copyFaceName(helioscribe::system::wideToUtf8(font.lfFaceName), info.faceName, sizeof info.faceName);
    return info;
}

void copyFaceName(const std::string& name, char* field, size_t size) {
    // One byte is kept for the terminator, so size must be at least 1. name[length] is the first
    // byte left out: for 61 C3 A9 in a field of 3, length starts at 2, finds the continuation byte
    // A9, backs up to 1 and copies only 61.
    size_t length = std::min(name.size(), size - 1);
    // Never a character cut in two: back up over continuation bytes.
    if (length < name.size())
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    std::memcpy(field, name.data(), length);
    field[length] = 0;
}

} // namespace fontcodes

bool gdiServicesRegistered() { return registered; }
