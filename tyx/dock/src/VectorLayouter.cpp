// The vector layouter: rows of items wrapped for a width or a height.
//
// Wrapping for a width works on neighbouring rows only. The downward pass
// pushes the last items of a row that is too wide to the start of the next
// row (a row keeps at least one item), visiting the rows it adds; the upward
// pass, from the bottom, pulls the first items of a row to the end of the
// row above while that stays strictly narrower than the width. So a row
// exactly as wide as the width is neither pushed nor filled up.
//
// Fitting a height starts from a single column and widens the wrap by the
// narrowest item plus the item spacing (at least one pixel) per step, each
// step starting from the rows the previous one left, until the block is low
// enough, one row is left, or the wrap has passed the width of every item in
// one row.

#include "tyx/VectorLayouter.h"

#include "tyx/Rect.h"

#include <algorithm>

namespace tyx {

VectorLayouterAdapter::~VectorLayouterAdapter() = default;

VectorLayouter::Item::~Item() = default;

VectorLayouter::VectorLayouter(int flags) : flags_(flags) {}

VectorLayouter::~VectorLayouter() = default;

// --- Building and wrapping --------------------------------------------------------------

void VectorLayouter::Rebuild() {
    Clear();
    int count = adapter ? adapter->GetItemCount() : 0;
    InsertRow(0);
    for (int id = 0; id < count; ++id) {
        ItemRef item(new Item);
        item->id_ = id;
        item->data_ = adapter->GetItemData(id);
        AppendItem(0, item);
    }
    ArrangeItems();
    SaveRects();
}

void VectorLayouter::Clear() { rows_.clear(); }

void VectorLayouter::Reflow(int width) {
    for (int row = 0; row < GetRowCount(); ++row) {
        int rowWidth = GetRowWidth(row);
        if (rowWidth > width)
            PushDown(width, rowWidth, row);
    }
    for (int row = GetRowCount() - 1; row > 0; --row) {
        if (!IsValidRow(row))
            continue;
        int above = GetRowWidth(row - 1);
        if (above < width)
            PullUp(width, above, row);
    }
}

bool VectorLayouter::PushDown(int limit, int width, int row) {
    int gap = adapter->GetLineSpacing();
    int next = row + 1;
    if (!IsValidRow(next))
        InsertRow(next);
    if (!IsValidRow(row) || !IsValidRow(next))
        return false;
    int current = width;
    while (limit < current && rows_[size_t(row)].size() >= 2) {
        ItemRef item = rows_[size_t(row)].back();
        int itemWidth = ItemWidth(*item);
        bool removed = false;
        RemoveLastItem(row, &removed);
        PrependItem(next, item);
        current -= gap + itemWidth;
    }
    RemoveRowIfEmpty(next);
    return true;
}

bool VectorLayouter::PullUp(int limit, int width, int row) {
    if (!IsValidRow(row) || !IsValidRow(row - 1))
        return false;
    int gap = adapter->GetLineSpacing();
    int current = width;
    bool removed = false;
    while (current < limit && !removed && !rows_[size_t(row)].empty()) {
        ItemRef item = rows_[size_t(row)].front();
        current += gap + ItemWidth(*item);
        if (current >= limit)
            break;
        RemoveFirstItem(row, &removed);
        AppendItem(row - 1, item);
    }
    return true;
}

void VectorLayouter::Layout(const SIZE* requested, SIZE* result, int mode) {
    if (rows_.empty())
        return;
    if (mode == kChooseMode)
        mode = ChooseMode(requested);
    SaveRects();
    if (mode == kFixedWidth) {
        Reflow(requested->cx);
        ArrangeItems();
    } else if (mode == kFitHeight) {
        FitHeight(requested);
    }
    if (flags_ & kNotifyMoves)
        NotifyMoves();
    *result = GetExtent();
    remembered_ = *requested;
}

void VectorLayouter::FitHeight(const SIZE* requested) {
    // A step of 0 or less (items of no width without spacing) would never
    // widen the wrap; past the one-row width every item fits in one row.
    int step = std::max(GetMinStep(), 1);
    int oneRow = OneRowWidth();
    int wrap = 0;
    Reflow(wrap);
    ArrangeItems();
    SIZE extent = GetExtent();
    while (requested->cy < extent.cy && GetRowCount() > 1 && wrap <= oneRow) {
        wrap += step;
        Reflow(wrap);
        ArrangeItems();
        extent = GetExtent();
    }
}

int VectorLayouter::ChooseMode(const SIZE* requested) const {
    return requested->cx == remembered_.cx && requested->cy != remembered_.cy ? kFixedWidth : kFitHeight;
}

// --- Measuring ----------------------------------------------------------------------------

int VectorLayouter::ItemWidth(const Item& item) const {
    SIZE size{0, 0};
    adapter->GetItemSize(item.id_, &size);
    return size.cx;
}

int VectorLayouter::CountItems(int row) const { return IsValidRow(row) ? int(rows_[size_t(row)].size()) : 0; }

int VectorLayouter::GetItemCount(int row) const { return IsValidRow(row) ? int(rows_[size_t(row)].size()) : -1; }

VectorLayouter::ItemRef VectorLayouter::GetItem(int row, int index) const {
    if (!IsValidRow(row) || index < 0 || index >= CountItems(row))
        return ItemRef();
    return rows_[size_t(row)][size_t(index)];
}

int VectorLayouter::GetRowHeight(int row) const {
    if (!IsValidRow(row))
        return 0;
    int height = 0;
    for (const ItemRef& item : rows_[size_t(row)]) {
        SIZE size{0, 0};
        adapter->GetItemSize(item->id_, &size);
        height = std::max(height, int(size.cy));
    }
    return height;
}

int VectorLayouter::GetRowWidth(int row) const {
    int width = adapter->GetLeftMargin() + adapter->GetRightMargin();
    if (!IsValidRow(row))
        return width;
    width += adapter->GetRowIndent(row) + adapter->GetRowTrailing(row);
    const Row& items = rows_[size_t(row)];
    if (items.empty())
        return width;
    for (const ItemRef& item : items)
        width += ItemWidth(*item);
    return width + int(items.size() - 1) * adapter->GetLineSpacing();
}

int VectorLayouter::OneRowWidth() const {
    int width = adapter->GetLeftMargin() + adapter->GetRightMargin() + adapter->GetRowIndent(0) +
                adapter->GetRowTrailing(0);
    int count = 0;
    for (const Row& items : rows_)
        for (const ItemRef& item : items) {
            width += ItemWidth(*item);
            ++count;
        }
    return count > 0 ? width + (count - 1) * adapter->GetLineSpacing() : width;
}

int VectorLayouter::GetMaxRowWidth(int* row) const {
    int widest = 0;
    int found = -1;
    for (int r = 0; r < GetRowCount(); ++r) {
        int width = GetRowWidth(r);
        if (width > widest) {
            widest = width;
            found = r;
        }
    }
    if (row)
        *row = found;
    return widest;
}

int VectorLayouter::GetWidestRow() const {
    int row = -1;
    GetMaxRowWidth(&row);
    return row;
}

int VectorLayouter::GetMinStep() const {
    bool any = false;
    int narrowest = 0;
    for (const Row& items : rows_)
        for (const ItemRef& item : items) {
            int width = ItemWidth(*item);
            narrowest = any ? std::min(narrowest, width) : width;
            any = true;
        }
    return narrowest + adapter->GetItemSpacing();
}

SIZE VectorLayouter::GetExtent() const {
    SIZE extent{adapter->GetLeftMargin() + GetMaxRowWidth() + adapter->GetRightMargin(), 0};
    if (rows_.empty())
        return extent;
    int last = GetRowCount() - 1;
    extent.cy = adapter->GetBottomMargin();
    if (!rows_.back().empty())
        extent.cy += rows_.back().front()->rect_.top + GetRowHeight(last);
    return extent;
}

RECT VectorLayouter::GetBounds() const {
    SIZE extent = GetExtent();
    return RECT{0, 0, extent.cx, extent.cy};
}

RECT VectorLayouter::GetContentRect() const {
    SIZE extent = GetExtent();
    return RECT{adapter->GetLeftMargin(), adapter->GetTopMargin(), extent.cx - adapter->GetRightMargin(),
                extent.cy - adapter->GetBottomMargin()};
}

// --- Placing and telling -------------------------------------------------------------------

void VectorLayouter::ArrangeItems() {
    int left = adapter->GetLeftMargin();
    int y = adapter->GetTopMargin();
    int itemSpacing = adapter->GetItemSpacing();
    int lineSpacing = adapter->GetLineSpacing();
    for (int row = 0; row < GetRowCount(); ++row) {
        int x = left + adapter->GetRowIndent(row);
        for (const ItemRef& item : rows_[size_t(row)]) {
            SIZE size{0, 0};
            adapter->GetItemSize(item->id_, &size);
            item->rect_ = RECT{x, y, x + size.cx, y + size.cy};
            x += size.cx + itemSpacing;
        }
        y += GetRowHeight(row) + lineSpacing;
    }
}

void VectorLayouter::SaveRects() {
    for (const Row& items : rows_)
        for (const ItemRef& item : items)
            item->previous_ = item->rect_;
}

void VectorLayouter::RefreshItemData() {
    if (!adapter)
        return;
    for (const Row& items : rows_)
        for (const ItemRef& item : items)
            item->data_ = adapter->GetItemData(item->id_);
}

void VectorLayouter::NotifyMoves() {
    if (!adapter)
        return;
    for (const Row& items : rows_)
        for (const ItemRef& item : items)
            adapter->ItemMoved(&item->previous_, &item->rect_, item->id_);
}

// --- Looking items up ------------------------------------------------------------------------

bool VectorLayouter::FindItem(int id, RECT* rect, uint64_t* data) const {
    for (const Row& items : rows_)
        for (const ItemRef& item : items)
            if (item->id_ == id) {
                if (rect)
                    *rect = item->rect_;
                if (data)
                    *data = item->data_;
                return true;
            }
    return false;
}

void VectorLayouter::GetItemRect(int id, RECT* out) const { FindItem(id, out, nullptr); }

RECT VectorLayouter::GetItemRect(int id) const {
    RECT rect{0, 0, 0, 0};
    FindItem(id, &rect, nullptr);
    return rect;
}

int VectorLayouter::HitTest(POINT point) const {
    for (const Row& items : rows_)
        for (const ItemRef& item : items)
            if (Rect(item->rect_).Contains(point))
                return item->id_;
    return -1;
}

// --- Editing rows -----------------------------------------------------------------------------

bool VectorLayouter::InsertRow(int row) {
    if (row < 0)
        return false;
    if (row >= GetRowCount())
        rows_.emplace_back();
    else
        rows_.insert(rows_.begin() + row, Row());
    return true;
}

bool VectorLayouter::AppendItem(int row, const ItemRef& item) { return AddItem(row, item, false); }

bool VectorLayouter::PrependItem(int row, const ItemRef& item) { return AddItem(row, item, true); }

bool VectorLayouter::AddItem(int row, const ItemRef& item, bool first) {
    if (!IsValidRow(row))
        InsertRow(row);
    if (!IsValidRow(row))
        return false;
    Row& items = rows_[size_t(row)];
    items.insert(first ? items.begin() : items.end(), item);
    return true;
}

bool VectorLayouter::RemoveFirstItem(int row, bool* rowRemoved) { return RemoveItem(row, true, rowRemoved); }

bool VectorLayouter::RemoveLastItem(int row, bool* rowRemoved) { return RemoveItem(row, false, rowRemoved); }

bool VectorLayouter::RemoveItem(int row, bool first, bool* rowRemoved) {
    *rowRemoved = false;
    if (!IsValidRow(row))
        return false;
    Row& items = rows_[size_t(row)];
    if (!items.empty())
        items.erase(first ? items.begin() : items.end() - 1);
    *rowRemoved = RemoveRowIfEmpty(row);
    return true;
}

bool VectorLayouter::RemoveRowIfEmpty(int row) {
    if (!IsValidRow(row) || !rows_[size_t(row)].empty())
        return false;
    rows_.erase(rows_.begin() + row);
    return true;
}

} // namespace tyx
