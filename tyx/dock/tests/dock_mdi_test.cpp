// The docking MDI client on a real MDI frame: the bars menu on its empty
// area, and minimised children that follow its bottom edge.

#include "ApplicationFixture.h"
#include "DockFakes.h"
#include "Seams.h"

#include "tyx/DockMDI.h"
#include "tyx/MDIFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;
using tyx::testing::FakeArea;
using tyx::testing::FakeDockable;
using tyx::testing::PopupTracking;

namespace {

class DockMdiTest : public ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        client = new DockMDIClient(&app());
        frame = new MDIFrame("Docking frame", nullptr, client, WS_OVERLAPPEDWINDOW, 0, 20, 20, 640, 480);
        frame->Create();
        // Active, so that children take the active caption; never shown:
        // Wine waits for a window manager when a shown frame goes.
        SetActiveWindow(frame->Window::GetHandle());
        SetWindowPos(Own(client), nullptr, 0, 0, 600, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void TearDown() override {
        delete frame;
        ApplicationTest::TearDown();
    }

    DockMDIChild* Add(const char* title) {
        auto* child = new DockMDIChild(client, title, nullptr, false, WS_OVERLAPPEDWINDOW, 0, 10, 10, 200, 150);
        EXPECT_EQ(client->AddChild(child), child);
        return child;
    }
    static HWND Own(const Window* window) { return window->Window::GetHandle(); }
    // The window's top in the MDI client's coordinates.
    int Top(const Window* window) {
        POINT at{0, Window::GetWindowRect(Own(window)).top};
        ScreenToClient(Own(client), &at);
        return at.y;
    }
    int Height(const Window* window) {
        RECT rect = Window::GetWindowRect(Own(window));
        return rect.bottom - rect.top;
    }
    void MoveTo(Window* window, int y) {
        SetWindowPos(Own(window), nullptr, 5, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    DockMDIClient* client = nullptr;
    MDIFrame* frame = nullptr;
};

TEST_F(DockMdiTest, ARightClickShowsTheBarsMenuOnlyWithAManager) {
    PopupTracking tracking(TRUE);
    EXPECT_EQ(client->CastTo(DockMDIClient::ClassToken()), client);
    EXPECT_NE(client->CastTo(MDIClient::ClassToken()), nullptr);
    EXPECT_EQ(client->GetManager(), nullptr);
    client->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(30, 40));
    EXPECT_EQ(tracking.LastCall().count, 0);

    std::vector<std::string> log;
    FakeArea top("top", &log);
    DockManager manager(&app(), 0);
    manager.SetArea(kDockTop, &top);
    manager.Attach(frame);
    FakeDockable output(0x3F7F, "Output", 402);
    ASSERT_TRUE(manager.AddControl(kDockTop, &output, 0, 0));
    client->SetManager(&manager);
    client->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(30, 40));
    EXPECT_EQ(tracking.LastCall().count, 1);
    POINT expected{30, 40};
    ClientToScreen(Own(client), &expected);
    EXPECT_EQ(tracking.LastCall().at.x, expected.x);
    EXPECT_EQ(tracking.LastCall().at.y, expected.y);
    EXPECT_EQ(tracking.LastCall().owner, Own(frame));
    client->SetManager(nullptr);
    manager.Attach(nullptr);
}

TEST_F(DockMdiTest, MinimisedChildrenFollowTheBottomEdgeWithinTheClient) {
    DockMDIChild* iconic = Add("iconic");
    DockMDIChild* restored = Add("restored");
    iconic->Show(SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(Own(iconic)));
    ASSERT_FALSE(IsIconic(Own(restored)));
    const int border = GetSystemMetrics(SM_CYFRAME);
    const int H = 400;
    const int h = Height(iconic);
    ASSERT_LT(h, H);
    const int lowest = H - h - border;
    struct Case {
        int from;
        int delta;
        int to;
    } cases[] = {
        {lowest, -30, lowest - 30},  // a bottom bar grew by 30
        {100, 0, 100},
        {lowest + 5, 0, lowest},     // below the line: pulled up to it
        {100, 50, 150},
        {lowest - 10, 20, lowest},
        {40, -100, 1},               // never above y 1
        {0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.delta));
        MoveTo(iconic, c.from);
        MoveTo(restored, 20);
        client->ArrangeIconic(c.delta);
        EXPECT_EQ(Top(iconic), c.to);
        EXPECT_EQ(Top(restored), 20);
    }

    // By the message path: the client's bottom moves up 30 in one resize.
    MoveTo(iconic, lowest);
    RECT before = Window::GetWindowRect(Own(client));
    SetWindowPos(Own(client), nullptr, 0, 0, 600, H - 30, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(Window::GetWindowRect(Own(client)).bottom, before.bottom - 30);
    EXPECT_EQ(Top(iconic), lowest - 30);

    // A client lower than the icon leaves it where it is.
    SetWindowPos(Own(client), nullptr, 0, 0, 600, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MoveTo(iconic, 7);
    client->ArrangeIconic(-30);
    EXPECT_EQ(Top(iconic), 7);
}

} // namespace
