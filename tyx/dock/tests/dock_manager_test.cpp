// The dock manager over areas that log their calls, put into its table
// through SetArea: lookups, the layout order, hit tests, drops, the by-id
// operations and broadcasts, and the thread hook that watches the frame.

#include "ApplicationFixture.h"
#include "DockFakes.h"
#include "Seams.h"

#include "tyx/DockBarMenu.h"
#include "tyx/Links.h"
#include "tyx/MenuEntry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;
using tyx::testing::FakeArea;
using tyx::testing::FakeAreas;
using tyx::testing::FakeDockable;

namespace {

using Log = std::vector<std::string>;

// A top-level window that counts DOCKM_RELAYOUT.
class CountingFrame : public Window {
    // The macro declares RegisterEvents and CastTo, which are defined below the class, so a new
    // handler needs a link there as well as a method here.
    TYX_DISPATCH_CLASS(CountingFrame)
public:
    // The window is created at once, so a manager can attach it straight after construction. It is
    // not shown, and 300 by 200 is the outer size: the caption makes the client area lower than
    // that.
    CountingFrame()
        : Window(nullptr, "frame", WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, 0, 0, 300, 200) {
        Create();
    }
    LRESULT OnRelayout(WPARAM, LPARAM) {
        // Counted before the throw, so a relayout that fails still adds one.
        ++relayouts;
        if (failRelayout)
            throw XTyx("relayout failed");
        return 0;
    }
    int relayouts = 0;
    bool failRelayout = false;
};

TYX_DISPATCH_TOKEN(CountingFrame)

void CountingFrame::RegisterEvents() {
    // Static because AddLink is given its address, and the link must outlive this call. The base
    // class registers its own events afterwards.
    static LinkParamL<CountingFrame> relayout(&CountingFrame::OnRelayout);
    AddLink(DOCKM_RELAYOUT, &relayout);
    Window::RegisterEvents();
}

// A token that is not this class's own goes up to the base, so the object also answers casts to
// its base classes.
void* CountingFrame::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

class DockManagerTest : public ApplicationTest {
protected:
    // The areas share this one log, so its order shows which area was asked first, not just that
    // each was asked. It is declared before them and so outlives them.
    Log log;
    FakeAreas areas{&log};
};

TEST_F(DockManagerTest, AreaTableLookups) {
    DockManager manager(&app(), kDockAllAreas);
    // An area flag is one bit: top 1, left 2, right 4, bottom 8, floating 16. Sides in hit tests
    // and drops are numbered differently, see HitTestsFollowMaskAndOrder.
    for (int flag : {1, 2, 4, 8, 16})
        EXPECT_EQ(manager.GetArea(flag), nullptr);
    areas.PutInto(manager);
    // None of these is a single area's bit: 3 is top and left together, and 32 lies past floating.
    for (int flag : {-1, 0, 3, 32})
        EXPECT_EQ(manager.GetArea(flag), nullptr) << flag;
    EXPECT_EQ(manager.GetArea(1), &areas.top);
    EXPECT_EQ(manager.GetArea(2), &areas.left);
    EXPECT_EQ(manager.GetArea(4), &areas.right);
    EXPECT_EQ(manager.GetArea(8), &areas.bottom);
    EXPECT_EQ(manager.GetArea(16), &areas.floating);
    manager.SetArea(3, &areas.top);  // no such area: ignored
    EXPECT_EQ(manager.GetArea(3), nullptr);

    // The free rectangle: the frame's client area less the bars.
    CountingFrame frame;
    manager.Attach(&frame);
    RECT client = Window::GetClientRect(frame.Window::GetHandle());
    // The client rectangle starts at 0,0, so its right and bottom are a width and a height. The
    // areas report screen coordinates, hence the shift by the client's origin.
    POINT origin{0, 0};
    ClientToScreen(frame.Window::GetHandle(), &origin);
    areas.top.rect = {origin.x, origin.y, origin.x + client.right, origin.y + 30};
    areas.bottom.rect = {origin.x, origin.y + client.bottom - 20, origin.x + client.right, origin.y + client.bottom};
    areas.left.rect = {origin.x, origin.y + 30, origin.x + 40, origin.y + client.bottom - 20};
    areas.right.rect = {origin.x + client.right - 10, origin.y + 30, origin.x + client.right,
                        origin.y + client.bottom - 20};
    // Each edge comes from one bar: left is the left bar's right edge (40 in), top the top bar's
    // lower edge (30 down), right the right bar's left edge (10 short) and bottom the bottom bar's
    // upper edge (20 short).
    RECT free = manager.GetFreeRect();
    EXPECT_EQ(free.left, origin.x + 40);
    EXPECT_EQ(free.top, origin.y + 30);
    EXPECT_EQ(free.right, origin.x + client.right - 10);
    EXPECT_EQ(free.bottom, origin.y + client.bottom - 20);

    // The owner of the bars menu: the first area window, else the frame.
    EXPECT_EQ(manager.GetOwnerWindow(), &frame);
    Window marker(nullptr, "marker", WS_POPUP, 0, 0, 0, 1, 1);
    areas.left.window = &marker;
    // Floating gets a window too, so the answer depends on the order: left is asked before
    // floating, and its marker wins.
    areas.floating.window = &frame;
    EXPECT_EQ(manager.GetOwnerWindow(), &marker);

    // The argument is a count, not an area flag: the first two slots in the order top, right,
    // bottom, left, floating are emptied. The left area, whose flag is 2, stays, as its
    // DestroyArea below shows.
    manager.ClearAreas(2);
    EXPECT_EQ(manager.GetArea(1), nullptr);
    EXPECT_EQ(manager.GetArea(4), nullptr);
    EXPECT_EQ(manager.GetArea(8), &areas.bottom);
    manager.RemoveArea(&areas.bottom);
    // Removing an area that is no longer in the table changes nothing. Neither RemoveArea nor
    // ClearAreas calls DestroyArea, so top, right and bottom are missing from the log below.
    manager.RemoveArea(&areas.bottom);
    EXPECT_EQ(manager.GetArea(8), nullptr);
    manager.Attach(nullptr);
    // Detaching ends the areas left in the table, and empties it.
    EXPECT_EQ(log, (Log{"left DestroyArea", "floating DestroyArea"}));
    EXPECT_EQ(manager.GetArea(2), nullptr);
    EXPECT_EQ(manager.GetFrame(), nullptr);
}

TEST_F(DockManagerTest, LayoutAreasTopBottomRightLeftFloating) {
    DockManager manager(&app(), kDockAllAreas);
    areas.PutInto(manager);
    // Each area cuts its strip from the one rectangle handed along. These four cuts touch
    // different edges and would give the same result in any order, so the log is what proves the
    // order.
    areas.top.layout = [](RECT* r) { r->top += 30; };
    areas.bottom.layout = [](RECT* r) { r->bottom -= 20; };
    areas.right.layout = [](RECT* r) { r->right -= 10; };
    areas.left.layout = [](RECT* r) { r->left += 40; };
    RECT available{0, 0, 400, 300};
    manager.LayoutAreas(&available, 0);
    EXPECT_EQ(log, (Log{"top Layout 0", "bottom Layout 0", "right Layout 0", "left Layout 0", "floating Layout 0"}));
    EXPECT_EQ(available.left, 40);
    EXPECT_EQ(available.top, 30);
    EXPECT_EQ(available.right, 390);
    EXPECT_EQ(available.bottom, 280);
}

TEST_F(DockManagerTest, HitTestsFollowMaskAndOrder) {
    struct Case {
        const char* hitting;  // areas whose HitTest is true: t r b l f
        int mask;
        // A side number, not an area flag: top 1, right 2, bottom 4, left 8, floating 16, and 32
        // for no hit. With "bl" and mask 10, right and left are asked, so the hitting bottom is
        // passed over and left gives 8. With "rl" and mask 5, top and bottom are asked, which
        // gives 32.
        int expected;
    } cases[] = {
        {"trblf", 31, 1}, {"trblf", 30, 2}, {"trblf", 28, 4}, {"trblf", 24, 8}, {"trblf", 16, 16},
        {"rl", 5, 32},    {"rl", 15, 2},    {"bl", 10, 8},    {"", 31, 32},     {"f", 15, 32},
        {"t", 0, 32},
    };
    DockManager manager(&app(), kDockAllAreas);
    areas.PutInto(manager);
    RECT drag{0, 0, 10, 10};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hitting) + " mask " + std::to_string(c.mask));
        std::string hitting = c.hitting;
        // All five flags are set anew in each round, so no hit carries over from the case before.
        areas.top.hits = hitting.find('t') != std::string::npos;
        areas.right.hits = hitting.find('r') != std::string::npos;
        areas.bottom.hits = hitting.find('b') != std::string::npos;
        areas.left.hits = hitting.find('l') != std::string::npos;
        areas.floating.hits = hitting.find('f') != std::string::npos;
        EXPECT_EQ(manager.HitTestAreas(&drag, c.mask), c.expected);
    }
    areas.left.hits = true;
    // Side 8 is left, which now hits. Side 2 is right, which the last case switched off, and 32
    // names no side.
    EXPECT_TRUE(manager.HitTestSide(&drag, 8));
    EXPECT_FALSE(manager.HitTestSide(&drag, 2));
    EXPECT_FALSE(manager.HitTestSide(&drag, 32));

    // Only top and bottom: floating is never hit.
    DockManager twoSides(&app(), 9);
    FakeArea top("top", &log);
    FakeArea bottom("bottom", &log);
    // The constructor's 9 is made of area flags, 1 for top and 8 for bottom, the same values
    // SetArea takes.
    twoSides.SetArea(1, &top);
    twoSides.SetArea(8, &bottom);
    EXPECT_EQ(twoSides.HitTestAreas(&drag, 16), 32);
}

TEST_F(DockManagerTest, StartAreaCountsWhileTheCursorIsInsideIt) {
    DockManager manager(&app(), kDockAllAreas);
    areas.PutInto(manager);
    areas.top.rect = {10, 20, 110, 40};
    areas.left.rect = {10, 40, 30, 200};
    areas.floating.rect = {30, 40, 300, 200};
    struct Case {
        POINT cursor;
        int area;
        // The area is given as a flag and the answer is a side number, so left goes in as 2 and
        // comes out as 8. Rectangles include their left and top edges but not right and bottom: x
        // 109 is inside top, 110 is not. Floating gives 32 even with the cursor inside it.
        int expected;
    } cases[] = {
        {{10, 20}, 1, 1},   {{109, 39}, 1, 1},  {{110, 30}, 1, 32}, {{50, 40}, 1, 32}, {{9, 30}, 1, 32},
        {{10, 40}, 2, 8},   {{30, 40}, 2, 32},  {{50, 50}, 16, 32}, {{50, 50}, 3, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cursor.x) + "," + std::to_string(c.cursor.y) + " in " + std::to_string(c.area));
        EXPECT_EQ(manager.HitTestStartArea(&c.cursor, c.area), c.expected);
    }
    manager.SetArea(1, nullptr);
    POINT inside{20, 30};
    // The point lies inside the top area's rectangle, so the 32 comes from the empty slot.
    EXPECT_EQ(manager.HitTestStartArea(&inside, 1), 32);
}

TEST_F(DockManagerTest, ADropPurgesTheOldSideAndRelaysOutOnce) {
    CountingFrame frame;
    DockManager manager(&app(), kDockAllAreas);
    areas.PutInto(manager);
    manager.Attach(&frame);
    FakeDockable dockable(0x3F7F);
    // Gives the control an old side, which a successful drop has to purge.
    dockable.SetSide(kDockBottom);
    POINT cursor{5, 5};
    RECT drag{0, 0, 10, 10};

    // Side 32 means no hit, so no area is asked at all.
    EXPECT_FALSE(manager.DropControl(&dockable, &cursor, &drag, 32));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(manager.DropControl(&dockable, &cursor, &drag, 1));  // the top area refuses
    EXPECT_EQ(log, (Log{"top Drop 1"}));
    EXPECT_EQ(frame.relayouts, 0);

    log.clear();
    areas.left.drops = true;
    // Side 8 is the left area. It must accept before the bottom area is purged and the frame is
    // told to lay out; the refused drop above did neither.
    EXPECT_TRUE(manager.DropControl(&dockable, &cursor, &drag, 8));
    EXPECT_EQ(log, (Log{"left Drop 8", "bottom PurgeReleased"}));
    EXPECT_EQ(frame.relayouts, 1);

    // Floating at the cursor, with an empty rectangle.
    log.clear();
    tyx::testing::CursorAt at(POINT{70, 80});
    manager.FloatControl(0, &dockable);
    EXPECT_EQ(log, (Log{"floating Drop 16"}));
    manager.Attach(nullptr);
}

TEST_F(DockManagerTest, AreasOutsideTheSidesRefuseDockablesAndMenuEntries) {
    DockManager manager(&app(), 9);
    areas.PutInto(manager, 9);
    FakeDockable dockable(0x3F7F, "Pane", 7);
    // 2, 4 and 16 are real area flags that this manager was not given; 0 and 3 are no area's flag.
    // A refused control keeps side 0 and no manager.
    for (int flag : {2, 4, 16, 0, 3}) {
        EXPECT_FALSE(manager.AddControl(flag, &dockable, 0, 0)) << flag;
        EXPECT_EQ(dockable.GetSide(), 0);
        EXPECT_EQ(dockable.GetManager(), nullptr);
    }
    EXPECT_EQ(manager.GetMenuEntries()->GetCount(), 0);
    EXPECT_TRUE(log.empty());

    areas.bottom.inserts = false;
    // The area is asked first, and the menu entry is added after it accepts, so a refusal leaves
    // no entry behind.
    EXPECT_FALSE(manager.AddControl(8, &dockable, 1, 2));
    EXPECT_EQ(manager.GetMenuEntries()->GetCount(), 0);
    EXPECT_TRUE(manager.AddControl(1, &dockable, 3, 4));
    EXPECT_EQ(log, (Log{"bottom InsertControl 1,2", "top InsertControl 3,4"}));
    EXPECT_EQ(dockable.GetSide(), 1);
    EXPECT_EQ(dockable.GetManager(), &manager);
    ASSERT_EQ(manager.GetMenuEntries()->GetCount(), 1);

    // Removed by the first area that held it, with its entry.
    log.clear();
    EXPECT_EQ(manager.RemoveControl(&dockable), 0);  // nobody held it
    // The entry outlives a removal that no area carried out; it goes together with the control.
    EXPECT_EQ(manager.GetMenuEntries()->GetCount(), 1);
    areas.bottom.removes = true;
    EXPECT_EQ(manager.RemoveControl(&dockable), 1);
    EXPECT_EQ(log, (Log{"top RemoveControl", "bottom RemoveControl", "top RemoveControl", "bottom RemoveControl"}));
    EXPECT_EQ(manager.GetMenuEntries()->GetCount(), 0);
}

TEST_F(DockManagerTest, ByIdOperationsStopAtTheFirstArea) {
    DockManager manager(&app(), kDockAllAreas);
    areas.PutInto(manager);
    areas.bottom.ids = {7};
    // Two areas know id 7. Bottom comes before left in the asking order, so left must not appear
    // in the logs below.
    areas.left.ids = {7};
    struct Case {
        const char* name;
        bool (DockManager::*operation)(short);
        const char* logged;
    } cases[] = {
        {"IsBarVisible", &DockManager::IsBarVisible, "IsControlVisible"},
        {"ShowBar", &DockManager::ShowBar, "ShowControl"},
        {"HideBar", &DockManager::HideBar, "HideControl"},
        {"ToggleBar", &DockManager::ToggleBar, "ToggleControl"},
        {"UpdateBar", &DockManager::UpdateBar, "UpdateControl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_TRUE((manager.*c.operation)(7));
        std::string op = c.logged;
        EXPECT_EQ(log, (Log{"top " + op + " 7", "right " + op + " 7", "bottom " + op + " 7"}));
        log.clear();
        // No area knows id 8, so all five are asked before the answer is false.
        EXPECT_FALSE((manager.*c.operation)(8));
        EXPECT_EQ(log.size(), 5u);
    }
    log.clear();
    // The sense is reversed here: the search stops at the first area that has the id, and the
    // result is false.
    EXPECT_FALSE(manager.IsIdFree(7));
    EXPECT_EQ(log, (Log{"top IsIdFree", "right IsIdFree", "bottom IsIdFree"}));
    EXPECT_TRUE(manager.IsIdFree(9));
}

TEST_F(DockManagerTest, BroadcastsReachEveryAreaOrStopWhereTheyMust) {
    CountingFrame frame;
    DockManager manager(&app(), kDockAllAreas);
    areas.PutInto(manager);
    manager.Attach(&frame);

    // Right refuses to close, which ends the query: bottom, left and floating are not asked.
    areas.right.closes = false;
    EXPECT_FALSE(manager.QueryCloseAll(1, 2));
    EXPECT_EQ(log, (Log{"top QueryClose", "right QueryClose"}));
    log.clear();
    areas.bottom.translates = true;
    MSG msg{};
    EXPECT_TRUE(manager.PreTranslateMessage(&msg));
    EXPECT_EQ(log, (Log{"top PreTranslateMessage", "right PreTranslateMessage", "bottom PreTranslateMessage"}));

    log.clear();
    manager.NotifyCloseAll(1, 2);
    manager.HideFloatingWindows();
    // Two broadcasts to five areas each, with no early stop.
    EXPECT_EQ(log.size(), 10u);
    log.clear();
    manager.ActiveChildChanged(nullptr, 1);
    EXPECT_EQ(log, (Log{"top ActiveChildChanged", "right ActiveChildChanged", "bottom ActiveChildChanged",
                        "left ActiveChildChanged", "floating ActiveChildChanged"}));
    // The relayout request is part of the broadcast: one for the child change here, and a second
    // for the setting change below.
    EXPECT_EQ(frame.relayouts, 1);
    log.clear();
    manager.OnSettingChange(0, "Colors");
    EXPECT_EQ(log.front(), "top SettingChanged Colors");
    EXPECT_EQ(log.size(), 5u);
    EXPECT_EQ(frame.relayouts, 2);

    log.clear();
    // These calls take area flags: 4 is right, and 2 in ControlChanged is left. 5 is no single
    // area, so that purge reaches nobody and leaves no log entry.
    manager.PurgeReleased(4);
    manager.PurgeReleased(5);
    manager.ControlChanged(nullptr, 2, 1);
    manager.ForgetWrapper(nullptr);  // nobody knows it: every area is asked
    EXPECT_EQ(log, (Log{"right PurgeReleased", "left ControlChanged 1", "top ForgetWrapper", "right ForgetWrapper",
                        "bottom ForgetWrapper", "left ForgetWrapper", "floating ForgetWrapper"}));
    manager.Attach(nullptr);
}

TEST_F(DockManagerTest, DestructionUnbindsThenEndsTheAreas) {
    // The areas and the frame are declared outside the manager's block because its destructor
    // still calls them.
    FakeArea top("top", &log);
    FakeArea floating("floating", &log);
    CountingFrame frame;
    {
        DockManager manager(&app(), kDockAllAreas);
        manager.SetArea(1, &top);
        manager.SetArea(16, &floating);
        manager.Attach(&frame);
        manager.Attach(&frame);  // attached already: nothing
        EXPECT_EQ(manager.GetFrame(), &frame);
        EXPECT_TRUE(log.empty());
    }
    // Two passes: every area is detached before the first is destroyed. The three empty slots are
    // skipped.
    EXPECT_EQ(log, (Log{"top DetachAll", "floating DetachAll", "top DestroyArea", "floating DestroyArea"}));
}

// The frame's messages as the thread's hook sees them.
TEST_F(DockManagerTest, TheHookReportsTheFramesActivationAndSettingsUntilDetached) {
    CountingFrame frame;
    // A second window on the same thread: the hook sees its messages too, so the manager has to
    // compare the window with its own frame.
    CountingFrame other;
    DockManager manager(&app(), kDockAllAreas);
    areas.PutInto(manager);
    manager.Attach(&frame);
    HWND own = frame.Window::GetHandle();

    SendMessageW(own, WM_NCACTIVATE, TRUE, 0);
    EXPECT_TRUE(manager.IsFrameActive());
    SendMessageW(other.Window::GetHandle(), WM_NCACTIVATE, FALSE, 0);  // not the frame
    EXPECT_TRUE(manager.IsFrameActive());
    SendMessageW(own, WM_NCACTIVATE, FALSE, 0);
    EXPECT_FALSE(manager.IsFrameActive());
    SendMessageW(own, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Metrics"));
    EXPECT_EQ(log.size(), 5u);
    EXPECT_EQ(log.front(), "top SettingChanged Metrics");
    EXPECT_EQ(frame.relayouts, 1);

    // A failing relayout does not unwind through the system's call of the
    // hook: it comes out on the framework's side.
    frame.failRelayout = true;
    // A null section name is accepted. The exception is kept by the application until
    // RethrowPending throws it here.
    SendMessageW(own, WM_SETTINGCHANGE, 0, 0);
    EXPECT_THROW(app().RethrowPending(), XTyx);
    frame.failRelayout = false;

    manager.Attach(nullptr);
    log.clear();
    // The flag was already false before detaching, so it would turn true if the hook still
    // reported.
    SendMessageW(own, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(own, WM_SETTINGCHANGE, 0, 0);
    EXPECT_FALSE(manager.IsFrameActive());
    EXPECT_TRUE(log.empty());
    // Any nonzero value is stored as 1: 5 goes in and 1 comes back.
    EXPECT_EQ(manager.SetFrameActive(5), 1);
    EXPECT_TRUE(manager.IsFrameActive());
}

// Counts what reaches a WH_CALLWNDPROC hook set before any manager's.
int& hookedMessages() {
    static int count = 0;
    return count;
}
HWND& hookedWindow() {
    static HWND window = nullptr;
    return window;
}
LRESULT CALLBACK countingHook(int code, WPARAM wParam, LPARAM lParam) {
    auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // A negative code must be passed on without being handled, so it is tested before the message
    // is read. The window and WM_NULL filter keeps unrelated traffic on the thread out of the
    // count.
    if (code >= 0 && message->hwnd == hookedWindow() && message->message == WM_NULL)
        ++hookedMessages();
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A manager's hook passes every message on, also while no manager is
// hooked; and detaching an older manager leaves the newer one's reports.
TEST_F(DockManagerTest, TheHookKeepsTheThreadsOtherHooksAndTheNewestManagersReports) {
    CountingFrame first;
    CountingFrame second;
    hookedWindow() = first.Window::GetHandle();
    hookedMessages() = 0;
    // Hooks set later are called first, so this one sees a message when the managers' hooks pass
    // it on. It must therefore be set before either manager attaches.
    HHOOK counting = SetWindowsHookExW(WH_CALLWNDPROC, &countingHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(counting, nullptr);
    {
        // No areas are needed, since this is about the hook alone.
        DockManager older(&app(), 0);
        DockManager newer(&app(), 0);
        older.Attach(&first);
        SendMessageW(first.Window::GetHandle(), WM_NULL, 0, 0);
        EXPECT_EQ(hookedMessages(), 1);

        newer.Attach(&second);
        newer.Attach(nullptr);  // no manager hooked now; the older hook stays
        SendMessageW(first.Window::GetHandle(), WM_NULL, 0, 0);
        EXPECT_EQ(hookedMessages(), 2);

        newer.Attach(&second);
        // The older manager goes while the newer is attached; the activation sent next must still
        // reach the newer one.
        older.Attach(nullptr);
        SendMessageW(second.Window::GetHandle(), WM_NCACTIVATE, TRUE, 0);
        EXPECT_TRUE(newer.IsFrameActive());
        newer.Attach(nullptr);
    }
    UnhookWindowsHookEx(counting);
}

} // namespace
