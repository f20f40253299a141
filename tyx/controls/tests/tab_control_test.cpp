// Tab control: pages made per tab over the display area, windows placed on
// them where they were, the page switch on TCM_SETCURSEL and clicks, and
// pages following a resize.

#include "ControlsFixture.h"

#include "tyx/TabControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tyx;
using tyx::testing::ControlsTest;
using tyx::testing::RecordingTheme;

namespace {

std::vector<LONG> corners(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// The tab control's display area in screen coordinates.
RECT displayOnScreen(const TabControl& tabs) {
    RECT rect = tabs.GetDisplayRect();
    MapWindowPoints(tabs.GetHandle(), nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool visible(Window* window) { return window && IsWindowVisible(window->GetHandle()); }

class TabControlTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        tabs = new TabControl(host.get(), 50, WS_CLIPSIBLINGS);
        ASSERT_TRUE(tabs->Create());
        MoveWindow(tabs->GetHandle(), 10, 10, 300, 200, TRUE);
        for (const wchar_t* text : {L"one", L"two", L"three"}) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<wchar_t*>(text);
            SendMessageW(tabs->GetHandle(), TCM_INSERTITEMW, tabs->GetItemCount(), reinterpret_cast<LPARAM>(&item));
        }
        ASSERT_EQ(tabs->GetCurSel(), 0);
    }
    // A shown child of the host, at a place inside the display area.
    Window* Placed(int x, int y) {
        auto* window = new Window(host.get(), "placed", WS_CHILD | WS_VISIBLE, 0, x, y, 40, 30);
        EXPECT_TRUE(window->Create());
        return window;
    }
    void Click(int tab) {
        RECT item{};
        SendMessageW(tabs->GetHandle(), TCM_GETITEMRECT, tab, reinterpret_cast<LPARAM>(&item));
        tabs->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2));
        tabs->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2));
    }

    TabControl* tabs = nullptr;  // the host's child
};

} // namespace

TEST_F(TabControlTest, PagesAreMadePerTabAndKeepWhereTheirWindowsWere) {
    RecordingTheme theme;
    Window* window = Placed(60, 80);
    RECT before = Window::GetWindowRect(window->GetHandle());
    for (int index : {3, 4, -1}) {
        EXPECT_EQ(tabs->SetPage(index, window), 0);
        EXPECT_EQ(window->GetParent(), host.get()) << index;
    }
    EXPECT_EQ(tabs->SetPage(0, nullptr), 0);
    EXPECT_EQ(tabs->GetPage(0), nullptr);

    tabs->SetPage(2, window);
    EXPECT_EQ(tabs->GetPage(0), nullptr);
    EXPECT_EQ(tabs->GetPage(1), nullptr);
    Window* page = tabs->GetPage(2);
    ASSERT_NE(dynamic_cast<TabForm*>(page), nullptr);
    EXPECT_EQ(page->GetParent(), host.get());
    EXPECT_EQ(corners(Window::GetWindowRect(page->GetHandle())), corners(displayOnScreen(*tabs)));
    EXPECT_EQ(RecordingTheme::calls().textureWindow, page->GetHandle());
    EXPECT_EQ(RecordingTheme::calls().textureFlags, DWORD(ETDT_ENABLETAB));
    EXPECT_EQ(window->GetParent(), page);
    EXPECT_EQ(::GetParent(window->GetHandle()), page->GetHandle());
    EXPECT_EQ(corners(Window::GetWindowRect(window->GetHandle())), corners(before));
    // Tab 2 is not selected: its page and what it holds stay hidden.
    EXPECT_FALSE(visible(page));
    EXPECT_FALSE(visible(window));

    // A window without an HWND is made first and keeps its own place.
    auto* later = new Window(host.get(), "later", WS_CHILD | WS_VISIBLE, 0, 100, 90, 50, 20);
    tabs->SetPage(0, later);
    ASSERT_NE(later->GetHandle(), nullptr);
    RECT hostRect = Window::GetWindowRect(host->GetHandle());
    EXPECT_EQ(corners(Window::GetWindowRect(later->GetHandle())),
              (std::vector<LONG>{hostRect.left + 100, hostRect.top + 90, hostRect.left + 150, hostRect.top + 110}));
    EXPECT_TRUE(visible(tabs->GetPage(0)));
    EXPECT_TRUE(visible(later));
}

TEST_F(TabControlTest, ChangingTheSelectionSwitchesThePages) {
    tabs->SetPage(0, Placed(60, 80));
    tabs->SetPage(1, Placed(60, 80));
    Window* first = tabs->GetPage(0);
    Window* second = tabs->GetPage(1);
    ASSERT_TRUE(visible(first));
    ASSERT_FALSE(visible(second));

    tabs->SendMessage(TCM_SETCURSEL, 1, 0);
    EXPECT_FALSE(visible(first));
    EXPECT_TRUE(visible(second));

    // A click on the selected tab shows nothing again.
    second->ShowWindow(SW_HIDE);
    Click(1);
    EXPECT_FALSE(visible(second));
    second->ShowWindow(SW_SHOW);

    Click(0);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_TRUE(visible(first));
    EXPECT_FALSE(visible(second));

    // A tab without a page: the old page goes, none comes.
    tabs->SendMessage(TCM_SETCURSEL, 2, 0);
    EXPECT_FALSE(visible(first));
    EXPECT_FALSE(visible(second));
}

TEST_F(TabControlTest, PagesFollowTheDisplayAreaWhenTheTabControlIsResized) {
    tabs->SetPage(0, Placed(60, 80));
    tabs->SetPage(1, Placed(60, 80));
    MoveWindow(tabs->GetHandle(), 20, 30, 360, 250, TRUE);
    for (int index : {0, 1})
        EXPECT_EQ(corners(Window::GetWindowRect(tabs->GetPage(index)->GetHandle())), corners(displayOnScreen(*tabs)))
            << index;
}
