// Status panes: the 3D edge, text panes (measuring, colours, trimming),
// picture panes, hosted controls and gaps, and the idle-time enabler.

#include "tyx/StatusPane.h"

#include "tyx/Dc.h"
#include "tyx/Gdi.h"
#include "tyx/StatusBar.h"
#include "tyx/Window.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace tyx {

namespace {

void fill(Dc& dc, const RECT& rect, COLORREF colour) {
    Brush brush(colour);
    FillRect(dc.GetDc(), &rect, brush.GetBrush());
}

bool isEmpty(const RECT& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

int textWidth(Dc& dc, const String& text) { return int(dc.GetTextExtent(text.CStr(), SIZE_MAX).cx); }

} // namespace

// --- StatusPane ---------------------------------------------------------------------

StatusPane::StatusPane(StatusBar* bar, int id, UINT style) : bar_(bar), id_(id), style_(style) {
    // Registering here, before the pane is added, lets the bar's destructor reach it through
    // OnBarGone even if it never is added.
    if (bar_)
        bar_->Attach(this);
}

StatusPane::~StatusPane() {
    if (bar_)
        bar_->Detach(this);
}

void StatusPane::Hide() {
    if (!(style_ & kHidden))
        SetStyle(style_ | kHidden);
}

void StatusPane::Show() {
    if (style_ & kHidden)
        SetStyle(style_ & ~UINT(kHidden));
}

void StatusPane::Enable() { enabled_ = 1; }

void StatusPane::Disable() { enabled_ = 0; }

const char* StatusPane::GetText() const { return nullptr; }

void StatusPane::SetText(const char*) {}

// Redraws the whole bar, because bits such as kStretch and kKeepLeft also decide where the other
// panes lie.
void StatusPane::SetStyle(UINT style) {
    style_ = style;
    if (bar_)
        bar_->RedrawAll();
}

void StatusPane::OnAdded() {}

void StatusPane::SetRect(const RECT&) {}

void StatusPane::UpdateFont() {}

void StatusPane::OnBarGone() { bar_ = nullptr; }

// A pane squeezed to nothing gets no edge: its lines would stand alone
// between its neighbours.
void StatusPane::Draw(Dc& dc, const RECT& rect) {
    if (isEmpty(rect))
        return;
    if (style_ & kFlat) {
        if (style_ & kShadowLine) {
            Pen shadow(GetSysColor(COLOR_BTNSHADOW), 1, PS_SOLID);
            dc.SelectPen(shadow);
            dc.MoveTo(rect.right - 1, rect.bottom - 1);
            dc.LineTo(rect.right - 1, rect.top);
            dc.RestorePen();
        } else {
            FrameRect(dc.GetDc(), &rect, GetSysColorBrush(COLOR_BTNFACE));
        }
        return;
    }
    COLORREF first = GetSysColor(COLOR_BTNSHADOW);
    COLORREF second = GetSysColor(COLOR_BTNHIGHLIGHT);
    if (style_ & kRaised)
        std::swap(first, second);
    Pen firstPen(first, 1, PS_SOLID);
    Pen secondPen(second, 1, PS_SOLID);
    dc.SelectPen(firstPen);
    dc.MoveTo(rect.left, rect.bottom - 1);
    dc.LineTo(rect.left, rect.top);
    dc.LineTo(rect.right - 1, rect.top);
    dc.RestorePen();
    dc.SelectPen(secondPen);
    // Continues from the top-right corner, where the first pen stopped. LineTo leaves out its end
    // point, so the two pens share no pixel: in a 10 by 5 pane at 0, 0 the first covers (0, 4) up
    // to (0, 0) and on to (8, 0), the second (9, 0) down to (9, 4) and back to (1, 4).
    dc.LineTo(rect.right - 1, rect.bottom - 1);
    dc.LineTo(rect.left, rect.bottom - 1);
    dc.RestorePen();
}

// --- TextStatusPane ---------------------------------------------------------------------

TextStatusPane::TextStatusPane(StatusBar* bar, int id, const char* text, UINT style, int width)
    : StatusPane(bar, id, style), background_(GetSysColor(COLOR_BTNFACE)), text_(text), width_(width) {
    if (bar_)
        bar_->InvalidatePane(id);
}

TextStatusPane::TextStatusPane(StatusBar* bar, int id, UINT style, int width)
    : TextStatusPane(bar, id, String(String::ResourceId(unsigned(id)), static_cast<const Module*>(nullptr)).CStr(),
                     style, width) {}

// Before the bar has its font the text is measured in the stock GUI font
// and the width is not kept: the bar's font decides it once it exists.
int TextStatusPane::GetWidth() const {
    // A width of -1 means still to be measured. With kFitText the text is measured on each call;
    // without it the first result in the bar's font is kept, even when the text changes later.
    if (width_ != -1 && !(style_ & kFitText))
        return width_;
    Font* barFont = bar_ ? bar_->GetBarFont() : nullptr;
    Font stock(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), false);
    DesktopDc desktop;
    desktop.SelectFont(barFont ? *barFont : stock);
    int measured = textWidth(desktop, text_) + 5;
    desktop.RestoreFont();
    if (!barFont)
        return measured;
    width_ = measured;
    return width_;
}

void TextStatusPane::SetText(const char* text) {
    String changed(text);
    if (changed == text_)
        return;
    text_ = changed;
    if (!bar_)
        return;
    // With kFitText a new text means a new width, which can move the other panes; otherwise the
    // pane's own rectangle is enough and goes straight to the screen.
    if (style_ & kFitText)
        bar_->RedrawAll();
    else
        bar_->RedrawPane(id_, false);
}

void TextStatusPane::Draw(Dc& dc, const RECT& rect) {
    // Colours that were not set by hand are read again on each draw, so a change of the system
    // colours shows without the pane being told.
    if (!customBackground_)
        background_ = GetSysColor(COLOR_BTNFACE);
    if (!customText_)
        textColour_ = GetSysColor(COLOR_BTNTEXT);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(IsEnabled() ? textColour_ : GetSysColor(COLOR_BTNSHADOW));
    fill(dc, rect, background_);
    if (!text_.IsEmpty()) {
        RECT textRect{rect.left + 2, rect.top + 1, rect.right - 2, rect.bottom};
        String shown = text_;
        UINT format = DT_EXTERNALLEADING;
        if (style_ & kAlignLeft) {
            if (style_ & kTrimText)
                shown = TrimText(text_, dc, rect.right - rect.left - 2);
        } else {
            format |= (style_ & kAlignRight) ? DT_RIGHT : DT_CENTER;
        }
        dc.DrawText(shown, textRect, format);
    }
    // The edge comes last, since the background fill covers the whole rectangle.
    StatusPane::Draw(dc, rect);
}

// Only the part a left-aligned text may have changed reaches the screen:
// the bar redraws its buffer after every layout anyway.
void TextStatusPane::SetRect(const RECT& rect) {
    if (bar_ && bar_->GetHandle()) {
        RECT part = rect;
        // A left-aligned text keeps its place when the pane's right edge moves. Going from 80 to
        // 120 wide at left 10, the part starts at 10 + 80 - 1 = 89, which takes in the old right
        // edge line. With no earlier size the whole pane is invalidated.
        if ((lastSize_.cx || lastSize_.cy) && (style_ & kAlignLeft))
            part.left = rect.left + std::min<LONG>(lastSize_.cx, rect.right - rect.left) - 1;
        InvalidateRect(bar_->GetHandle(), &part, FALSE);
    }
    lastSize_ = SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void TextStatusPane::ChangeColour(COLORREF& stored, int& custom, int customValue, COLORREF colour) {
    // The flag is set even when the colour stays the same: a colour chosen by hand that equals the
    // system's must still survive a later change of the system colours.
    custom = customValue;
    if (colour == stored)
        return;
    stored = colour;
    if (bar_)
        bar_->RedrawPane(id_, false);
}

void TextStatusPane::SetTextColor(COLORREF colour) { ChangeColour(textColour_, customText_, 1, colour); }

void TextStatusPane::SetBackgroundColor(COLORREF colour) { ChangeColour(background_, customBackground_, 1, colour); }

void TextStatusPane::ResetTextColor() { ChangeColour(textColour_, customText_, 0, GetSysColor(COLOR_BTNTEXT)); }

void TextStatusPane::ResetBackgroundColor() {
    ChangeColour(background_, customBackground_, 0, GetSysColor(COLOR_BTNFACE));
}

// Cuts whole characters: a UTF-8 sequence loses its continuation bytes
// (10xxxxxx) together with its lead byte.
String TextStatusPane::TrimText(const String& text, Dc& dc, int maxWidth) {
    String result = text;
    std::string rest(text.CStr(), text.Length());
    // A text that fits comes back whole, without dots. Otherwise \"Ready\" becomes \"Read...\",
    // then \"Rea...\", until it is narrower than maxWidth. Once no characters are left the loop
    // ends with the dots alone, however wide they are.
    while (textWidth(dc, result) >= maxWidth && !rest.empty()) {
        // For an é, stored as C3 A9, the cut starts at A9, steps back to C3 and removes both
        // bytes.
        size_t cut = rest.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80)
            --cut;
        rest.erase(cut);
        result = String(rest.c_str(), rest.size());
        result += "...";
    }
    return result;
}

// --- BitmapStatusPane ---------------------------------------------------------------------

BitmapStatusPane::BitmapStatusPane(StatusBar* bar, int id, Module*, UINT style) : StatusPane(bar, id, style) {
    picture_ = Dib(MAKEINTRESOURCEW(id), nullptr);
    if (!picture_.IsEmpty())
        UpdateFont();
    if (bar_)
        bar_->InvalidatePane(id);
}

BitmapStatusPane::~BitmapStatusPane() { delete bitmap_; }

int BitmapStatusPane::GetWidth() const { return picture_.GetWidth(); }

// Makes the device bitmap again from picture_, which is kept unchanged. The bar calls this when
// the system colours change, and a blended picture has the old button colour worked into it.
void BitmapStatusPane::UpdateFont() {
    delete bitmap_;
    bitmap_ = nullptr;
    if (picture_.IsEmpty())
        return;
    HBITMAP made = nullptr;
    if (picture_.GetBitsPerPixel() <= 24) {
        made = picture_.CreateDeviceBitmap();
    } else {
        // Above 24 bits per pixel the picture is blended onto a plain background in a copy, so
        // picture_ stays usable for the next time.
        DesktopDc desktop;
        Dib composite(picture_);
        composite.Fill(desktop.GetDeviceCaps(BITSPIXEL) <= 15 ? RGB(0, 128, 128) : GetSysColor(COLOR_BTNFACE));
        composite.Blend(picture_);
        made = composite.CreateDeviceBitmap();
    }
    if (made)
        bitmap_ = new Bitmap(made, 1);
}

void BitmapStatusPane::Draw(Dc& dc, const RECT& rect) {
    StatusPane::Draw(dc, rect);
    fill(dc, rect, GetSysColor(COLOR_BTNFACE));
    if (!bitmap_ || isEmpty(rect))
        return;
    int width = picture_.GetWidth();
    int height = picture_.GetHeight();
    // Centres the picture: one 16 wide in a pane of 100 starts 42 from the left. One larger than
    // the pane gets a negative offset and overhangs on both sides.
    int left = rect.left + (rect.right - rect.left - width) / 2;
    int top = rect.top + (rect.bottom - rect.top - height) / 2;
    dc.DrawTransparentBitmap(RECT{left, top, left + width, top + height}, bitmap_->GetBitmap(), POINT{0, 0},
                             CLR_INVALID);
}

// --- ControlStatusPane ---------------------------------------------------------------------

ControlStatusPane::ControlStatusPane(StatusBar* bar, Window* control, int id, UINT style, int width, int inset)
    : StatusPane(bar, id, style), width_(width), inset_(inset), control_(control) {
    if (control_)
        control_->SetParent(bar);
}

ControlStatusPane::~ControlStatusPane() {
    if (!control_)
        return;
    // The pane owns the control, so its window goes first and then the object. An exception must
    // not leave a destructor, hence the empty handler.
    try {
        control_->Destroy();
    } catch (...) {
    }
    delete control_;
}

int ControlStatusPane::GetWidth() const {
    // The 2 pixels pay for the edge, one on each side, which SetRect takes off again: a control of
    // 100 asks for 102 and is placed 100 wide. A flat pane without a shadow line adds nothing.
    int edge = (style_ & kFlat) && !(style_ & kShadowLine) ? 0 : 2;
    if (width_ != -1)
        return edge + width_;
    // Measured once: the layout itself sizes the control, and a bar that
    // was once too narrow would otherwise leave it 0 wide for good.
    if (measured_ < 0 && control_ && control_->GetHandle()) {
        RECT rect = Window::GetWindowRect(control_->GetHandle());
        measured_ = int(rect.right - rect.left);
    }
    return edge + std::max(measured_, 0);
}

void ControlStatusPane::Hide() {
    if (style_ & kHidden)
        return;
    StatusPane::Hide();
    if (control_ && control_->GetHandle())
        control_->ShowWindow(SW_HIDE);
}

void ControlStatusPane::Show() {
    if (!(style_ & kHidden))
        return;
    StatusPane::Show();
    if (control_ && control_->GetHandle())
        control_->ShowWindow(SW_SHOW);
}

void ControlStatusPane::Enable() {
    enabled_ = 1;
    if (control_ && control_->GetHandle())
        control_->Enable(true);
}

void ControlStatusPane::Disable() {
    enabled_ = 0;
    if (control_ && control_->GetHandle())
        control_->Enable(false);
}

const char* ControlStatusPane::GetText() const {
    // The title is kept in text_ so that the returned pointer outlives this call; the next GetText
    // replaces it.
    text_ = control_ ? control_->GetTitle() : "";
    return text_.CStr();
}

void ControlStatusPane::SetText(const char* text) {
    if (control_)
        control_->SetWindowText(text);
}

void ControlStatusPane::OnAdded() {
    if (!control_)
        return;
    control_->SetParent(bar_);
    // The control's window can be made only once the bar has a window to be its parent. If the bar
    // has none yet, the control is merely made its child here.
    if (!control_->GetHandle() && bar_ && bar_->GetHandle()) {
        control_->Create();
        if (Font* font = bar_->GetBarFont())
            control_->SetFont(font->GetFont(), true);
    }
}

void ControlStatusPane::SetRect(const RECT& rect) {
    if (!control_ || !control_->GetHandle())
        return;
    HWND control = control_->GetHandle();
    if (rect.right <= rect.left) {
        // No room: the control goes as a whole rather than a sliver of it.
        if (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) {
            // Set only when the window was visible, so that the code below does not show a control
            // that something else had hidden.
            hiddenForRoom_ = true;
            ::ShowWindow(control, SW_HIDE);
        }
        return;
    }
    // One pixel on each side is left for the edge, and inset_ more above and below. A pane from
    // 100 to 160 by 2 to 21 with inset 1 puts the control at 101, 4 with a size of 58 by 15.
    MoveWindow(control, rect.left + 1, rect.top + inset_ + 1, rect.right - rect.left - 2,
               rect.bottom - rect.top - 2 * inset_ - 2, TRUE);
    // Room has come back. The flag is cleared in either case, but a pane that Hide has marked in
    // the meantime keeps its control hidden.
    if (hiddenForRoom_) {
        hiddenForRoom_ = false;
        if (!(style_ & kHidden))
            ::ShowWindow(control, SW_SHOW);
    }
}

void ControlStatusPane::UpdateFont() {
    Font* font = bar_ ? bar_->GetBarFont() : nullptr;
    if (control_ && control_->GetHandle() && font)
        control_->SetFont(font->GetFont(), true);
}

// The bar would delete its framework children with it: the control is the
// pane's, so it leaves the bar's children (its window goes with the bar's).
void ControlStatusPane::OnBarGone() {
    if (control_ && control_->GetParent() == bar_)
        control_->SetParent(nullptr);
    // Comes last because it clears bar_, which the comparison above needs.
    StatusPane::OnBarGone();
}

// --- SeparatorStatusPane ---------------------------------------------------------------------

SeparatorStatusPane::SeparatorStatusPane(StatusBar* bar, int id, UINT style, int width)
    : StatusPane(bar, id, style), width_(width) {}

// Does not call the base Draw, so a gap has no edge whatever its style.
void SeparatorStatusPane::Draw(Dc& dc, const RECT& rect) { fill(dc, rect, GetSysColor(COLOR_BTNFACE)); }

// --- StatusBarEnabler ---------------------------------------------------------------------

void StatusBarEnabler::Enable(bool enable) {
    handled = 1;
    StatusPane* pane = bar ? bar->GetPane(int(id)) : nullptr;
    if (!pane)
        return;
    // Acts on a change only. The bar asks again on idle passes, and a pane that already has the
    // wanted state is not repainted for it.
    if (enable && !pane->IsEnabled())
        pane->Enable();
    else if (!enable && pane->IsEnabled())
        pane->Disable();
    else
        return;
    // Enable and Disable do not repaint a pane themselves, so the new text colour needs this.
    bar->InvalidatePane(int(id));
}

void StatusBarEnabler::SetText(const char* text) {
    if (StatusPane* pane = bar ? bar->GetPane(int(id)) : nullptr)
        pane->SetText(text);
}

void StatusBarEnabler::SetCheck(int) {}

} // namespace tyx
