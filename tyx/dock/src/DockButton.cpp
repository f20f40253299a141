// The caption buttons of docked panes.

#include "tyx/DockButton.h"

#include "tyx/Dc.h"
#include "tyx/DockControl.h"
#include "tyx/Gdi.h"
#include "tyx/Module.h"

namespace tyx {

namespace {

// Draws small owner-drawn caption buttons in layers: background fill, then the frame from
// DockButton::DrawItem, then a picture. The close button composes its picture in a memory bitmap
// unless a registered painter takes over, while the expand button picks one of four arrows from
// the dockable's side and expanded state. Both show a disabled picture when the dockable does not
// allow the action. Each button owns the pictures it loads.
constexpr int kClosePicture = 206;
constexpr COLORREF kDrawnTransparent = CLR_INVALID;

// The caller owns the result. Without a module, or if loading fails, the Bitmap wraps a null
// handle, so drawing code tests GetBitmap and not just the pointer.
Bitmap* loadPicture(const Module* module, int id) {
    HBITMAP handle = module ? module->LoadBitmap(MAKEINTRESOURCEW(id)) : nullptr;
    return new Bitmap(handle, 1);
}

} // namespace

// --- DockButton -------------------------------------------------------------------

TYX_DISPATCH_TOKEN(DockButton)

void* DockButton::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Control::CastTo(token); }

void DockButton::RegisterEvents() { Control::RegisterEvents(); }

DockButton::DockButton(Window* parent, int commandId, DockControlInterface* control)
    : Control(parent, "", 0, 0, 0, 0, 0, 0, commandId), control_(control) {
    // The button is created hidden and must be shown by other code. BS_OWNERDRAW makes Windows
    // leave all painting to DrawItem.
    Attributes().style = (Attributes().style & ~DWORD(WS_VISIBLE)) | BS_OWNERDRAW;
}

const wchar_t* DockButton::GetClassName() const { return L"BUTTON"; }

void DockButton::SetupWindow() {
    Control::SetupWindow();
    // Sets only the size; the position is left as it is.
    SetWindowPos(GetHandle(), nullptr, 0, 0, kSize, kSize, SWP_NOREDRAW | SWP_NOMOVE | SWP_NOZORDER);
}

// Draws the frame alone. The derived buttons fill the background before calling it, since a later
// fill would erase the frame.
void DockButton::DrawItem(DRAWITEMSTRUCT* item) {
    Dc dc(item->hDC);
    if (item->itemState & ODS_SELECTED)
        DrawSunkenFrame(dc, &item->rcItem);
    else
        DrawRaisedFrame(dc, &item->rcItem);
}

void DockButton::DrawRaisedFrame(Dc& dc, const RECT* rect) {
    Draw3dFrame(dc, rect, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW), true);
}

void DockButton::DrawSunkenFrame(Dc& dc, const RECT* rect) {
    // The colours are passed swapped, so inside Draw3dFrame the light pen holds the shadow colour
    // and the dark pen the highlight.
    Draw3dFrame(dc, rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT), false);
}

// Draws two nested outlines, each made of a right and bottom stroke and a left and top stroke. For
// a raised {0, 0, 12, 12} the black stroke runs along x = 11 and y = 11, the dark one along x = 10
// and y = 10, with light and face colour opposite them.
void DockButton::Draw3dFrame(Dc& dc, const RECT* rect, COLORREF light, COLORREF dark, bool raised) {
    Pen darkPen(dark, 1, PS_SOLID);
    Pen lightPen(light, 1, PS_SOLID);
    Pen blackPen(RGB(0, 0, 0), 1, PS_SOLID);
    Pen facePen(GetSysColor(COLOR_BTNFACE), 1, PS_SOLID);
    const LONG l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
    auto stroke = [&dc](Pen& pen, POINT from, POINT via, POINT to) {
        dc.SelectPen(pen);
        dc.MoveTo(from.x, from.y);
        dc.LineTo(via.x, via.y);
        dc.LineTo(to.x, to.y);
        // The pens are locals, and GDI cannot delete a pen that is still selected, so each stroke
        // deselects its own.
        dc.RestorePen();
    };
    if (raised) {
        stroke(darkPen, {r - 2, t + 1}, {r - 2, b - 2}, {l + 1, b - 2});
        stroke(blackPen, {r - 1, t}, {r - 1, b - 1}, {l, b - 1});
        stroke(lightPen, {l, b - 2}, {l, t}, {r - 1, t});
        stroke(facePen, {l + 1, b - 2}, {l + 1, t + 1}, {r - 2, t + 1});
    } else {
        stroke(darkPen, {r - 1, t - 1}, {r - 1, b - 1}, {l - 1, b - 1});
        stroke(facePen, {r - 2, t - 2}, {r - 2, b - 2}, {l - 2, b - 2});
        stroke(blackPen, {l, b - 2}, {l, t}, {r - 1, t});
        stroke(lightPen, {l + 1, b - 2}, {l + 1, t + 1}, {r - 2, t + 1});
    }
}

// --- DockCloseButton --------------------------------------------------------------

TYX_DISPATCH_TOKEN(DockCloseButton)

void* DockCloseButton::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : DockButton::CastTo(token);
}

void DockCloseButton::RegisterEvents() { DockButton::RegisterEvents(); }

DockCloseButton::DockCloseButton(Window* parent, int commandId, DockControlInterface* control, int bitmapId,
                                 Module* module)
    : DockButton(parent, commandId, control) {
    // An id below 1 selects the library's close picture and is stored as -1, which DrawItem later
    // uses to tell it from a custom one.
    if (bitmapId < 1) {
        bitmapId_ = -1;
        bitmap_ = loadPicture(Module::LibraryModule(), kClosePicture);
    } else {
        bitmapId_ = bitmapId;
        // A custom picture comes from the given module, or from the button's own when none is
        // given.
        bitmap_ = loadPicture(module ? module : GetModule(), bitmapId);
    }
}

DockCloseButton::~DockCloseButton() { delete bitmap_; }

void DockCloseButton::DrawItem(DRAWITEMSTRUCT* item) {
    // Looked up at every paint: an object registered later takes over at
    // the next one.
    if (TyxUI* painter = UIRegistry::Instance() ? UIRegistry::Instance()->Find("dock.close.button") : nullptr) {
        Dc dc(item->hDC);
        // The painter receives a bitmap only when a custom id was given; null leaves the picture
        // to it. It replaces the whole paint, frame included.
        UIDrawInfo info{item->itemAction, item->itemState, item->itemID,     item->CtlType,
                        item->CtlID,      item->hwndItem,  &item->rcItem,    &dc,
                        nullptr,          bitmapId_ > 0 ? bitmap_ : nullptr, GetSysColor(COLOR_BTNFACE)};
        painter->Draw(info, 0);
        return;
    }
    Dc dc(item->hDC);
    SIZE picture = bitmap_->GetSize();
    HDC memory = CreateCompatibleDC(item->hDC);
    // A missing picture has no size, so at least one pixel is requested; the final BitBlt still
    // uses the true size and then copies nothing.
    HBITMAP canvas = CreateCompatibleBitmap(item->hDC, picture.cx > 0 ? picture.cx : 1, picture.cy > 0 ? picture.cy : 1);
    HGDIOBJ previous = SelectObject(memory, canvas);
    COLORREF background = GetBkColor(item->hDC);
    HBRUSH fill = CreateSolidBrush(background);
    RECT pictureRect{0, 0, picture.cx, picture.cy};
    // The memory bitmap starts with undefined contents, so it gets the same background as the
    // button before the picture is drawn over it.
    FillRect(memory, &pictureRect, fill);
    FillRect(item->hDC, &item->rcItem, fill);
    DeleteObject(fill);
    COLORREF oldText = SetTextColor(memory, GetTextColor(item->hDC));
    COLORREF oldBack = SetBkColor(memory, background);
    DockButton::DrawItem(item);
    // A pressed button shifts its picture from offset 1 to 2, right and down, to look pushed in.
    int d = (item->itemState & ODS_SELECTED) ? 2 : 1;
    if (bitmap_->GetBitmap()) {
        Dc memoryDc(memory);
        DockControlInterface* control = GetDockControl();
        // Without a dockable the button is drawn as disabled too.
        if (control && control->GetCloseEnabled())
            memoryDc.DrawTransparentBitmap(POINT{0, 0}, bitmap_->GetBitmap(), kDrawnTransparent);
        else
            memoryDc.DrawDisabledBitmap(POINT{0, 0}, bitmap_->GetBitmap(), CLR_INVALID, CLR_INVALID);
    }
    BitBlt(item->hDC, item->rcItem.left + d, item->rcItem.top + d, picture.cx, picture.cy, memory, 0, 0, SRCCOPY);
    SetTextColor(memory, oldText);
    SetBkColor(memory, oldBack);
    // The canvas has to be deselected before it can be deleted, and only then is the memory DC
    // released.
    SelectObject(memory, previous);
    DeleteObject(canvas);
    DeleteDC(memory);
}

// --- DockExpandButton -------------------------------------------------------------

TYX_DISPATCH_TOKEN(DockExpandButton)

void* DockExpandButton::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : DockButton::CastTo(token);
}

void DockExpandButton::RegisterEvents() { DockButton::RegisterEvents(); }

DockExpandButton::DockExpandButton(Window* parent, int commandId, DockControlInterface* control)
    : DockButton(parent, commandId, control) {
    // Without a dockable there is no side to choose a picture by.
    if (control)
        LoadBitmaps();
}

DockExpandButton::~DockExpandButton() {
    delete left_;
    delete right_;
    delete up_;
    delete down_;
}

// Overwrites the four pointers without deleting earlier pictures, so it may run only once per
// button; the constructor does that.
void DockExpandButton::LoadBitmaps() {
    const Module* library = Module::LibraryModule();
    up_ = loadPicture(library, kArrowUp);
    down_ = loadPicture(library, kArrowDown);
    right_ = loadPicture(library, kArrowRight);
    left_ = loadPicture(library, kArrowLeft);
}

// Horizontal sides use left when expanded and right when not; other sides use up and down. Returns
// null without a dockable.
Bitmap* DockExpandButton::GetCurrentBitmap() const {
    DockControlInterface* control = GetDockControl();
    if (!control)
        return nullptr;
    bool expanded = control->GetExpanded() != 0;
    if (DockControlInterface::IsHorizontalSide(control->GetSide()))
        return expanded ? left_ : right_;
    return expanded ? up_ : down_;
}

void DockExpandButton::DrawItem(DRAWITEMSTRUCT* item) {
    HBRUSH fill = CreateSolidBrush(GetBkColor(item->hDC));
    FillRect(item->hDC, &item->rcItem, fill);
    DeleteObject(fill);
    DockButton::DrawItem(item);
    Bitmap* picture = GetCurrentBitmap();
    // With no usable picture the button keeps its background and frame.
    if (!picture || !picture->GetBitmap())
        return;
    int d = (item->itemState & ODS_SELECTED) ? 2 : 1;
    Dc dc(item->hDC);
    POINT at{item->rcItem.left + d, item->rcItem.top + 1};
    // The dockable cannot be null here, because GetCurrentBitmap would have returned null and
    // ended the paint above.
    if (GetDockControl()->GetExpandEnabled())
        dc.DrawTransparentBitmap(at, picture->GetBitmap(), kDrawnTransparent);
    else
        dc.DrawDisabledBitmap(at, picture->GetBitmap(), CLR_INVALID, CLR_INVALID);
}

} // namespace tyx
