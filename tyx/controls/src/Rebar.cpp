// Rebar: band records built per attribute.

#include "tyx/Rebar.h"

#include <string>

namespace tyx {

namespace {

// Gives each attribute of a rebar band its own setter and getter, on top of three calls that send
// a raw band record to the control. A setter starts from bandOf with a mask, fills just the fields
// that mask names and passes the record on. A getter goes the other way, mostly through ReadBand,
// which copies the answer out only if the control gave one. Mask and fields must agree, because
// the control ignores a field whose bit is missing. No band state is kept here, so a read asks the
// control afresh.
REBARBANDINFOW bandOf(UINT mask) {
    REBARBANDINFOW band{};
    band.cbSize = Rebar::kBandInfoSize;
    band.fMask = mask;
    return band;
}

// The long InsertBand sets these attributes and the long GetBandInfo reads them, so both must
// handle the same fields. Text and child window are left out and have calls of their own.
constexpr UINT kFullMask = RBBIM_STYLE | RBBIM_COLORS | RBBIM_IMAGE | RBBIM_SIZE | RBBIM_BACKGROUND | RBBIM_ID;

HWND handleOf(Window* window) { return window ? window->GetHandle() : nullptr; }

} // namespace

TYX_DISPATCH_TOKEN(Rebar)

void* Rebar::CastTo(tyx::ClassToken token) {
    // The static_cast comes before the conversion to void*, so the address is that of the Rebar
    // object and may be cast back to Rebar* only.
    return token == ClassToken() ? static_cast<Rebar*>(this) : Control::CastTo(token);
}

void Rebar::RegisterEvents() { Control::RegisterEvents(); }

Rebar::Rebar(Window* parent, int id, DWORD style, Module* module)
    : Control(parent, "", style | WS_VISIBLE, 0, 0, 0, 0, 0, id, module) {
    // The rebar window class has to be registered before a window of it can be created. The
    // constructor that takes an HWND skips this, since its window already exists.
    InitCommonControls();
}

Rebar::Rebar(HWND hwnd, Application* application) : Control(hwnd, application) {}

void Rebar::SetupWindow() { Window::SetupWindow(); }

void Rebar::InitCommonControls() {
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_COOL_CLASSES};
    InitCommonControlsEx(&classes);
}

// --- Raw records ----------------------------------------------------------------------

LRESULT Rebar::InsertBand(int index, REBARBANDINFOW* band) {
    // Stamped here, so a caller's own record needs no size; the control uses it to tell which
    // layout of the structure it was handed.
    band->cbSize = kBandInfoSize;
    return SendMessageW(GetHandle(), RB_INSERTBANDW, WPARAM(index), reinterpret_cast<LPARAM>(band));
}

LRESULT Rebar::SetBandInfo(int index, REBARBANDINFOW* band) {
    band->cbSize = kBandInfoSize;
    return SendMessageW(GetHandle(), RB_SETBANDINFOW, WPARAM(index), reinterpret_cast<LPARAM>(band));
}

// Unlike the two senders above, this needs cbSize as well as fMask filled in beforehand, which
// bandOf does.
LRESULT Rebar::GetBandInfo(int index, REBARBANDINFOW* band) const {
    return SendMessageW(GetHandle(), RB_GETBANDINFOW, WPARAM(index), reinterpret_cast<LPARAM>(band));
}

// Runs take only after a successful read, so on false the getters built on it leave their output
// arguments untouched. The callback finishes before this returns, which is why the lambdas may
// capture locals by reference.
bool Rebar::ReadBand(int index, UINT mask, const std::function<void(const REBARBANDINFOW&)>& take) const {
    REBARBANDINFOW band = bandOf(mask);
    if (!GetBandInfo(index, &band))
        return false;
    take(band);
    return true;
}

// --- Setters ------------------------------------------------------------------------------

LRESULT Rebar::InsertBand(int index, Window* child, int cxMin, int cyMin) {
    REBARBANDINFOW band = bandOf(RBBIM_CHILD | RBBIM_CHILDSIZE);
    band.hwndChild = handleOf(child);
    band.cxMinChild = UINT(cxMin);
    band.cyMinChild = UINT(cyMin);
    return InsertBand(index, &band);
}

LRESULT Rebar::InsertBand(int index, UINT style, COLORREF fore, COLORREF back, UINT cx, HBITMAP background, UINT id,
                          int image) {
    REBARBANDINFOW band = bandOf(kFullMask);
    band.fStyle = style;
    band.clrFore = fore;
    band.clrBack = back;
    band.cx = cx;
    band.hbmBack = background;
    band.wID = id;
    band.iImage = image;
    return InsertBand(index, &band);
}

LRESULT Rebar::TextBand(UINT message, int index, const char* text, int length) {
    std::wstring wide = utf8ToWide(text);
    REBARBANDINFOW band = bandOf(RBBIM_TEXT);
    // The wide string must outlive the send: lpText points into it, and SendMessageW returns only
    // once the control has handled the record.
    band.lpText = wide.data();
    band.cch = UINT(length);
    return message == RB_INSERTBANDW ? InsertBand(index, &band) : SetBandInfo(index, &band);
}

LRESULT Rebar::InsertBandText(int index, const char* text, int length) {
    return TextBand(RB_INSERTBANDW, index, text, length);
}

LRESULT Rebar::SetBandText(int index, const char* text, int length) {
    return TextBand(RB_SETBANDINFOW, index, text, length);
}

// Replaces the whole style word. To change one flag, read the style with GetBandStyle, alter the
// bit and write the result back.
LRESULT Rebar::SetBandStyle(int index, UINT style) {
    REBARBANDINFOW band = bandOf(RBBIM_STYLE);
    band.fStyle = style;
    return SetBandInfo(index, &band);
}

LRESULT Rebar::SetBandColors(int index, COLORREF fore, COLORREF back) {
    REBARBANDINFOW band = bandOf(RBBIM_COLORS);
    band.clrFore = fore;
    band.clrBack = back;
    return SetBandInfo(index, &band);
}

LRESULT Rebar::SetBandImage(int index, int16_t image) {
    REBARBANDINFOW band = bandOf(RBBIM_IMAGE);
    band.iImage = image;
    return SetBandInfo(index, &band);
}

LRESULT Rebar::SetBandChild(int index, Window* child) {
    REBARBANDINFOW band = bandOf(RBBIM_CHILD);
    band.hwndChild = handleOf(child);
    return SetBandInfo(index, &band);
}

LRESULT Rebar::SetBandChildSize(int index, int cxMin, int cyMin) {
    REBARBANDINFOW band = bandOf(RBBIM_CHILDSIZE);
    band.cxMinChild = UINT(cxMin);
    band.cyMinChild = UINT(cyMin);
    return SetBandInfo(index, &band);
}

LRESULT Rebar::SetBandSize(int index, UINT cx) {
    REBARBANDINFOW band = bandOf(RBBIM_SIZE);
    band.cx = cx;
    return SetBandInfo(index, &band);
}

LRESULT Rebar::SetBandBackground(int index, HBITMAP background) {
    REBARBANDINFOW band = bandOf(RBBIM_BACKGROUND);
    band.hbmBack = background;
    return SetBandInfo(index, &band);
}

LRESULT Rebar::SetBandId(int index, UINT id) {
    REBARBANDINFOW band = bandOf(RBBIM_ID);
    band.wID = id;
    return SetBandInfo(index, &band);
}

// --- Getters ---------------------------------------------------------------------------------

bool Rebar::GetBandInfo(int index, UINT* style, COLORREF* fore, COLORREF* back, UINT* cx, HBITMAP* background,
                        UINT* id, int* image) const {
    return ReadBand(index, kFullMask, [&](const REBARBANDINFOW& band) {
        *style = band.fStyle;
        *fore = band.clrFore;
        *back = band.clrBack;
        *cx = band.cx;
        *background = band.hbmBack;
        *id = band.wID;
        *image = band.iImage;
    });
}

bool Rebar::GetBandChildInfo(int index, Window** child, int* cxMin, int* cyMin) const {
    return ReadBand(index, RBBIM_CHILD | RBBIM_CHILDSIZE, [&](const REBARBANDINFOW& band) {
        *child = windowFromHandle(band.hwndChild);
        *cxMin = int(band.cxMinChild);
        *cyMin = int(band.cyMinChild);
    });
}

bool Rebar::GetBandChild(int index, Window** child) const {
    return ReadBand(index, RBBIM_CHILD,
                    [&](const REBARBANDINFOW& band) { *child = windowFromHandle(band.hwndChild); });
}

// Does not use ReadBand, because the buffer and its capacity must be in the record before the
// request. At most 1023 characters come back, and a failed read gives an empty String, just like a
// band without text.
String Rebar::GetBandText(int index) const {
    wchar_t text[1024] = {};
    REBARBANDINFOW band = bandOf(RBBIM_TEXT);
    band.lpText = text;
    band.cch = 1024;
    if (!GetBandInfo(index, &band))
        return String();
    // Guarantees an end for the String constructor even if the control filled all 1024 places.
    text[1023] = L'\0';
    return String(text);
}

bool Rebar::GetBandStyle(int index, UINT* style) const {
    return ReadBand(index, RBBIM_STYLE, [&](const REBARBANDINFOW& band) { *style = band.fStyle; });
}

bool Rebar::GetBandColors(int index, COLORREF* fore, COLORREF* back) const {
    return ReadBand(index, RBBIM_COLORS, [&](const REBARBANDINFOW& band) {
        *fore = band.clrFore;
        *back = band.clrBack;
    });
}

bool Rebar::GetBandImage(int index, int16_t* image) const {
    // Narrowed to 16 bits: 65537 would come back as 1, while the long GetBandInfo hands out the
    // full int.
    return ReadBand(index, RBBIM_IMAGE, [&](const REBARBANDINFOW& band) { *image = int16_t(band.iImage); });
}

bool Rebar::GetBandChildSize(int index, int* cxMin, int* cyMin) const {
    return ReadBand(index, RBBIM_CHILDSIZE, [&](const REBARBANDINFOW& band) {
        *cxMin = int(band.cxMinChild);
        *cyMin = int(band.cyMinChild);
    });
}

bool Rebar::GetBandSize(int index, UINT* cx) const {
    return ReadBand(index, RBBIM_SIZE, [&](const REBARBANDINFOW& band) { *cx = band.cx; });
}

bool Rebar::GetBandBackground(int index, HBITMAP* background) const {
    return ReadBand(index, RBBIM_BACKGROUND, [&](const REBARBANDINFOW& band) { *background = band.hbmBack; });
}

bool Rebar::GetBandId(int index, UINT* id) const {
    return ReadBand(index, RBBIM_ID, [&](const REBARBANDINFOW& band) { *id = band.wID; });
}

} // namespace tyx
