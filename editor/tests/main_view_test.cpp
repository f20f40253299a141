// The main view as the MDI client area of a frame: two clicks on its empty
// area within the double-click time ask the frame for the open dialog, a
// late second click starts over.

#include "views/HelioscribeView.h"

#include "app/AppFrameMessage.h"
#include "views/ClickPair.h"

#include "ApplicationFixture.h"
#include "tyx/MDIFrame.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

DWORD clickTime = 0;
DWORD clickClock() { return clickTime; }

// The frame asked for the open dialog since the last call.
bool openDialogAsked(HWND frame) {
    MSG message;
    bool asked = false;
    while (PeekMessageW(&message, frame, AppFrameMessage::OpenDialog, AppFrameMessage::OpenDialog, PM_REMOVE))
        asked = true;
    return asked;
}

TEST(MainView, TwoClicksOnTheEmptyAreaInTimeAskTheFrameForTheOpenDialog) {
    const ClickPair::Clock previous = ClickPair::SetClock(&clickClock);
    auto* view = new HelioscribeView(nullptr, nullptr);
    tyx::MDIFrame frame("main", nullptr, view, WS_OVERLAPPEDWINDOW, 0, 0, 0, 400, 300);
    ASSERT_TRUE(frame.Create());
    HWND area = view->tyx::Window::GetHandle();
    HWND own = frame.tyx::Window::GetHandle();
    ASSERT_EQ(GetParent(area), own);
    auto click = [area](DWORD at) {
        clickTime = at;
        SendMessageW(area, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    };
    const DWORD limit = GetDoubleClickTime();
    click(1000);
    EXPECT_FALSE(openDialogAsked(own));
    click(1000 + limit);
    EXPECT_TRUE(openDialogAsked(own));
    click(5000);
    click(5001 + limit);  // late: only forgets the first
    click(9000);          // starts a new pair
    EXPECT_FALSE(openDialogAsked(own));
    click(9001);
    EXPECT_TRUE(openDialogAsked(own));
    frame.Destroy();
    ClickPair::SetClock(previous);
}

} // namespace
