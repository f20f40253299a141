// The vector layouter against an adapter of fixed sizes: one row after a
// rebuild, placed by the item spacing but measured with the line spacing;
// wrapping for a width (a row exactly at the limit is neither pushed down
// nor filled up to it); fitting a height by widening the wrap, also with
// items of no width; the mode chosen from the remembered size; hit testing
// without the right and bottom edges; the moves told to the adapter; the
// answers for rows that do not exist; and long random lists wrapped as the
// rules taken literally wrap them, each item's size asked once per layout.

#include "tyx/VectorLayouter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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
    void GetItemSize(int id, SIZE* size) override {
        ++queries;
        *size = sizes[size_t(id)];
    }
    int GetRightMargin() override { return right; }
    int GetLeftMargin() override { return left; }
    int GetTopMargin() override { return top; }
    int GetBottomMargin() override { return bottom; }
    int GetItemSpacing() override { return itemSpacing; }
    int GetLineSpacing() override { return lineSpacing; }
    int GetRowIndent(int row) override { return row == 0 ? firstIndent : 0; }
    int GetRowTrailing(int row) override { return row == 0 ? firstTrailing : 0; }
    void ItemMoved(const RECT* previous, const RECT* current, int id) override {
        moves.push_back({*previous, *current, id});
    }

    std::vector<SIZE> sizes;
    int left = 0, top = 0, right = 0, bottom = 0;
    int itemSpacing = 0, lineSpacing = 0;
    int firstIndent = 0, firstTrailing = 0;  // the first row's only, as the menu bar's MDI icon and buttons
    std::vector<Move> moves;
    long long queries = 0;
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

// The wrapping rules taken literally on rows of ids: every row width
// measured afresh, items moved one at a time, fitting a height step by
// step. What the layouter gives must be the same, however it gets there.
class LiteralFlow {
public:
    LiteralFlow(FixedAdapter& adapter, Rows rows) : a_(adapter), rows(std::move(rows)) {}

    int Width(size_t row) const {
        int width = a_.left + a_.right + (row == 0 ? a_.firstIndent + a_.firstTrailing : 0);
        for (int id : rows[row])
            width += a_.sizes[size_t(id)].cx;
        return rows[row].empty() ? width : width + int(rows[row].size() - 1) * a_.lineSpacing;
    }
    int Height(size_t row) const {
        int height = 0;
        for (int id : rows[row])
            height = std::max(height, int(a_.sizes[size_t(id)].cy));
        return height;
    }
    void Reflow(int width) {
        for (size_t row = 0; row < rows.size(); ++row) {
            int current = Width(row);
            if (current <= width)
                continue;
            if (row + 1 == rows.size())
                rows.emplace_back();
            while (width < current && rows[row].size() >= 2) {
                int id = rows[row].back();
                rows[row].pop_back();
                rows[row + 1].insert(rows[row + 1].begin(), id);
                current -= a_.lineSpacing + a_.sizes[size_t(id)].cx;
            }
            if (rows[row + 1].empty())
                rows.erase(rows.begin() + ptrdiff_t(row) + 1);
        }
        for (size_t row = rows.size() - 1; row > 0 && row < rows.size(); --row) {
            int current = Width(row - 1);
            if (current >= width)
                continue;
            while (!rows[row].empty()) {
                current += a_.lineSpacing + a_.sizes[size_t(rows[row].front())].cx;
                if (current >= width)
                    break;
                rows[row - 1].push_back(rows[row].front());
                rows[row].erase(rows[row].begin());
            }
            if (rows[row].empty())
                rows.erase(rows.begin() + ptrdiff_t(row));
        }
    }
    SIZE Extent() const {
        int widest = 0;
        int y = a_.top;
        for (size_t row = 0; row < rows.size(); ++row) {
            widest = std::max(widest, Width(row));
            if (row + 1 < rows.size())
                y += Height(row) + a_.lineSpacing;
        }
        return SIZE{a_.left + widest + a_.right, a_.bottom + (rows.back().empty() ? 0 : y + Height(rows.size() - 1))};
    }
    void FitHeight(int height) {
        int narrowest = a_.sizes.front().cx;
        int oneRow = a_.left + a_.right + a_.firstIndent + a_.firstTrailing + int(a_.sizes.size() - 1) * a_.lineSpacing;
        for (const SIZE& size : a_.sizes) {
            narrowest = std::min(narrowest, int(size.cx));
            oneRow += size.cx;
        }
        int step = std::max(narrowest + a_.itemSpacing, 1);
        int wrap = 0;
        Reflow(wrap);
        while (height < Extent().cy && rows.size() > 1 && wrap <= oneRow) {
            wrap += step;
            Reflow(wrap);
        }
    }

private:
    FixedAdapter& a_;

public:
    Rows rows;
};

TEST(VectorLayouter, WrapsAsTheLiteralRulesAskingEachSizeOncePerLayout) {
    std::mt19937 random(71);
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 60; ++round) {
        int count = round < 10 ? round + 1 : pick(2, 260);
        std::vector<SIZE> sizes;
        for (int i = 0; i < count; ++i)
            sizes.push_back(SIZE{pick(0, 9) == 0 ? 0 : pick(4, 90), pick(5, 25)});
        FixedAdapter adapter(sizes);
        adapter.left = pick(0, 4);
        adapter.right = pick(0, 4);
        adapter.top = pick(0, 4);
        adapter.bottom = pick(0, 4);
        adapter.itemSpacing = pick(0, 3);
        adapter.lineSpacing = pick(0, 3);
        adapter.firstIndent = pick(0, 1) * 18;
        adapter.firstTrailing = pick(0, 1) * 40;
        VectorLayouter layouter(0);
        layouter.adapter = &adapter;
        layouter.Rebuild();
        // Each layout starts from the rows the one before left, as the bar's do.
        for (int layout = 0; layout < 4; ++layout) {
            bool fitHeight = pick(0, 1) == 1;
            SIZE requested{pick(0, 1200), pick(0, 700)};
            LiteralFlow literal(adapter, rowsOf(layouter));
            if (fitHeight)
                literal.FitHeight(int(requested.cy));
            else
                literal.Reflow(int(requested.cx));
            adapter.queries = 0;
            SIZE result{};
            layouter.Layout(&requested, &result, fitHeight ? VectorLayouter::kFitHeight : VectorLayouter::kFixedWidth);
            SCOPED_TRACE(::testing::Message() << "round " << round << ", layout " << layout << (fitHeight ? ", height " : ", width ")
                                            << (fitHeight ? requested.cy : requested.cx));
            ASSERT_EQ(rowsOf(layouter), literal.rows);
            SIZE extent = literal.Extent();
            EXPECT_EQ(result.cx, extent.cx);
            EXPECT_EQ(result.cy, extent.cy);
            EXPECT_LE(adapter.queries, count);
        }
    }
    // A long bar: each entry's size once, whichever way it is laid out.
    FixedAdapter adapter(std::vector<SIZE>(4000, SIZE{40, 19}));
    VectorLayouter layouter(0);
    layouter.adapter = &adapter;
    layouter.Rebuild();
    for (SIZE requested : {SIZE{0, 800}, SIZE{1200, 0}}) {
        adapter.queries = 0;
        SIZE result{};
        layouter.Layout(&requested, &result,
                        requested.cx ? VectorLayouter::kFixedWidth : VectorLayouter::kFitHeight);
        EXPECT_EQ(adapter.queries, 4000);
        if (requested.cx)
            EXPECT_EQ(layouter.GetRowCount(), 134);  // 30 entries of 40 in 1200
        else
            EXPECT_LE(result.cy, 800);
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
