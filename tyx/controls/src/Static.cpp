// Static: painting by kind (rectangles, text, bitmaps), the own colours,
// the off-screen text buffer, the bitmap's palette and the text copy that
// answers the text messages.

#include "tyx/Static.h"

#include "tyx/Application.h"
#include "tyx/Dc.h"
#include "tyx/Dib.h"
#include "tyx/DibDrawer.h"
#include "tyx/Gdi.h"
#include "tyx/Links.h"

namespace tyx {

namespace {

// Takes over the painting and the text of a static control for some styles and leaves the rest to
// the control class. OnPaint sorts the style into rectangle, bitmap or text and hands over to
// PaintRectangle, the drawer or DrawTextInto; colorMode_ decides in the first and last whose
// colours apply. A bitmap needs a drawer and a palette, and the palette is made only once there is
// a window, by SetBitmap or SetupWindow. Text may go through an off-screen bitmap, and once
// textHeld_ is set, textCopy_ is what the text messages answer with.
constexpr UINT kKindMask = 0x28F;
constexpr UINT kImageBits = 0x0E;  // SS_BITMAP has all of them

// SS_CENTERIMAGE counts as text only on its own, that is with left alignment; combined with
// SS_CENTER it fails both tests and goes to the control class.
bool isTextKind(UINT kind) { return kind <= SS_RIGHT || kind == SS_CENTERIMAGE; }

bool isRectangleKind(UINT kind) { return kind >= SS_BLACKRECT && kind <= SS_WHITERECT; }

void fill(HDC dc, const RECT& rect, COLORREF colour) {
    Brush brush(colour);
    FillRect(dc, &rect, brush.GetBrush());
}

void line(HDC dc, int y, int right, int systemColour) {
    Pen pen(GetSysColor(systemColour), 1, PS_SOLID);
    HGDIOBJ previous = SelectObject(dc, pen.GetPen());
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, right, y);
    // The pen is destroyed on return and must not still be selected then.
    SelectObject(dc, previous);
}

void frame(HDC dc, const RECT& rect, int systemColour) {
    FrameRect(dc, &rect, GetSysColorBrush(systemColour));
}

} // namespace

TYX_DISPATCH_TOKEN(Static)

void* Static::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? static_cast<Static*>(this) : Control::CastTo(token);
}

void Static::RegisterEvents() {
    static LinkVoid<Static> paint(&Static::OnPaint);
    static LinkEraseBkgnd<Static> erase(&Static::OnEraseBkgnd);
    static LinkCtlColor<Static> ctlColor(&Static::OnCtlColor);
    static LinkSize<Static> size(&Static::OnSize);
    static LinkVoid_WHWND<Static> paletteChanged(&Static::OnPaletteChanged);
    static LinkVoid<Static> sysColorChange(&Static::OnSysColorChange);
    static LinkGetText<Static> getText(&Static::OnGetText);
    static LinkGetTextLength<Static> getTextLength(&Static::OnGetTextLength);
    static LinkSetText<Static> setText(&Static::OnSetText);
    AddLink(WM_PAINT, &paint);
    AddLink(WM_ERASEBKGND, &erase);
    AddLink(WM_CTLCOLOR, &ctlColor);
    AddLink(WM_SIZE, &size);
    AddLink(WM_PALETTECHANGED, &paletteChanged);
    AddLink(WM_SYSCOLORCHANGE, &sysColorChange);
    AddLink(WM_GETTEXT, &getText);
    AddLink(WM_GETTEXTLENGTH, &getTextLength);
    AddLink(WM_SETTEXT, &setText);
    Control::RegisterEvents();
}

// --- Construction -------------------------------------------------------------------

Static::Static(HWND hwnd, Application* application)
    : Control(hwnd, application), background_(GetSysColor(COLOR_BTNFACE)), text_(GetSysColor(COLOR_WINDOWTEXT)) {}

Static::Static(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, int id,
               Module* module)
    : Control(parent, title, style, exStyle, x, y, cx, cy, id, module), background_(GetSysColor(COLOR_BTNFACE)),
      text_(GetSysColor(COLOR_BTNTEXT)) {}

Static::Static(Window* parent, int id, Module* module)
    : Control(parent, id, module), background_(GetSysColor(COLOR_BTNFACE)), text_(GetSysColor(COLOR_BTNTEXT)) {}

// The buffer goes without handing its text to the window: the window is
// about to go as well.
Static::~Static() {
    // The drawer goes before the palette it was given, and the memory DC before its bitmap, since
    // GDI will not delete a bitmap that is still selected.
    delete drawer_;
    delete brush_;
    if (palette_)
        DeleteObject(palette_);
    delete memoryDc_;
    delete memoryBitmap_;
}

// Own colours set before the window existed are kept.
void Static::SetupWindow() {
    // A picture set before the window existed has no palette yet, as SetBitmap puts that off until
    // there is a handle.
    if ((Attributes().style & kImageBits) && HasImage())
        ChoosePalette(*bitmap_);
    if (colorMode_ != kOwnColors)
        text_ = GetSysColor(COLOR_WINDOWTEXT);
}

// --- Queries -----------------------------------------------------------------------------

UINT Static::PaintKind() const {
    // Before creation the style comes from the attributes the window will be made with.
    DWORD style = GetHandle() ? DWORD(GetWindowLongW(GetHandle(), GWL_STYLE)) : Attributes().style;
    return style & kKindMask;
}

bool Static::HasImage() const { return bitmap_ && !bitmap_->IsEmpty() && bitmap_->GetBits(); }

// One shared bit is enough, so this is broader than the exact SS_BITMAP test in OnPaint; the
// callers also check for a picture.
bool Static::ShowsBitmap() const {
    DWORD style = GetHandle() ? DWORD(GetWindowLongW(GetHandle(), GWL_STYLE)) : Attributes().style;
    return (style & kImageBits) != 0;
}

void Static::Invalidate() {
    if (GetHandle())
        InvalidateRect(GetHandle(), nullptr, TRUE);
}

// --- Colours ----------------------------------------------------------------------------------

bool Static::SetColor(const char* key, COLORREF colour) {
    // The result is true only when a colour was stored. DEFAULT does its work and still answers
    // false, like an unknown key.
    std::string name = UpperKey(key);
    if (name == "TEXT") {
        colorMode_ = kOwnColors;
        text_ = colour;
    } else if (name == "STATICRECT") {
        colorMode_ = kOwnColors;
        rectangle_ = colour;
    } else if (name == "GROUPFRAME") {
        colorMode_ = kEtched;
        rectangle_ = colour;
    } else if (name == "BACKGROUND") {
        colorMode_ = kOwnColors;
        background_ = colour;
        // Made before the old one is deleted, so a throwing constructor leaves brush_ valid.
        Brush* made = new Brush(colour);
        delete brush_;
        brush_ = made;
    } else {
        if (name == "DEFAULT")
            RestoreDefaultColors();
        return false;
    }
    Invalidate();
    return true;
}

COLORREF Static::GetColor(const char* key) const {
    std::string name = UpperKey(key);
    if (name == "TEXT")
        return text_;
    if (name == "STATICRECT")
        return rectangle_;
    if (name == "BACKGROUND")
        return background_;
    return 0;
}

void Static::RestoreDefaultColors() {
    // Only the mode changes; the stored colours stay and GetColor still reports them.
    colorMode_ = kDefaultColors;
    Invalidate();
}

HBRUSH Static::OnCtlColor(HDC dc, HWND control, UINT kind) {
    bool own = kind == CTLCOLOR_STATIC && colorMode_ != kDefaultColors;
    return AnswerColours(dc, control, kind, own, text_, background_, brush_);
}

// --- Painting ------------------------------------------------------------------------------------

void Static::PaintRectangle(HDC dc, const RECT& client) {
    UINT kind = PaintKind();
    if (colorMode_ == kOwnColors) {
        fill(dc, client, rectangle_);
    } else if (colorMode_ == kDefaultColors) {
        fill(dc, client, kind == SS_WHITERECT ? RGB(255, 255, 255) : kind == SS_GRAYRECT ? RGB(128, 128, 128) : 0);
    } else if (client.bottom - client.top <= 3) {
        // Up to 3 pixels high there is little room for two frames, so a shadow line above a
        // highlight line stands in.
        line(dc, 0, client.right, COLOR_BTNSHADOW);
        line(dc, 1, client.right, COLOR_BTNHIGHLIGHT);
    } else {
        // For a client of 100 by 50 the highlight frame is {1, 1, 99, 49} and the shadow frame {0,
        // 0, 98, 48}. The shadow is drawn last and so wins where the two cross, which gives the
        // look of a groove.
        frame(dc, RECT{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1}, COLOR_BTNHIGHLIGHT);
        frame(dc, RECT{client.left, client.top, client.right - 2, client.bottom - 2}, COLOR_BTNSHADOW);
    }
}

// What the static does not paint itself the control class paints, with a
// paint context of its own: inside one opened here it would find nothing
// left to paint.
void Static::OnPaint() {
    UINT kind = PaintKind();
    // SetBitmap makes a drawer whenever it stores a picture, so drawer_ can be used below once
    // HasImage holds.
    bool bitmap = kind == SS_BITMAP && HasImage();
    if (!isRectangleKind(kind) && !isTextKind(kind) && !bitmap) {
        DefaultHandler();
        return;
    }
    PaintDc dc(GetHandle());
    RECT client = GetClientRect(GetHandle());
    if (isRectangleKind(kind))
        PaintRectangle(dc.GetDc(), client);
    else if (bitmap)
        drawer_->Draw(dc.GetDc(), client, *bitmap_, RECT{0, 0, -1, -1}, kDrawDibBackgroundPalette);
    else
        DrawTextInto(dc.GetDc(), GetText());
}

void Static::DrawTextInto(HDC dc, const char* text) {
    HWND hwnd = GetHandle();
    RECT client = GetClientRect(hwnd);
    HDC target = buffered_ ? memoryDc_->GetDc() : dc;
    HFONT font = GetFont();
    // The memory DC lives on between paints, so a font selected here is taken out again before
    // returning.
    HGDIOBJ previousFont = font ? SelectObject(target, font) : nullptr;
    UINT kind = PaintKind();
    // DT_VCENTER works only together with DT_SINGLELINE, so the SS_CENTERIMAGE case is the one
    // confined to a single line.
    UINT format = kind == SS_CENTER  ? DT_EDITCONTROL | DT_WORDBREAK | DT_CENTER
                  : kind == SS_RIGHT ? DT_EDITCONTROL | DT_WORDBREAK | DT_RIGHT
                  : (kind & SS_CENTERIMAGE) ? DT_EDITCONTROL | DT_SINGLELINE | DT_WORDBREAK | DT_VCENTER
                                            : DT_EDITCONTROL | DT_WORDBREAK;
    if (!buffered_)
        SetBkMode(target, TRANSPARENT);
    if (colorMode_ == kDefaultColors) {
        // A null answer leaves the background as it is. SetTextColor below overrides any text
        // colour the handler selects into target.
        auto brush = reinterpret_cast<HBRUSH>(
            SendMessageW(hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(target), reinterpret_cast<LPARAM>(hwnd)));
        if (brush)
            FillRect(target, &client, brush);
    } else {
        fill(target, client, background_);
    }
    SetTextColor(target, text_);
    std::wstring wide = utf8ToWide(text);
    // DrawTextW may write to its rectangle, and client is needed again for the copy.
    RECT area = client;
    DrawTextW(target, wide.c_str(), int(wide.size()), &area, format);
    if (buffered_)
        BitBlt(dc, client.left, client.top, client.right - client.left, client.bottom - client.top, target, 0, 0,
               SRCCOPY);
    if (font)
        SelectObject(target, previousFont);
    // A failure of the colour request is raised once the context is as it was.
    if (Application* application = GetApplication())
        application->RethrowPending();
}

BOOL Static::OnEraseBkgnd(HDC) {
    UINT kind = PaintKind();
    // TRUE reports the background as done, which avoids a flash of it before a picture or the
    // buffer covers the area.
    if ((colorMode_ != kDefaultColors && isRectangleKind(kind)) || (kind == SS_BITMAP && bitmap_) || buffered_)
        return TRUE;
    return BOOL(DefaultHandler());
}

void Static::OnSize(UINT, SIZE) {
    // The picture is drawn to fit the client rectangle, so a new size changes all of it, not just
    // the uncovered strip.
    if (PaintKind() == SS_BITMAP && bitmap_)
        Invalidate();
    DefaultHandler();
}

// --- Bitmap and palette --------------------------------------------------------------------------

void Static::ChoosePalette(const Dib& picture) {
    WindowDc dc(GetHandle());
    if (palette_)
        DeleteObject(palette_);
    palette_ = picture.GetColorCount() ? picture.CreatePalette() : CreateHalftonePalette(dc.GetDc());
    if (!drawer_)
        drawer_ = new DibDrawer;
    drawer_->SetPalette(palette_);
    drawer_->Realize(dc.GetDc(), TRUE);
}

void Static::SetBitmap(const CountedRef<Dib>& bitmap) {
    bitmap_ = bitmap;
    delete drawer_;
    // Null in between, so that if the next line throws, the destructor does not delete the old
    // drawer again.
    drawer_ = nullptr;
    drawer_ = new DibDrawer;
    if (palette_)
        DeleteObject(palette_);
    palette_ = nullptr;
    if (GetHandle() && HasImage()) {
        ChoosePalette(*bitmap_);
        Invalidate();
    }
}

void Static::OnSysColorChange() {
    if (ShowsBitmap() && HasImage()) {
        delete drawer_;
        drawer_ = nullptr;
        drawer_ = new DibDrawer;
        ChoosePalette(*bitmap_);
        Invalidate();
    }
    DefaultHandler();
}

void Static::OnPaletteChanged(HWND changer) {
    if (ShowsBitmap() && bitmap_) {
        // Realizing in answer to the control's own palette change could set off the same message
        // again, so only changes made by other windows lead to it.
        if (changer != GetHandle() && drawer_) {
            WindowDc dc(GetHandle());
            drawer_->Realize(dc.GetDc(), TRUE);
        }
        Invalidate();
    }
    Window::OnPaletteChanged(changer);
}

// --- Off-screen buffer --------------------------------------------------------------------------

void Static::CreateOffscreenBuffer() {
    if (buffered_)
        return;
    RECT client = GetClientRect(GetHandle());
    DesktopDc desktop;
    auto* dc = new MemoryDc(desktop);
    Bitmap* bitmap = nullptr;
    try {
        // Made compatible with the desktop: a new memory DC holds a monochrome bitmap, and one
        // compatible with it would be monochrome too.
        bitmap = new Bitmap(desktop, client.right - client.left, client.bottom - client.top);
    } catch (...) {
        delete dc;
        throw;
    }
    // The members are set only once both objects exist, so a failed allocation leaves the control
    // unbuffered.
    memoryDc_ = dc;
    memoryBitmap_ = bitmap;
    textCopy_ = GetTitle();
    memoryDc_->SelectBitmap(*memoryBitmap_);
    buffered_ = 1;
    SetBkMode(memoryDc_->GetDc(), TRANSPARENT);
}

void Static::DestroyOffscreenBuffer() {
    if (!buffered_)
        return;
    delete memoryDc_;
    delete memoryBitmap_;
    memoryDc_ = nullptr;
    memoryBitmap_ = nullptr;
    // Cleared before SetWindowText, so any drawing that call sets off goes to the window and not
    // to the deleted DC.
    buffered_ = 0;
    SetWindowText(textCopy_.CStr());
}

// --- Text messages --------------------------------------------------------------------------------

int Static::OnSetText(const char* text) {
    WindowDc dc(GetHandle());
    // From here on the copy answers the text messages. The new text is not passed to the default
    // handler, so the text the window itself stores is not changed here.
    textHeld_ = 1;
    if (textCopy_ != String(text)) {
        textCopy_ = text;
        if (PaintKind() <= SS_RIGHT)
            DrawTextInto(dc.GetDc(), text);
    }
    return TRUE;
}

// The first read takes the control's whole text as the copy, whatever
// buffer the caller offered.
String Static::OnGetText() {
    if (!textHeld_) {
        // Asks the default procedure directly, as a message sent to the window would come back to
        // this class's own handlers.
        LRESULT length = DefWindowProc(WM_GETTEXTLENGTH, 0, 0);
        // For a text of 4 characters the buffer gets 5 places and copied is 4, as the count leaves
        // out the terminator. An empty text copies 0, so textHeld_ stays clear and the next read
        // asks again.
        std::wstring buffer(size_t(length > 0 ? length : 0) + 1, L'\0');
        LRESULT copied = DefWindowProc(WM_GETTEXT, WPARAM(buffer.size()), reinterpret_cast<LPARAM>(buffer.data()));
        if (copied > 0 && size_t(copied) < buffer.size()) {
            textCopy_ = String(buffer.data(), size_t(copied));
            textHeld_ = 1;
        }
    }
    return textCopy_;
}

LRESULT Static::OnGetTextLength() {
    if (textHeld_)
        return LRESULT(textCopy_.Length());
    return DefaultHandler();
}

} // namespace tyx
