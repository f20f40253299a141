// The dockable tool bar: its style, its size from its buttons on each side
// and floating, the size modes a wrapper asks for, and the change of side.

#include "ApplicationFixture.h"

#include "tyx/Dib.h"
#include "tyx/DockToolBar.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <memory>

using namespace tyx;
using tyx::testing::ApplicationTest;

namespace {

SIZE windowSize(HWND hwnd) {
    RECT rect = Window::GetWindowRect(hwnd);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

bool operator==(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }

class DockToolBarTest : public ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        // Never shown: hiding a shown top-level window waits for a window
        // manager under Wine.
        frame = std::make_unique<Window>(nullptr, "frame", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, 0, 0, 300,
                                         200);
        ASSERT_TRUE(frame->Create());
        bar = new DockToolBar(frame.get(), 80, CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER);
        ASSERT_TRUE(bar->Create());
        CountedRef<Dib> picture = Dib::Create(16, 15, 24, true);
        picture->Fill(RGB(40, 90, 160));
        for (int id : {601, 602, 0, 603}) {
            int style = id ? BTNS_BUTTON : BTNS_SEP;
            ASSERT_TRUE(bar->AddButton(ToolBarButton(id, TBSTATE_ENABLED, style, id ? picture.get() : nullptr)));
        }
        // The buttons' size, which versions of the common controls choose
        // differently for flat tool bars.
        SendMessageW(bar->Window::GetHandle(), TB_SETBUTTONSIZE, 0, MAKELPARAM(23, 22));
    }
    void TearDown() override {
        frame.reset();
        ApplicationTest::TearDown();
    }
    SIZE Size() const { return windowSize(bar->Window::GetHandle()); }

    std::unique_ptr<Window> frame;
    DockToolBar* bar = nullptr;  // the frame's child
};

TEST_F(DockToolBarTest, IsAFlatWrappingToolBarShownOnlyOnceDocked) {
    DWORD style = DWORD(GetWindowLongW(bar->Window::GetHandle(), GWL_STYLE));
    EXPECT_EQ(style & (TBSTYLE_WRAPABLE | TBSTYLE_FLAT), DWORD(TBSTYLE_WRAPABLE | TBSTYLE_FLAT));
    EXPECT_FALSE(style & WS_VISIBLE);
    EXPECT_TRUE(bar->IsCreated());
    DockControlInterface* dockable = bar;
    EXPECT_EQ(dockable->GetBackgroundColor(), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(bar->Window::GetBackgroundColor(), GetSysColor(COLOR_BTNFACE));
    EXPECT_FALSE(dockable->OnIdle(0));

    // Not yet in an area: the layout leaves the size it was given.
    SIZE kept{5, 6};
    bar->CalcLayoutSize(&kept);
    EXPECT_TRUE(kept == (SIZE{5, 6}));
    bar->AdaptToSide();
    EXPECT_TRUE(Size() == (SIZE{0, 0}));
}

// Three 23 x 22 buttons and an 8 x 22 separator: a row of 77 x 22 on the
// top and bottom bars, a column of 23 x 88 on the sides and floating.
TEST_F(DockToolBarTest, TakesItsRowOrColumnSizeOnEachSide) {
    struct Case {
        int side;
        SIZE size;
    };
    const Case cases[] = {{kDockTop, {77, 22}},  {kDockLeft, {23, 88}},     {kDockBottom, {77, 22}},
                          {kDockRight, {23, 88}}, {kDockFloating, {23, 88}}, {kDockTop, {77, 22}}};
    int previous = 0;
    for (const Case& c : cases) {
        bar->SetSide(c.side);
        bar->SetDockState(previous);
        previous = c.side;
        SIZE size = Size();
        EXPECT_TRUE(size == c.size) << c.side << ": " << size.cx << " x " << size.cy;
        EXPECT_TRUE(GetWindowLongW(bar->Window::GetHandle(), GWL_STYLE) & WS_VISIBLE) << c.side;
    }
}

TEST_F(DockToolBarTest, AnswersEachSizeModeFromItsButtonsOrItsWindow) {
    bar->SetSide(kDockTop);
    bar->SetDockState(0);
    ASSERT_TRUE(Size() == (SIZE{77, 22}));
    struct Case {
        int mode;
        SIZE expected;
    };
    const SIZE untouched{-3, -4};
    const Case cases[] = {
        {0, {77, 22}},  {5, {77, 22}},  {9, {77, 22}},  {6, {0, 22}},     {7, {77, 0}},
        {8, {77, 22}},  {10, {77, 22}}, {11, {77, 22}}, {12, {77, 22}},   {13, {23, 88}},
        {14, untouched}, {-1, untouched}, {0x1000D, {23, 88}},
    };
    const SIZE available{500, 500};
    for (const Case& c : cases) {
        SIZE out = untouched;
        bar->CalcSize(&available, &out, c.mode);
        EXPECT_TRUE(out == c.expected) << c.mode << ": " << out.cx << " x " << out.cy;
    }
}

} // namespace
