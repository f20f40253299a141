// The owner-drawn list window: items of varying size laid out from the
// first visible one, its scroll bars and their units, the horizontal range
// of the widest item, the wheel and the bars' messages; the current item,
// the focus mark and the selection; clicks, keys and the timer that scrolls
// while the button is held outside the list.

#include "ListWindowFixture.h"

#include "../../core/tests/Seams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::itemOf;
using tyx::testing::TestList;

namespace {

using Draws = std::vector<TestList::Draw>;

class ListWindowTest : public tyx::testing::ControlsTest {
protected:
    // A list of the client size on the host with items of the heights
    // (150 pixels wide), filled while it has no height (quicker: nothing
    // shows, nothing scrolls).
    TestList* MakeList(int width, int height, const std::vector<int>& heights = {}) {
        auto* list = new TestList(host.get());
        EXPECT_TRUE(list->Create());
        MoveWindow(list->GetHandle(), 0, 0, width, 0, TRUE);
        for (size_t i = 0; i < heights.size(); ++i)
            list->AddItem(itemOf(heights[i], 150, int(i)));
        MoveWindow(list->GetHandle(), 0, 0, width, height, TRUE);
        return list;
    }

    static SCROLLINFO VerticalBar(TestList& list) {
        SCROLLINFO info{sizeof info, SIF_ALL};
        GetScrollInfo(list.GetHandle(), SB_VERT, &info);
        return info;
    }

    static void Horizontal(TestList& list, UINT code, HWND bar = nullptr) {
        list.SendMessage(WM_HSCROLL, code, reinterpret_cast<LPARAM>(bar));
    }

    void Settle() {
        while (app().PumpMessages()) {
        }
    }
};

std::vector<LONG> edges(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

} // namespace

TEST_F(ListWindowTest, ItemsLayOutFromTheFirstVisibleOneAndTheBarShowsOnlyWhenNeeded) {
    TestList* list = MakeList(200, 100, std::vector<int>(5, 10));
    wchar_t className[64] = {};
    GetClassNameW(list->GetHandle(), className, 64);
    EXPECT_STREQ(className, L"TYX:ScrollWindow");
    EXPECT_FALSE(list->HasVerticalScrollBar());
    EXPECT_EQ(list->GetFirstVisible(), 0);

    for (int i = 5; i < 20; ++i)
        list->AddItem(itemOf(10, 150, i));
    EXPECT_TRUE(list->HasVerticalScrollBar());
    SCROLLINFO bar = VerticalBar(*list);
    EXPECT_EQ(bar.nPage, 10u << 10);
    EXPECT_EQ(bar.nMax, 20 << 10);
    EXPECT_EQ(list->GetVerticalMax(), 10 << 10);

    // An item starting at the client's bottom has a rectangle, the next one
    // and those above the first visible one none. Items span the view.
    LONG right = Window::GetClientRect(list->GetHandle()).right;
    EXPECT_EQ(edges(list->GetItemRect(10)), (std::vector<LONG>{0, 100, right, 110}));
    EXPECT_EQ(edges(list->GetItemRect(11)), (std::vector<LONG>{0, 0, 0, 0}));
    EXPECT_EQ(list->HitTest(POINT{20, 35}), 3);
    EXPECT_EQ(list->HitTest(POINT{170, 35}), 3);  // right of the item, inside the view

    // A wheel notch is three lines whatever its size, both ways.
    for (auto [delta, first] : {std::pair{-120, 3}, {-1, 6}, {240, 3}}) {
        list->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(delta))), MAKELPARAM(10, 10));
        EXPECT_EQ(list->GetFirstVisible(), first) << delta;
    }
    EXPECT_EQ(edges(list->GetItemRect(2)), (std::vector<LONG>{0, 0, 0, 0}));
    EXPECT_EQ(edges(list->GetItemRect(3)), (std::vector<LONG>{0, 0, right, 10}));
    EXPECT_EQ(list->HitTest(POINT{20, 35}), 6);
    EXPECT_EQ(VerticalBar(*list).nPos, 3 << 10);

    // Back to what fits: the bar goes and the list starts at its top.
    while (list->GetItemCount() > 8)
        list->RemoveItem(list->GetItemCount() - 1);
    EXPECT_FALSE(list->HasVerticalScrollBar());
    EXPECT_EQ(list->GetFirstVisible(), 0);
}

// 1024 scroll units per item below 2048 items, 2 from there on; the item at
// the top stays when the units change.
TEST_F(ListWindowTest, ScrollUnitsShrinkFrom2048ItemsOn) {
    TestList* list = MakeList(200, 100, std::vector<int>(2047, 10));
    EXPECT_EQ(list->GetScrollShift(), 10);
    EXPECT_EQ(list->GetVerticalMax(), 2037 << 10);
    list->ScrollTo(5);
    EXPECT_EQ(VerticalBar(*list).nPos, 5 << 10);

    list->AddItem(itemOf(10));
    EXPECT_EQ(list->GetScrollShift(), 1);
    EXPECT_EQ(list->GetVerticalMax(), 2038 << 1);
    SCROLLINFO bar = VerticalBar(*list);
    EXPECT_EQ(bar.nPage, 20u);
    EXPECT_EQ(bar.nMax, 2048 << 1);
    EXPECT_EQ(list->GetFirstVisible(), 5);
    EXPECT_EQ(bar.nPos, 5 << 1);

    list->RemoveItem(0);
    EXPECT_EQ(list->GetScrollShift(), 10);
    EXPECT_EQ(list->GetFirstVisible(), 4);
    EXPECT_EQ(VerticalBar(*list).nPos, 4 << 10);
}

TEST_F(ListWindowTest, TheWidestItemGivesTheHorizontalRangeWalkedInWholeSteps) {
    TestList* list = MakeList(200, 100);
    list->SetHorizontalStep(30);
    list->AddItem(itemOf(20, 300, 0));
    list->AddItem(itemOf(20, 300, 1));
    list->AddItem(itemOf(20, 200, 2));
    EXPECT_TRUE(list->HasHorizontalScrollBar());
    EXPECT_EQ(list->GetHorizontalMax(), 100);
    list->RemoveItem(0);  // the other item is as wide
    EXPECT_EQ(list->GetHorizontalMax(), 100);
    EXPECT_TRUE(list->HasHorizontalScrollBar());

    // The thumb is followed while it is dragged, in whole steps, landing
    // exactly on either end; where it is let go changes nothing.
    HWND thumb = RawChild(L"SCROLLBAR", SBS_HORZ, 81, RECT{0, 150, 200, 170});
    SetScrollRange(thumb, SB_CTL, 0, 100, FALSE);
    struct Move {
        UINT code;
        int thumbAt;
        int position;
    };
    for (const Move& move : {Move{SB_THUMBTRACK, 50, 30}, Move{SB_THUMBTRACK, 100, 100}, Move{SB_THUMBTRACK, 40, 40},
                             Move{SB_THUMBPOSITION, 90, 40}, Move{SB_THUMBTRACK, 0, 0}, Move{SB_RIGHT, 0, 100},
                             Move{SB_LINELEFT, 0, 70}, Move{SB_PAGELEFT, 0, 0}}) {
        SetScrollPos(thumb, SB_CTL, move.thumbAt, FALSE);
        Horizontal(*list, move.code, thumb);
        EXPECT_EQ(list->GetHorizontalPos(), move.position) << move.code << " " << move.thumbAt;
        EXPECT_EQ(GetScrollPos(list->GetHandle(), SB_HORZ), move.position) << move.code << " " << move.thumbAt;
    }

    // Without a step nothing moves (and nothing divides by it).
    list->SetHorizontalStep(0);
    SetScrollPos(thumb, SB_CTL, 60, FALSE);
    Horizontal(*list, SB_THUMBTRACK, thumb);
    EXPECT_EQ(list->GetHorizontalPos(), 0);

    // Removing the widest items ends the range.
    list->SetHorizontalStep(30);
    list->RemoveItem(0);
    EXPECT_EQ(list->GetHorizontalMax(), 0);
    EXPECT_FALSE(list->HasHorizontalScrollBar());
    DestroyWindow(thumb);
}

// Grown wider than its scrolled content needs, the list moves its content
// right, but never past the content's left end.
TEST_F(ListWindowTest, GrowingWiderScrollsBackNoFurtherThanTheLeftEnd) {
    TestList* list = MakeList(100, 100);
    list->SetHorizontalStep(10);
    list->AddItem(itemOf(20, 500));
    ASSERT_EQ(list->GetHorizontalMax(), 400);
    Horizontal(*list, SB_LINERIGHT);
    ASSERT_EQ(list->GetHorizontalPos(), 10);
    MoveWindow(list->GetHandle(), 0, 0, 495, 100, TRUE);
    EXPECT_EQ(list->GetHorizontalPos(), 0);
    EXPECT_EQ(list->GetHorizontalMax(), 5);
}

TEST_F(ListWindowTest, IndicesOutsideTheItemsAnswerNothingAndChangeNothing) {
    TestList* list = MakeList(200, 100, {20, 20, 20});
    list->SetCurrent(1);
    list->hooks.clear();
    for (int index : {-1, 3, 1 << 24}) {
        EXPECT_EQ(list->GetItem(index), nullptr) << index;
        EXPECT_EQ(list->GetListItem(index), nullptr) << index;
        EXPECT_EQ(list->GetItemFlags(index), 0u) << index;
        list->SetCurrent(index);
        list->InsertItem(index == 3 ? 4 : index, itemOf(5));
        list->RemoveItem(index);
    }
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetCurrentIndex(), 1);
    EXPECT_TRUE(list->hooks.empty());
    EXPECT_EQ(list->GetItem(2), itemOf(20, 150, 2));
}

TEST_F(ListWindowTest, ClicksAndKeysMoveTheCurrentItemIntoView) {
    TestList* list = MakeList(200, 100, std::vector<int>(10, 30));
    auto click = [&](int x, int y) {
        list->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        list->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    };
    auto key = [&](UINT virtualKey) { list->SendMessage(WM_KEYDOWN, virtualKey, 1); };

    key(VK_DOWN);  // no current item: a line
    EXPECT_EQ(list->GetFirstVisible(), 1);
    EXPECT_EQ(list->GetCurrentIndex(), -1);
    click(20, 70);
    EXPECT_EQ(list->GetCurrentIndex(), 3);
    EXPECT_EQ(list->GetCurrentData(), itemOf(30, 150, 3));
    EXPECT_EQ(list->hooks, (std::vector<std::string>{"changing 3 -1", "changed 3 -1"}));
    click(20, 80);  // the current item again
    EXPECT_EQ(list->hooks.size(), 2u);
    key(VK_DOWN);  // the next item, scrolled until all of it shows
    EXPECT_EQ(list->GetCurrentIndex(), 4);
    EXPECT_EQ(list->GetFirstVisible(), 2);
    EXPECT_EQ(edges(list->GetCurrentRect()),
              (std::vector<LONG>{0, 60, Window::GetClientRect(list->GetHandle()).right, 90}));
    key(VK_UP);
    key(VK_UP);
    key(VK_UP);  // above the first visible one: scrolled to it
    EXPECT_EQ(list->GetCurrentIndex(), 1);
    EXPECT_EQ(list->GetFirstVisible(), 1);
    list->SetCurrent(0);
    list->hooks.clear();
    key(VK_UP);  // at the first item
    EXPECT_EQ(list->GetCurrentIndex(), 0);
    EXPECT_TRUE(list->hooks.empty());
    key(VK_END);
    EXPECT_EQ(list->GetFirstVisible(), 7);
    key(VK_PRIOR);
    EXPECT_EQ(list->GetFirstVisible(), 4);
    key(VK_HOME);
    EXPECT_EQ(list->GetFirstVisible(), 0);

    // Below the last item a click finds nothing.
    while (list->GetItemCount() > 2)
        list->RemoveItem(2);
    list->hooks.clear();
    click(20, 90);
    EXPECT_EQ(list->GetCurrentIndex(), 0);
    EXPECT_TRUE(list->hooks.empty());

    // An item taller than the list: the keys stop where the list cannot
    // scroll any further.
    list->AddItem(itemOf(300, 150, 2));
    key(VK_DOWN);
    key(VK_DOWN);
    EXPECT_EQ(list->GetCurrentIndex(), 2);
    EXPECT_EQ(list->GetFirstVisible(), 2);
}

TEST_F(ListWindowTest, SelectionCountsEachItemOnce) {
    TestList* list = MakeList(200, 100, std::vector<int>(8, 10));
    list->SelectRange(5, 2);
    std::vector<int> selected;
    list->GetSelectedIndices(selected);
    EXPECT_EQ(selected, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(list->GetSelectedCount(), 4);
    list->SelectRange(4, 20);  // clamped to the last item
    list->SelectItem(3);
    EXPECT_EQ(list->GetSelectedCount(), 6);
    list->DeselectRange(-3, 2);
    list->DeselectItem(7);
    list->DeselectItem(8);
    selected.clear();
    list->GetSelectedIndices(selected);
    EXPECT_EQ(selected, (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(list->GetSelectedCount(), 4);
    EXPECT_EQ(list->GetItemFlags(3), uint32_t(ListItem::kSelected));
    list->RemoveItem(3);
    EXPECT_EQ(list->GetSelectedCount(), 3);
    list->RemoveAllItems();
    EXPECT_EQ(list->GetSelectedCount(), 0);
}

// Paint 1, focus mark 2, selection 4, before and after a resize 8 and 16;
// the focus mark only while the list has the keyboard focus.
TEST_F(ListWindowTest, EachChangeDrawsTheItemsItTouches) {
    TestList* list = MakeList(200, 100, {30, 30, 30});
    SetFocus(host->GetHandle());
    UpdateWindow(list->GetHandle());
    list->draws.clear();
    InvalidateRect(list->GetHandle(), nullptr, TRUE);
    UpdateWindow(list->GetHandle());
    EXPECT_EQ(list->draws, (Draws{{1, 0}, {1, 1}, {1, 2}}));
    list->draws.clear();

    list->SetCurrent(1);
    EXPECT_FALSE(list->ShowFocusRect());
    EXPECT_EQ(list->GetItemFlags(1), 0u);
    SetFocus(list->GetHandle());
    ASSERT_EQ(GetFocus(), list->GetHandle());
    EXPECT_TRUE(list->ShowFocusRect());
    EXPECT_FALSE(list->ShowFocusRect());  // shown already
    EXPECT_EQ(list->GetItemFlags(1), uint32_t(ListItem::kFocusMark));
    list->SelectItem(2);
    list->SetCurrent(2);  // the mark moves
    EXPECT_EQ(list->GetItemFlags(2), uint32_t(ListItem::kSelected | ListItem::kFocusMark));
    MoveWindow(list->GetHandle(), 0, 0, 180, 100, TRUE);
    EXPECT_EQ(list->DrawsBesidesPaint(),
              (Draws{{2, 1}, {4, 2}, {2, 1}, {2, 2}, {8, 0}, {8, 1}, {8, 2}, {16, 0}, {16, 1}, {16, 2}}));
    SetFocus(host->GetHandle());
}

// With the button held above or below the list, a 0 ms timer moves the
// current item one item a tick, scrolling it into view; the button coming
// up ends the capture and the timer.
TEST_F(ListWindowTest, AHeldButtonOutsideTheListMovesTheCurrentItemByTimer) {
    TestList* list = MakeList(200, 100, std::vector<int>(10, 30));
    list->ScrollTo(3);
    list->SetCurrent(4);
    list->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 40));
    EXPECT_EQ(GetCapture(), list->GetHandle());
    POINT above{20, -20};
    ClientToScreen(list->GetHandle(), &above);
    tyx::testing::CursorAt cursor(above);
    list->SendMessage(WM_TIMER, 1, 0);
    EXPECT_EQ(list->GetCurrentIndex(), 3);
    EXPECT_EQ(list->GetFirstVisible(), 3);
    list->SendMessage(WM_TIMER, 1, 0);
    EXPECT_EQ(list->GetCurrentIndex(), 2);
    EXPECT_EQ(list->GetFirstVisible(), 2);
    POINT below{20, 130};
    ClientToScreen(list->GetHandle(), &below);
    cursor.MoveTo(below);
    list->SendMessage(WM_TIMER, 1, 0);
    EXPECT_EQ(list->GetCurrentIndex(), 3);
    list->SendMessage(WM_TIMER, 2, 0);  // not the list's timer
    EXPECT_EQ(list->GetCurrentIndex(), 3);

    // Leaving the list starts the timer; its ticks move the current item.
    list->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, WORD(short(-20))));
    for (DWORD start = GetTickCount(); list->GetCurrentIndex() < 5 && GetTickCount() - start < 60000;) {
        Sleep(10);
        Settle();
    }
    EXPECT_GE(list->GetCurrentIndex(), 5);
    // Back inside: the timer stops and the pointer picks the item.
    list->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 10));
    int current = list->GetCurrentIndex();
    EXPECT_EQ(current, list->GetFirstVisible());
    list->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
    EXPECT_NE(GetCapture(), list->GetHandle());
    Sleep(30);
    Settle();
    EXPECT_EQ(list->GetCurrentIndex(), current);
}
