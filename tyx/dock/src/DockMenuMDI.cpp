// The maximised MDI child's minimise, restore and close buttons of the
// dockable menu bar: their geometry, states, painting and mouse handling.

#include "tyx/DockMenuMDI.h"

#include "tyx/Dc.h"
#include "tyx/Gdi.h"
#include "tyx/Links.h"
#include "tyx/Module.h"
#include "tyx/Rect.h"

namespace tyx {

// --- SystemButtonInfo ----------------------------------------------------------------------

SystemButtonInfo::SystemButtonInfo(Module* module) : module(module) {}

SystemButtonInfo::~SystemButtonInfo() { delete bitmap; }

// Takes the resource from the given module, or from the button's own when none is given. Without
// either, or when loading fails, the bitmap held so far stays.
void SystemButtonInfo::LoadBitmap(int resourceId, Module* from) {
    Module* source = from ? from : module;
    if (!source)
        return;
    if (HBITMAP loaded = source->LoadBitmap(MAKEINTRESOURCEW(resourceId))) {
        // The old bitmap goes only once the new handle is there, so a failed load leaves the
        // button with its glyph.
        delete bitmap;
        bitmap = new Bitmap(loaded, 1);
    }
}

// The target bitmap must already be selected into dc: it is asked only for its size, and all
// drawing goes through dc. At 18 by 18 the strokes run from (5, 5) to (13, 13) and from (13, 5) to
// (5, 13); the margin of 5 leaves room for a cross only above 10 pixels a side.
void SystemButtonInfo::DrawCloseGlyph(Dc& dc, Bitmap& target) {
    HDC hdc = dc.GetDc();
    int width = target.GetWidth();
    int height = target.GetHeight();
    RECT all{0, 0, width, height};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(hdc, &all, white);
    DeleteObject(white);
    HPEN pen = CreatePen(PS_SOLID, 2, 0x000000);
    HGDIOBJ previous = SelectObject(hdc, pen);
    MoveToEx(hdc, 5, 5, nullptr);
    LineTo(hdc, width - 5, height - 5);
    MoveToEx(hdc, width - 5, 5, nullptr);
    LineTo(hdc, 5, height - 5);
    // GDI does not delete a pen that is still selected into a DC, so the previous one goes back
    // first.
    SelectObject(hdc, previous);
    DeleteObject(pen);
}

// --- DockMenuMDI ---------------------------------------------------------------------------

TYX_DISPATCH_TOKEN(DockMenuMDI)

void* DockMenuMDI::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

// The links are static because AddLink gets their addresses: these must outlive this call. They
// hold member functions and no instance, so one set serves every DockMenuMDI.
void DockMenuMDI::RegisterEvents() {
    static LinkVoid<DockMenuMDI> paint(&DockMenuMDI::OnPaint);
    static LinkWindowPosChanging<DockMenuMDI> posChanging(&DockMenuMDI::OnWindowPosChanging);
    static LinkButton<DockMenuMDI> buttonDown(&DockMenuMDI::OnLButtonDown);
    static LinkButton<DockMenuMDI> mouseMove(&DockMenuMDI::OnMouseMove);
    static LinkButton<DockMenuMDI> buttonUp(&DockMenuMDI::OnLButtonUp);
    static LinkButton<DockMenuMDI> doubleClick(&DockMenuMDI::OnLButtonDblClk);
    AddLink(WM_PAINT, &paint);
    AddLink(WM_WINDOWPOSCHANGING, &posChanging);
    AddLink(WM_LBUTTONDOWN, &buttonDown);
    AddLink(WM_MOUSEMOVE, &mouseMove);
    AddLink(WM_LBUTTONUP, &buttonUp);
    AddLink(WM_LBUTTONDBLCLK, &doubleClick);
    Window::RegisterEvents();
}

DockMenuMDI::DockMenuMDI(Window* parent, Module* module) : Window(parent, "", module) {
    // The metrics come first, as GetSize computes the window's width and height from them.
    GetButtonMetrics(&buttonWidth_, &buttonHeight_);
    CreateButtons();
    SetBackgroundColor(GetSysColor(COLOR_MENU));
    SIZE size = GetSize();
    Attributes().width = size.cx;
    Attributes().height = size.cy;
}

DockMenuMDI::~DockMenuMDI() = default;

void DockMenuMDI::SetupWindow() { Window::SetupWindow(); }

// The close button loads no resource: its kind makes StretchedGlyph draw the cross at the current
// button size.
void DockMenuMDI::CreateButtons() {
    Module* module = GetModule();
    CountedRef<SystemButtonInfo> minimize(new SystemButtonInfo(module));
    minimize->LoadBitmap(kMinimizeGlyph, nullptr);
    CountedRef<SystemButtonInfo> restore(new SystemButtonInfo(module));
    restore->LoadBitmap(kRestoreGlyph, nullptr);
    CountedRef<SystemButtonInfo> close(new SystemButtonInfo(module));
    close->kind = SystemButtonInfo::kDrawnCross;
    // The order is the index used everywhere else: GetButtonRect and CommandOf must list minimise,
    // restore and close in the same order, or a click would send another button's command.
    buttons_ = {minimize, restore, close};
}

// Buttons take the size of a small caption's buttons; if the system does not hand out its
// non-client metrics, the menu bar button size is used instead. Both outputs are set either way.
void DockMenuMDI::GetButtonMetrics(int* cx, int* cy) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = 500;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 500, &metrics, 0)) {
        *cx = metrics.iSmCaptionWidth;
        *cy = metrics.iSmCaptionHeight;
    } else {
        *cx = GetSystemMetrics(SM_CXMENUSIZE);
        *cy = GetSystemMetrics(SM_CYMENUSIZE);
    }
}

// Only the stored values change here. The window takes the new size at its next
// WM_WINDOWPOSCHANGING, where OnWindowPosChanging asks GetSize again.
void DockMenuMDI::RefreshMetrics() {
    GetButtonMetrics(&buttonWidth_, &buttonHeight_);
    SetBackgroundColor(GetSysColor(COLOR_MENU));
}

// Three buttons and the 2 pixel gap before the close button: a button width of 18 gives 3 * 18 + 2
// = 56.
SIZE DockMenuMDI::GetSize() const { return SIZE{3 * buttonWidth_ + 2, buttonHeight_}; }

// With a width of 18, minimise covers x 0 to 18, restore 18 to 36 and close 38 to 56, whose right
// edge is the width GetSize returns. An unknown index gives an empty rectangle.
RECT DockMenuMDI::GetButtonRect(int index) const {
    int cx = buttonWidth_;
    switch (index) {
    case kMinimize:
        return RECT{0, 0, cx, buttonHeight_};
    case kRestore:
        return RECT{cx, 0, 2 * cx, buttonHeight_};
    case kClose:
        return RECT{2 * cx + 2, 0, 3 * cx + 2, buttonHeight_};
    default:
        return RECT{0, 0, 0, 0};
    }
}

// Looks the button up by its address; one that is not in buttons_ gives an empty rectangle.
RECT DockMenuMDI::GetButtonRectOf(const SystemButtonInfo* button) const {
    for (int index = 0; index < int(buttons_.size()); ++index)
        if (buttons_[size_t(index)].get() == button)
            return GetButtonRect(index);
    return RECT{0, 0, 0, 0};
}

// Gives -1 for a point on no button, such as x = 37 in the gap when buttons are 18 wide. Disabled
// buttons are hit too, so the mouse handlers ask IsButtonEnabled themselves.
int DockMenuMDI::HitButton(const POINT* client) const {
    for (int index = 0; index < kButtonCount; ++index)
        if (Rect(GetButtonRect(index)).Contains(*client))
            return index;
    return -1;
}

// Null for an index out of range, -1 included. The state setters rely on this and ignore such an
// index.
SystemButtonInfo* DockMenuMDI::GetButton(int index) const {
    return index >= 0 && index < int(buttons_.size()) ? buttons_[size_t(index)].get() : nullptr;
}

UINT DockMenuMDI::CommandOf(int index) {
    static constexpr UINT commands[kButtonCount] = {SC_MINIMIZE, SC_RESTORE, SC_CLOSE};
    return index >= 0 && index < kButtonCount ? commands[index] : 0;
}

// UpdateWindow paints before it returns, so a press or release shows at once, even when a command
// follows in the same handler. Without a window nothing is painted, but the caller's state change
// stands and shows at the first paint.
void DockMenuMDI::InvalidateButton(int index) {
    HWND own = Window::GetHandle();
    if (!own)
        return;
    RECT rect = GetButtonRect(index);
    InvalidateRect(own, &rect, TRUE);
    UpdateWindow(own);
}

void DockMenuMDI::SetSystemButtonState(int index, bool enabled) {
    if (SystemButtonInfo* button = GetButton(index)) {
        button->enabled = enabled;
        InvalidateButton(index);
    }
}

// Leaves the other buttons alone: OnMouseMove calls ReleaseAll first to keep a single button
// pressed.
void DockMenuMDI::SetButtonPressed(int index, bool pressed) {
    if (SystemButtonInfo* button = GetButton(index)) {
        button->pressed = pressed;
        InvalidateButton(index);
    }
}

void DockMenuMDI::TogglePressed(int index) {
    if (SystemButtonInfo* button = GetButton(index))
        SetButtonPressed(index, !button->pressed);
}

// Each button that is reset repaints at once, so those not pressed are skipped.
void DockMenuMDI::ReleaseAll() {
    for (int index = 0; index < int(buttons_.size()); ++index)
        if (buttons_[size_t(index)]->pressed)
            SetButtonPressed(index, false);
}

int DockMenuMDI::FindPressed() const {
    for (int index = 0; index < int(buttons_.size()); ++index)
        if (buttons_[size_t(index)]->pressed)
            return index;
    return -1;
}

bool DockMenuMDI::IsButtonEnabled(int index) const {
    SystemButtonInfo* button = GetButton(index);
    return button && button->enabled;
}

// Does nothing without a child. The command carries the cursor's screen position, as WM_SYSCOMMAND
// expects, and SendMessageW returns only when the child has handled it, so callers finish their
// own state first.
void DockMenuMDI::ExecuteButton(int index) {
    if (!child_ || !GetButton(index))
        return;
    POINT cursor{};
    Window::GetCursorPos(&cursor);
    ::SendMessageW(child_->Window::GetHandle(), WM_SYSCOMMAND, CommandOf(index), MAKELPARAM(cursor.x, cursor.y));
}

// With a null child the buttons keep their states, and ExecuteButton has no one to send to.
void DockMenuMDI::SetChild(Window* child) {
    child_ = child;
    UpdateButtonStates();
}

void DockMenuMDI::UpdateButtonStates() {
    if (!child_)
        return;
    // A maximised MDI child is always offered all three commands.
    SetCloseState(true);
    SetRestoreState(true);
    SetMinimizeState(true);
}

void DockMenuMDI::Show() {
    visible_ = true;
    Window::ShowWindow(SW_SHOW);
}

void DockMenuMDI::Hide() {
    visible_ = false;
    Window::ShowWindow(SW_HIDE);
}

// --- Painting ------------------------------------------------------------------------------

void DockMenuMDI::OnPaint() {
    PaintDc dc(Window::GetHandle());
    PaintButtons(dc);
}

void DockMenuMDI::PaintButtons(Dc& dc) {
    for (int index = 0; index < int(buttons_.size()); ++index) {
        SystemButtonInfo* button = buttons_[size_t(index)].get();
        if (button->enabled)
            DrawButton(dc, index);
        else
            DrawDisabledButton(dc, index);
        // The frame comes after the face: DrawDisabledButton fills the whole rectangle and would
        // paint over a frame drawn earlier.
        RECT rect = GetButtonRect(index);
        if (button->pressed)
            DrawSunkenFrame(dc, rect);
        else
            DrawRaisedFrame(dc, rect);
    }
}

// Returns a new bitmap of the button's size, which the caller must delete. The index must be
// valid, since the button is used unchecked. A button with neither cross nor bitmap yields a plain
// button face.
HBITMAP DockMenuMDI::StretchedGlyph(Dc& dc, int index) {
    SystemButtonInfo* button = GetButton(index);
    int cx = buttonWidth_;
    int cy = buttonHeight_;
    HDC screen = dc.GetDc();
    HBITMAP source = nullptr;
    HBITMAP drawn = nullptr;
    if (button->kind & SystemButtonInfo::kDrawnCross) {
        // Made from the target DC and not from the memory DC: a new memory DC holds a monochrome
        // bitmap, and a bitmap compatible with it would have no colours.
        drawn = CreateCompatibleBitmap(screen, cx, cy);
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ previous = SelectObject(memory, drawn);
        Dc target(memory);
        Bitmap cross(drawn, 0);
        SystemButtonInfo::DrawCloseGlyph(target, cross);
        // A bitmap can be selected into only one DC at a time, so the cross leaves this one before
        // it is selected into the copying DC below.
        SelectObject(memory, previous);
        DeleteDC(memory);
        source = drawn;
    } else if (button->bitmap) {
        source = button->bitmap->GetBitmap();
    }
    HBITMAP stretched = CreateCompatibleBitmap(screen, cx, cy);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    HGDIOBJ previousTo = SelectObject(to, stretched);
    RECT all{0, 0, cx, cy};
    FillRect(to, &all, GetSysColorBrush(COLOR_BTNFACE));
    if (source) {
        BITMAP info{};
        GetObjectW(source, sizeof info, &info);
        HGDIOBJ previousFrom = SelectObject(from, source);
        // Black glyphs on white: shrinking keeps every black line.
        SetStretchBltMode(to, BLACKONWHITE);
        // The glyph's own size is the source area, so a 12 by 12 resource fills an 18 by 18
        // button; the drawn cross already has that size and is copied one to one.
        StretchBlt(to, 0, 0, cx, cy, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        SelectObject(from, previousFrom);
    }
    SelectObject(to, previousTo);
    DeleteDC(from);
    DeleteDC(to);
    // Just the cross made here is deleted. A loaded glyph still belongs to its button.
    if (drawn)
        DeleteObject(drawn);
    return stretched;
}

void DockMenuMDI::DrawButton(Dc& dc, int index) {
    RECT rect = GetButtonRect(index);
    RECT face = rect;
    OffsetRect(&face, 1, 1);
    FillRect(dc.GetDc(), &face, GetSysColorBrush(COLOR_BTNFACE));
    HBITMAP glyph = StretchedGlyph(dc, index);
    dc.DrawTransparentBitmap(POINT{rect.left, rect.top}, glyph, CLR_INVALID);
    DeleteObject(glyph);
}

void DockMenuMDI::DrawDisabledButton(Dc& dc, int index) {
    RECT rect = GetButtonRect(index);
    COLORREF previous = SetBkColor(dc.GetDc(), GetSysColor(COLOR_BTNFACE));
    HBITMAP glyph = StretchedGlyph(dc, index);
    SetBkColor(dc.GetDc(), previous);
    FillRect(dc.GetDc(), &rect, GetSysColorBrush(COLOR_BTNFACE));
    dc.DrawDisabledBitmap(POINT{rect.left, rect.top}, glyph, CLR_INVALID, CLR_INVALID);
    DeleteObject(glyph);
}

namespace {

// Three one-pixel polylines of three points each, in their colours.
void drawFrame(HDC dc, const COLORREF (&colours)[3], const POINT (&lines)[3][3]) {
    // Later lines cover earlier ones where they meet, so the order of the arrays decides the
    // corner pixels.
    for (int line = 0; line < 3; ++line) {
        HPEN pen = CreatePen(PS_SOLID, 1, colours[line]);
        HGDIOBJ previous = SelectObject(dc, pen);
        Polyline(dc, lines[line], 3);
        SelectObject(dc, previous);
        DeleteObject(pen);
    }
}

} // namespace

// For a button from (0, 0) to (18, 18): highlight along the left and top edges, black along x = 17
// and y = 17, and shadow one pixel further in, along x = 16 and y = 16.
void DockMenuMDI::DrawRaisedFrame(Dc& dc, const RECT& r) {
    const COLORREF colours[3] = {GetSysColor(COLOR_3DHILIGHT), 0x000000, GetSysColor(COLOR_3DSHADOW)};
    const POINT lines[3][3] = {{{r.left, r.bottom}, {r.left, r.top}, {r.right, r.top}},
                               {{r.right - 1, r.top + 1}, {r.right - 1, r.bottom - 1}, {r.left + 1, r.bottom - 1}},
                               {{r.left + 2, r.bottom - 2}, {r.right - 2, r.bottom - 2}, {r.right - 2, r.top + 2}}};
    drawFrame(dc.GetDc(), colours, lines);
}

// The light is reversed: black on the left and top, highlight on the right and bottom. The shadow
// lies inside the left and top edges, along x = 1 and y = 1 for a button at the origin.
void DockMenuMDI::DrawSunkenFrame(Dc& dc, const RECT& r) {
    const COLORREF colours[3] = {0x000000, GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DSHADOW)};
    const POINT lines[3][3] = {{{r.left, r.bottom}, {r.left, r.top}, {r.right, r.top}},
                               {{r.right - 1, r.top + 1}, {r.right - 1, r.bottom - 1}, {r.left + 1, r.bottom - 1}},
                               {{r.left + 1, r.bottom - 1}, {r.left + 1, r.top + 1}, {r.right - 1, r.top + 1}}};
    drawFrame(dc.GetDc(), colours, lines);
}

// --- Mouse -----------------------------------------------------------------------------------

void DockMenuMDI::OnWindowPosChanging(WINDOWPOS* position) {
    // Overwrites whatever size was asked for, so a caller can move this window but not resize it;
    // a new size has to come through the button metrics.
    SIZE size = GetSize();
    position->cx = size.cx;
    position->cy = size.cy;
}

void DockMenuMDI::OnLButtonDown(UINT, POINT client) {
    int hit = HitButton(&client);
    if (hit != -1 && IsButtonEnabled(hit))
        SetButtonPressed(hit, true);
    // Captured even when no button was hit, so that moves outside the window and the release still
    // arrive here.
    SetCapture(Window::GetHandle());
}

void DockMenuMDI::OnMouseMove(UINT flags, POINT client) {
    HWND own = Window::GetHandle();
    RECT area = GetClientRect(own);
    if (!PtInRect(&area, client)) {
        // Leaving the window drops the press and the capture, so a release outside runs nothing.
        // If the mouse comes back with the button held, the code below presses and captures again.
        ReleaseAll();
        if (GetCapture() == own)
            Window::ReleaseCapture();
        return;
    }
    if (!(flags & MK_LBUTTON))
        return;
    int hit = HitButton(&client);
    // Sliding with the button held moves the press: from minimise to close, hit is 2 and
    // FindPressed 0, so minimise is released and close pressed. Over the gap or a disabled button
    // the earlier press stays.
    if (hit != -1 && IsButtonEnabled(hit) && hit != FindPressed()) {
        ReleaseAll();
        SetButtonPressed(hit, true);
    }
    SetCapture(own);
}

void DockMenuMDI::OnLButtonUp(UINT, POINT) {
    // Read before ReleaseAll, which wipes the mark that tells which command to run.
    int pressed = FindPressed();
    ReleaseAll();
    if (GetCapture() == Window::GetHandle())
        Window::ReleaseCapture();
    if (pressed != -1)
        ExecuteButton(pressed);
}

// Windows sends this message in place of the second button down, so the command runs from here.
// The two toggles flash the button and leave it as it was; the release that follows finds nothing
// pressed and does not run the command again.
void DockMenuMDI::OnLButtonDblClk(UINT, POINT client) {
    int hit = HitButton(&client);
    if (hit == -1 || !IsButtonEnabled(hit))
        return;
    TogglePressed(hit);
    TogglePressed(hit);
    ExecuteButton(hit);
}

} // namespace tyx
