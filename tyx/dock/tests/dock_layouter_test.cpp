// The dock layouter on wrappers without windows: one table of lanes and
// lengths in, lanes and rectangles out, over layouts (fit, pull back, the
// strip taken from the rectangle) and insertions (own lanes, touched edges,
// the wrap pass); then the hit test and hiding and showing.

#include "DockFakes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::FakeBar;
using tyx::testing::FakeDockable;
using tyx::testing::FakeWrapper;

namespace {

// Runs the layouter over lanes of fake wrappers and compares the resulting order, rectangles and
// positions with written-out expectations. Wrappers builds the lanes from short item lists and
// owns the objects, while the lanes hold plain pointers, so it has to outlive them. A position is
// (slot, lane) on a horizontal bar but (lane, slot) on a vertical one. Insertions change the lanes
// before a layout; hit tests and lane extents read the rectangles that a layout has set, so Layout
// must run before them.
constexpr unsigned K = DockControlInterface::kKeepsLength;
constexpr unsigned S = DockControlInterface::kSizable;
constexpr unsigned O = DockControlInterface::kOwnLane;
// Every wrapper made here has this size across its lane, so the strip a bar takes is 20 times its
// number of lanes.
constexpr int kThickness = 20;

// One wrapper of a case: its name, length along the lane and capabilities.
struct Item {
    char name;
    int length;
    unsigned flags = 0;
};

// Wrappers and their dockables for one case, made along a bar's side.
class Wrappers {
public:
    // The origin is where the wrappers' parent area lies on the screen: with {100, 50}, a layout
    // position of -1 becomes 99 across and 49 down.
    Wrappers(int side, POINT origin = {}) : side_(side), origin_(origin) {}

    // Creates the dockable before the wrapper that points to it. The length becomes the width on a
    // horizontal side and the height on a vertical one: length 120 gives 120x20 on side 1 and
    // 20x120 on side 2.
    FakeWrapper* Make(const Item& item) {
        dockables_.push_back(std::make_unique<FakeDockable>(item.flags));
        bool horizontal = DockControlInterface::IsHorizontalSide(side_);
        wrappers_.push_back(std::make_unique<FakeWrapper>(dockables_.back().get(),
                                                          horizontal ? item.length : kThickness,
                                                          horizontal ? kThickness : item.length, origin_));
        // The name is tied to the wrapper's address, so it can still be printed after the layouter
        // has moved the wrapper to another lane.
        names_[wrappers_.back().get()] = item.name;
        return wrappers_.back().get();
    }

    // Keeps the order of the lists, and an empty inner list would give an empty lane.
    DockLanes Lanes(const std::vector<std::vector<Item>>& items) {
        DockLanes lanes;
        for (const auto& lane : items) {
            lanes.emplace_back();
            for (const Item& item : lane)
                lanes.back().push_back(Make(item));
        }
        return lanes;
    }

    // "a(x,y wxh) b(...) | c(...)": every lane in order, each wrapper with
    // its layout rectangle.
    std::string Describe(const DockLanes& lanes) {
        // Prints width and height instead of right and bottom, so a shrunk wrapper shows at once:
        // c(239,-1 60x20) was made 120 long.
        std::string text;
        for (size_t index = 0; index < lanes.size(); ++index) {
            const DockLane& lane = lanes[index];
            if (index)
                text += " | ";
            for (size_t i = 0; i < lane.size(); ++i) {
                RECT r = lane[i]->GetRect();
                char item[64];
                std::snprintf(item, sizeof item, "%s%c(%ld,%ld %ldx%ld)", i ? " " : "", names_[lane[i]], r.left,
                              r.top, r.right - r.left, r.bottom - r.top);
                text += item;
            }
        }
        return text;
    }

    // Lanes as names only: "ab | c".
    std::string Names(const DockLanes& lanes) {
        // An empty lane leaves nothing between its separators, so " | ab | c | " has an empty lane
        // at either end.
        std::string text;
        for (size_t index = 0; index < lanes.size(); ++index) {
            if (index)
                text += " | ";
            for (DockBaseControlWrapper* wrapper : lanes[index])
                text += names_[wrapper];
        }
        return text;
    }

private:
    int side_;
    POINT origin_;
    // Members are destroyed in reverse order, so the wrappers go before the dockables they point
    // to.
    std::vector<std::unique_ptr<FakeDockable>> dockables_;
    // Owning through pointers keeps each wrapper's address fixed while the vector grows; the lanes
    // and the name map rely on that. It also keeps wrappers alive that a test has hidden or
    // removed from the lanes.
    std::vector<std::unique_ptr<FakeWrapper>> wrappers_;
    std::map<const DockBaseControlWrapper*, char> names_;
};

struct Insertion {
    // Slot and lane on a horizontal bar, lane and slot on a vertical one: {0, 2} on side 2 means
    // the first column, after two wrappers.
    int x, y;
    Item item;
    int touchEdges = 0;  // an info of kind touch with these edge flags
};

struct Case {
    const char* name;
    int side;
    bool fitMode;
    int widest;  // the bar's widest width (wrap pass of a horizontal bar)
    SIZE available;
    std::vector<std::vector<Item>> lanes;
    std::vector<Insertion> inserts;
    const char* out;  // lanes and rectangles after the inserts and one layout
    // A top or left bar moves the near edge inward and a bottom or right bar the far edge: two
    // lanes of 20 leave top 40 on side 1, but right 60 of 100 on side 4.
    RECT rest;        // what the layout leaves of {0, 0, available}
};

// Positions start at -1 and each wrapper begins where the one before it ended: after a length of
// 120 the next is at 119, and the second lane at -1 + 20 = 19. A pull back at 400 takes c because
// 240 + 120 = 360 fits. With c at 200 the sum is 440, so c stays, and so does d behind it,
// although 240 + 20 would fit: skipping c would change the order.
TEST(DockLayouter, LanesAndLengthsInLanesAndRectanglesOut) {
    const Case cases[] = {
        // Fit mode: 360 on 300, and rest 240 + least 120 > 300: the last
        // moves to a new row; then 120 + 120 <= 300.
        {"fit pushes a wrapper that keeps its length", 1, true, 0, {300, 100},
         {{{'a', 120, K}, {'b', 120, K}, {'c', 120, K}}}, {},
         "a(-1,-1 120x20) b(119,-1 120x20) | c(-1,19 120x20)", {0, 40, 300, 100}},
        // Least length 20: 240 + 20 <= 300, nothing moves; c is offered 60
        // and keeps 120.
        {"fit keeps a row of fixed wrappers that need 20", 1, true, 0, {300, 100},
         {{{'a', 120}, {'b', 120}, {'c', 120}}}, {},
         "a(-1,-1 120x20) b(119,-1 120x20) c(239,-1 120x20)", {0, 20, 300, 100}},
        {"fit shrinks a sizable last wrapper to the room left", 8, true, 0, {300, 100},
         {{{'a', 120}, {'b', 120}, {'c', 120, S}}}, {},
         "a(-1,-1 120x20) b(119,-1 120x20) c(239,-1 60x20)", {0, 0, 300, 80}},
        {"pull back at 400 empties the second row", 1, true, 0, {400, 100},
         {{{'a', 120, K}, {'b', 120, K}}, {{'c', 120, K}}}, {},
         "a(-1,-1 120x20) b(119,-1 120x20) c(239,-1 120x20)", {0, 20, 400, 100}},
        {"pull back stops at the first wrapper that does not fit", 1, true, 0, {400, 100},
         {{{'a', 120, K}, {'b', 120, K}}, {{'c', 200, K}, {'d', 20, K}}}, {},
         "a(-1,-1 120x20) b(119,-1 120x20) | c(-1,19 200x20) d(199,19 20x20)", {0, 40, 400, 100}},
        {"a single wrapper longer than the bar stays", 1, true, 0, {300, 100},
         {{{'a', 500, K}}}, {}, "a(-1,-1 500x20)", {0, 20, 300, 100}},
        {"own lanes are not filled by the fit pass", 1, true, 0, {300, 100},
         {{{'a', 120, K}, {'b', 120, K}, {'c', 120, K}}, {{'o', 50, O}}}, {},
         "a(-1,-1 120x20) b(119,-1 120x20) | c(-1,19 120x20) | o(-1,39 50x20)", {0, 60, 300, 100}},
        // A left bar's columns: the length is the height less the margin 2.
        {"fit on a left bar", 2, true, 0, {100, 302},
         {{{'a', 120, K}, {'b', 120, K}, {'c', 120, K}}}, {},
         "a(-1,-1 20x120) b(-1,119 20x120) | c(19,-1 20x120)", {40, 0, 100, 302}},
        {"a right bar takes its strip on the right", 4, false, 0, {100, 302},
         {{{'a', 120}}, {{'b', 80}}}, {}, "a(-1,-1 20x120) | b(19,-1 20x80)", {0, 0, 60, 302}},
        {"an empty bar takes nothing", 8, true, 0, {300, 100}, {}, {}, "", {0, 0, 300, 100}},

        {"an insert into an empty bar goes to (0, 0)", 1, false, 1000, {300, 100}, {},
         {{5, 7, {'n', 50}}}, "n(-1,-1 50x20)", {0, 20, 300, 100}},
        {"a lane past the end is a new last lane at slot 0", 1, false, 1000, {300, 100}, {{{'a', 50}}},
         {{3, 4, {'n', 50}}}, "a(-1,-1 50x20) | n(-1,19 50x20)", {0, 40, 300, 100}},
        {"a negative slot counts as 0", 1, false, 1000, {300, 100}, {{{'a', 50}}},
         {{-4, 0, {'n', 50}}}, "n(-1,-1 50x20) a(49,-1 50x20)", {0, 20, 300, 100}},
        {"after an own-lane wrapper: the next lane at the same slot", 1, false, 1000, {300, 100},
         {{{'o', 50, O}}, {{'b', 50}}}, {{1, 0, {'n', 50}}}, "o(-1,-1 50x20) | b(-1,19 50x20) n(49,19 50x20)",
         {0, 40, 300, 100}},
        {"before an own-lane wrapper: slot 0 of the lane before", 1, false, 1000, {300, 100},
         {{{'a', 50}}, {{'b', 50}}, {{'o', 50, O}}}, {{0, 2, {'n', 50}}},
         "a(-1,-1 50x20) | n(-1,19 50x20) b(49,19 50x20) | o(-1,39 50x20)", {0, 60, 300, 100}},
        {"after an own lane followed by another: a new lane", 1, false, 1000, {300, 100},
         {{{'o', 50, O}}, {{'p', 50, O}}}, {{1, 0, {'n', 50}}},
         "o(-1,-1 50x20) | n(-1,19 50x20) | p(-1,39 50x20)", {0, 60, 300, 100}},
        {"before an own lane preceded by another: a new lane", 1, false, 1000, {300, 100},
         {{{'o', 50, O}}, {{'p', 50, O}}}, {{0, 1, {'n', 50}}},
         "o(-1,-1 50x20) | n(-1,19 50x20) | p(-1,39 50x20)", {0, 60, 300, 100}},
        {"before an own lane at the outer edge a new lane 0", 1, false, 1000, {300, 100}, {{{'o', 50, O}}},
         {{0, 0, {'n', 50}}}, "n(-1,-1 50x20) | o(-1,19 50x20)", {0, 40, 300, 100}},
        {"an own-lane dockable gets a new lane where it is put", 1, false, 1000, {300, 100},
         {{{'a', 50}, {'b', 50}}}, {{1, 0, {'o', 50, O}}}, "o(-1,-1 50x20) | a(-1,19 50x20) b(49,19 50x20)",
         {0, 40, 300, 100}},
        {"a touch of the top edge makes a first row", 1, false, 1000, {300, 100}, {{{'a', 50}}},
         {{1, 0, {'n', 50}, 1}}, "n(-1,-1 50x20) | a(-1,19 50x20)", {0, 40, 300, 100}},
        {"a touch of the bottom edge makes a last row", 8, false, 1000, {300, 100}, {{{'a', 50}}},
         {{0, 0, {'n', 50}, 4}}, "a(-1,-1 50x20) | n(-1,19 50x20)", {0, 0, 300, 60}},
        {"a touch of a row's end goes to the position", 1, false, 1000, {300, 100}, {{{'a', 50}}},
         {{1, 0, {'n', 50}, 2}}, "a(-1,-1 50x20) n(49,-1 50x20)", {0, 20, 300, 100}},
        {"a touch of the left edge makes a first column", 2, false, 0, {100, 302}, {{{'a', 50}}},
         {{0, 1, {'n', 50}, 8}}, "n(-1,-1 20x50) | a(19,-1 20x50)", {40, 0, 100, 302}},
        {"a touch of the right edge makes a last column", 4, false, 0, {100, 302}, {{{'a', 50}}},
         {{0, 0, {'n', 50}, 2}}, "a(-1,-1 20x50) | n(19,-1 20x50)", {0, 0, 60, 302}},
        // Widest 300: 300 < 120, 300 < 220, 300 < 320: only the fourth wraps.
        {"the wrap pass moves what passes the widest width", 1, false, 300, {500, 100},
         {{{'a', 100}, {'b', 100}, {'c', 100}}}, {{3, 0, {'d', 100}}},
         "a(-1,-1 100x20) b(99,-1 100x20) c(199,-1 100x20) | d(-1,19 100x20)", {0, 40, 500, 100}},
        {"wrapped wrappers keep their order ahead of the next row", 1, false, 100, {500, 100},
         {{{'a', 100}, {'b', 100}}, {{'x', 100}}}, {{2, 0, {'c', 100}}},
         "a(-1,-1 100x20) | b(-1,19 100x20) | c(-1,39 100x20) | x(-1,59 100x20)", {0, 80, 500, 100}},
        {"a vertical bar wraps at its window's height", 2, false, 0, {100, 302},
         {{{'a', 100}, {'b', 100}}}, {{0, 2, {'c', 100}}},
         "a(-1,-1 20x100) b(-1,99 20x100) | c(19,-1 20x100)", {40, 0, 100, 302}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The height of 200 is the wrap limit for the vertical cases: two columns' entries of 100
        // fill it exactly and stay, and the third reaches 300 and moves to a new column.
        // Horizontal bars use the widest width instead.
        FakeBar bar(c.side, c.fitMode, c.widest, RECT{0, 0, 100, 200});
        DockLayouter layouter(&bar);
        Wrappers wrappers(c.side);
        DockLanes lanes = wrappers.Lanes(c.lanes);
        for (const Insertion& insert : c.inserts) {
            BarHittestInfo info;
            // The touched edge counts relative to the bar's direction. On a horizontal bar 1 and 4
            // open a row at the start or end, while 2 is merely a row's end; on a vertical bar 8
            // and 2 open a column.
            if (insert.touchEdges)
                info.SetHitTouch(insert.touchEdges, "Hit Touch");
            // The insertions run one after another on the same lanes, before any layout, so the
            // wrap pass has to work from the wrappers' lengths and not from laid out positions.
            EXPECT_TRUE(layouter.Insert(insert.x, insert.y, lanes, wrappers.Make(insert.item),
                                        insert.touchEdges ? &info : nullptr));
        }
        // Layout cuts its strip out of this rectangle in place, so each case starts with a new
        // one.
        RECT available{0, 0, c.available.cx, c.available.cy};
        SIZE size{};
        EXPECT_EQ(layouter.Layout(&size, &available, lanes), 1);
        EXPECT_EQ(wrappers.Describe(lanes), c.out);
        EXPECT_EQ(available.left, c.rest.left);
        EXPECT_EQ(available.top, c.rest.top);
        EXPECT_EQ(available.right, c.rest.right);
        EXPECT_EQ(available.bottom, c.rest.bottom);
        bool horizontal = DockControlInterface::IsHorizontalSide(c.side);
        // Just the vertical length loses the margin: 302 - 2 = 300, while a horizontal bar reports
        // its full width.
        int length = horizontal ? c.available.cx : c.available.cy - DockLayouter::kMargin;
        // Counted from the lanes after the layout, since fitting and pulling back can add or drop
        // some. An empty bar takes 0.
        int taken = int(lanes.size()) * kThickness;
        EXPECT_EQ(size.cx, horizontal ? length : taken);
        EXPECT_EQ(size.cy, horizontal ? taken : length);
    }
}

TEST(DockLayouter, OtherSidesDoNothing) {
    for (int side : {0, 16, 3}) {
        FakeBar bar(side, true);
        DockLayouter layouter(&bar);
        // The lanes are made for a valid side, so it is the bar's side alone that makes the
        // layouter refuse.
        Wrappers wrappers(1);
        DockLanes lanes = wrappers.Lanes({{{'a', 50}}});
        RECT available{0, 0, 300, 100};
        SIZE size{7, 7};
        EXPECT_EQ(layouter.Layout(&size, &available, lanes), 0);
        // The refused wrapper stays out of the lanes and belongs to the helper alone.
        EXPECT_FALSE(layouter.Insert(0, 0, lanes, wrappers.Make({'n', 50}), nullptr));
        EXPECT_EQ(wrappers.Names(lanes), "a");
        EXPECT_EQ(available.top, 0);
        // The wrapper is in the lanes, yet it is not found: without a direction there is no way to
        // tell which coordinate is the slot and which the lane.
        POINT at = layouter.FindWrapper(lanes, lanes[0][0]);
        EXPECT_EQ(at.x, -1);
        EXPECT_EQ(at.y, -1);
    }
}

// A top bar at (100, 50) on the screen, 300 by 40, laid out as
//   lane 0: a x 99..199, b 199..299 (y 49..69)    lane 1: c x 99..159 (y 69..89)
TEST(DockLayouter, HitTestFindsControlsLanesAndTouchedEdges) {
    const POINT origin{100, 50};
    // Screen coordinates, like the cursor positions below; the height of 40 holds the two rows.
    const RECT barRect{100, 50, 400, 90};
    struct HitCase {
        const char* name;
        // The left edge of a wrapper belongs to it and the right edge does not, so x = 299 is
        // already past b and gives the slot after it.
        POINT cursor;
        // Bits for the crossed edges: 1 top, 2 right, 4 bottom, 8 left. They count only if the
        // cursor is on no wrapper and in no lane of the bar, so the case at x = 299 is a bar hit
        // despite its 4.
        int edges;
        // The slot where an insert would go. The midpoint of a is (99 + 199) / 2 = 149, which
        // still gives slot 0, and 150 gives slot 1; for c it is 129, so 140 lands behind it. A
        // crossed bottom edge gives lane 2, one past the last, and a miss gives (-1, -1).
        POINT expected;
        const char* text;
        int kind;
    } cases[] = {
        {"left half of a", {120, 60}, 0, {0, 0}, "Hit Control", BarHittestInfo::kHitControl},
        {"exactly on a's midpoint", {149, 60}, 0, {0, 0}, "Hit Control", BarHittestInfo::kHitControl},
        {"just past a's midpoint", {150, 60}, 0, {1, 0}, "Hit Control", BarHittestInfo::kHitControl},
        {"right half of c", {140, 80}, 0, {1, 1}, "Hit Control", BarHittestInfo::kHitControl},
        {"a control beats a touch", {120, 60}, 1, {0, 0}, "Hit Control", BarHittestInfo::kHitControl},
        {"in lane 1 after its last", {300, 80}, 0, {1, 1}, "Hit Bar", BarHittestInfo::kHitBar},
        {"on b's right edge, outside it", {299, 60}, 4, {2, 0}, "Hit Bar", BarHittestInfo::kHitBar},
        {"top edge crossed", {50, 20}, 1, {0, 0}, "Hit Touch", BarHittestInfo::kHitTouch},
        {"bottom edge crossed", {50, 120}, 4, {0, 2}, "Hit Touch", BarHittestInfo::kHitTouch},
        {"left end at lane 1", {60, 75}, 8, {0, 1}, "Hit Touch", BarHittestInfo::kHitTouch},
        {"right end at lane 0", {450, 55}, 2, {2, 0}, "Hit Touch", BarHittestInfo::kHitTouch},
        {"left end beside no lane", {60, 200}, 8, {-1, -1}, "", BarHittestInfo::kNone},
        {"inside only", {50, 200}, 16, {-1, -1}, "", BarHittestInfo::kNone},
        {"nothing", {50, 200}, 0, {-1, -1}, "", BarHittestInfo::kNone},
    };
    FakeBar bar(1, false, 1000, barRect);
    DockLayouter layouter(&bar);
    Wrappers wrappers(1, origin);
    DockLanes lanes = wrappers.Lanes({{{'a', 100}, {'b', 100}}, {{'c', 60}}});
    RECT available{0, 0, 300, 100};
    SIZE size{};
    // Gives the wrappers the rectangles that the hit test compares with the cursor.
    layouter.Layout(&size, &available, lanes);
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        BarHittestInfo info;
        // Starts at (0, 0), so the expected (-1, -1) of a miss must have been written by HitTest.
        POINT at{};
        layouter.HitTest(&at, nullptr, lanes, barRect, c.cursor, RECT{}, c.edges, &info);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
        EXPECT_EQ(std::string(info.GetText().CStr()), c.text);
        EXPECT_EQ(info.GetKind(), c.kind);
    }
    // Without lanes every edge gives (0, 0).
    DockLanes none;
    // With lanes present this same cursor position misses on edge 8; a bar without lanes still
    // offers a first place. The info may be null.
    for (int edges : {1, 2, 4, 8}) {
        POINT at{};
        layouter.HitTest(&at, nullptr, none, barRect, POINT{60, 200}, RECT{}, edges, nullptr);
        EXPECT_EQ(at.x, 0);
        EXPECT_EQ(at.y, 0);
    }
    // The first kind set stays.
    BarHittestInfo info;
    info.SetHitBar("Hit Bar");
    info.SetHitTouch(4, "Hit Touch");
    info.SetHitControl("Hit Control");
    EXPECT_EQ(info.GetKind(), BarHittestInfo::kHitBar);
    // The ignored touch must not leave its edge flag 4 behind either.
    EXPECT_EQ(info.GetEdgeFlags(), 0);
}

TEST(DockLayouter, AHiddenWrapperComesBackAtItsClampedPosition) {
    FakeBar bar(1, false, 1000);
    DockLayouter layouter(&bar);
    Wrappers wrappers(1);
    DockLanes lanes = wrappers.Lanes({{{'a', 50}}, {{'b', 50}, {'c', 50}}});
    std::vector<DockBaseControlWrapper*> hidden;
    // Both pointers are taken now, because the lanes shrink below and these indexes stop being
    // valid.
    DockBaseControlWrapper* c = lanes[1][1];
    DockBaseControlWrapper* b = lanes[1][0];

    // Hiding stores the position in the wrapper before taking it out: c was in slot 1 of lane 1,
    // so its dock point becomes (1, 1).
    EXPECT_EQ(layouter.ControlChanged(c, 0, lanes, hidden), 1);
    EXPECT_EQ(wrappers.Names(lanes), "a | b");
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(c->GetDockPoint().x, 1);
    EXPECT_EQ(c->GetDockPoint().y, 1);
    layouter.ControlChanged(c, 0, lanes, hidden);  // not in the lanes: stays hidden once
    EXPECT_EQ(hidden.size(), 1u);

    // Meanwhile the second row went: lane 1 is past the end, so a new row.
    EXPECT_TRUE(layouter.RemoveAt(lanes, 0, 1));
    EXPECT_EQ(wrappers.Names(lanes), "a");
    // The stored (1, 1) now points past the only lane left, so c gets a new last row at slot 0 and
    // leaves the hidden list.
    layouter.ControlChanged(c, 1, lanes, hidden);
    EXPECT_EQ(wrappers.Names(lanes), "a | c");
    EXPECT_TRUE(hidden.empty());
    // RemoveAt took b out without putting it on the hidden list, so there is nothing to bring
    // back.
    layouter.ControlChanged(b, 1, lanes, hidden);  // never hidden: nothing
    EXPECT_EQ(wrappers.Names(lanes), "a | c");
}

TEST(DockLayouter, LaneOperations) {
    // A left bar, so from here on x is the lane (a column) and y the slot in it.
    FakeBar bar(2, false, 0, RECT{0, 0, 60, 300});
    DockLayouter layouter(&bar);
    Wrappers wrappers(2, POINT{10, 20});
    DockLanes lanes = wrappers.Lanes({{{'a', 50}, {'b', 70}}, {{'c', 30}}});
    RECT available{0, 0, 100, 302};
    SIZE size{};
    layouter.Layout(&size, &available, lanes);

    EXPECT_EQ(layouter.GetLane(lanes, 2), nullptr);
    EXPECT_EQ(layouter.GetLane(lanes, -1), nullptr);
    // Lengths add up along the column: 50 + 70.
    EXPECT_EQ(layouter.LaneLength(lanes, 0), 120);
    EXPECT_EQ(layouter.LaneThickness(lanes, 0), 20);
    EXPECT_EQ(layouter.GetWrapperAt(lanes, 0, 1), lanes[0][1]);
    // Column 1 holds c alone, so slot 1 is past its end and gives null.
    EXPECT_EQ(layouter.GetWrapperAt(lanes, 1, 1), nullptr);
    POINT at = layouter.FindWrapper(lanes, lanes[1][0]);
    EXPECT_EQ(at.x, 1);
    EXPECT_EQ(at.y, 0);
    int low = 0;
    int high = 0;
    ASSERT_TRUE(layouter.LaneExtent(lanes, 1, &low, &high));  // columns: left and right
    // The extent is in screen coordinates: the origin's x of 10 plus the layout position 19 of the
    // second column, and 20 more for its far side.
    EXPECT_EQ(low, 10 + 19);
    EXPECT_EQ(high, 10 + 39);
    // The index is limited to the end of the list, so 9 becomes 2, and the call returns where the
    // lane really went.
    EXPECT_EQ(layouter.InsertLane(lanes, 9), 2);
    // A lane without wrappers has no rectangle to measure, so callers must check the result before
    // using low and high.
    EXPECT_FALSE(layouter.LaneExtent(lanes, 2, &low, &high));
    EXPECT_FALSE(layouter.IsOwnLane(lanes, 2));
    // A negative index is limited to 0, which moves the other lanes up by one.
    EXPECT_EQ(layouter.InsertLane(lanes, -3), 0);
    EXPECT_EQ(wrappers.Names(lanes), " | ab | c | ");
    layouter.RemoveLane(lanes, 0);
    // Removing lane 0 has moved the empty lane from 3 to 2, and d fills it.
    layouter.AppendToLane(lanes, 2, wrappers.Make({'d', 10}));
    EXPECT_EQ(wrappers.Names(lanes), "ab | c | d");
    // Column 0 has no slot 5, so nothing is removed.
    EXPECT_FALSE(layouter.RemoveAt(lanes, 0, 5));
    // Takes c, the sole wrapper of column 1. The column disappears with it, so d moves down to
    // lane 1.
    EXPECT_TRUE(layouter.RemoveAt(lanes, 1, 0));
    EXPECT_EQ(wrappers.Names(lanes), "ab | d");
}

} // namespace
