// ListWindow: the items with their width table, the geometry, painting,
// resizing and scrolling. The current item, the selection and the input
// are in ListWindowInput.cpp.

#include "tyx/ListWindow.h"

#include "tyx/Dc.h"
#include "tyx/Gdi.h"
#include "tyx/Links.h"
#include "tyx/Rect.h"
#include "tyx/ScrollBar.h"

#include <algorithm>

namespace tyx {

// Implements an owner-drawn list of items with individual heights and widths, scrolled vertically
// by whole items and horizontally by pixels. Changes to the items keep the width table, the
// current index and the scroll ranges in step, then shift the pixels on screen or invalidate them.
// firstVisible_ and horzPos_ hold the scroll state, and painting, hit testing and item rectangles
// are laid out from them. The scroll bar holds the top item too, in units shifted by scrollShift_,
// and UpdateVerticalBar reads it back, so code that moves firstVisible_ must also set the bar.
// Showing or hiding a bar can resize the client area and re-enter OnSize.
TYX_DISPATCH_TOKEN(ListWindow)

void* ListWindow::CastTo(tyx::ClassToken token) {
    // The cast to ListWindow* comes before the conversion to void*, so the caller gets the address
    // of exactly the type it asked for.
    return token == ClassToken() ? static_cast<ListWindow*>(this) : Control::CastTo(token);
}

void ListWindow::RegisterEvents() {
    // The links are static because AddLink is given their addresses, which must outlive this call.
    // They hold member function pointers and no instance, so all ListWindow objects can share
    // them.
    static LinkButton<ListWindow> leftButton(&ListWindow::OnLButtonDown);
    static LinkScroll<ListWindow> verticalScroll(&ListWindow::OnVScroll, WM_VSCROLL);
    static LinkScroll<ListWindow> horizontalScroll(&ListWindow::OnHScroll, WM_HSCROLL);
    static LinkKey<ListWindow> keyDown(&ListWindow::OnKeyDown);
    static LinkVoid<ListWindow> paint(&ListWindow::OnPaint);
    static LinkSize<ListWindow> size(&ListWindow::OnSize);
    static LinkButton<ListWindow> mouseMove(&ListWindow::HandleMouseMove);
    static LinkButton<ListWindow> leftButtonUp(&ListWindow::HandleMouseLeave);
    static LinkTimer<ListWindow> timer(&ListWindow::OnTimer);
    static LinkVoid_WHWND<ListWindow> killFocus(&ListWindow::OnKillFocus);
    static LinkVoid<ListWindow> cancelMode(&ListWindow::OnCancelMode);
    static LinkEraseBkgnd<ListWindow> eraseBackground(&ListWindow::OnEraseBackground);
    static LinkMouseWheel<ListWindow> wheel(&ListWindow::OnMouseWheel);
    static LinkParam<ListWindow> destroy(&ListWindow::OnDestroy);
    static LinkLResult<ListWindow> dialogCode(&ListWindow::OnGetDlgCode);
    AddLink(WM_LBUTTONDOWN, &leftButton);
    AddLink(WM_VSCROLL, &verticalScroll);
    AddLink(WM_HSCROLL, &horizontalScroll);
    AddLink(WM_KEYDOWN, &keyDown);
    AddLink(WM_PAINT, &paint);
    AddLink(WM_SIZE, &size);
    AddLink(WM_MOUSEMOVE, &mouseMove);
    AddLink(WM_LBUTTONUP, &leftButtonUp);
    AddLink(WM_TIMER, &timer);
    AddLink(WM_KILLFOCUS, &killFocus);
    AddLink(WM_CANCELMODE, &cancelMode);
    AddLink(WM_ERASEBKGND, &eraseBackground);
    AddLink(WM_MOUSEWHEEL, &wheel);
    AddLink(WM_DESTROY, &destroy);
    AddLink(WM_GETDLGCODE, &dialogCode);
    Control::RegisterEvents();
}

// --- Construction --------------------------------------------------------------------

ListWindow::ListWindow(Window* parent, int id, DWORD style, const char* title, Module* module)
    : Control(parent, title, style | WS_VISIBLE, 0, int(CW_USEDEFAULT), int(CW_USEDEFAULT), int(CW_USEDEFAULT),
              int(CW_USEDEFAULT), id, module),
      backgroundColour_(GetSysColor(COLOR_WINDOW)) {
    backgroundBrush_ = new Brush(backgroundColour_);
}

// An attached window has its size already: the geometry starts from it.
ListWindow::ListWindow(HWND hwnd, Application* application)
    : Control(hwnd, application), backgroundColour_(GetSysColor(COLOR_WINDOW)) {
    backgroundBrush_ = new Brush(backgroundColour_);
    clientRect_ = viewRect_ = GetClientRect(hwnd);
}

ListWindow::~ListWindow() { DeleteBrush(); }

void ListWindow::DeleteBrush() {
    delete backgroundBrush_;
    // The null pointer keeps a second DeleteBrush harmless, for instance in the destructor if
    // creating the replacement brush threw.
    backgroundBrush_ = nullptr;
}

bool ListWindow::CanSelect(int, int) { return true; }

void ListWindow::OnCurrentChanging(int, int) {}

void ListWindow::OnCurrentChanged(int, int) {}

void ListWindow::OnItemRemoved(int) {}

void ListWindow::DrawItem(int action, Dc& dc, RECT& rect, ListItem* item) {
    // Item rectangles are in content coordinates, starting at x 0. Moving the origin left by
    // horzPos_ lets PaintItem draw without knowing about the scroll position.
    dc.SetViewportOrg(POINT{-horzPos_, 0});
    PaintItem(action, dc, rect, item);
}

// Reads the live window style, so the answer follows ShowScrollBar. With several bits in the mask,
// one set bit is enough.
bool ListWindow::HasStyle(DWORD style) const { return (GetWindowLongW(GetHandle(), GWL_STYLE) & style) != 0; }

bool ListWindow::HasVerticalScrollBar() const { return HasStyle(WS_VSCROLL); }

bool ListWindow::HasHorizontalScrollBar() const { return HasStyle(WS_HSCROLL); }

void ListWindow::Scroll(int dx, int dy, const RECT* clip) {
    // Moves the pixels and invalidates the uncovered area, which a later WM_PAINT fills. A null
    // clip means the whole client area; a positive dy moves the content down.
    ScrollWindowEx(GetHandle(), dx, dy, clip, clip, nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
}

// --- Items ----------------------------------------------------------------------------------

void ListWindow::InsertItem(int index, void* data) {
    // An index equal to the count appends.
    if (index < 0 || index > GetItemCount())
        return;
    CountedRef<ListItem> item(new ListItem(data));
    items_.insert(items_.begin() + index, item);
    MeasureItem(item.get());
    // MeasureItem has to run first, as it supplies the width that is entered here and later
    // removed again.
    AddWidth(item->width);
    UpdateScrollBars(3);
    if (index <= currentIndex_)
        ++currentIndex_;
    // An insertion above the top item shifts its index by one, so the same item stays on top. This
    // follows UpdateScrollBars, which would otherwise replace firstVisible_ with the old bar
    // position.
    if (index < firstVisible_) {
        firstVisible_ = std::min(firstVisible_ + 1, TopLimit());
        SetScrollPos(SB_VERT, firstVisible_ << scrollShift_, true);
    }
    Rect rect = GetItemRect(index);
    if (!rect.IsEmpty()) {
        // The rows from the insertion point down move by the new item's height. With a 20 pixel
        // item at top 40, everything below 40 moves down by 20 and the band 40 to 60 is painted
        // anew.
        Rect strip(0, rect.top, viewRect_.right, viewRect_.bottom);
        Scroll(0, rect.bottom - rect.top, &strip);
        UpdateWindow(GetHandle());
    }
}

void ListWindow::RemoveItem(int index) {
    if (index < 0 || index >= GetItemCount())
        return;
    // Taken before the erase, because the item's height is needed afterwards to close the gap.
    Rect rect = GetItemRect(index);
    ListItem* item = items_[size_t(index)].get();
    if (item->flags & ListItem::kSelected)
        --selectedCount_;
    // The hook runs while the item is still in the list, so the index is valid inside it.
    OnItemRemoved(index);
    RemoveWidth(item->width);
    items_.erase(items_.begin() + index);
    if (index < currentIndex_) {
        --currentIndex_;
    } else if (index == currentIndex_) {
        current_ = nullptr;
        currentIndex_ = -1;
    }
    if (index < firstVisible_) {
        firstVisible_ = std::max(firstVisible_ - 1, vertMin_);
        // The bar must be written before UpdateScrollBars, which derives firstVisible_ from it. If
        // item 2 goes while item 5 is on top, the top becomes 4, which is position 4096 with a
        // shift of 10.
        SetScrollPos(SB_VERT, firstVisible_ << scrollShift_, true);
    }
    UpdateScrollBars(3);
    if (rect.IsEmpty())
        return;
    // At the end of the range the update may have pulled the top item back, so moving one strip
    // would not match the new layout. The test also holds when everything fits, since both values
    // are then 0.
    if (GetScrollPos(SB_VERT) >= vertMax_) {
        InvalidateRect(GetHandle(), nullptr, TRUE);
        return;
    }
    Rect strip(0, rect.top, viewRect_.right, viewRect_.bottom);
    Scroll(0, rect.top - rect.bottom, &strip);
    UpdateWindow(GetHandle());
}

void ListWindow::RemoveAllItems() {
    // The hooks run before anything is cleared, so they still find the items and the current
    // index.
    if (current_)
        OnCurrentChanging(-1, currentIndex_);
    for (int index = 0; index < GetItemCount(); ++index)
        OnItemRemoved(index);
    items_.clear();
    widthCounts_.clear();
    widths_.clear();
    current_ = nullptr;
    currentIndex_ = -1;
    selectedCount_ = 0;
    firstVisible_ = 0;
    vertMin_ = vertMax_ = 0;
    horzMin_ = horzMax_ = horzPos_ = 0;
    // With horzPos_ back at 0, the view and the client rectangle coincide again.
    viewRect_ = clientRect_;
    InvalidateRect(GetHandle(), nullptr, TRUE);
    UpdateScrollBars(3);
}

void ListWindow::RefreshItem(int index) {
    if (index < 0 || index >= GetItemCount())
        return;
    ListItem* item = items_[size_t(index)].get();
    Rect before = GetItemRect(index);
    // The old width must leave the table before MeasureItem overwrites it, or its count would
    // never drop.
    RemoveWidth(item->width);
    MeasureItem(item);
    AddWidth(item->width);
    UpdateScrollBars(3);
    Rect after = GetItemRect(index);
    if (after.IsEmpty())
        return;
    if (after != before) {
        if (GetScrollPos(SB_VERT) >= vertMax_) {
            InvalidateRect(GetHandle(), nullptr, TRUE);
            return;
        }
        Rect strip(0, after.bottom, viewRect_.right, viewRect_.bottom);
        Scroll(0, after.bottom - before.bottom, &strip);
        UpdateWindow(GetHandle());
    }
    InvalidateRect(GetHandle(), &after, TRUE);
}

void ListWindow::RefreshItems(void* data) {
    if (items_.empty())
        return;
    // Null refreshes the whole list. Otherwise the first item holding this pointer is refreshed,
    // and an unknown pointer is ignored.
    if (data) {
        int index = IndexOf(data);
        if (index >= 0)
            RefreshItem(index);
        return;
    }
    for (auto& item : items_) {
        RemoveWidth(item->width);
        MeasureItem(item.get());
        AddWidth(item->width);
    }
    UpdateScrollBars(3);
    InvalidateRect(GetHandle(), nullptr, TRUE);
}

ListItem* ListWindow::GetListItem(int index) const {
    return index >= 0 && index < GetItemCount() ? items_[size_t(index)].get() : nullptr;
}

// Null can mean a bad index or an item stored with null data.
void* ListWindow::GetItem(int index) const {
    ListItem* item = GetListItem(index);
    return item ? item->data : nullptr;
}

uint32_t ListWindow::GetItemFlags(int index) const {
    ListItem* item = GetListItem(index);
    return item ? item->flags : 0;
}

// Compares the pointers, not what they point to; with duplicates the lowest index wins.
int ListWindow::IndexOf(const void* data) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->data == data)
            return int(i);
    return -1;
}

// widthCounts_ counts the items per width, and widths_ holds each distinct width once in ascending
// order, so the widest is last. Items of 80, 120 and 80 give the counts 80:2 and 120:1 and the
// list 80, 120.
void ListWindow::AddWidth(int width) {
    int& count = widthCounts_[width];
    if (count++ == 0) {
        widths_.push_back(width);
        std::sort(widths_.begin(), widths_.end());
    }
}

void ListWindow::RemoveWidth(int width) {
    auto entry = widthCounts_.find(width);
    if (entry == widthCounts_.end())
        return;
    // Other items still have this width, so it stays in widths_.
    if (--entry->second > 0)
        return;
    auto at = std::lower_bound(widths_.begin(), widths_.end(), width);
    if (at != widths_.end() && *at == width)
        widths_.erase(at);
    widthCounts_.erase(entry);
}

// --- Geometry ---------------------------------------------------------------------------

RECT ListWindow::ItemRectAt(int top, const ListItem& item) const {
    // A row reaches at least to the right edge of the view, so a narrow item can be hit and
    // painted across the whole window.
    return RECT{0, top, std::max(item.width, int(viewRect_.right)), top + item.height};
}

// Adds up the heights from the top item down, so the result depends on firstVisible_. With rows of
// 20 and item 5 on top, item 7 spans 40 to 60. An item above the top, below the client area or out
// of range gives an empty rectangle, which callers take as not on screen; a partly visible item
// gets its full height.
RECT ListWindow::GetItemRect(int index) const {
    if (index < firstVisible_ || index >= GetItemCount())
        return RECT{};
    int top = 0;
    for (int i = firstVisible_; i < index && top <= clientRect_.bottom; ++i)
        top += items_[size_t(i)]->height;
    if (top > clientRect_.bottom)
        return RECT{};
    return ItemRectAt(top, *items_[size_t(index)]);
}

RECT ListWindow::GetCurrentRect() const { return current_ ? GetItemRect(currentIndex_) : RECT{}; }

// Walks the rows as GetItemRect does and gives -1 for a point below the last item.
int ListWindow::HitTest(POINT point) const {
    int top = 0;
    for (int i = firstVisible_; i < GetItemCount() && top <= clientRect_.bottom; ++i) {
        Rect rect = ItemRectAt(top, *items_[size_t(i)]);
        if (rect.Contains(point))
            return i;
        top = rect.bottom;
    }
    return -1;
}

// --- Appearance, painting, resizing ---------------------------------------------------------

void ListWindow::SetBackgroundColour(COLORREF colour) {
    DeleteBrush();
    backgroundColour_ = colour;
    backgroundBrush_ = new Brush(colour);
    InvalidateRect(GetHandle(), nullptr, TRUE);
    UpdateWindow(GetHandle());
}

void ListWindow::SetHorizontalStep(int pixels) {
    horzStep_ = pixels;
    UpdateScrollBars(0);
}

void ListWindow::PaintItems(int action, Dc& dc) {
    if (items_.empty())
        return;
    RECT clip{};
    GetClipBox(dc.GetDc(), &clip);
    size_t i = size_t(firstVisible_);
    int top = 0;
    // Skips rows above the clip box. The loop stops short of the last item so that i stays valid;
    // the next loop tests that one.
    for (; i + 1 < items_.size(); ++i) {
        Rect rect = ItemRectAt(top, *items_[i]);
        if (rect.Intersects(clip))
            break;
        top = rect.bottom;
    }
    for (; i < items_.size(); ++i) {
        Rect rect = ItemRectAt(top, *items_[i]);
        // Rows are stacked downwards, so after the first one past the clip box none can follow
        // inside it.
        if (!rect.Intersects(clip))
            break;
        DrawItem(action, dc, rect, items_[i].get());
        top = rect.bottom;
    }
}

void ListWindow::OnPaint() {
    PaintDc dc(GetHandle());
    PaintItems(kPaint, dc);
}

BOOL ListWindow::OnEraseBackground(HDC dc) {
    RECT clip{};
    GetClipBox(dc, &clip);
    FillRect(dc, &clip, backgroundBrush_->GetBrush());
    // TRUE tells Windows that the background is done.
    return TRUE;
}

void ListWindow::OnSize(UINT, SIZE) {
    int oldFirst = firstVisible_;
    int oldWidth = clientRect_.right - clientRect_.left;
    ClientDc dc(GetHandle());
    // The first pass has to use the old rectangles and the second, kAfterResize, the new ones;
    // PaintItem tells them apart by the action.
    PaintItems(kBeforeResize, dc);
    clientRect_ = GetClientRect(GetHandle());
    int width = ClientWidth();
    // Wider than the scrolled content needs: the content moves right by
    // the growth, never past its left end.
    if (width + horzPos_ - GetMaxItemWidth() > 0 && horzPos_ != 0 && HasHorizontalScrollBar()) {
        // Growing from 200 to 230 at position 100 with a widest item of 300 gives a growth of 30:
        // the position becomes 70 and the right edge stays at 300. A shrinking window gives 0.
        int growth = std::clamp(width - oldWidth, 0, horzPos_);
        horzPos_ -= growth;
        Scroll(growth, 0);
    }
    // viewRect_ is the client area in content coordinates: at position 70 and 230 wide it runs
    // from 70 to 300.
    viewRect_ = Rect(clientRect_).Offset(horzPos_, 0);
    PaintItems(kAfterResize, dc);
    UpdateWindow(GetHandle());
    UpdateScrollBars(3);
    if (firstVisible_ == oldFirst)
        return;
    // A taller window at the end of the list can bring one item in at the top. The rows then move
    // down by its height; a larger change repaints everything.
    if (firstVisible_ == oldFirst - 1 && HasVerticalScrollBar()) {
        int height = items_[size_t(firstVisible_)]->height;
        Scroll(0, height);
        UpdateWindow(GetHandle());
        RECT strip{0, clientRect_.bottom - height, clientRect_.right, clientRect_.bottom};
        InvalidateRect(GetHandle(), &strip, TRUE);
    } else {
        InvalidateRect(GetHandle(), nullptr, TRUE);
    }
}

void ListWindow::OnDestroy(WPARAM wParam, LPARAM lParam) {
    // WM_DESTROY arrives while the handle is still valid, which the removal hooks and the scroll
    // bar calls rely on.
    RemoveAllItems();
    Window::OnDestroy(wParam, lParam);
}

// --- Scroll bars -------------------------------------------------------------------------------

void ListWindow::UpdateScrollBars(int which) {
    if (items_.empty() || ClientHeight() == 0) {
        ShowScrollBar(GetHandle(), SB_BOTH, FALSE);
        return;
    }
    if (which == 1 || which == 3)
        UpdateVerticalBar();
    if ((which == 0 || which == 3) && horzStep_)
        UpdateHorizontalBar();
}

void ListWindow::UpdateVerticalBar() {
    vertMin_ = 0;
    int count = GetItemCount();
    // Bar positions are item indexes shifted left, by 10 bits for short lists and by 1 from 2048
    // items on, which keeps long lists from producing huge numbers.
    int shift = count < 2048 ? 10 : 1;
    // A position in the old units would put another item at the top.
    int position = shift == scrollShift_ ? GetScrollPos(SB_VERT) : firstVisible_ << shift;
    scrollShift_ = shift;
    int fit = 0;
    // Counts from the end how many of the last items fit completely; that number sets how far the
    // top may go. With 100 rows of 20 in 200 pixels, 10 fit, the page is 10240 and the maximum
    // 92160, which is top item 90, unless vertLimit_ is lower.
    for (int i = count - 1, height = 0; i >= 0; --i, ++fit) {
        height += items_[size_t(i)]->height;
        if (height > ClientHeight())
            break;
    }
    int page = fit << shift;
    vertMax_ = std::min(vertLimit_, (count << shift) - page);
    // Every item fits, so the list goes back to its start and needs no bar.
    if (vertMax_ == 0) {
        if (HasVerticalScrollBar()) {
            ShowScrollBar(GetHandle(), SB_VERT, FALSE);
            InvalidateRect(GetHandle(), nullptr, TRUE);
        }
        firstVisible_ = 0;
        return;
    }
    if (!HasVerticalScrollBar()) {
        SetScrollPos(SB_VERT, firstVisible_ << shift, true);
        ShowScrollBar(GetHandle(), SB_VERT, TRUE);
        // The bar took client space; the resize has laid the list out
        // again, and the numbers follow it.
        UpdateVerticalBar();
        return;
    }
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS};
    info.nMin = 0;
    info.nMax = page + vertMax_;
    info.nPage = UINT(page);
    info.nPos = std::min(vertMax_, position);
    SetScrollInfo(GetHandle(), SB_VERT, &info, TRUE);
    // The position may have been clamped to a shorter range, so the top item is taken from what
    // the bar was given.
    firstVisible_ = info.nPos >> shift;
}

void ListWindow::UpdateHorizontalBar() {
    int widest = GetMaxItemWidth();
    int width = ClientWidth();
    horzMax_ = widest - width;
    if (width < widest) {
        if (!HasHorizontalScrollBar()) {
            SetScrollPos(SB_HORZ, horzPos_, true);
            ShowScrollBar(GetHandle(), SB_HORZ, TRUE);
        }
        SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS};
        info.nMin = 0;
        info.nMax = widest;
        // Windows lets a bar reach nMax - nPage + 1. With a widest item of 500 and a width of 200
        // that is 500 - 201 + 1 = 300, exactly horzMax_.
        info.nPage = UINT(width + 1);
        info.nPos = horzPos_;
        SetScrollInfo(GetHandle(), SB_HORZ, &info, TRUE);
        return;
    }
    if (HasHorizontalScrollBar()) {
        ShowScrollBar(GetHandle(), SB_HORZ, FALSE);
        InvalidateRect(GetHandle(), nullptr, TRUE);
    }
    // Everything fits across, so the view moves back to x 0 and keeps its width.
    viewRect_.right -= viewRect_.left;
    viewRect_.left = 0;
    horzPos_ = 0;
}

// --- Vertical scrolling, in items --------------------------------------------------------------

void ListWindow::LineDown() {
    if (firstVisible_ >= TopLimit() || firstVisible_ + 1 >= GetItemCount())
        return;
    HideFocusRect();
    SetScrollPos(SB_VERT, (firstVisible_ + 1) << scrollShift_, true);
    // The distance is the height of the item leaving at the top, so firstVisible_ may advance only
    // after this line. LineUp steps back first, because it needs the height of the item coming in.
    Scroll(0, -items_[size_t(firstVisible_)]->height);
    ++firstVisible_;
    ShowFocusRect();
}

void ListWindow::LineUp() {
    if (firstVisible_ <= vertMin_)
        return;
    HideFocusRect();
    --firstVisible_;
    SetScrollPos(SB_VERT, firstVisible_ << scrollShift_, true);
    Scroll(0, items_[size_t(firstVisible_)]->height);
    ShowFocusRect();
}

void ListWindow::PageDown() {
    int next = firstVisible_;
    int height = 0;
    // Advances over the items that fit completely into one client height. With rows of 20 and a
    // height of 50 the top moves by two items and the pixels by 40.
    while (next < TopLimit() && next < GetItemCount() && height + items_[size_t(next)]->height <= ClientHeight())
        height += items_[size_t(next++)]->height;
    if (next != firstVisible_) {
        HideFocusRect();
        firstVisible_ = next;
        Scroll(0, -height);
        ShowFocusRect();
    }
    SetScrollPos(SB_VERT, firstVisible_ << scrollShift_, true);
}

void ListWindow::PageUp() {
    int next = firstVisible_ - 1;
    int height = 0;
    while (next >= vertMin_ && next < GetItemCount() && height + items_[size_t(next)]->height <= ClientHeight())
        height += items_[size_t(next--)]->height;
    // The loop ends one item above the last one counted. From item 10, with two rows fitting, it
    // counts 9 and 8 and stops at 7, so the new top is 8.
    ++next;
    if (next != firstVisible_) {
        HideFocusRect();
        firstVisible_ = next;
        Scroll(0, height);
        ShowFocusRect();
    }
    SetScrollPos(SB_VERT, firstVisible_ << scrollShift_, true);
}

void ListWindow::ScrollTo(int index) {
    // Targets outside the range are ignored, not clamped.
    if (index < vertMin_ || index > TopLimit())
        return;
    if (index == firstVisible_ + 1) {
        LineDown();
        return;
    }
    if (index == firstVisible_ - 1) {
        LineUp();
        return;
    }
    HideFocusRect();
    SetScrollPos(SB_VERT, index << scrollShift_, true);
    bool forward = index > firstVisible_;
    // Summing stops once the distance covers the client height, since nothing on screen survives
    // such a scroll. In a window 200 high with rows of 60, a jump from 0 to 50 adds up only four
    // rows.
    int distance = 0;
    int count = GetItemCount();
    if (forward)
        for (int i = firstVisible_; i < index && i < count && distance < ClientHeight(); ++i)
            distance += items_[size_t(i)]->height;
    else
        for (int i = firstVisible_ - 1; i >= index && i < count && distance < ClientHeight(); --i)
            distance += items_[size_t(i)]->height;
    firstVisible_ = index;
    Scroll(0, forward ? -distance : distance);
    ShowFocusRect();
    UpdateWindow(GetHandle());
}

// --- Horizontal scrolling, in pixels --------------------------------------------------------------

void ListWindow::PageRight() {
    if (horzPos_ >= horzMax_)
        return;
    int width = ClientWidth();
    int distance = horzMax_ - horzPos_;
    // A move shorter than the client width shifts the pixels, with the focus rectangle hidden
    // meanwhile. A full width leaves nothing to reuse and repaints instead. With a width of 200
    // and a maximum of 300, the first page moves 200 and repaints, the second moves the remaining
    // 100 by scrolling.
    if (distance < width)
        HideFocusRect();
    else
        distance = width;
    horzPos_ += distance;
    SetScrollPos(SB_HORZ, horzPos_, true);
    OffsetRect(&viewRect_, distance, 0);
    if (distance == width) {
        InvalidateRect(GetHandle(), nullptr, TRUE);
        return;
    }
    Scroll(-distance, 0);
    ShowFocusRect();
}

void ListWindow::PageLeft() {
    if (horzPos_ <= horzMin_)
        return;
    int width = ClientWidth();
    // The distance to the left end is horzPos_ itself; the rest mirrors PageRight.
    int distance = horzPos_;
    if (distance < width)
        HideFocusRect();
    else
        distance = width;
    horzPos_ -= distance;
    SetScrollPos(SB_HORZ, horzPos_, true);
    OffsetRect(&viewRect_, -distance, 0);
    if (distance == width) {
        InvalidateRect(GetHandle(), nullptr, TRUE);
        return;
    }
    Scroll(distance, 0);
    ShowFocusRect();
}

void ListWindow::LineRight() {
    if (horzPos_ >= horzMax_)
        return;
    HideFocusRect();
    // The last step is shortened to end exactly at horzMax_.
    int distance = std::min(horzStep_, horzMax_ - horzPos_);
    horzPos_ += distance;
    SetScrollPos(SB_HORZ, horzPos_, true);
    OffsetRect(&viewRect_, distance, 0);
    Scroll(-distance, 0);
    UpdateWindow(GetHandle());
    ShowFocusRect();
}

void ListWindow::LineLeft() {
    if (horzPos_ <= horzMin_)
        return;
    HideFocusRect();
    int distance = std::min(horzPos_, horzStep_);
    horzPos_ -= distance;
    SetScrollPos(SB_HORZ, horzPos_, true);
    OffsetRect(&viewRect_, -distance, 0);
    Scroll(distance, 0);
    UpdateWindow(GetHandle());
    ShowFocusRect();
}

// Whole steps towards the position; at either end the last step lands
// exactly on it.
void ListWindow::ScrollHorizontallyTo(int position) {
    // The test for a zero step also protects the division below.
    if (horzStep_ == 0 || position < horzMin_ || position > horzMax_)
        return;
    // The division drops the remainder. With a step of 10, going from 0 to 55 lands on 50; if 55
    // is horzMax_, the final LineRight adds the missing 5.
    int steps = (position - horzPos_) / horzStep_;
    int distance = steps * horzStep_;
    if (steps == 1) {
        LineRight();
    } else if (steps == -1) {
        LineLeft();
    } else if (steps != 0) {
        HideFocusRect();
        horzPos_ += distance;
        OffsetRect(&viewRect_, distance, 0);
        SetScrollPos(SB_HORZ, horzPos_, true);
        Scroll(-distance, 0);
        ShowFocusRect();
    }
    if (position == 0 || position == horzMax_) {
        if (horzPos_ > position)
            LineLeft();
        else if (horzPos_ < position)
            LineRight();
    }
}

void ListWindow::OnVScroll(UINT code, IScrollBar& bar) {
    // The position in a WM_VSCROLL message has only 16 bits, while item 90 already sits at 92160
    // with a shift of 10, so the bar itself is asked.
    int position = bar.GetPos() >> scrollShift_;
    firstVisible_ = position;
    switch (code) {
    case SB_LINEUP:
        LineUp();
        break;
    case SB_LINEDOWN:
        LineDown();
        break;
    case SB_PAGEUP:
        PageUp();
        break;
    case SB_PAGEDOWN:
        PageDown();
        break;
    case SB_THUMBPOSITION:
        ScrollTo(position);
        break;
    case SB_THUMBTRACK:
        // The track position is rounded down to a whole item: 5000 with a shift of 10 gives item
        // 4.
        ScrollTo(bar.GetTrackPos() >> scrollShift_);
        break;
    case SB_TOP:
        ScrollTo(vertMin_);
        break;
    case SB_BOTTOM:
        ScrollTo(TopLimit());
        break;
    default:
        DefaultHandler();
        break;
    }
}

void ListWindow::OnHScroll(UINT code, IScrollBar& bar) {
    switch (code) {
    case SB_LINELEFT:
        LineLeft();
        break;
    case SB_LINERIGHT:
        LineRight();
        break;
    case SB_PAGELEFT:
        PageLeft();
        break;
    case SB_PAGERIGHT:
        PageRight();
        break;
    case SB_THUMBPOSITION:
        break;  // the thumb was followed while it moved
    case SB_THUMBTRACK:
        ScrollHorizontallyTo(bar.GetTrackPos());
        break;
    case SB_LEFT:
        ScrollHorizontallyTo(horzMin_);
        break;
    case SB_RIGHT:
        ScrollHorizontallyTo(horzMax_);
        break;
    default:
        DefaultHandler();
        break;
    }
}

// In a dialog or a form the arrow keys move the current item, not the
// focus.
LRESULT ListWindow::OnGetDlgCode() { return DLGC_WANTARROWS; }

// Sends three line scrolls per message, whatever the size of delta, through OnVScroll, so the
// wheel obeys the same limits as the bar's arrows.
UINT ListWindow::OnMouseWheel(UINT, short delta, POINT) {
    WPARAM code = delta < 0 ? SB_LINEDOWN : SB_LINEUP;
    for (int notch = 0; notch < 3; ++notch)
        SendMessage(WM_VSCROLL, code, 0);
    return 1;
}

} // namespace tyx
