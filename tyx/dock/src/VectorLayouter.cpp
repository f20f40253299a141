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
//
// Lists may be long (a menu bar of thousands of entries), so a layout asks
// the adapter for each item's size once, and wrapping works on the rows as
// breaks in one sequence of widths: items never change their order, only
// the rows' first items move, so a row's width is a difference of prefix
// sums. Fitting a height skips the steps whose wrap width moves no item: a
// step changes the rows only when a row is wider than the wrap and can give
// items away, or when the wrap is wider than some row plus the first item
// of the row below it. Widths add up as the 32-bit sums they always were,
// wrapping around on hostile sizes alike.

#include "tyx/VectorLayouter.h"

#include "tyx/Rect.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tyx {

namespace {

// A sum as the 32-bit int it is kept in.
int wrapped(int64_t value) { return int(uint32_t(uint64_t(value))); }

} // namespace

// Opens a span in which each item's size is asked once; spans nest, and the
// sizes are forgotten when the outermost one closes.
class VectorLayouter::SizeScope {
public:
    explicit SizeScope(const VectorLayouter& layouter) : layouter_(const_cast<VectorLayouter&>(layouter)) {
        ++layouter_.sizeScopes_;
    }
    ~SizeScope() {
        if (--layouter_.sizeScopes_ == 0) {
            layouter_.sizes_.clear();
            layouter_.sized_.clear();
        }
    }
    SizeScope(const SizeScope&) = delete;
    SizeScope& operator=(const SizeScope&) = delete;

private:
    VectorLayouter& layouter_;
};

// The rows as breaks in the sequence of their items: row r holds the items
// starts[r] .. starts[r + 1] - 1. Widths and the prefix sums of the items
// are taken once; a row's indent and trailing space once per row index.
struct VectorLayouter::Breaks {
    std::vector<ItemRef> items;
    std::vector<int> widths;
    std::vector<int> heights;
    std::vector<int64_t> sums;  // sums[i]: the widths of items 0 .. i - 1
    std::vector<size_t> starts;
    std::vector<int> edges;
    VectorLayouterAdapter* adapter = nullptr;
    int margins = 0;
    int gap = 0;

    int Rows() const { return int(starts.size()) - 1; }
    size_t Count(int row) const { return starts[size_t(row) + 1] - starts[size_t(row)]; }
    int Edge(int row) {
        while (edges.size() <= size_t(row)) {
            int index = int(edges.size());
            edges.push_back(wrapped(int64_t(adapter->GetRowIndent(index)) + adapter->GetRowTrailing(index)));
        }
        return edges[size_t(row)];
    }
    // As GetRowWidth measures it.
    int Width(int row) {
        int64_t width = int64_t(margins) + Edge(row);
        size_t count = Count(row);
        if (count)
            width += sums[starts[size_t(row) + 1]] - sums[starts[size_t(row)]] + int64_t(count - 1) * gap;
        return wrapped(width);
    }
    void AppendRow() { starts.push_back(starts.back()); }
    void EraseRow(int row) { starts.erase(starts.begin() + row); }

    // As VectorLayouter::PushDown moves the row's last items.
    void PushDown(int limit, int width, int row) {
        int next = row + 1;
        if (next >= Rows())
            AppendRow();
        int current = width;
        while (limit < current && Count(row) >= 2) {
            size_t& end = starts[size_t(row) + 1];
            --end;
            current = wrapped(int64_t(current) - wrapped(int64_t(gap) + widths[end]));
        }
        if (Count(next) == 0)
            EraseRow(next);
    }
    // As VectorLayouter::PullUp moves the row's first items.
    void PullUp(int limit, int width, int row) {
        int current = width;
        while (current < limit && Count(row) > 0) {
            current = wrapped(int64_t(current) + wrapped(int64_t(gap) + widths[starts[size_t(row)]]));
            if (current >= limit)
                break;
            ++starts[size_t(row)];
            if (Count(row) == 0) {
                EraseRow(row);
                break;
            }
        }
    }
    // As VectorLayouter::Reflow wraps.
    void Reflow(int width) {
        for (int row = 0; row < Rows(); ++row) {
            int rowWidth = Width(row);
            if (rowWidth > width)
                PushDown(width, rowWidth, row);
        }
        for (int row = Rows() - 1; row > 0; --row) {
            if (row >= Rows())
                continue;
            int above = Width(row - 1);
            if (above < width)
                PullUp(width, above, row);
        }
    }
    // Whether Reflow(width) would move an item: a row wider than the width
    // that gives items away (or whose empty next row would go), or a row
    // that takes the first item of the row below it.
    bool Moves(int width) {
        for (int row = 0; row < Rows(); ++row) {
            int rowWidth = Width(row);
            if (rowWidth > width && (Count(row) >= 2 || (row + 1 < Rows() && Count(row + 1) == 0)))
                return true;
        }
        return width > PullThreshold();
    }
    // The least width above which some row takes the first item of the row
    // below it; the largest int64 when none can.
    int64_t PullThreshold() {
        int64_t least = std::numeric_limits<int64_t>::max();
        for (int row = 1; row < Rows(); ++row) {
            if (Count(row) == 0)
                continue;
            int above = Width(row - 1);
            int taken = wrapped(int64_t(above) + wrapped(int64_t(gap) + widths[starts[size_t(row)]]));
            least = std::min(least, int64_t(std::max(above, taken)));
        }
        return least;
    }
    // As GetExtent gives it after ArrangeItems.
    SIZE Extent(int left, int right, int top, int bottom, int lineSpacing) {
        int widest = 0;
        for (int row = 0; row < Rows(); ++row)
            widest = std::max(widest, Width(row));
        SIZE extent{wrapped(int64_t(left) + widest + right), 0};
        if (Rows() == 0)
            return extent;
        int y = top;
        int last = Rows() - 1;
        for (int row = 0; row < last; ++row)
            y = wrapped(int64_t(y) + wrapped(int64_t(Height(row)) + lineSpacing));
        extent.cy = bottom;
        if (Count(last) > 0)
            extent.cy = wrapped(int64_t(bottom) + wrapped(int64_t(y) + Height(last)));
        return extent;
    }
    int Height(int row) const {
        int height = 0;
        for (size_t i = starts[size_t(row)]; i < starts[size_t(row) + 1]; ++i)
            height = std::max(height, heights[i]);
        return height;
    }
};

VectorLayouterAdapter::~VectorLayouterAdapter() = default;

VectorLayouter::Item::~Item() = default;

VectorLayouter::VectorLayouter(int flags) : flags_(flags) {}

VectorLayouter::~VectorLayouter() = default;

// --- Building and wrapping --------------------------------------------------------------

void VectorLayouter::Rebuild() {
    SizeScope sizes(*this);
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
    SizeScope sizes(*this);
    Breaks breaks = TakeBreaks();
    breaks.Reflow(width);
    ApplyBreaks(breaks);
}

VectorLayouter::Breaks VectorLayouter::TakeBreaks() const {
    Breaks breaks;
    breaks.adapter = adapter;
    breaks.margins = wrapped(int64_t(adapter->GetLeftMargin()) + adapter->GetRightMargin());
    breaks.gap = adapter->GetLineSpacing();
    breaks.starts.push_back(0);
    breaks.sums.push_back(0);
    for (const Row& items : rows_) {
        for (const ItemRef& item : items) {
            SIZE size = ItemSize(*item);
            breaks.items.push_back(item);
            breaks.widths.push_back(size.cx);
            breaks.heights.push_back(size.cy);
            breaks.sums.push_back(breaks.sums.back() + size.cx);
        }
        breaks.starts.push_back(breaks.items.size());
    }
    return breaks;
}

void VectorLayouter::ApplyBreaks(const Breaks& breaks) {
    std::vector<Row> rows(size_t(breaks.Rows()));
    for (int row = 0; row < breaks.Rows(); ++row)
        rows[size_t(row)].assign(breaks.items.begin() + ptrdiff_t(breaks.starts[size_t(row)]),
                                 breaks.items.begin() + ptrdiff_t(breaks.starts[size_t(row) + 1]));
    rows_.swap(rows);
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
    SizeScope sizes(*this);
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
    int left = adapter->GetLeftMargin();
    int right = adapter->GetRightMargin();
    int top = adapter->GetTopMargin();
    int bottom = adapter->GetBottomMargin();
    int lineSpacing = adapter->GetLineSpacing();
    Breaks breaks = TakeBreaks();
    int wrap = 0;
    breaks.Reflow(wrap);
    SIZE extent = breaks.Extent(left, right, top, bottom, lineSpacing);
    while (requested->cy < extent.cy && breaks.Rows() > 1 && wrap <= oneRow) {
        int next = wrapped(int64_t(wrap) + step);
        if (int64_t(wrap) + step <= std::numeric_limits<int>::max() && !breaks.Moves(next)) {
            // The steps up to the first that moves an item change nothing
            // but the wrap; each needs the wrap before it within the one-row
            // width, and none may pass the int range.
            int64_t threshold = breaks.PullThreshold();
            if (threshold == std::numeric_limits<int64_t>::max())
                break;
            int64_t steps = (threshold - wrap) / step + 1;
            if (int64_t(wrap) + (steps - 1) * step > oneRow)
                break;
            if (int64_t(wrap) + steps * step > std::numeric_limits<int>::max()) {
                wrap = int(wrap + (steps - 1) * step);
                continue;
            }
            next = int(wrap + steps * step);
        }
        wrap = next;
        breaks.Reflow(wrap);
        extent = breaks.Extent(left, right, top, bottom, lineSpacing);
    }
    ApplyBreaks(breaks);
    ArrangeItems();
}

int VectorLayouter::ChooseMode(const SIZE* requested) const {
    return requested->cx == remembered_.cx && requested->cy != remembered_.cy ? kFixedWidth : kFitHeight;
}

// --- Measuring ----------------------------------------------------------------------------

SIZE VectorLayouter::ItemSize(const Item& item) const {
    SIZE size{0, 0};
    if (sizeScopes_ > 0 && item.id_ >= 0) {
        size_t id = size_t(item.id_);
        if (id >= sized_.size()) {
            sized_.resize(id + 1, 0);
            sizes_.resize(id + 1, SIZE{0, 0});
        }
        if (!sized_[id]) {
            adapter->GetItemSize(item.id_, &sizes_[id]);
            sized_[id] = 1;
        }
        return sizes_[id];
    }
    adapter->GetItemSize(item.id_, &size);
    return size;
}

int VectorLayouter::ItemWidth(const Item& item) const { return ItemSize(item).cx; }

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
    for (const ItemRef& item : rows_[size_t(row)])
        height = std::max(height, int(ItemSize(*item).cy));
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
    SizeScope sizes(*this);
    int left = adapter->GetLeftMargin();
    int y = adapter->GetTopMargin();
    int itemSpacing = adapter->GetItemSpacing();
    int lineSpacing = adapter->GetLineSpacing();
    for (int row = 0; row < GetRowCount(); ++row) {
        int x = left + adapter->GetRowIndent(row);
        for (const ItemRef& item : rows_[size_t(row)]) {
            SIZE size = ItemSize(*item);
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
