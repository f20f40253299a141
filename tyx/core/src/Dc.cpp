// Device contexts and the GDI object tracker.

#include "tyx/Dc.h"

#include "tyx/Buffers.h"
#include "tyx/CriticalSection.h"

#include <memory>
#include <new>
#include <set>

namespace tyx {

// --- Tracker ------------------------------------------------------------------

namespace {

// Built on first use, so contexts made during static initialisation of any
// unit find it; never destroyed, since contexts may outlive static
// destruction order.
struct Tracker {
    CriticalSection lock;
    // Contexts are held by address and not owned; being a set, it takes a repeated registration
    // without a second entry.
    std::set<Dc*> contexts;
};

Tracker& tracker() {
    static Tracker* instance = new Tracker;
    return *instance;
}

} // namespace

void registerDc(Dc* dc) {
    Tracker& t = tracker();
    CriticalSectionLock hold(t.lock);
    t.contexts.insert(dc);
}

void unregisterDc(Dc* dc) {
    Tracker& t = tracker();
    CriticalSectionLock hold(t.lock);
    t.contexts.erase(dc);
}

// GDI does not delete a pen, brush, font or bitmap properly while it is selected, so every
// registered context that holds the object puts its previous one back first. The lock is held for
// the whole walk, so no context can be added or removed meanwhile.
void notifyGdiObjectDeleted(GdiBase* object) {
    Tracker& t = tracker();
    CriticalSectionLock hold(t.lock);
    for (Dc* dc : t.contexts) dc->RestoreObject(object);
}

size_t registeredDcCount() {
    Tracker& t = tracker();
    CriticalSectionLock hold(t.lock);
    return t.contexts.size();
}

// --- Dc -----------------------------------------------------------------------

Dc::Dc(HDC dc) : GdiBase(dc, 0) { registerDc(this); }

Dc::Dc() { registerDc(this); }

// An owned value of 1 is what the derived destructors test before they release, delete or end the
// context; the constructor taking only a handle passes 0.
Dc::Dc(HDC dc, int owned) : GdiBase(dc, owned) { registerDc(this); }

Dc::~Dc() {
    // From here on, deleted GDI objects are no longer announced to this context.
    unregisterDc(this);
    RestoreObjects();
}

// Forgets the selections without putting anything back into the context, so call it only when
// nothing selected needs restoring. Registering again is harmless for a context already in the
// set.
void Dc::Init() {
    previousBrush_ = previousPen_ = previousFont_ = previousBitmap_ = nullptr;
    selectedPen_ = nullptr;
    selectedBrush_ = nullptr;
    selectedFont_ = nullptr;
    selectedBitmap_ = nullptr;
    codePage_ = CP_UTF8;
    registerDc(this);
}

bool Dc::ResetDc(const DEVMODEW& mode) { return ResetDCW(GetDc(), &mode) != nullptr; }

int Dc::SaveDc() const { return SaveDC(GetDc()); }

// A positive value names a level returned by SaveDc, and a negative one counts back, so -1 is the
// latest save. The selected and previous fields are not part of the saved state and keep their
// values.
bool Dc::RestoreDc(int saved) { return RestoreDC(GetDc(), saved) != 0; }

int Dc::GetDeviceCaps(int index) const { return ::GetDeviceCaps(GetAttributeDc(), index); }

// Here output and attributes share one context, so the setters that go through applyToBoth make a
// single call.
HDC Dc::GetAttributeDc() const { return GetDc(); }

// --- Selection ------------------------------------------------------------------

template <typename T>
HGDIOBJ Dc::Select(T& object, const T*& selected, HGDIOBJ& previous) {
    // One previous object is kept per kind, and each selection overwrites it: restoring goes back
    // to whatever was in the context just before the latest selection. Only the address of the
    // object is stored, so its deletion has to be announced through notifyGdiObjectDeleted.
    selected = &object;
    previous = SelectObject(GetDc(), static_cast<HGDIOBJ>(object.GetHandle()));
    return previous;
}

template <typename T>
void Dc::Restore(const T*& selected, HGDIOBJ previous) {
    // A null selected pointer means there is nothing to undo, which makes repeated restores
    // harmless. The destructors rely on this, since a derived class restores first and ~Dc tries
    // again.
    if (!selected) return;
    SelectObject(GetDc(), previous);
    selected = nullptr;
}

HGDIOBJ Dc::SelectPen(Pen& pen) { return Select(pen, selectedPen_, previousPen_); }

HGDIOBJ Dc::SelectBrush(Brush& brush) { return Select(brush, selectedBrush_, previousBrush_); }

HGDIOBJ Dc::SelectFont(Font& font) { return Select(font, selectedFont_, previousFont_); }

HGDIOBJ Dc::SelectBitmap(Bitmap& bitmap) { return Select(bitmap, selectedBitmap_, previousBitmap_); }

// Stock selections are not tracked: no restore method undoes them, and the returned handle is the
// caller's only way back.
HGDIOBJ Dc::SelectStockObject(int index) { return SelectObject(GetDc(), GetStockObject(index)); }

void Dc::RestorePen() { Restore(selectedPen_, previousPen_); }

void Dc::RestoreBrush() { Restore(selectedBrush_, previousBrush_); }

void Dc::RestoreFont() { Restore(selectedFont_, previousFont_); }

void Dc::RestoreBitmap() { Restore(selectedBitmap_, previousBitmap_); }

// The object is only compared by address, never read, so this works while it is being destroyed.
// True means that it was selected here and has been replaced.
bool Dc::RestoreObject(const GdiBase* object) {
    if (!object) return false;
    if (object == selectedPen_) {
        RestorePen();
    } else if (object == selectedBrush_) {
        RestoreBrush();
    } else if (object == selectedFont_) {
        RestoreFont();
    } else if (object == selectedBitmap_) {
        RestoreBitmap();
    } else {
        return false;
    }
    return true;
}

void Dc::RestoreObjects() {
    // Without a handle there is no context to select into. ~WindowDc clears the handle so that the
    // later call from ~Dc stops here.
    if (!handle_) return;
    RestorePen();
    RestoreBrush();
    RestoreFont();
    RestoreBitmap();
}

// --- State ----------------------------------------------------------------------
// Setters change the output context only when the attribute context is
// another one, and answer the attribute context's previous value.

namespace {

template <typename Result, typename Call>
Result applyToBoth(HDC output, HDC attribute, Call call) {
    // Equal handles must get one call only. A second would apply a relative change twice, so an
    // offset of 5 would move the origin by 10, and it would report the new value as the previous
    // one. The attribute context goes last because its answer is returned.
    if (output != attribute) call(output);
    return call(attribute);
}

} // namespace

COLORREF Dc::SetBkColor(COLORREF colour) {
    return applyToBoth<COLORREF>(GetDc(), GetAttributeDc(), [&](HDC dc) { return ::SetBkColor(dc, colour); });
}

int Dc::SetMapMode(int mode) {
    return applyToBoth<int>(GetDc(), GetAttributeDc(), [&](HDC dc) { return ::SetMapMode(dc, mode); });
}

COLORREF Dc::SetTextColor(COLORREF colour) {
    return applyToBoth<COLORREF>(GetDc(), GetAttributeDc(), [&](HDC dc) { return ::SetTextColor(dc, colour); });
}

int Dc::SetBkMode(int mode) {
    return applyToBoth<int>(GetDc(), GetAttributeDc(), [&](HDC dc) { return ::SetBkMode(dc, mode); });
}

namespace {

// Adapts platform calls that report the old value through a pointer to the form applyToBoth
// expects. A failed call gives a zero point or size, which cannot be told from a previous value
// that really was zero.
template <typename Value, typename Platform>
Value pointOrSize(HDC output, HDC attribute, Platform platform) {
    return applyToBoth<Value>(output, attribute, [&](HDC dc) {
        Value previous{};
        if (!platform(dc, &previous)) previous = Value{};
        return previous;
    });
}

} // namespace

POINT Dc::SetViewportOrg(const POINT& origin) {
    return pointOrSize<POINT>(GetDc(), GetAttributeDc(),
                              [&](HDC dc, POINT* previous) { return SetViewportOrgEx(dc, origin.x, origin.y, previous); });
}

POINT Dc::OffsetViewportOrg(const POINT& offset) {
    return pointOrSize<POINT>(GetDc(), GetAttributeDc(), [&](HDC dc, POINT* previous) {
        return OffsetViewportOrgEx(dc, offset.x, offset.y, previous);
    });
}

SIZE Dc::SetViewportExt(const SIZE& extent) {
    return pointOrSize<SIZE>(GetDc(), GetAttributeDc(),
                             [&](HDC dc, SIZE* previous) { return SetViewportExtEx(dc, extent.cx, extent.cy, previous); });
}

// The new extent is the old one times the numerator over the denominator, per axis: 3 and 2 turn
// 100 into 150. Neither denominator may be 0.
SIZE Dc::ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom) {
    return pointOrSize<SIZE>(GetDc(), GetAttributeDc(), [&](HDC dc, SIZE* previous) {
        return ScaleViewportExtEx(dc, xNum, xDenom, yNum, yDenom, previous);
    });
}

POINT Dc::SetWindowOrg(const POINT& origin) {
    return pointOrSize<POINT>(GetDc(), GetAttributeDc(),
                              [&](HDC dc, POINT* previous) { return SetWindowOrgEx(dc, origin.x, origin.y, previous); });
}

POINT Dc::OffsetWindowOrg(const POINT& offset) {
    return pointOrSize<POINT>(GetDc(), GetAttributeDc(), [&](HDC dc, POINT* previous) {
        return OffsetWindowOrgEx(dc, offset.x, offset.y, previous);
    });
}

SIZE Dc::SetWindowExt(const SIZE& extent) {
    return pointOrSize<SIZE>(GetDc(), GetAttributeDc(),
                             [&](HDC dc, SIZE* previous) { return SetWindowExtEx(dc, extent.cx, extent.cy, previous); });
}

SIZE Dc::ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom) {
    return pointOrSize<SIZE>(GetDc(), GetAttributeDc(), [&](HDC dc, SIZE* previous) {
        return ScaleWindowExtEx(dc, xNum, xDenom, yNum, yDenom, previous);
    });
}

COLORREF Dc::GetBkColor() const { return ::GetBkColor(GetAttributeDc()); }

COLORREF Dc::GetTextColor() const { return ::GetTextColor(GetAttributeDc()); }

bool Dc::GetTextMetrics(TEXTMETRICW& metrics) const { return GetTextMetricsW(GetAttributeDc(), &metrics) != 0; }

POINT Dc::GetViewportOrg() const {
    POINT origin{};
    if (!GetViewportOrgEx(GetAttributeDc(), &origin)) origin = POINT{};
    return origin;
}

String Dc::GetTextFace() const {
    // With no buffer the call answers the length including the terminator, so "Arial" gives 6.
    int length = GetTextFaceW(GetAttributeDc(), 0, nullptr);
    if (length <= 0) return String();
    // The array is zero-filled, so it reads as an empty name if the second call writes nothing. A
    // failed allocation gives an empty String rather than an exception.
    std::unique_ptr<wchar_t[]> name(new (std::nothrow) wchar_t[size_t(length)]());
    if (!name) return String();
    GetTextFaceW(GetAttributeDc(), length, name.get());
    return String(name.get());
}

// --- Text -----------------------------------------------------------------------

namespace {

// The narrow text of one call as UTF-16; a null text is the empty text.
struct DcText {
    DcText(const char* text, UINT codePage, size_t length) : wide(text ? text : "", codePage, length) {}
    // A conversion that leaves no text still gives the platform a valid pointer to an empty
    // string.
    const wchar_t* Text() const { return wide.text ? wide.text : L""; }
    int Length() const { return int(wide.length); }
    WideBuffer<512> wide;
};

} // namespace

// The length given counts bytes of the narrow text, while the platform gets the count of UTF-16
// units: "é" in UTF-8 is 2 bytes but 1 unit.
bool Dc::TextOut(int x, int y, const char* text, size_t length) {
    DcText wide(text, codePage_, length);
    return TextOutW(GetDc(), x, y, wide.Text(), wide.Length()) != 0;
}

bool Dc::TextOut(int x, int y, const String& text) { return TextOut(x, y, text.CStr(), text.Length()); }

// The entries of dx pair with UTF-16 units, not with bytes of the narrow text. "é!" is 3 bytes in
// UTF-8 but needs 2 distances, or 2 pairs when options contains ETO_PDY.
bool Dc::ExtTextOut(int x, int y, uint16_t options, const RECT* clip, const char* text, size_t length,
                    const int* dx) {
    DcText wide(text, codePage_, length);
    return ExtTextOutW(GetDc(), x, y, options, clip, wide.Text(), UINT(wide.Length()), dx) != 0;
}

bool Dc::ExtTextOut(int x, int y, uint16_t options, const RECT* clip, const String& text, const int* dx) {
    return ExtTextOut(x, y, options, clip, text.CStr(), text.Length(), dx);
}

bool Dc::TabbedTextOut(const POINT& at, const char* text, size_t length, int tabCount, const int* tabStops,
                       int tabOrigin, SIZE& extent) {
    DcText wide(text, codePage_, length);
    LONG result = TabbedTextOutW(GetDc(), at.x, at.y, wide.Text(), wide.Length(), tabCount, tabStops, tabOrigin);
    // The result packs the width in the low word and the height in the high word, so 0x00100064
    // means 100 wide and 16 high. Zero, the platform's failure answer, gives a zero extent.
    extent.cx = LOWORD(DWORD(result));
    extent.cy = HIWORD(DWORD(result));
    return true;
}

SIZE Dc::GetTabbedTextExtent(const char* text, size_t length, int tabCount, const int* tabStops) const {
    DcText wide(text, codePage_, length);
    DWORD result = GetTabbedTextExtentW(GetAttributeDc(), wide.Text(), wide.Length(), tabCount, tabStops);
    return SIZE{LOWORD(result), HIWORD(result)};
}

// With DT_CALCRECT in the format nothing is drawn and rect is resized to fit the text, which is
// why it is passed by reference.
int Dc::DrawText(const char* text, size_t length, RECT& rect, UINT format) {
    DcText wide(text, codePage_, length);
    return DrawTextW(GetDc(), wide.Text(), wide.Length(), &rect, format);
}

int Dc::DrawText(const String& text, RECT& rect, UINT format) {
    return DrawText(text.CStr(), text.Length(), rect, format);
}

bool Dc::GetTextExtent(const char* text, size_t length, SIZE& size) const {
    DcText wide(text, codePage_, length);
    return GetTextExtentPointW(GetAttributeDc(), wide.Text(), wide.Length(), &size) != 0;
}

SIZE Dc::GetTextExtent(const char* text, size_t length) const {
    SIZE size{};
    // A failed measurement counts as zero size, so callers of this overload cannot tell it from an
    // empty text.
    if (!GetTextExtent(text, length, size)) size = SIZE{};
    return size;
}

// The meaning of data depends on the callback. With one, data is the callback's own value and is
// passed on untouched; without one, it is the address of narrow text, which is converted and drawn
// by the platform.
bool Dc::GrayString(const Brush& brush, GRAYSTRINGPROC callback, LPARAM data, size_t length, const RECT& rect) {
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    if (callback) {
        int count = length > size_t(INT_MAX) ? 0 : int(length);
        return GrayStringA(GetDc(), brush.GetBrush(), callback, data, count, rect.left, rect.top, width, height) != 0;
    }
    DcText wide(reinterpret_cast<const char*>(data), codePage_, length);
    return GrayStringW(GetDc(), brush.GetBrush(), nullptr, LPARAM(wide.Text()), wide.Length(), rect.left, rect.top,
                       width, height) != 0;
}

// --- Lines, pixels, filling -------------------------------------------------------

bool Dc::LineTo(int x, int y) {
    // Polyline neither uses nor moves the context's current position, so the start comes from x_
    // and y_. MoveTo runs only after a successful draw, so a failure leaves the position alone.
    POINT points[2] = {{x_, y_}, {x, y}};
    if (!Polyline(GetDc(), points, 2)) return false;
    MoveTo(x, y);
    return true;
}

// Draws the joining segment first, then the given points. From (0,0) with points (10,0) and
// (10,10), the first call draws to (10,0), the second on to (10,10), and the position ends there.
// points[0] is read without a check, and Polyline needs at least two points, so count must be 2 or
// more.
bool Dc::PolylineTo(const POINT* points, int count) {
    POINT first[2] = {{x_, y_}, points[0]};
    if (!Polyline(GetDc(), first, 2)) return false;
    if (!Polyline(GetDc(), points, count)) return false;
    MoveTo(points[count - 1].x, points[count - 1].y);
    return true;
}

void Dc::FillFrame(const Brush& brush, const RECT& rect, int thickX, int thickY) {
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    // The cast is needed because SelectBrush takes a non-const reference; selecting only reads the
    // brush's handle and stores its address.
    SelectBrush(const_cast<Brush&>(brush));
    HDC dc = GetDc();
    // The four strips run around the frame so that each corner is painted by just one of them. For
    // a rectangle of 100 by 50 at the origin and thickness 2, they are 2x48 at (0,0), 98x2 at
    // (2,0), 98x2 at (0,48) and 2x48 at (98,2).
    PatBlt(dc, rect.left, rect.top, thickX, height - thickY, PATCOPY);
    PatBlt(dc, rect.left + thickX, rect.top, width - thickX, thickY, PATCOPY);
    PatBlt(dc, rect.left, rect.bottom - thickY, width - thickX, thickY, PATCOPY);
    PatBlt(dc, rect.right - thickX, rect.top + thickY, thickX, height - thickY, PATCOPY);
    RestoreBrush();
}

void Dc::ReplaceColor(const RECT& rect, const COLORREF& from, const COLORREF& to) {
    HDC dc = GetDc();
    // Goes pixel by pixel with the right and bottom edges excluded, so a 10 by 5 rectangle costs
    // 50 reads and is slow for large areas. Only exact matches change.
    for (int x = rect.left; x < rect.right; ++x)
        for (int y = rect.top; y < rect.bottom; ++y)
            if (GetPixel(dc, x, y) == from) SetPixel(dc, x, y, to);
}

// --- Window contexts ------------------------------------------------------------

WindowDc::WindowDc() = default;

WindowDc::WindowDc(HWND window) : Dc(GetWindowDC(window), 1), window_(window) { Check(kStringGdiFailure); }

WindowDc::WindowDc(HWND window, HDC dc) : Dc(dc, 1), window_(window) { Check(kStringGdiFailure); }

WindowDc::~WindowDc() {
    // The order matters: selections are undone while the handle is still valid, then the context
    // is released to the window it came from, then the handle is cleared so that base destructors
    // do not use it.
    RestoreObjects();
    if (owned_ == 1 && handle_) ReleaseDC(window_, GetDc());
    handle_ = nullptr;
}

// Uses GetDC, which covers the client area, where the one-argument WindowDc constructor uses
// GetWindowDC, which includes the frame and caption.
ClientDc::ClientDc(HWND window) : WindowDc(window, GetDC(window)) {}

// For a null window GetWindowDC answers a context for the whole screen.
ScreenDc::ScreenDc() : WindowDc(HWND(nullptr)) {}

DesktopDc::DesktopDc() : WindowDc(GetDesktopWindow()) {}

// --- Created contexts -------------------------------------------------------------

CreatedDc::CreatedDc() = default;

CreatedDc::CreatedDc(HDC dc, int owned) : Dc(dc, owned) {}

namespace {

// CreateDCW or CreateICW of UTF-8 names; a null name is passed as empty.
template <typename Create>
HDC createByName(Create create, const char* driver, const char* device, const char* output, const DEVMODEW* init) {
    // The converted names live only until this function returns, which is long enough because the
    // context is created before that.
    WideBuffer<120> driverName(driver ? driver : "", CP_UTF8, SIZE_MAX);
    WideBuffer<120> deviceName(device ? device : "", CP_UTF8, SIZE_MAX);
    WideBuffer<120> outputName(output ? output : "", CP_UTF8, SIZE_MAX);
    return create(driverName.text, deviceName.text, outputName.text, init);
}

} // namespace

CreatedDc::CreatedDc(const char* driver, const char* device, const char* output, const DEVMODEW* init) {
    handle_ = createByName(CreateDCW, driver, device, output, init);
    Check(kStringGdiFailure);
}

CreatedDc::~CreatedDc() {
    // Objects are put back before DeleteDC, as they must not stay selected in a context that goes
    // away. The later restore in ~Dc finds nothing selected and makes no call on the deleted
    // handle.
    RestoreObjects();
    if (owned_ == 1 && handle_) DeleteDC(GetDc());
}

Ic::Ic(const char* driver, const char* device, const char* output, const DEVMODEW* init) {
    handle_ = createByName(CreateICW, driver, device, output, init);
    Check(kStringGdiFailure);
}

// --- Memory and paint contexts ----------------------------------------------------

MemoryDc::MemoryDc() {
    // A null source gives a context compatible with the screen. A new memory context holds a 1 by
    // 1 monochrome bitmap, so a real one has to be selected before drawing.
    handle_ = CreateCompatibleDC(nullptr);
    Check(kStringGdiFailure);
}

MemoryDc::MemoryDc(const Dc& dc) {
    handle_ = CreateCompatibleDC(dc.GetDc());
    Check(kStringGdiFailure);
}

MemoryDc::MemoryDc(HDC dc, int owned) : CreatedDc(dc, owned) {}

// The memory bitmap has to be put back here, since ~CreatedDc runs next and deletes the context.
MemoryDc::~MemoryDc() { RestoreObjects(); }

// Tracks the bitmap in fields of its own, apart from the ones Dc uses, which is why this class
// also has its own restore methods.
HGDIOBJ MemoryDc::SelectBitmap(const Bitmap& bitmap) {
    previousMemoryBitmap_ = SelectObject(GetDc(), bitmap.GetBitmap());
    selectedMemoryBitmap_ = &bitmap;
    return previousMemoryBitmap_;
}

void MemoryDc::RestoreBitmap() {
    if (!selectedMemoryBitmap_) return;
    SelectObject(GetDc(), previousMemoryBitmap_);
    selectedMemoryBitmap_ = nullptr;
}

bool MemoryDc::RestoreObject(const GdiBase* object) {
    // Dc's selections are tried first and the memory bitmap after them; a match in either place
    // answers true.
    bool restored = Dc::RestoreObject(object);
    if (object && object == selectedMemoryBitmap_) {
        RestoreBitmap();
        return true;
    }
    return restored;
}

void MemoryDc::RestoreObjects() {
    Dc::RestoreObjects();
    RestoreBitmap();
}

PaintDc::PaintDc(HWND window) : window_(window) {
    handle_ = BeginPaint(window, &paint_);
    Check(kStringGdiFailure);
}

PaintDc::~PaintDc() {
    // Selections are undone before EndPaint gives the context back. EndPaint needs the window and
    // the paint_ record that BeginPaint filled, so both are kept for the object's lifetime.
    Dc::RestoreObjects();
    if (owned_ == 1 && handle_) EndPaint(window_, &paint_);
}

} // namespace tyx
