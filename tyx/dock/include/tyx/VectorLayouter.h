#pragma once
// VectorLayouter: arranges a flat list of items of different sizes into
// rows. Items run left to right, rows top to bottom; the layouter decides
// where the list wraps, either for a given width (items move between
// neighbouring rows until every row fits) or for a given height (the wrap
// width grows from zero until the block is no taller than the height).
//
// It knows nothing of windows: the number of items, their sizes, margins
// and spacing come from the owner's VectorLayouterAdapter, which also hears
// when items have moved. The owner sets the adapter (a public member)
// before the first Rebuild and keeps it alive as long as the layouter.
//
// Measuring and placing use different spacings on purpose: a row's width
// counts the line spacing between its items, placing advances by the item
// spacing. Items are shared through counted references; the layouter holds
// one for each item in its rows. A layout, rebuild, reflow or placing asks
// the adapter for each item's size once, so sizes must not change while
// one runs; fitting a height skips the steps of the wrap width that move no
// item. GUI thread only, no errors: an invalid row gives false, 0, -1 or an
// empty result.

#include "tyx/CountedRef.h"
#include "tyx/Tyx.h"

#include <cstdint>
#include <vector>

namespace tyx {

// The owner's side. All sizes are pixels.
class TYX_API VectorLayouterAdapter {
public:
    virtual ~VectorLayouterAdapter();
    virtual int GetItemCount() = 0;
    // What the item with that id carries (the menu bar: its entry).
    virtual uint64_t GetItemData(int id) = 0;
    virtual void GetItemSize(int id, SIZE* size) = 0;
    // Space right of the widest row.
    virtual int GetRightMargin() = 0;
    // Where every row starts.
    virtual int GetLeftMargin() = 0;
    // Where the top row starts.
    virtual int GetTopMargin() = 0;
    // Space below the bottom row.
    virtual int GetBottomMargin() = 0;
    // The gap after each item when items are placed; part of the step by
    // which the wrap width grows.
    virtual int GetItemSpacing() = 0;
    // The gap between rows when placed, and between neighbouring items when
    // row widths are measured.
    virtual int GetLineSpacing() = 0;
    // Space before the first item of a row.
    virtual int GetRowIndent(int row) = 0;
    // Space after the last item of a row; counts in the row's width only.
    virtual int GetRowTrailing(int row) = 0;
    // Told for every item after a layout (VectorLayouter::NotifyMoves).
    virtual void ItemMoved(const RECT* previous, const RECT* current, int id) = 0;
};

class TYX_API VectorLayouter {
public:
    class TYX_API Item {
    public:
        Item() = default;
        virtual ~Item();
        Item(const Item&) = delete;
        Item& operator=(const Item&) = delete;

        RECT GetRect() const { return rect_; }
        // The rectangle before the last layout.
        RECT GetPreviousRect() const { return previous_; }
        // The item's position in the adapter's list; -1 until the layouter
        // numbers it.
        int GetId() const { return id_; }
        uint64_t GetData() const { return data_; }

    private:
        friend class VectorLayouter;
        RECT previous_{0, 0, 0, 0};
        RECT rect_{0, 0, 0, 0};
        int id_ = -1;
        uint64_t data_ = 0;
    };
    using ItemRef = CountedRef<Item>;

    // Bit 0 of the flags: Layout tells the adapter of the moves itself.
    static constexpr int kNotifyMoves = 0x1;
    // Layout modes: fit a height, wrap at a width, or choose (ChooseMode).
    enum Mode : int { kFitHeight = 1, kFixedWidth = 2, kChooseMode = 3 };

    explicit VectorLayouter(int flags);
    virtual ~VectorLayouter();
    VectorLayouter(const VectorLayouter&) = delete;
    VectorLayouter& operator=(const VectorLayouter&) = delete;

    // --- What owners may override ------------------------------------------------
    // Wraps the rows for the requested size in the mode and gives the
    // extent; without rows it does nothing at all (the result untouched,
    // the size not remembered).
    virtual void Layout(const SIZE* requested, SIZE* result, int mode);
    // One row of the adapter's items, ids 0 .. count - 1 in its order,
    // placed side by side from the left margin.
    virtual void Rebuild();
    virtual bool IsEmpty() { return rows_.empty(); }
    // Drops every row (and every item nobody else holds).
    virtual void Clear();
    // Moves items between neighbouring rows until each row fits the width
    // (a single item wider than it stays alone in its row), then fills rows
    // up from below while they stay narrower than the width.
    virtual void Reflow(int width);

    // 2 when the width is the remembered one and the height is not; else 1.
    int ChooseMode(const SIZE* requested) const;

    // --- Rows and items ------------------------------------------------------------
    int GetRowCount() const { return int(rows_.size()); }
    bool IsValidRow(int row) const { return row >= 0 && row < GetRowCount(); }
    // Items in the row: 0 for an invalid row.
    int CountItems(int row) const;
    // Items in the row: -1 for an invalid row.
    int GetItemCount(int row) const;
    // An empty reference for an invalid row or index.
    ItemRef GetItem(int row, int index) const;
    // The tallest item of the row; 0 for an invalid row.
    int GetRowHeight(int row) const;
    // Both margins, and for a valid row its indent, trailing space, item
    // widths and the line spacing between its items.
    int GetRowWidth(int row) const;
    // The widest row's width (0 when none is wider than 0) and its index
    // (-1 then); the first of equally wide rows wins.
    int GetMaxRowWidth(int* row) const;
    int GetMaxRowWidth() const { return GetMaxRowWidth(nullptr); }
    int GetWidestRow() const;
    // The narrowest item plus the item spacing (the spacing alone without
    // items): the step by which fitting a height widens the wrap.
    int GetMinStep() const;
    // Left margin + the widest row + right margin (the row width holds the
    // margins already, so they count twice); the height reaches to the
    // bottom of the last row and its margin.
    SIZE GetExtent() const;
    RECT GetBounds() const;
    RECT GetContentRect() const;

    // --- Placing and telling ---------------------------------------------------------
    // Gives every item its rectangle from the adapter's sizes: rows share
    // their items' top, each row as high as its tallest item.
    void ArrangeItems();
    // Every item's rectangle becomes its previous rectangle.
    void SaveRects();
    // Every item's data asked again from the adapter.
    void RefreshItemData();
    // ItemMoved for every item, rows top to bottom.
    void NotifyMoves();

    // --- Looking items up ------------------------------------------------------------
    // The first item with the id; out unchanged when there is none.
    void GetItemRect(int id, RECT* out) const;
    // The first item's rectangle, or 0, 0, 0, 0.
    RECT GetItemRect(int id) const;
    bool FindItem(int id, RECT* rect, uint64_t* data) const;
    // The id of the first item whose rectangle holds the point (right and
    // bottom edges outside), or -1.
    int HitTest(POINT point) const;

    // --- Editing rows ----------------------------------------------------------------
    // A new empty row before the row (appended at or past the end); false
    // for a negative index.
    bool InsertRow(int row);
    // The item at the end (or start) of the row, which is made first when
    // it is not valid; false when it is still not valid.
    bool AppendItem(int row, const ItemRef& item);
    bool PrependItem(int row, const ItemRef& item);
    // Removes the row's first (or last) item and the row when that empties
    // it (rowRemoved tells); true for every valid row.
    bool RemoveFirstItem(int row, bool* rowRemoved);
    bool RemoveLastItem(int row, bool* rowRemoved);
    // Erases a valid row without items; true when erased.
    bool RemoveRowIfEmpty(int row);
    // Moves the row's last items to the start of the next row (made when
    // missing) while the row is wider than the limit and holds two items or
    // more; width is the row's current width. True when both rows were valid.
    bool PushDown(int limit, int width, int row);
    // Moves the row's first items to the end of the row above while that
    // stays narrower than the limit; width is the upper row's current width.
    // False when either row is not valid.
    bool PullUp(int limit, int width, int row);

    // Not owned.
    VectorLayouterAdapter* adapter = nullptr;

private:
    using Row = std::vector<ItemRef>;
    class SizeScope;
    struct Breaks;

    // The adapter's size of the item; asked once per item while a layout,
    // rebuild, reflow or placing runs (SizeScope), every time otherwise.
    SIZE ItemSize(const Item& item) const;
    int ItemWidth(const Item& item) const;
    bool AddItem(int row, const ItemRef& item, bool first);
    bool RemoveItem(int row, bool first, bool* rowRemoved);
    // The width of every item in one row: where fitting a height stops.
    int OneRowWidth() const;
    void FitHeight(const SIZE* requested);
    Breaks TakeBreaks() const;
    void ApplyBreaks(const Breaks& breaks);

    std::vector<Row> rows_;
    int flags_;
    SIZE remembered_{0, 0};
    // Sizes by item id while a SizeScope is open.
    mutable std::vector<SIZE> sizes_;
    mutable std::vector<char> sized_;
    int sizeScopes_ = 0;
};

} // namespace tyx
