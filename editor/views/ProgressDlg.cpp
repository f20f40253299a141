/*
 * Shows running tasks as rows with a text, a segmented progress bar and a cancel button, inside a
 * dockable pane. The pane creates the list, gives it a font and stretches it over its client area;
 * the resulting size message makes the list build row pictures for its width. Each paint puts a
 * row together in an off-screen buffer and copies it over in one go. Row pictures and buffer live
 * in a resource object that lists share. A press on a cancel button is tracked by row index until
 * the button goes up, the mouse leaves or the task is removed.
 */
#include "views/ProgressDlg.h"

#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"

#include "helioscribe/system/Utf.h"
#include "hsres/Resources.h"

#include "tyx/Dc.h"
#include "tyx/Gdi.h"
#include "tyx/Links.h"
#include "tyx/String.h"

#include <algorithm>
#include <cmath>

// --- ProgressListResources -------------------------------------------------------------

namespace {

// These are steps per channel for Lighter and Darker, not colours to draw with. A COLORREF holds
// blue, green, red from the high byte down, so 0x222525 raises red and green by 0x25 and blue by
// 0x22.
constexpr COLORREF kShade = 0x303030;
constexpr COLORREF kRaiseNormal = 0x222525;
constexpr COLORREF kRaiseGrey = 0x0F0F0F;
constexpr COLORREF kButtonShadow = 0x232323;
// The background of a row without its picture.
constexpr COLORREF kPlainRow = 0xF4F4F4;

int channel(COLORREF colour, int shift) { return int((colour >> shift) & 0xFF); }

// Each channel is clamped on its own, so none carries into its neighbour. 0xF4F4F4 less 0x303030
// gives 0xC4C4C4, while 0xF4 plus 0x25 stops at 0xFF.
COLORREF stepChannels(COLORREF colour, COLORREF delta, int sign) {
    COLORREF out = 0;
    for (int shift : {0, 8, 16}) out |= COLORREF(std::clamp(channel(colour, shift) + sign * channel(delta, shift), 0, 255)) << shift;
    return out;
}

void fillRect(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

SIZE bitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return SIZE{};
    return SIZE{info.bmWidth, std::abs(info.bmHeight)};
}

// The one place where the shared pointer lives; Shared fills it and Install exchanges it.
std::shared_ptr<ProgressListResources>& sharedResources() {
    static std::shared_ptr<ProgressListResources> resources;
    return resources;
}

} // namespace

COLORREF ProgressListResources::Lighter(COLORREF colour, COLORREF delta) { return stepChannels(colour, delta, 1); }

COLORREF ProgressListResources::Darker(COLORREF colour, COLORREF delta) { return stepChannels(colour, delta, -1); }

COLORREF ProgressListResources::GreyOf(COLORREF colour) {
    // The weights add up to just under 1, and the result is tinted by taking 5 from red and adding
    // 5 to green and blue. A grey of 244 gives v = 243 and so RGB(238, 248, 248).
    const int v = int(0.5141364 * GetRValue(colour) + 0.3238786 * GetGValue(colour) + 0.16036376 * GetBValue(colour));
    return RGB(std::clamp(v - 5, 0, 255), std::clamp(v + 5, 0, 255), std::clamp(v + 5, 0, 255));
}

// The surface takes over the picture and deletes it in Release. The bitmap selected before is
// kept, because it has to go back before the DC is deleted.
void ProgressListResources::Surface::Select(HDC screen, HBITMAP picture) {
    dc = CreateCompatibleDC(screen);
    bitmap = picture;
    previous = SelectObject(dc, bitmap);
}

// The order matters: GDI does not delete a bitmap that is still selected into a DC. Resetting the
// members at the end makes a second Release harmless.
void ProgressListResources::Surface::Release() {
    if (dc) {
        SelectObject(dc, previous);
        DeleteDC(dc);
    }
    if (bitmap) DeleteObject(bitmap);
    *this = Surface{};
}

// Takes ownership of both bitmaps, either of which may be null. Without a row picture a plain
// strip one pixel wide stands in, at the height rowHeight_ already has; otherwise the picture sets
// the row height.
ProgressListResources::ProgressListResources(HBITMAP row, HBITMAP cancel) {
    HDC screen = GetDC(nullptr);
    if (!row) {
        row = CreateCompatibleBitmap(screen, 1, rowHeight_);
        row_.Select(screen, row);
        fillRect(row_.dc, RECT{0, 0, 1, rowHeight_}, kPlainRow);
    } else {
        rowHeight_ = bitmapSize(row).cy;
        row_.Select(screen, row);
    }
    // Measured from the bitmap as passed in, so a null one leaves the size at 0 by 0 although a 1
    // by 1 bitmap is selected in its place.
    cancelSize_ = bitmapSize(cancel);
    cancel_.Select(screen, cancel ? cancel : CreateCompatibleBitmap(screen, 1, 1));
    ReleaseDC(nullptr, screen);
}

ProgressListResources::~ProgressListResources() {
    for (Surface* surface : {&row_, &cancel_, &normal_, &grey_, &buffer_}) surface->Release();
}

std::shared_ptr<ProgressListResources> ProgressListResources::Shared() {
    std::shared_ptr<ProgressListResources>& resources = sharedResources();
    // Made at the first request and kept from then on. After Install with null, the next request
    // makes a new set.
    if (!resources) {
        tyx::Module* module = currentModule();
        resources = std::make_shared<ProgressListResources>(
            module ? module->LoadBitmap(MAKEINTRESOURCEW(IDB_TASK_ROW)) : nullptr,
            module ? module->LoadBitmap(MAKEINTRESOURCEW(IDB_TASK_CANCEL)) : nullptr);
    }
    return resources;
}

std::shared_ptr<ProgressListResources> ProgressListResources::Install(
    std::shared_ptr<ProgressListResources> resources) {
    // The swap leaves the former set in the parameter, which is returned so that the caller can
    // put it back later.
    std::swap(sharedResources(), resources);
    return resources;
}

void ProgressListResources::BuildRowBitmaps(int width) {
    if (width < 1) return;
    // Only the three surfaces that depend on the width are remade; row_ and cancel_ remain as
    // sources. A width below 1 has already returned and leaves the old pictures in use.
    for (Surface* surface : {&normal_, &grey_, &buffer_}) surface->Release();
    rowWidth_ = width;
    HDC screen = GetDC(nullptr);
    // The bitmaps are made compatible with the screen. A fresh memory DC would yield monochrome
    // ones.
    for (Surface* surface : {&normal_, &grey_, &buffer_})
        surface->Select(screen, CreateCompatibleBitmap(screen, width, rowHeight_));
    ReleaseDC(nullptr, screen);

    for (int y = 0; y < rowHeight_; ++y) {
        // Only the leftmost column of the row picture is read, and each of its pixels becomes a
        // line across the full width.
        const COLORREF colour = GetPixel(row_.dc, 0, y);
        const RECT line{0, y, width, y + 1};
        fillRect(normal_.dc, line, colour);
        fillRect(grey_.dc, line, GreyOf(colour));
    }
    // Framing comes after the fill because it shades the pixels it finds there.
    FrameRow(normal_.dc, kRaiseNormal);
    FrameRow(grey_.dc, kRaiseGrey);
}

// The progress box's frame: a dark top and left edge, a light bottom and
// right edge; then the dotted separator along the row's bottom.
void ProgressListResources::FrameRow(HDC row, COLORREF raise) {
    // The edges at xr and yb belong to the frame. The four loops are cut so that each edge pixel
    // is written once; a corner done twice would be shaded twice.
    const int x0 = kMarginLeft, y0 = kMarginTop, xr = rowWidth_ - kMarginRight, yb = rowHeight_ - kMarginBottom;
    if (xr > x0 && yb > y0) {
        // The row has one colour along a line, so one pixel serves a horizontal edge. The vertical
        // edges read each pixel, since the colour may change with the height.
        const COLORREF top = Darker(GetPixel(row, x0, y0), kShade);
        for (int x = x0; x < xr; ++x) SetPixelV(row, x, y0, top);
        const COLORREF bottom = Lighter(GetPixel(row, x0, yb), raise);
        for (int x = x0; x <= xr; ++x) SetPixelV(row, x, yb, bottom);
        for (int y = y0 + 1; y < yb; ++y) SetPixelV(row, x0, y, Darker(GetPixel(row, x0, y), kShade));
        for (int y = y0; y < yb; ++y) SetPixelV(row, xr, y, Lighter(GetPixel(row, xr, y), raise));
    }
    for (int x = 1; x < rowWidth_; x += 2)
        SetPixelV(row, x, rowHeight_ - 1, Darker(GetPixel(row, x, rowHeight_ - 1), kShade));
}

// --- ProgressListWindow -------------------------------------------------------------------

TYX_DISPATCH_TOKEN(ProgressListWindow)

void* ProgressListWindow::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : ListWindow::CastTo(token);
}

void ProgressListWindow::RegisterEvents() {
    // The links are static because AddLink is given their addresses, which must remain valid after
    // this function returns.
    static tyx::LinkButton<ProgressListWindow> leftDown(&ProgressListWindow::OnLeftButtonDown);
    static tyx::LinkButton<ProgressListWindow> leftUp(&ProgressListWindow::OnLeftButtonUp);
    static tyx::LinkVoid_WHWND<ProgressListWindow> setFocus(&ProgressListWindow::OnListSetFocus);
    static tyx::LinkVoid_WHWND<ProgressListWindow> killFocus(&ProgressListWindow::OnListKillFocus);
    static tyx::LinkSize<ProgressListWindow> size(&ProgressListWindow::OnListSize);
    static tyx::LinkEraseBkgnd<ProgressListWindow> erase(&ProgressListWindow::OnListEraseBackground);
    static tyx::LinkParamL<ProgressListWindow> setFont(&ProgressListWindow::OnSetFont);
    AddLink(WM_LBUTTONDOWN, &leftDown);
    AddLink(WM_LBUTTONUP, &leftUp);
    AddLink(WM_SETFOCUS, &setFocus);
    AddLink(WM_KILLFOCUS, &killFocus);
    AddLink(WM_SIZE, &size);
    AddLink(WM_ERASEBKGND, &erase);
    AddLink(WM_SETFONT, &setFont);
    ListWindow::RegisterEvents();
}

ProgressListWindow::ProgressListWindow(tyx::Window* parent, int id, DWORD style)
    : ListWindow(parent, id, style), resources_(ProgressListResources::Shared()) {}

ProgressListWindow::~ProgressListWindow() { delete font_; }

void ProgressListWindow::AddTask(hssdk::Progress* task) {
    // The row refers to the task by pointer and painting calls through it, so the task has to
    // exist until RemoveTask has taken it out.
    AddItem(task);
    RepaintRow(GetItemCount() - 1);
}

void ProgressListWindow::RefreshTask(hssdk::Progress* task) { RepaintRow(IndexOf(task)); }

bool ProgressListWindow::RemoveTask(hssdk::Progress* task) {
    const int row = IndexOf(task);
    if (row < 0) return false;
    // The press is remembered as an index, which must follow the rows. With row 3 tracked,
    // removing row 1 makes it 2, and removing row 3 itself ends the press without cancelling
    // anything.
    if (row == trackedRow_) {
        tracking_ = pressed_ = 0;
        trackedRow_ = -1;
    } else if (row < trackedRow_) {
        --trackedRow_;
    }
    RemoveItem(row);
    return true;
}

void ProgressListWindow::RepaintRow(int row) {
    const RECT rect = GetItemRect(row);
    if (IsRectEmpty(&rect) || !GetHandle()) return;
    InvalidateRect(GetHandle(), &rect, FALSE);
    // Paints at once instead of waiting for the message loop, so progress shows even if the caller
    // goes on working.
    UpdateWindow(GetHandle());
}

RECT ProgressListWindow::GetCancelButtonRect(const RECT& row) const {
    const RECT list = GetClientRect(GetHandle());
    const SIZE size = resources_->CancelSize();
    // The button hangs on the list's right edge, not on the row's: a client 300 wide puts its left
    // side at 279. The result is in client coordinates.
    const int left = list.right - 21;
    const int top = row.top + ProgressListResources::kMarginTop + 1;
    return RECT{left, top, left + size.cx, top + size.cy};
}

bool ProgressListWindow::OnButton(int row, POINT point) const {
    auto* task = static_cast<hssdk::Progress*>(GetItem(row));
    // A task that cannot be cancelled, or already is, has no active button. PaintItem draws the
    // button under the same condition.
    if (!task || !task->isCancelable() || task->isCancelled()) return false;
    const RECT rect = GetItemRect(row);
    if (IsRectEmpty(&rect)) return false;
    RECT button = GetCancelButtonRect(rect);
    // PtInRect leaves out the right and bottom edges. The extra pixel takes in the shadow that
    // DrawCancelButton draws just outside the picture.
    ++button.right;
    ++button.bottom;
    return PtInRect(&button, point) != FALSE;
}

std::string ProgressListWindow::FitText(const std::string& text, HDC dc, int limit) {
    std::wstring wide = helioscribe::system::utf8ToWide(text);
    auto extent = [dc](const std::wstring& s) {
        SIZE size{};
        GetTextExtentPoint32W(dc, s.c_str(), int(s.size()), &size);
        return int(size.cx);
    };
    // Text must be narrower than the limit, not equal to it. At 10 pixels a character and a limit
    // of 75, "abcdefgh" measures 80 and is cut to "abc ...", which measures 70. If nothing fits,
    // the dots alone are returned.
    if (extent(wide) < limit) return text;
    const std::wstring dots = L" ...";
    while (!wide.empty()) {
        // Whole characters: a surrogate pair goes as one.
        wide.pop_back();
        if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
        if (extent(wide + dots) < limit) break;
    }
    return helioscribe::system::wideToUtf8(wide + dots);
}

std::string ProgressListWindow::ShownText(hssdk::Progress* task) {
    const char* raw = task ? task->getText() : nullptr;
    std::string text = raw ? raw : "";
    if (!task || !task->isCancelled()) return text;
    // From the application's module, else from the program's own string
    // table.
    tyx::Module* module = currentModule();
    std::string shown = module ? module->LoadString(IDS_TASK_CANCELLING).CStr() : "";
    if (shown.empty()) shown = tyx::String::Load(IDS_TASK_CANCELLING, static_cast<const tyx::Module*>(nullptr)).CStr();
    // The text is put in by plain replacement, so percent signs in a task's text have no effect. A
    // string without the marker gives the task's text unchanged.
    const size_t at = shown.find("%s");
    if (at == std::string::npos) return text;
    return shown.replace(at, 2, text);
}

int ProgressListWindow::FilledSegments(float progress, int width) {
    if (width <= 0) return 0;
    // The width is rounded up to whole steps of 8, so the last segment may be cut short. A width
    // of 100 gives 13 segments, and a progress of 0.5 fills floor(6.5 + 0.5) = 7 of them.
    const int segments = (width + 7) / 8;
    const double p = std::clamp(double(progress), 0.0, 1.0);
    return int(std::floor(p * segments + 0.5));
}

void ProgressListWindow::DrawCancelButton(HDC dc, const RECT& button, bool pressed) const {
    const int width = button.right - button.left, height = button.bottom - button.top;
    // A pressed button sits one pixel lower and has no shadow, which makes it look pushed in.
    BitBlt(dc, button.left, button.top + (pressed ? 1 : 0), width, height, resources_->CancelPicture(), 0, 0, SRCCOPY);
    if (pressed) return;
    for (int y = button.top + 1; y < button.bottom; ++y)
        SetPixelV(dc, button.right, y, ProgressListResources::Darker(GetPixel(dc, button.right, y), kButtonShadow));
    for (int x = button.left + 1; x <= button.right; ++x)
        SetPixelV(dc, x, button.bottom, ProgressListResources::Darker(GetPixel(dc, x, button.bottom), kButtonShadow));
}

void ProgressListWindow::PaintItem(int action, tyx::Dc& dc, RECT& rect, tyx::ListItem* item) {
    if ((action != kPaint && action != kSelectionChanged) || !item) return;
    auto* task = static_cast<hssdk::Progress*>(item->data);
    GdiFlush();
    const ProgressListResources& res = *resources_;
    const RECT list = GetClientRect(GetHandle());
    const int rowHeight = res.RowHeight();
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The buffer and row pictures come from BuildRowBitmaps, so that must have run before a row is
    // painted.
    HDC buffer = res.Buffer();
    HDC background = (item->flags & tyx::ListItem::kSelected) ? res.NormalRow() : res.GreyRow();
    BitBlt(buffer, 0, 0, width, height, background, 0, 0, SRCCOPY);

    // The text, in the row's own coordinates.
    HGDIOBJ oldFont = font_ ? SelectObject(buffer, font_->GetFont()) : nullptr;
    SetBkMode(buffer, TRANSPARENT);
    SetTextColor(buffer, RGB(0, 0, 0));
    // The text stops 35 pixels short of the right edge, which keeps it clear of the cancel button
    // starting at 21.
    RECT text{rect.left + 10, 6, list.right - 35 - list.left, rowHeight};
    if (task) {
        // FitText wants less than its limit, so the 2 lets text run one pixel past the rectangle:
        // 200 wide gives a limit of 202 and text up to 201. DT_NOCLIP keeps that pixel visible.
        const std::wstring shown =
            helioscribe::system::utf8ToWide(FitText(ShownText(task), buffer, (text.right - text.left) + 2));
        DrawTextW(buffer, shown.c_str(), int(shown.size()), &text, DT_NOCLIP | DT_EXTERNALLEADING);
    }
    // The font must leave the buffer here, because OnSetFont may delete it later and the buffer
    // outlives this call.
    if (oldFont) SelectObject(buffer, oldFont);

    // The progress bar: segments 6 pixels wide every 8 pixels.
    const RECT box{list.left + ProgressListResources::kMarginLeft + 2, ProgressListResources::kMarginTop + 2,
                   list.right - 2 - ProgressListResources::kMarginRight,
                   rowHeight - ProgressListResources::kMarginBottom - 1};
    if (task) {
        const int filled = FilledSegments(task->getProgress(), box.right - box.left);
        HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_ACTIVECAPTION));
        for (int i = 0; i < filled; ++i) {
            // Only the last segment can reach past the box. In a box 100 wide, segment 12 starts
            // at 96 and is cut from 102 to 100.
            RECT segment{box.left + 8 * i, box.top, std::min<LONG>(box.left + 8 * i + 6, box.right), box.bottom};
            FillRect(buffer, &segment, brush);
        }
        DeleteObject(brush);
    }

    if (task && task->isCancelable() && !task->isCancelled()) {
        RECT button = GetCancelButtonRect(rect);
        // The button rectangle is in client coordinates, while the buffer starts at the row's own
        // corner.
        OffsetRect(&button, -rect.left, -rect.top);
        const int row = IndexOf(task);
        DrawCancelButton(buffer, button, pressed_ && tracking_ && row == trackedRow_);
    }
    BitBlt(dc.GetDc(), rect.left, rect.top, width, height, buffer, 0, 0, SRCCOPY);
}

void ProgressListWindow::MeasureItem(tyx::ListItem* item) {
    item->height = resources_->RowHeight();
    item->width = resources_->RowWidth();
}

bool ProgressListWindow::PreTranslateMessage(MSG* msg) {
    if (ListWindow::PreTranslateMessage(msg)) return true;
    // Only key presses meant for the list itself are taken over; the rest goes back to the caller
    // unhandled.
    if (msg->message != WM_KEYDOWN || msg->hwnd != GetHandle()) return false;
    // The list takes its keys ahead of the pane's dialog navigation, but
    // not ahead of the main frame's accelerators.
    if (auto* pane = dynamic_cast<tyx::DockControlInterface*>(GetParent()); pane && pane->FramePreTranslate(msg))
        return true;
    // Returning true ends the message's way through the loop, so translation and dispatch have to
    // happen here or the key would be lost.
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return true;
}

void ProgressListWindow::OnLeftButtonDown(UINT keys, POINT point) {
    if (GetFocus() != GetHandle()) SetFocus(GetHandle());
    ListWindow::OnLButtonDown(keys, point);
    // A press already being tracked is left as it is.
    if (tracking_) return;
    const int row = HitTest(point);
    if (!OnButton(row, point)) return;
    tracking_ = pressed_ = 1;
    trackedRow_ = row;
    RepaintRow(row);
}

void ProgressListWindow::OnMouseMove(POINT point) {
    ListWindow::OnMouseMove(point);
    if (!tracking_ || GetCapture() != GetHandle() || trackedRow_ < 0 || trackedRow_ >= GetItemCount()) return;
    // Sliding off the button releases it visually but keeps the tracking, so sliding back presses
    // it again. The row is repainted only when that state changes.
    const int pressed = OnButton(trackedRow_, point) ? 1 : 0;
    if (pressed == pressed_) return;
    pressed_ = pressed;
    RepaintRow(trackedRow_);
}

// Only the button that was pressed cancels, and only when the button goes
// up on it.
void ProgressListWindow::OnLeftButtonUp(UINT keys, POINT point) {
    if (tracking_) {
        const int tracked = trackedRow_;
        // The press is ended and the row repainted before cancel() is called, so whatever that
        // call sets off finds no tracked row.
        tracking_ = pressed_ = 0;
        trackedRow_ = -1;
        RepaintRow(tracked);
        const int row = HitTest(point);
        if (row == tracked && OnButton(row, point))
            if (auto* task = static_cast<hssdk::Progress*>(GetItem(row))) task->cancel();
    }
    HandleMouseLeave(keys, point);
}

void ProgressListWindow::OnMouseLeave() {
    ListWindow::OnMouseLeave();
    // Leaving the list drops the press without cancelling the task.
    if (tracking_) {
        const int tracked = trackedRow_;
        tracking_ = pressed_ = 0;
        trackedRow_ = -1;
        RepaintRow(tracked);
    }
}

void ProgressListWindow::OnListSetFocus(HWND) { ShowFocusRect(); }

// A pressed cancel button stays pressed while the focus moves (a click
// into an inactive pane moves it); only the button going up or the mouse
// leaving ends it.
void ProgressListWindow::OnListKillFocus(HWND) {
    HideFocusRect();
    DefaultHandler();
}

void ProgressListWindow::OnListSize(UINT type, SIZE size) {
    // At 30 pixels or less the earlier row pictures stay. Above that they are remade first, so
    // that the repaint uses the new width.
    if (size.cx > 30) {
        resources_->BuildRowBitmaps(size.cx);
        RefreshItems(nullptr);
        InvalidateRect(GetHandle(), nullptr, TRUE);
    }
    OnSize(type, size);
}

// The rows paint themselves; only the strip below the last one is filled.
BOOL ProgressListWindow::OnListEraseBackground(HDC dc) {
    RECT clip{};
    GetClipBox(dc, &clip);
    int top = 0;
    if (const int count = GetItemCount(); count > 0) {
        const RECT last = GetItemRect(count - 1);
        if (IsRectEmpty(&last)) return TRUE;
        top = last.bottom;
    }
    // With the last row ending at 120 and a clip box from 0 to 200, only 120 to 200 is filled.
    // Leaving the rows out avoids flicker.
    clip.top = std::max<LONG>(clip.top, top);
    if (clip.bottom > clip.top) fillRect(dc, clip, GetBackgroundColour());
    return TRUE;
}

LRESULT ProgressListWindow::OnSetFont(WPARAM font, LPARAM redraw) {
    // A null handle keeps the present font; the items are refreshed either way.
    if (font) {
        delete font_;
        font_ = new tyx::Font(reinterpret_cast<HFONT>(font), false);
    }
    if (redraw) {
        InvalidateRect(GetHandle(), nullptr, TRUE);
        UpdateWindow(GetHandle());
    }
    RefreshItems(nullptr);
    return 0;
}

// --- ProgressDlg ---------------------------------------------------------------------------------

TYX_DISPATCH_TOKEN(ProgressDlg)

void* ProgressDlg::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : DockDialog::CastTo(token); }

void ProgressDlg::RegisterEvents() { DockDialog::RegisterEvents(); }

ProgressDlg::ProgressDlg(tyx::Window* parent)
    : DockDialog(parent, MAKEINTRESOURCEA(IDD_TASK_LIST), currentModule()), font_(newPaneFont()) {}

ProgressDlg::~ProgressDlg() { delete font_; }

BOOL ProgressDlg::OnInitDialog(HWND focus) {
    const BOOL made = DockDialog::OnInitDialog(focus);
    if (!made) return made;
    HWND own = GetHandle();
    // The list is made once, while the font and size below are set on each call.
    if (!list_) {
        list_ = new ProgressListWindow(this, IDC_TASK_LIST, WS_CHILD | WS_VSCROLL | WS_CLIPSIBLINGS);
        list_->Create();
    }
    HWND list = list_->GetHandle();
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font_->GetFont()), FALSE);
    RECT client{};
    ::GetClientRect(own, &client);
    // This gives the list its real size, and the WM_SIZE that follows leads to OnListSize and the
    // first row pictures.
    MoveWindow(list, 0, 0, client.right, client.bottom, TRUE);
    RECT window{};
    ::GetWindowRect(own, &window);
    sizes_.SetAll(SIZE{window.right - window.left, window.bottom - window.top});
    return made;
}

void ProgressDlg::CalcSize(const SIZE* available, SIZE* out, int mode) {
    PaneSizeRules rules;
    rules.minWidth = 100;
    // The pane never gets lower than one row plus 2 pixels; before the list exists, 200 stands for
    // the row and the least height is 202.
    rules.minHeight = (list_ ? list_->GetResources()->RowHeight() : 200) + 2;
    calcPaneSize(sizes_, rules, GetSide(), available, out, mode);
}

void ProgressDlg::GetSize(RECT* out) const { *out = floatingPaneRect(GetHandle(), sizes_); }

void ProgressDlg::SetSize(const SIZE* size, bool show) {
    // The base class resizes the pane first, so the client area read below is already the new one.
    DockDialog::SetSize(size, show);
    if (!list_ || !GetHandle()) return;
    RECT client{};
    ::GetClientRect(GetHandle(), &client);
    MoveWindow(list_->GetHandle(), 0, 0, client.right, client.bottom, TRUE);
}
