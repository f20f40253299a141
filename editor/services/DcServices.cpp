// The device-context tables: "hssdk::Dc" (drawing with the SDK's state),
// "hssdk::MemoryDc", "hssdk::PaintDc", "hssdk::WindowDc" and "hssdk::ScreenDc".
// No exception leaves an entry: drawing that fails answers 0 or false.

#include "services/GdiObjectProxy.h"
#include "services/GdiServices.h"
#include "services/ServiceEntry.h"
#include "services/WindowService.h"

#include "hssdk/gui/GdiTables.h"
#include "tyx/Dc.h"
#include "tyx/TextConversion.h"
#include "tyx/Window.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The cast is unchecked: the handle has to belong to a device-context proxy, not to a pen, brush,
// font or bitmap.
DcProxy* dcOf(void* handle) { return static_cast<DcProxy*>(GdiObjectProxy::FromHandle(handle)); }
HDC hdcOf(void* handle) { return handle ? dcOf(handle)->GetHdc() : nullptr; }

// A new proxy around the DC make() gives; null when it throws or has no
// HDC.
template <typename Proxy, typename Make>
void* madeDc(Make make) noexcept {
    // The function is noexcept, so an exception that got past the catch below would end the
    // process instead of giving the caller null.
    try {
        auto dc = make();
        if (!dc || !dc->GetDc()) return nullptr;
        auto* result = new Proxy(dc.get());
        // Ownership passes only after the proxy exists. If creating it throws, the unique_ptr
        // still holds the device context and frees it.
        dc.release();
        return result;
    } catch (...) {
        return nullptr;
    }
}

void* windowDc(void* window) noexcept {
    // A null window means the whole screen, which the ScreenDc table below relies on.
    if (!window) return madeDc<DcProxy>([] { return std::make_unique<tyx::ScreenDc>(); });
    return madeDc<DcProxy>([&] { return std::make_unique<tyx::WindowDc>(hwndOf(window)); });
}

void drawRectangle(void* dc, int32_t x, int32_t y, int32_t width, int32_t height) {
    DcProxy* proxy = dcOf(dc);
    HDC hdc = proxy->GetHdc();
    if (!hdc) return;
    BrushProxy* brush = proxy->GetBrush();
    if (brush && brush->Get() && brush->GetHatch() != hssdk::brushNone) {
        // FillRect leaves out the right and bottom edges, so x 10 with width 5 fills columns 10 to
        // 14.
        const RECT r{x, y, x + width, y + height};
        FillRect(hdc, &r, static_cast<HBRUSH>(brush->GetHandle()));
    }
    PenProxy* pen = proxy->GetPen();
    if (pen && pen->Get() && pen->GetStyle() != hssdk::penNone) {
        // The outline runs on the last filled pixels, hence the -1: x 10 with width 5 puts the
        // corners at 10 and 14. The first point is repeated at the end to close the frame, since
        // Polyline does not join its ends by itself.
        const POINT points[] = {{x, y}, {x + width - 1, y}, {x + width - 1, y + height - 1}, {x, y + height - 1}, {x, y}};
        Polyline(hdc, points, 5);
    }
}

void textOut(void* dc, const char* text, int32_t x, int32_t y) {
    DcProxy* proxy = dcOf(dc);
    tyx::Dc* framework = proxy->GetDc();
    if (!framework || !framework->GetDc()) return;
    // Text colour, background colour and mode are kept in the proxy and reach the HDC just for
    // this call. The values they replace are put back afterwards, so other drawing on the same HDC
    // does not inherit them. Mode 1 is opaque, and any other value draws transparently.
    const int mode = framework->SetBkMode(proxy->backgroundMode == 1 ? OPAQUE : TRANSPARENT);
    const COLORREF text0 = framework->SetTextColor(proxy->textColor);
    const COLORREF background0 = framework->SetBkColor(proxy->backgroundColor);
    const char* t = text ? text : "";
    framework->TextOut(x, y, t, std::strlen(t));
    framework->SetBkMode(mode);
    framework->SetBkColor(background0);
    framework->SetTextColor(text0);
}

int32_t drawBitmap(void* dc, void* bitmap, int32_t x, int32_t y) {
    DcProxy* proxy = dcOf(dc);
    tyx::Dc* target = proxy->GetDc();
    auto* source = bitmap ? static_cast<tyx::Bitmap*>(GdiObjectProxy::FromHandle(bitmap)->Get()) : nullptr;
    if (!target || !target->GetDc() || !source) return 0;
    const int width = source->GetWidth(), height = source->GetHeight();
    // The bitmap is selected into a temporary DC compatible with the target, which then serves as
    // the source of the copy.
    tyx::MemoryDc memory(*target);
    memory.SelectBitmap(*source);
    // Bitmaps of 32 bits per pixel are blended, others are copied opaquely. Neither way scales: a
    // 64 by 32 bitmap at (10, 20) covers the rectangle from (10, 20) to (74, 52).
    if (source->GetBitsPerPixel() == 32)
        return target->AlphaBlend(RECT{x, y, x + width, y + height}, memory.GetDc(), POINT{0, 0}) ? 1 : 0;
    return BitBlt(target->GetDc(), x, y, width, height, memory.GetDc(), 0, 0, SRCCOPY) ? 1 : 0;
}

bool charPositions(void* dc, const char* text, int32_t* positions) {
    HDC hdc = hdcOf(dc);
    if (!hdc || !positions) return false;
    // Positions are counted in UTF-16 units, not in bytes of the UTF-8 text. The caller's array
    // needs one element per unit: "é" takes two bytes but fills one element, while a character
    // outside the basic plane fills two.
    const std::wstring wide = tyx::utf8ToWide(text ? text : "");
    int fit = 0;
    SIZE size{};
    static_assert(sizeof(int32_t) == sizeof(INT));
    // With the largest int as the width limit the whole text fits, so an extent is written for
    // every unit. Each one is the distance from the start of the text to the end of that unit.
    return GetTextExtentExPointW(hdc, wide.c_str(), int(wide.size()), 2147483647, &fit,
                                 reinterpret_cast<INT*>(positions), &size) != 0;
}

// The entries are matched to the fields of DcServices by position alone, so their order has to
// follow that struct. Entries that call into the framework to draw or select go through
// serviceEntry.
const hssdk::DcServices dcTable = {
    [](void* dc, void* pen) { serviceEntry([&] { dcOf(dc)->SelectPen(static_cast<PenProxy*>(GdiObjectProxy::FromHandle(pen))); }); },
    [](void* dc) -> void* { return dcOf(dc)->GetPen(); },
    [](void* dc, void* brush) {
        serviceEntry([&] { dcOf(dc)->SelectBrush(static_cast<BrushProxy*>(GdiObjectProxy::FromHandle(brush))); });
    },
    [](void* dc) -> void* { return dcOf(dc)->GetBrush(); },
    [](void* dc, void* font) { serviceEntry([&] { dcOf(dc)->SelectFont(GdiObjectProxy::FromHandle(font)); }); },
    [](void* dc) -> void* { return dcOf(dc)->GetFont(); },
    [](void* dc, int32_t x, int32_t y, uint32_t colour) -> int32_t {
        HDC hdc = hdcOf(dc);
        // The colour is the boundary at which FloodFill stops, not the colue it paints with; the
        // fill uses the brush selected in the HDC.
        return hdc && FloodFill(hdc, x, y, colour) ? 1 : 0;
    },
    [](void* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) -> int32_t {
        return serviceEntry<int32_t>(0, [&] {
            tyx::Dc* framework = dcOf(dc)->GetDc();
            if (!framework || !framework->GetDc()) return 0;
            // This moves the HDC's current position, and LineTo then leaves the end point itself
            // undrawn.
            framework->MoveTo(x1, y1);
            return framework->LineTo(x2, y2) ? 1 : 0;
        });
    },
    [](void* dc, int32_t x, int32_t y, int32_t width, int32_t height) {
        serviceEntry([&] { drawRectangle(dc, x, y, width, height); });
    },
    [](void* dc, const char* text, int32_t* size) {
        serviceEntry([&] {
            tyx::Dc* framework = dcOf(dc)->GetDc();
            if (!size || !framework || !framework->GetDc()) return;
            const char* t = text ? text : "";
            const SIZE s = framework->GetTextExtent(t, std::strlen(t));
            size[0] = s.cx;
            size[1] = s.cy;
        });
    },
    [](void* dc, const char* text, int32_t* positions) {
        return serviceEntry<bool>(false, [&] { return charPositions(dc, text, positions); });
    },
    [](void* dc, const char* text, int32_t x, int32_t y) { serviceEntry([&] { textOut(dc, text, x, y); }); },
    [](void* dc, void* bitmap, int32_t x, int32_t y) {
        return serviceEntry<int32_t>(0, [&] { return drawBitmap(dc, bitmap, x, y); });
    },
    [](void* dc, int32_t x, int32_t y, int32_t width, int32_t height, void* source, int32_t sx, int32_t sy,
       uint32_t rop) -> int32_t {
        HDC hdc = hdcOf(dc), from = hdcOf(source);
        if (!hdc) return 0;
        // A raster operation of 1 stands for SRCCOPY, and other values go to BitBlt as they are. A
        // null source gives a null HDC, which suits operations that read no source, such as
        // PATCOPY.
        return BitBlt(hdc, x, y, width, height, from, sx, sy, rop == 1 ? SRCCOPY : rop) ? 1 : 0;
    },
    [](void* dc, int32_t mode) { dcOf(dc)->backgroundMode = mode; },
    [](void* dc) { return dcOf(dc)->backgroundMode; },
    [](void* dc) -> void* { return dcOf(dc)->GetBackgroundBrush(); },
    [](void* dc, void* brush) {
        serviceEntry([&] { dcOf(dc)->SetBackgroundBrush(static_cast<BrushProxy*>(GdiObjectProxy::FromHandle(brush))); });
    },
    [](void* dc) { return uint32_t(dcOf(dc)->backgroundColor); },
    [](void* dc, uint32_t colour) { dcOf(dc)->backgroundColor = colour; },
    [](void* dc) { return uint32_t(dcOf(dc)->textColor); },
    [](void* dc, uint32_t colour) { dcOf(dc)->textColor = colour; },
};

const hssdk::MemoryDcServices memoryDcTable = {
    [](void* dc) -> void* {
        return madeDc<MemoryDcProxy>([&] {
            DcProxy* given = dc ? dcOf(dc) : nullptr;
            // The new DC is compatible with the given one. Without a handle, or when the proxy
            // holds no framework DC, the default constructor is used.
            return given && given->GetDc() ? std::make_unique<tyx::MemoryDc>(*given->GetDc())
                                           : std::make_unique<tyx::MemoryDc>();
        });
    },
    [](void* dc) -> void* { return static_cast<MemoryDcProxy*>(dcOf(dc))->GetBitmap(); },
    [](void* dc, void* bitmap) {
        serviceEntry([&] { static_cast<MemoryDcProxy*>(dcOf(dc))->SelectBitmap(GdiObjectProxy::FromHandle(bitmap)); });
    },
};

const hssdk::PaintDcServices paintDcTable = {
    [](void* window) -> void* {
        // Unlike windowDc there is no fallback to the screen, because painting needs a window with
        // an update region.
        if (!window) return nullptr;
        return madeDc<DcProxy>([&] { return std::make_unique<tyx::PaintDc>(hwndOf(window)); });
    },
};
const hssdk::WindowDcServices windowDcTable = {&windowDc};
const hssdk::ScreenDcServices screenDcTable = {[]() { return windowDc(nullptr); }};

// Runs during static initialisation. The chain stops at the first registration that returns false,
// so the tables after it are then not registered.
const bool registered = registerServiceTable("hssdk::Dc", &dcTable) &&
                        registerServiceTable("hssdk::MemoryDc", &memoryDcTable) &&
                        registerServiceTable("hssdk::PaintDc", &paintDcTable) &&
                        registerServiceTable("hssdk::WindowDc", &windowDcTable) &&
                        registerServiceTable("hssdk::ScreenDc", &screenDcTable);

} // namespace

// True once all five registrations have succeeded. Called from another unit's static initialiser
// it may still read false, as the order between units is not fixed.
bool dcServicesRegistered() { return registered; }
