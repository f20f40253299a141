// The vector layouter against an adapter of fixed sizes: one row after a
// rebuild, placed by the item spacing but measured with the line spacing;
// wrapping for a width (a row exactly at the limit is neither pushed down
// nor filled up to it); fitting a height by widening the wrap, also with
// items of no width; the mode chosen from the remembered size; hit testing
// without the right and bottom edges; the moves told to the adapter; and
// the answers for rows that do not exist.

#include "tyx/VectorLayouter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tyx;

namespace {

using Rows = std::vector<std::vector<int>>;

struct Move {
    RECT previous;
    RECT current;
    int id;
};

class FixedAdapter : public VectorLayouterAdapter {
public:
    explicit FixedAdapter(std::vector<SIZE> sizes) : sizes(std::move(sizes)) {}

    int GetItemCount() override { return int(sizes.size()); }
    uint64_t GetItemData(int id) override { return 0x1000 + uint64_t(id); }
    void GetItemSize(int id, SIZE* size) override { *size = sizes[size_t(id)]; }
    int GetRightMargin() override { return right; }
    int GetLeftMargin() override { return left; }
    int GetTopMargin() override { return top; }
    int GetBottomMargin() override { return bottom; }
    int GetItemSpacing() override { return itemSpacing; }
    int GetLineSpacing() override { return lineSpacing; }
    int GetRowIndent(int) override { return 0; }
    int GetRowTrailing(int) override { return 0; }
    void ItemMoved(const RECT* previous, const RECT* current, int id) override {
        moves.push_back({*previous, *current, id});
    }

    std::vector<SIZE> sizes;
    int left = 0, top = 0, right = 0, bottom = 0;
    int itemSpacing = 0, lineSpacing = 0;
    std::vector<Move> moves;
};

Rows rowsOf(const VectorLayouter& layouter) {
    Rows rows;
    for (int row = 0; row < layouter.GetRowCount(); ++row) {
        rows.emplace_back();
        for (int i = 0; i < layouter.CountItems(row); ++i)
            rows.back().push_back(layouter.GetItem(row, i)->GetId());
    }
    return rows;
}

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Widths 30, 20, 40 and 10, all 10 high: 100 wide in one row.
std::vector<SIZE> fourItems() { return {{30, 10}, {20, 10}, {40, 10}, {10, 10}}; }

TEST(VectorLayouter, RebuildPutsEveryItemInOneRowPlacedByTheItemSpacing) {
    FixedAdapter adapter(fourItems());
    adapter.left = 3;
    adapter.top = 4;
    adapter.right = 5;
    adapter.bottom = 6;
    adapter.itemSpacing = 2;
    adapter.lineSpacing = 7;
    VectorLayouter layouter(0);
    layouter.adapter = &adapter;
    layouter.Rebuild();

    EXPECT_EQ(rowsOf(layouter), (Rows{{0, 1, 2, 3}}));
    EXPECT_TRUE(sameRect(layouter.GetItemRect(0), {3, 4, 33, 14}));
    EXPECT_TRUE(sameRect(layouter.GetItemRect(1), {35, 4, 55, 14}));  // placed by the item spacing
    EXPECT_TRUE(sameRect(layouter.GetItem(0, 3)->GetPreviousRect(), {99, 4, 109, 14}));  // saved
    RECT rect{};
    uint64_t data = 0;
    EXPECT_TRUE(layouter.FindItem(2, &rect, &data));
    EXPECT_EQ(data, 0x1002u);
    // Measured with the line spacing, both margins in the row and again in
    // the extent.
    EXPECT_EQ(layouter.GetRowWidth(0), 3 + 5 + 100 + 3 * 7);
    SIZE extent = layouter.GetExtent();
    EXPECT_EQ(extent.cx, 3 + (3 + 5 + 100 + 21) + 5);
    EXPECT_EQ(extent.cy, 4 + 10 + 6);
    RECT content = layouter.GetContentRect();
    EXPECT_TRUE(sameRect(content, {3, 4, extent.cx - 5, extent.cy - 6}));
    EXPECT_EQ(layouter.GetMinStep(), 10 + 2);

    // An empty last row adds only the bottom margin.
    layouter.InsertRow(1);
    EXPECT_EQ(layouter.GetExtent().cy, 6);
}

TEST(VectorLayouter, FixedWidthWrapsBetweenNeighbouringRows) {
    struct Case {
        int before;  // a first layout at this width, or 0 for none
        int width;
        Rows rows;
    } cases[] = {
        {0, 5, {{0}, {1}, {2}, {3}}},      // narrower than every item: one per row
        {0, 60, {{0, 1}, {2, 3}}},         // pushed down until each row fits
        {0, 100, {{0, 1, 2, 3}}},          // exactly the one-row width: not pushed
        {0, 500, {{0, 1, 2, 3}}},
        {5, 100, {{0, 1, 2}, {3}}},        // from a column: not pulled up to the limit
        {5, 101, {{0, 1, 2, 3}}},
    };
    for (const Case& c : cases) {
        FixedAdapter adapter(fourItems());
        VectorLayouter layouter(0);
        layouter.adapter = &adapter;
        layouter.Rebuild();
        SIZE result{};
        if (c.before) {
            SIZE first{c.before, 0};
            layouter.Layout(&first, &result, VectorLayouter::kFixedWidth);
        }
        SIZE requested{c.width, 0};
        layouter.Layout(&requested, &result, VectorLayouter::kFixedWidth);
        EXPECT_EQ(rowsOf(layouter), c.rows) << c.before << " then " << c.width;
        // Each row below the one before it, as high as its items.
        for (int row = 0; row < layouter.GetRowCount(); ++row)
            EXPECT_EQ(layouter.GetItem(row, 0)->GetRect().top, row * 10) << c.width;
        EXPECT_EQ(result.cy, layouter.GetRowCount() * 10) << c.width;
    }
}

TEST(VectorLayouter, FittingAHeightWidensTheWrapByTheNarrowestItem) {
    struct Case {
        std::vector<SIZE> sizes;
        int lineSpacing;
        int height;
        Rows rows;
        SIZE extent;
    } cases[] = {
        {fourItems(), 0, 40, {{0}, {1}, {2}, {3}}, {40, 40}},  // the column fits
        {fourItems(), 0, 25, {{0, 1}, {2, 3}}, {50, 20}},      // wrap 60 after six steps of 10
        {fourItems(), 0, 10, {{0, 1, 2, 3}}, {100, 10}},
        {fourItems(), 0, 2, {{0, 1, 2, 3}}, {100, 10}},  // lower than an item: one row is left
        // Items of no width without item spacing: a step of 0 would never
        // widen the wrap of the column the line spacing made.
        {{{0, 10}, {0, 10}, {0, 10}}, 1, 10, {{0, 1, 2}}, {2, 10}},
    };
    for (const Case& c : cases) {
        FixedAdapter adapter(c.sizes);
        adapter.lineSpacing = c.lineSpacing;
        VectorLayouter layouter(0);
        layouter.adapter = &adapter;
        layouter.Rebuild();
        SIZE requested{1000, c.height};
        SIZE result{};
        layouter.Layout(&requested, &result, VectorLayouter::kFitHeight);
        EXPECT_EQ(rowsOf(layouter), c.rows) << c.height;
        EXPECT_EQ(result.cx, c.extent.cx) << c.height;
        EXPECT_EQ(result.cy, c.extent.cy) << c.height;
    }
}

TEST(VectorLayouter, ModeFollowsTheRememberedSizeAndNeedsRows) {
    FixedAdapter adapter(fourItems());
    VectorLayouter layouter(0);
    layouter.adapter = &adapter;

    // Without rows nothing happens: the result is untouched and the size
    // not remembered.
    SIZE requested{100, 50};
    SIZE result{-1, -1};
    layouter.Layout(&requested, &result, VectorLayouter::kFixedWidth);
    EXPECT_EQ(result.cx, -1);
    EXPECT_EQ(result.cy, -1);
    SIZE sameWidthOnly{0, 50};
    EXPECT_EQ(layouter.ChooseMode(&sameWidthOnly), VectorLayouter::kFixedWidth);

    layouter.Rebuild();
    layouter.Layout(&requested, &result, VectorLayouter::kChooseMode);
    struct Case {
        SIZE size;
        int mode;
    } cases[] = {
        {{100, 50}, VectorLayouter::kFitHeight},   // neither changed
        {{100, 60}, VectorLayouter::kFixedWidth},  // only the height changed
        {{90, 50}, VectorLayouter::kFitHeight},
        {{90, 60}, VectorLayouter::kFitHeight},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layouter.ChooseMode(&c.size), c.mode) << c.size.cx << " x " << c.size.cy;
}

TEST(VectorLayouter, HitTestLeavesOutTheRightAndBottomEdges) {
    FixedAdapter adapter(fourItems());
    adapter.itemSpacing = 2;
    VectorLayouter layouter(0);
    layouter.adapter = &adapter;
    layouter.Rebuild();
    struct Case {
        POINT point;
        int id;
    } cases[] = {
        {{0, 0}, 0}, {{29, 9}, 0}, {{30, 5}, -1}, {{5, 10}, -1}, {{32, 0}, 1}, {{105, 9}, 3}, {{-1, 0}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layouter.HitTest(c.point), c.id) << c.point.x << ", " << c.point.y;
}

TEST(VectorLayouter, MovesAreToldOnlyWhenAsked) {
    for (int flags : {0, VectorLayouter::kNotifyMoves}) {
        FixedAdapter adapter(fourItems());
        VectorLayouter layouter(flags);
        layouter.adapter = &adapter;
        layouter.Rebuild();
        SIZE requested{60, 0};
        SIZE result{};
        layouter.Layout(&requested, &result, VectorLayouter::kFixedWidth);
        if (!flags) {
            EXPECT_TRUE(adapter.moves.empty());
            continue;
        }
        ASSERT_EQ(adapter.moves.size(), 4u);
        const Move& third = adapter.moves[2];
        EXPECT_EQ(third.id, 2);
        EXPECT_TRUE(sameRect(third.previous, {50, 0, 90, 10}));
        EXPECT_TRUE(sameRect(third.current, {0, 10, 40, 20}));
        EXPECT_TRUE(sameRect(adapter.moves[0].previous, adapter.moves[0].current));
    }
}

TEST(VectorLayouter, RowsThatDoNotExistAnswerEmpty) {
    FixedAdapter adapter(fourItems());
    VectorLayouter layouter(0);
    layouter.adapter = &adapter;
    EXPECT_TRUE(layouter.IsEmpty());
    EXPECT_EQ(layouter.GetExtent().cy, 0);
    EXPECT_EQ(layouter.GetWidestRow(), -1);
    layouter.Rebuild();
    EXPECT_FALSE(layouter.IsEmpty());

    EXPECT_EQ(layouter.CountItems(3), 0);
    EXPECT_EQ(layouter.GetItemCount(3), -1);
    EXPECT_EQ(layouter.GetItem(0, 4).get(), nullptr);
    EXPECT_EQ(layouter.GetItem(-1, 0).get(), nullptr);
    EXPECT_EQ(layouter.GetRowHeight(1), 0);
    EXPECT_EQ(layouter.GetRowWidth(-1), 0);
    EXPECT_FALSE(layouter.InsertRow(-1));
    bool removed = true;
    EXPECT_FALSE(layouter.RemoveFirstItem(5, &removed));
    EXPECT_FALSE(removed);
    EXPECT_FALSE(layouter.PullUp(100, 0, 0));  // no row above
    EXPECT_FALSE(layouter.RemoveRowIfEmpty(0));  // not empty
    RECT untouched{1, 2, 3, 4};
    layouter.GetItemRect(9, &untouched);
    EXPECT_TRUE(sameRect(untouched, {1, 2, 3, 4}));
    EXPECT_TRUE(sameRect(layouter.GetItemRect(9), {0, 0, 0, 0}));

    // Moving an item into a new row and emptying it again.
    VectorLayouter::ItemRef last = layouter.GetItem(0, 3);
    EXPECT_TRUE(layouter.RemoveLastItem(0, &removed));
    EXPECT_FALSE(removed);
    EXPECT_TRUE(layouter.AppendItem(1, last));  // made first: a new last row
    EXPECT_EQ(rowsOf(layouter), (Rows{{0, 1, 2}, {3}}));
    EXPECT_TRUE(layouter.RemoveFirstItem(1, &removed));
    EXPECT_TRUE(removed);
    EXPECT_EQ(layouter.GetRowCount(), 1);
    EXPECT_EQ(last->GetId(), 3);  // still held here
    layouter.Clear();
    EXPECT_TRUE(layouter.IsEmpty());
}

} // namespace
