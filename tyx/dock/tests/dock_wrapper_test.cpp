// Docked wrappers and their size bars in a frame with real dock bars: size
// negotiation, collapse and expand, close, the press-and-hold that starts a
// drag (the pointer through the cursor seam), double-click floating, the
// tool tip and presses forwarded from a dockable, a wrapper window made
// twice; the size bar's steps by posted mouse moves under its capture.

#include "ApplicationFixture.h"
#include "PaneFixtures.h"
#include "ScreenShot.h"
#include "Seams.h"

#include "tyx/DockButton.h"
#include "tyx/DockMiniFrame.h"
#include "tyx/DockSizeBar.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>

using namespace tyx;
using namespace tyx::testing::paneFlags;
using tyx::testing::ApplicationTest;
using tyx::testing::CursorAt;
using tyx::testing::DockingFrame;
using tyx::testing::dockedWrapper;
using tyx::testing::pumpUntil;
using tyx::testing::RecordingManager;
using tyx::testing::ScriptedDockable;
using tyx::testing::windowSize;

namespace {


// Drives docked wrappers with the window messages a user's action would cause, then reads the
// outcome back from the pane, the wrapper, its window, the frame's layout counter and the
// manager's recorded drags. Dock is the way in: its first call builds the frame and manager, which
// later calls in the same test share, and it returns the wrapper the manager made around the pane.
// Tests that dock panes in a loop remove each one before it goes out of scope, because the manager
// lives on until TearDown. There the manager detaches while the frame still exists, and the frame
// goes last.
class DockWrapperTest : public ApplicationTest {
protected:
    // A pane docked on the side; its sizes answer the current size except
    // for the modes the wrapper asks along the bar.
    DockControlWrapper* Dock(ScriptedDockable& pane, int side = kDockTop) {
        if (!frame) {
            frame = std::make_unique<DockingFrame>();
            manager = std::make_unique<RecordingManager>(&app(), kDockAllAreas);
            // The frame gets a plain pointer; the fixture's unique_ptr stays the owner.
            frame->manager = manager.get();
            manager->Attach(frame.get());
        }
        // A script the test has already set is kept. The default one refers to the pane it is
        // stored in, so a copy of it must not be used after that pane is gone.
        if (!pane.answer)
            pane.answer = [&pane](SIZE available, int mode) {
                switch (mode) {
                case 0:
                case 1:
                case 8:
                    // A length of zero or less means the pane's own. A 60 x 40 pane asked with 100
                    // x 0 answers 100 x 40.
                    return SIZE{available.cx > 0 ? available.cx : pane.size.cx,
                                available.cy > 0 ? available.cy : pane.size.cy};
                case 6:
                    return SIZE{0, pane.size.cy};
                case 7:
                    return SIZE{pane.size.cx, 0};
                default:
                    return pane.size;
                }
            };
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
        // Callers therefore check the returned wrapper before they use it.
        EXPECT_TRUE(manager->AddControl(side, &pane, 0, 0));
        return dockedWrapper(&pane);
    }
    void TearDown() override {
        // A test that never called Dock has no manager to detach.
        if (manager)
            manager->DetachAll();
        manager.reset();
        frame.reset();
        ApplicationTest::TearDown();
    }

    std::unique_ptr<DockingFrame> frame;
    std::unique_ptr<RecordingManager> manager;
};

TEST_F(DockWrapperTest, WindowPosChangingAsksTheDockableUnlessASizeIsZero) {
    ScriptedDockable pane(kSizable | kGrip);
    DockControlWrapper* wrapper = Dock(pane);
    ASSERT_NE(wrapper, nullptr);
    RECT before = wrapper->GetRect();
    for (SIZE zero : {SIZE{0, 50}, SIZE{100, 0}}) {
        // Zeroed flags mean that neither SWP_NOSIZE nor SWP_NOMOVE is set, so the message reads as
        // a real change of size.
        WINDOWPOS position{};
        position.cx = zero.cx;
        position.cy = zero.cy;
        wrapper->SendMessage(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));
        EXPECT_EQ(position.cx, zero.cx);
        EXPECT_EQ(position.cy, zero.cy);
        RECT after = wrapper->GetRect();
        EXPECT_TRUE(EqualRect(&before, &after));
    }
    // Docking has already asked the pane for sizes; clearing the list lets the last check prove
    // that this one message asks exactly once, in mode 8.
    pane.modes.clear();
    pane.answer = [](SIZE available, int) { return SIZE{available.cx - 10, 30}; };
    WINDOWPOS position{};
    position.cx = 100;
    position.cy = 50;
    wrapper->SendMessage(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));
    // 100 - 14 along the strip, less 10 by the dockable, plus 14 again; 30 + 6 across.
    EXPECT_EQ(position.cx, 90);
    EXPECT_EQ(position.cy, 36);
    // The message was sent by hand, so the system does not apply the position afterwards: the
    // wrapper has to take over the corrected size while handling it.
    EXPECT_EQ(wrapper->GetWidth(), 90);
    EXPECT_EQ(wrapper->GetHeight(), 36);
    EXPECT_EQ(pane.modes, (std::vector<int>{8}));
}

TEST_F(DockWrapperTest, CollapseThenExpandRestoresTheSizeAndCloseHides) {
    ScriptedDockable pane(kGrip | kClose | kExpand, SIZE{60, 40});
    DockControlWrapper* wrapper = Dock(pane);
    ASSERT_NE(wrapper, nullptr);
    HWND hwnd = wrapper->GetHandle();
    HWND expand = wrapper->GetExpandButton()->GetHandle();
    // Forgets the modes asked while docking, so that the front of the list is the first one the
    // collapse asks.
    pane.modes.clear();

    wrapper->SendMessage(WM_COMMAND, MAKEWPARAM(DockControlWrapper::kExpandId, BN_CLICKED), LPARAM(expand));
    EXPECT_EQ(pane.GetExpanded(), 0);
    EXPECT_TRUE(pane.GetState() & DockControlInterface::kCollapsed);
    EXPECT_EQ(pane.modes.front(), 6);
    EXPECT_EQ(wrapper->GetSavedSize().cx, 60);
    EXPECT_EQ(wrapper->GetSavedSize().cy, 40);
    // Mode 6 answered a width of 0, so nothing of the pane's 60 is left in the window.
    EXPECT_EQ(windowSize(hwnd).cx, wrapper->GetExtraWidth());  // the decoration strip only

    // The same command toggles: on a collapsed pane it expands, taking the size back from the
    // saved one, which is then reset to 0 x 0.
    wrapper->SendMessage(WM_COMMAND, MAKEWPARAM(DockControlWrapper::kExpandId, BN_CLICKED), LPARAM(expand));
    EXPECT_EQ(pane.GetExpanded(), 1);
    EXPECT_FALSE(pane.GetState() & DockControlInterface::kCollapsed);
    EXPECT_EQ(pane.size.cx, 60);
    EXPECT_EQ(pane.size.cy, 40);
    EXPECT_EQ(wrapper->GetSavedSize().cx, 0);
    EXPECT_EQ(wrapper->GetSavedSize().cy, 0);
    EXPECT_EQ(windowSize(hwnd).cx, 60 + 19);

    // Visibility goes through Show only.
    EXPECT_EQ(wrapper->ShowWindow(SW_HIDE), 0);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    // Layouts are compared with a count taken just before the action, here and in the size bar
    // tests, because docking and earlier steps also add to it.
    int relayouts = frame->relayouts;
    wrapper->SendMessage(WM_COMMAND, MAKEWPARAM(DockControlWrapper::kCloseId, BN_CLICKED),
                         LPARAM(wrapper->GetCloseButton()->GetHandle()));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_FALSE(pane.IsShown());
    EXPECT_GT(frame->relayouts, relayouts);
    EXPECT_TRUE(IsWindow(hwnd));  // hidden, not destroyed
    EXPECT_TRUE(manager->ShowBar(101));
    // The handle is the one from before the close, so showing the bar brings back the same window.
    EXPECT_TRUE(IsWindowVisible(hwnd));
}

TEST_F(DockWrapperTest, HoldingStillStartsTheDragAndNothingElseDoes) {
    ScriptedDockable pane(kSizable | kGrip | kClose | kExpand | 0x0C0C);
    DockControlWrapper* wrapper = Dock(pane);
    ASSERT_NE(wrapper, nullptr);
    HWND hwnd = wrapper->GetHandle();
    // Taken once before the loop: no case may move the wrapper, and the drag's offset is measured
    // from this corner.
    RECT window = Window::GetWindowRect(hwnd);
    POINT inside{40, 5};  // in the wrapper, on no button
    POINT closeCentre = wrapper->GetCloseButtonOrigin();
    closeCentre.x += 6;
    closeCentre.y += 6;

    // These local names hide nothing the loop needs, as the state bits of the interface are
    // written with their class name. Only kStill is expected to start a drag; each other value
    // spoils one condition.
    enum What { kStill, kReleased, kMoved, kOverClose, kCollapsed, kHidden, kNotDraggable };
    for (What what : {kStill, kReleased, kMoved, kOverClose, kCollapsed, kHidden, kNotDraggable}) {
        SCOPED_TRACE(int(what));
        manager->drags.clear();
        // Saved here and put back at the end of the pass, so that one case's change does not leak
        // into the next.
        unsigned flags = pane.GetFlags(), state = pane.GetState();
        if (what == kCollapsed)
            pane.SetState(state | DockControlInterface::kCollapsed);
        if (what == kHidden)
            pane.SetState(state & ~unsigned(DockControlInterface::kShown));
        if (what == kNotDraggable)
            pane.SetFlags(flags & ~kGrip);
        POINT client = what == kOverClose ? closeCentre : inside;
        POINT screen = client;
        ClientToScreen(hwnd, &screen);
        // The press message carries client coordinates, while the hold is judged by the pointer on
        // the screen. Both must name the same spot, or the still case would look like a move.
        CursorAt cursor(screen);
        wrapper->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
        if (what == kReleased)
            wrapper->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
        // One pixel is enough to call the drag off, and no mouse message goes with it: the wrapper
        // has to notice by reading the pointer itself.
        if (what == kMoved)
            cursor.MoveTo(POINT{screen.x + 1, screen.y});
        // The still case waits for something to happen, so its limit is generous for slow
        // machines. The others wait for nothing to happen, and their limit has to outlast the
        // hold, or they would pass without proving anything.
        bool started = pumpUntil(app(), [&] { return !manager->drags.empty(); }, what == kStill ? 60000 : 400);
        EXPECT_EQ(started, what == kStill);
        if (started) {
            const RecordingManager::Drag& drag = manager->drags.front();
            EXPECT_EQ(drag.startArea, kDockTop);
            EXPECT_EQ(drag.control, &pane);
            EXPECT_EQ(drag.cursor.x, screen.x);
            // The offset is where the pointer lies within the whole window, counted from its top
            // left corner, not from the pane inside it.
            EXPECT_EQ(drag.offset.x, screen.x - window.left);
            EXPECT_EQ(drag.offset.y, screen.y - window.top);
            EXPECT_EQ(drag.innerRow, 1);  // one lane: it reaches the inner edge
        }
        pane.SetFlags(flags);
        pane.SetState(state);
    }
}

TEST_F(DockWrapperTest, DoubleClickFloatsOnlyWithBothFlags) {
    for (unsigned flags : {kGrip | kFloat, kGrip | kFloat | DockControlInterface::kDoubleClickFloats}) {
        SCOPED_TRACE(flags);
        // The mask keeps the low 15 bits, so the conversion to short cannot turn negative.
        ScriptedDockable pane(flags, SIZE{60, 40}, short(flags & 0x7FFF));
        DockControlWrapper* wrapper = Dock(pane);
        ASSERT_NE(wrapper, nullptr);
        CursorAt cursor(POINT{200, 200});
        wrapper->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 5));
        bool floats = flags & DockControlInterface::kDoubleClickFloats;
        EXPECT_EQ(pane.GetSide(), floats ? kDockFloating : kDockTop);
        // Floating gives the pane another wrapper, a mini frame, so it is asked for again here
        // rather than taken from the pointer Dock returned.
        EXPECT_EQ(dynamic_cast<DockMiniFrame*>(pane.GetWrapper()) != nullptr, floats);
        manager->RemoveControl(&pane);
    }
}

TEST_F(DockWrapperTest, ToolTipAndForwardedPresses) {
    ScriptedDockable pane(kGrip | DockControlInterface::kToolTip);
    pane.SetWideTitle(WideString(L"Output pane"));
    DockControlWrapper* wrapper = Dock(pane);
    ASSERT_NE(wrapper, nullptr);
    HWND hwnd = wrapper->GetHandle();
    ASSERT_NE(wrapper->GetToolTip(), nullptr);
    EXPECT_EQ(::SendMessageW(wrapper->GetToolTip(), TTM_GETTOOLCOUNT, 0, 0), 1);
    TOOLINFOW tool{};
    // The control tells the structure's layout by this size, so it must be set before the message.
    // In a 64-bit build the fields add up to 4 + 4 + 8 + 8 + 16 + 8 + 8 + 8 + 8 = 72.
    tool.cbSize = 72;
    ASSERT_TRUE(::SendMessageW(wrapper->GetToolTip(), TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)));
    // TTF_IDISHWND makes the tool the whole window, named by its handle; with TTF_SUBCLASS the
    // tool tip watches the mouse messages itself and needs none relayed.
    EXPECT_EQ(tool.uFlags, UINT(TTF_IDISHWND | TTF_SUBCLASS));
    EXPECT_EQ(tool.hwnd, hwnd);
    EXPECT_EQ(tool.uId, reinterpret_cast<UINT_PTR>(hwnd));

    // The request as the tool tip sends it: the tool's id is the handle.
    NMTTDISPINFOW info{};
    info.hdr.hwndFrom = wrapper->GetToolTip();
    info.hdr.idFrom = reinterpret_cast<UINT_PTR>(hwnd);
    info.hdr.code = TTN_GETDISPINFOW;
    wrapper->SendMessage(WM_NOTIFY, WPARAM(hwnd), reinterpret_cast<LPARAM>(&info));
    ASSERT_NE(info.lpszText, nullptr);
    EXPECT_STREQ(info.lpszText, L"Output pane");

    // A press left of the source's client origin stays left of it.
    Window source(frame.get(), "", WS_CHILD | WS_VISIBLE, 0, 150, 120, 40, 20);
    ASSERT_TRUE(source.Create());
    POINT origin{0, 0};
    ClientToScreen(source.GetHandle(), &origin);
    // The coordinates are signed 16-bit values: -5 is packed as 0xFFFB, and read without its sign
    // it would be 65531, far to the right. The message's own screen point stays zero, so the press
    // point has to come from these.
    MSG press{source.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(WORD(-5), WORD(-3))};
    wrapper->ForwardMouseDown(&source, &press);
    EXPECT_EQ(wrapper->GetPressPoint().x, origin.x - 5);
    EXPECT_EQ(wrapper->GetPressPoint().y, origin.y - 3);
    // Ends the forwarded press, so that no hold is left running when the source window and the
    // pane go.
    wrapper->SendMessage(WM_LBUTTONUP, 0, 0);
}

// A wrapper's window that goes takes its tool tip along: the wrapper drops
// the handle, so that neither it nor its destructor touches a later window
// that gets the same handle. Made again, its size bar keeps the cursors it
// made the first time rather than making another pair.
TEST_F(DockWrapperTest, AWindowMadeAgainForgetsTheOldToolTipAndKeepsTheCursors) {
    ScriptedDockable pane(kSizable | kGrip | kFrameSizing | DockControlInterface::kToolTip);
    DockControlWrapper* wrapper = Dock(pane);
    ASSERT_NE(wrapper, nullptr);
    HWND tip = wrapper->GetToolTip();
    ASSERT_NE(tip, nullptr);
    DockSizeBar* bar = wrapper->GetSizeBar();
    HCURSOR upDown = bar->GetSizeCursor(true);
    HCURSOR leftRight = bar->GetSizeCursor(false);
    ASSERT_NE(upDown, nullptr);
    ASSERT_NE(leftRight, nullptr);

    // Only the windows go; the wrapper and size bar objects live on, which is why both pointers
    // are still used below.
    ASSERT_TRUE(DestroyWindow(wrapper->GetHandle()));
    EXPECT_FALSE(IsWindow(tip));
    EXPECT_EQ(wrapper->GetToolTip(), nullptr);

    ASSERT_TRUE(wrapper->Create());
    ASSERT_TRUE(bar->Create());
    EXPECT_EQ(bar->GetSizeCursor(true), upDown);
    EXPECT_EQ(bar->GetSizeCursor(false), leftRight);
    // Not compared with the old handle, because the system may give the same value out again.
    EXPECT_NE(wrapper->GetToolTip(), nullptr);
    manager->RemoveControl(&pane);
}

// --- Size bar ------------------------------------------------------------------------

TEST_F(DockWrapperTest, SizeBarStepsResizeAcrossTheBarByTheDockablesAnswer) {
    struct Case {
        int side;
        POINT move;       // from (3, 3) in the size bar
        bool vertical;    // the step changes the width
    };
    // Away from the frame's edge grows: down for top, up for bottom, right
    // for left, left for right.
    const Case cases[] = {{kDockTop, {3, 13}, false},
                          {kDockBottom, {3, -7}, false},
                          {kDockLeft, {13, 3}, true},
                          {kDockRight, {-7, 3}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        ScriptedDockable pane(kSizable | kGrip | kFrameSizing, SIZE{60, 40}, short(200 + c.side));
        DockControlWrapper* wrapper = Dock(pane, c.side);
        ASSERT_NE(wrapper, nullptr);
        // Lets pending layout and painting finish, so that the sizes noted below are settled ones.
        app().PumpMessages();
        HWND bar = wrapper->GetSizeBar()->GetHandle();
        ASSERT_TRUE(IsWindowVisible(bar));
        // Two sizes are followed: the wrapper's record, which changes with each accepted step, and
        // the real window's, which changes on release.
        SIZE before = SIZE{wrapper->GetWidth(), wrapper->GetHeight()};
        SIZE window = windowSize(wrapper->GetHandle());

        wrapper->GetSizeBar()->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        ASSERT_TRUE(wrapper->GetSizeBar()->IsTracking());
        EXPECT_EQ(GetCapture(), bar);
        // Posted, so that it arrives through the message loop during the capture. The WORD casts
        // carry the negative coordinates of the bottom and right cases.
        PostMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(WORD(c.move.x), WORD(c.move.y)));
        app().PumpMessages();
        EXPECT_EQ(wrapper->GetWidth(), before.cx + (c.vertical ? 10 : 0));
        EXPECT_EQ(wrapper->GetHeight(), before.cy + (c.vertical ? 0 : 10));
        // The window follows only at the end.
        EXPECT_EQ(windowSize(wrapper->GetHandle()).cx, window.cx);
        EXPECT_EQ(windowSize(wrapper->GetHandle()).cy, window.cy);

        // A step the dockable does not take exactly changes nothing.
        auto accepting = pane.answer;
        // Holds a copy of the old script, since calling pane.answer from inside its own
        // replacement would recurse without end. Three pixels more than asked means the answer
        // never matches the request.
        pane.answer = [accepting](SIZE available, int mode) {
            SIZE out = accepting(available, mode);
            if (mode == 0)
                out.cx += 3;
            if (mode == 1)
                out.cy += 3;
            return out;
        };
        // The same distance once more: for the top bar from (3, 13) to (3, 23), for the bottom bar
        // from (3, -7) to (3, -17).
        POINT further{c.move.x + (c.move.x - 3), c.move.y + (c.move.y - 3)};
        PostMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(WORD(further.x), WORD(further.y)));
        app().PumpMessages();
        EXPECT_EQ(wrapper->GetWidth(), before.cx + (c.vertical ? 10 : 0));
        EXPECT_EQ(wrapper->GetHeight(), before.cy + (c.vertical ? 0 : 10));
        // Put back before the release, so that the final layout gets plain answers again.
        pane.answer = accepting;

        int relayouts = frame->relayouts;
        PostMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(WORD(further.x), WORD(further.y)));
        app().PumpMessages();
        EXPECT_FALSE(wrapper->GetSizeBar()->IsTracking());
        EXPECT_NE(GetCapture(), bar);
        EXPECT_GT(frame->relayouts, relayouts);
        SIZE grown = windowSize(wrapper->GetHandle());
        // The release came 20 pixels from the press, but the window grows by 10: the last accepted
        // step counts, not where the button went up.
        EXPECT_EQ(c.vertical ? grown.cx : grown.cy, (c.vertical ? window.cx : window.cy) + 10);
        manager->RemoveControl(&pane);
    }
}

TEST_F(DockWrapperTest, SizeBarReleaseWithoutMoveStillLaysOutAndCollapsedStartsNothing) {
    ScriptedDockable pane(kSizable | kGrip | kFrameSizing);
    DockControlWrapper* wrapper = Dock(pane);
    ASSERT_NE(wrapper, nullptr);
    DockSizeBar* bar = wrapper->GetSizeBar();
    SIZE window = windowSize(wrapper->GetHandle());
    int relayouts = frame->relayouts;
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    bar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_GT(frame->relayouts, relayouts);
    EXPECT_EQ(windowSize(wrapper->GetHandle()).cy, window.cy);

    // Set directly, without the expand button, so the size bar has just the state bit to go by.
    pane.SetState(pane.GetState() | DockControlInterface::kCollapsed);
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_FALSE(bar->IsTracking());
    EXPECT_NE(GetCapture(), bar->GetHandle());
}

TEST_F(DockWrapperTest, SizeBarOutlineDrawnTwiceRestoresTheScreen) {
    ScriptedDockable pane(kSizable | kGrip | kFrameSizing);
    DockControlWrapper* wrapper = Dock(pane);
    ASSERT_NE(wrapper, nullptr);
    // Painting still pending would otherwise land between the screen shots and look like a change
    // made by the outline.
    app().PumpMessages();
    RECT area = Window::GetWindowRect(frame->GetHandle());
    RECT outline{area.left + 20, area.top + 30, area.left + 200, area.top + 120};
    tyx::testing::ScreenShot before(area);
    wrapper->GetSizeBar()->DrawDragFrame(outline, DockSizeBar::kOutline);
    tyx::testing::ScreenShot drawn(area);
    // Drawing the same rectangle again is how the outline is erased, so both calls must be given
    // identical coordinates and style.
    wrapper->GetSizeBar()->DrawDragFrame(outline, DockSizeBar::kOutline);
    tyx::testing::ScreenShot after(area);
    POINT edge{outline.left + 1, outline.top + 50};
    // Either of two neighbouring pixels changing is proof enough, so an outline that leaves out
    // alternate pixels still counts as drawn. If neither changed, the comparisons below would pass
    // without meaning anything, hence the skip.
    if (before.Pixel(edge) == drawn.Pixel(edge) &&
        before.Pixel(POINT{edge.x, edge.y + 1}) == drawn.Pixel(POINT{edge.x, edge.y + 1}))
        GTEST_SKIP() << "the screen cannot be read back here";
    // One point on each side of the ring, then one well inside it.
    for (POINT p : {edge, POINT{outline.left + 50, outline.top + 2}, POINT{outline.right - 2, outline.top + 60},
                    POINT{outline.left + 60, outline.bottom - 1}, POINT{outline.left + 60, outline.top + 50}})
        EXPECT_EQ(after.Pixel(p), before.Pixel(p)) << p.x << "," << p.y;
    // Inside the 4-pixel ring nothing was touched.
    EXPECT_EQ(drawn.Pixel(POINT{outline.left + 60, outline.top + 50}),
              before.Pixel(POINT{outline.left + 60, outline.top + 50}));
}

} // namespace
