// Dock bars, the floating area and mini frames in a frame with all five
// areas: the bars' strips and edges, their hit rules and same-place drops,
// hiding and showing in place; floating frames' system menu, corner
// sizing, size modes, closing, caption drags and keys, and a frame that
// cannot be made.

#include "ApplicationFixture.h"
#include "DialogTemplateBuilder.h"
#include "PaneFixtures.h"
#include "Seams.h"

#include "tyx/DockDialog.h"
#include "tyx/DockFloatingContainer.h"
#include "tyx/DockMiniFrame.h"
#include "tyx/Utility.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tyx;
using namespace tyx::testing::paneFlags;
using tyx::testing::ApplicationTest;
using tyx::testing::CursorAt;
using tyx::testing::DialogTemplateBuilder;
using tyx::testing::DockingFrame;
using tyx::testing::dockedWrapper;
using tyx::testing::RecordingManager;
using tyx::testing::ScriptedDockable;
using tyx::testing::windowSize;

namespace {


class DockAreasTest : public ApplicationTest {
protected:
    // Made after the queue was drained: a shown window keeps WM_PAINT queued.
    void SetUp() override {
        ApplicationTest::SetUp();
        frame = std::make_unique<DockingFrame>();
        manager = std::make_unique<RecordingManager>(&app(), kDockAllAreas);
        frame->manager = manager.get();
        manager->Attach(frame.get());
    }
    void TearDown() override {
        if (manager)
            manager->DetachAll();
        manager.reset();
        frame.reset();
        ApplicationTest::TearDown();
    }
    DockBar* Bar(int side) { return dynamic_cast<DockBar*>(manager->GetArea(side)); }
    DockFloatingContainer* Floating() { return dynamic_cast<DockFloatingContainer*>(manager->GetArea(16)); }
    RECT Rect(HWND hwnd) { return Window::GetWindowRect(hwnd); }
    POINT Centre(RECT r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    DockMiniFrame* Float(ScriptedDockable& pane, int x = 30, int y = 40) {
        EXPECT_TRUE(manager->AddControl(kDockFloating, &pane, x, y));
        return dynamic_cast<DockMiniFrame*>(pane.GetWrapper());
    }

    std::unique_ptr<DockingFrame> frame;
    std::unique_ptr<RecordingManager> manager;
};

TEST_F(DockAreasTest, BarsTakeTheirStripsWithEtchedEdges) {
    for (int side : {kDockTop, kDockLeft, kDockRight, kDockBottom})
        ASSERT_NE(Bar(side), nullptr) << side;
    EXPECT_EQ(String(getWindowClassName(Bar(kDockTop)->GetHandle()).CStr()), String("TYX:DockBar"));
    frame->SendMessage(DOCKM_RELAYOUT, 0, 0);
    // Empty: the top bar has no height and is hit only across its line.
    RECT top = Rect(Bar(kDockTop)->GetHandle());
    EXPECT_EQ(top.bottom - top.top, 0);
    RECT crossing{top.left + 10, top.top - 5, top.left + 60, top.top + 5};
    RECT below{top.left + 10, top.top + 1, top.left + 60, top.top + 30};
    EXPECT_TRUE(Bar(kDockTop)->HitTest(&crossing));
    EXPECT_FALSE(Bar(kDockTop)->HitTest(&below));

    ScriptedDockable upper(kGrip | kSides, SIZE{80, 30}, 101);
    ScriptedDockable left(kGrip | kSides, SIZE{50, 90}, 102);
    ASSERT_TRUE(manager->AddControl(kDockTop, &upper, 0, 0));
    ASSERT_TRUE(manager->AddControl(kDockLeft, &left, 0, 0));
    // Two non-client pixels on the outer edge, four on a side bar.
    for (auto [side, edges] : {std::pair{kDockTop, 2}, std::pair{kDockLeft, 4}}) {
        HWND bar = Bar(side)->GetHandle();
        EXPECT_EQ(windowSize(bar).cy - Window::GetClientRect(bar).bottom, edges) << side;
    }
    EXPECT_GT(Rect(Bar(kDockTop)->GetHandle()).bottom - Rect(Bar(kDockTop)->GetHandle()).top, 0);
    // A side bar's window is 2 pixels narrower than its one lane, and the
    // frame's free rectangle starts at the bar's edge.
    HWND leftBar = Bar(kDockLeft)->GetHandle();
    RECT wrapper = Rect(dockedWrapper(&left)->GetHandle());
    RECT bar = Rect(leftBar);
    EXPECT_EQ((wrapper.right - wrapper.left) - (bar.right - bar.left), 2);
    POINT freeLeft{frame->free.left, 0};
    ClientToScreen(frame->GetHandle(), &freeLeft);
    EXPECT_EQ(freeLeft.x, bar.right);
}

TEST_F(DockAreasTest, EdgeFlagsOfADragRectangle) {
    ScriptedDockable left(kGrip | kSides, SIZE{50, 90}, 102);
    ASSERT_TRUE(manager->AddControl(kDockLeft, &left, 0, 0));
    RECT b = Rect(Bar(kDockLeft)->GetHandle());
    struct Case {
        RECT r;
        int flags;
    };
    const Case cases[] = {
        {{b.left + 1, b.top + 1, b.right - 1, b.top + 20}, 16},
        {{b.left + 1, b.top - 5, b.right - 1, b.top + 20}, 1},
        {{b.left + 1, b.top + 5, b.right + 10, b.top + 20}, 2},
        {{b.left + 1, b.bottom - 5, b.right - 1, b.bottom + 5}, 4},
        {{b.left - 5, b.top + 5, b.right - 1, b.top + 20}, 8},
        {{b.left - 5, b.top - 5, b.right + 5, b.top + 20}, 11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bar(kDockLeft)->EdgeFlags(c.r), c.flags) << c.r.left - b.left << "," << c.r.top - b.top;
}

TEST_F(DockAreasTest, DroppingOnTheSamePlaceRebuildsOnlyAtTheOrigin) {
    ScriptedDockable first(kGrip | kSides, SIZE{80, 30}, 101);
    ScriptedDockable second(kGrip | kSides, SIZE{80, 30}, 102);
    ASSERT_TRUE(manager->AddControl(kDockTop, &first, 0, 0));
    ASSERT_TRUE(manager->AddControl(kDockTop, &second, 1, 0));
    for (auto [pane, rebuilt] : {std::pair{&first, true}, std::pair{&second, false}}) {
        DockBaseControlWrapper* before = pane->GetWrapper();
        RECT r = before->GetWindowRect();
        POINT cursor = Centre(r);
        EXPECT_EQ(manager->DropControl(pane, &cursor, &r, kSideTop), rebuilt) << pane->GetCommandId();
        EXPECT_EQ(pane->GetWrapper() != before, rebuilt);
        EXPECT_EQ(pane->GetSide(), kDockTop);
    }
    POINT at = Bar(kDockTop)->FindControl(&first);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);

    // A side bar: a hit on the dockable itself does nothing, a touch of
    // the bar's edge at (0, 0) rebuilds it there.
    ScriptedDockable side(kGrip | kSides, SIZE{50, 90}, 103);
    ASSERT_TRUE(manager->AddControl(kDockLeft, &side, 0, 0));
    DockBaseControlWrapper* before = side.GetWrapper();
    RECT r = before->GetWindowRect();
    POINT cursor = Centre(r);
    EXPECT_FALSE(manager->DropControl(&side, &cursor, &r, kSideLeft));
    EXPECT_EQ(side.GetWrapper(), before);
    RECT bar = Rect(Bar(kDockLeft)->GetHandle());
    RECT touching{bar.left - 30, bar.top + 10, bar.left + 20, bar.top + 100};
    POINT outside{bar.left - 10, bar.top + 40};
    EXPECT_TRUE(manager->DropControl(&side, &outside, &touching, kSideLeft));
    EXPECT_NE(side.GetWrapper(), before);
    at = Bar(kDockLeft)->FindControl(&side);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
}

TEST_F(DockAreasTest, AToggleHidesAndShowsBackInPlace) {
    ScriptedDockable first(kGrip | kSides, SIZE{80, 30}, 101);
    ScriptedDockable second(kGrip | kSides, SIZE{80, 30}, 102);
    ASSERT_TRUE(manager->AddControl(kDockTop, &first, 0, 0));
    ASSERT_TRUE(manager->AddControl(kDockTop, &second, 1, 0));
    DockBar* top = Bar(kDockTop);
    EXPECT_TRUE(top->ToggleControl(101));
    EXPECT_FALSE(first.IsShown());
    EXPECT_EQ(top->GetHidden().size(), 1u);
    EXPECT_FALSE(IsWindowVisible(dockedWrapper(&first)->GetHandle()));
    EXPECT_TRUE(top->ToggleControl(101));
    EXPECT_TRUE(first.IsShown());
    EXPECT_TRUE(top->GetHidden().empty());
    EXPECT_TRUE(IsWindowVisible(dockedWrapper(&first)->GetHandle()));
    POINT at = top->FindControl(&first);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
}

// A manager detached and gone before its frame: the bars, still the
// frame's windows, no longer point at it.
TEST_F(DockAreasTest, BarsForgetAManagerThatDetached) {
    ScriptedDockable pane(kGrip | kSides, SIZE{80, 30}, 101);
    ScriptedDockable floating(kGrip | kFloat | kSides, SIZE{80, 30}, 102);
    ASSERT_TRUE(manager->AddControl(kDockTop, &pane, 0, 0));
    ASSERT_NE(Float(floating), nullptr);
    DockBar* top = Bar(kDockTop);
    manager->Attach(nullptr);
    EXPECT_EQ(top->GetManager(), nullptr);
    EXPECT_EQ(pane.GetWrapper(), nullptr);
    EXPECT_EQ(floating.GetWrapper(), nullptr);
    manager.reset();
    frame.reset();  // destroys the bars; none reaches the deleted manager
}

// A released wrapper leaves its parent's children at the drop and is
// deleted only once no handler runs: the drag that dropped it may run in
// one of its handlers. A probe child tells when the wrapper's object goes.
TEST_F(DockAreasTest, ReleasedWrappersAreDeletedOnceNoHandlerRuns) {
    struct Probe : Window {
        Probe(Window* parent, bool* deleted) : Window(parent, "probe"), deleted(deleted) {}
        ~Probe() override { *deleted = true; }
        bool* deleted;
    };
    ScriptedDockable pane(kGrip | kFloat | kSides, SIZE{80, 30}, 101);
    ASSERT_TRUE(manager->AddControl(kDockTop, &pane, 0, 0));
    frame->SendMessage(DOCKM_RELAYOUT, 0, 0);
    RECT left = Rect(Bar(kDockLeft)->GetHandle());
    RECT touching{left.left - 30, left.top + 10, left.left + 20, left.top + 100};
    POINT outside{left.left - 10, left.top + 40};
    POINT middle = Centre(manager->GetFreeRect());
    RECT empty{};
    struct Case {
        const char* move;
        int side;
        POINT* cursor;
        RECT* rect;
    };
    const Case cases[] = {{"top to left", kSideLeft, &outside, &touching},
                          {"left to floating", kSideFloating, &middle, &empty},
                          {"floating to left", kSideLeft, &outside, &touching}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        Window* old = pane.GetWrapper()->GetWindow();
        Window* parent = old->GetParent();
        ASSERT_NE(parent, nullptr);
        bool deleted = false;
        new Probe(old, &deleted);
        app().EnterDispatch();
        EXPECT_TRUE(manager->DropControl(&pane, c.cursor, c.rect, c.side));
        EXPECT_NE(pane.GetWrapper()->GetWindow(), old);
        EXPECT_EQ(parent->IndexOfChild(old), -1);
        app().DeletePendingWindows();
        EXPECT_FALSE(deleted);
        app().LeaveDispatch();
        app().DeletePendingWindows();
        EXPECT_TRUE(deleted);
        frame->SendMessage(DOCKM_RELAYOUT, 0, 0);
    }
    EXPECT_EQ(pane.GetSide(), kDockLeft);
}

// --- Floating ----------------------------------------------------------------------

TEST_F(DockAreasTest, FloatingNeedsItsFlagMovesFramesAndFollowsLayoutModes) {
    ScriptedDockable grounded(kGrip | kSides, SIZE{80, 30}, 101);
    EXPECT_FALSE(manager->AddControl(kDockFloating, &grounded, 10, 10));
    EXPECT_EQ(grounded.GetWrapper(), nullptr);
    ASSERT_TRUE(manager->AddControl(kDockTop, &grounded, 0, 0));
    POINT cursor{300, 300};
    RECT empty{};
    EXPECT_FALSE(Floating()->Drop(&grounded, &cursor, &empty, kSideFloating, frame.get()));
    EXPECT_EQ(grounded.GetSide(), kDockTop);

    ScriptedDockable pane(kGrip | kFloat | kSides, SIZE{80, 60}, 102);
    DockMiniFrame* mini = Float(pane);
    ASSERT_NE(mini, nullptr);
    HWND hwnd = mini->Window::GetHandle();
    EXPECT_TRUE(IsWindowVisible(hwnd));
    // An empty rectangle: the frame goes to the cursor.
    CursorAt at(POINT{260, 220});
    POINT target{260, 220};
    EXPECT_TRUE(Floating()->Drop(&pane, &target, &empty, kSideFloating, frame.get()));
    EXPECT_EQ(Rect(hwnd).left, 260);
    EXPECT_EQ(Rect(hwnd).top, 220);

    // No hit while the cursor is over a bar, even when the rectangle
    // reaches into the free area.
    frame->SendMessage(DOCKM_RELAYOUT, 0, 0);
    RECT free = manager->GetFreeRect();
    RECT into{free.left + 10, free.top - 10, free.left + 100, free.top + 50};
    at.MoveTo(POINT{free.left + 20, Rect(Bar(kDockTop)->GetHandle()).top + 3});
    EXPECT_FALSE(Floating()->HitTest(&into));
    at.MoveTo(POINT{free.left + 20, free.top + 20});
    EXPECT_TRUE(Floating()->HitTest(&into));

    RECT whole = Window::GetClientRect(frame->GetHandle());
    manager->LayoutAreas(&whole, 1);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_TRUE(pane.IsShown());
    whole = Window::GetClientRect(frame->GetHandle());
    manager->LayoutAreas(&whole, 0);
    EXPECT_TRUE(IsWindowVisible(hwnd));
}

// Floating a docked pane whose mini frame cannot be made: the failure
// reaches the caller, the pane stays in its docked wrapper and no frame
// without a window is left behind; the next try floats it.
TEST_F(DockAreasTest, AFloatingFrameThatCannotBeMadeLeavesThePaneDocked) {
    ScriptedDockable pane(kGrip | kFloat | kSides, SIZE{80, 60}, 102);
    ASSERT_TRUE(manager->AddControl(kDockTop, &pane, 0, 0));
    DockBaseControlWrapper* docked = pane.GetWrapper();
    ASSERT_NE(docked, nullptr);
    int children = frame->ChildCount();
    HHOOK hook = SetWindowsHookExW(
        WH_CBT,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            wchar_t name[64] = {};
            if (code == HCBT_CREATEWND && GetClassNameW(reinterpret_cast<HWND>(wParam), name, 64) &&
                std::wstring(name) == L"TYX:DockMiniFrame")
                return 1;
            return CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    POINT cursor{300, 300};
    RECT empty{};
    EXPECT_THROW(Floating()->Drop(&pane, &cursor, &empty, kSideFloating, frame.get()), Window::XWindow);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(pane.GetWrapper(), docked);
    EXPECT_FALSE(docked->IsReleased());
    EXPECT_EQ(docked->GetControl(), &pane);
    EXPECT_EQ(pane.GetSide(), kDockTop);
    EXPECT_TRUE(Floating()->GetWrappers().empty());
    EXPECT_EQ(frame->ChildCount(), children);

    EXPECT_TRUE(Floating()->Drop(&pane, &cursor, &empty, kSideFloating, frame.get()));
    EXPECT_NE(dynamic_cast<DockMiniFrame*>(pane.GetWrapper()), nullptr);
    EXPECT_EQ(pane.GetSide(), kDockFloating);
    EXPECT_EQ(Floating()->GetWrappers().size(), 1u);
}

TEST_F(DockAreasTest, MiniFrameMenuCornersModesCloseAndKeys) {
    ScriptedDockable pane(kGrip | kFloat | kSides, SIZE{80, 60}, 102);
    DockMiniFrame* mini = Float(pane);
    ASSERT_NE(mini, nullptr);
    HWND hwnd = mini->Window::GetHandle();
    EXPECT_EQ(String(getWindowClassName(hwnd).CStr()), String("TYX:DockMiniFrame"));
    EXPECT_EQ(pane.GetSide(), kDockFloating);
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    for (UINT command : {SC_MAXIMIZE, SC_MINIMIZE, SC_RESTORE})
        EXPECT_EQ(GetMenuState(menu, command, MF_BYCOMMAND), UINT(-1)) << command;
    EXPECT_TRUE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);  // no close button
    pane.SetFlags(pane.GetFlags() | kClose);
    pane.SetCloseEnabled(1);
    EXPECT_FALSE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    pane.SetCloseEnabled(0);
    EXPECT_TRUE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);

    // Corners size along one axis only.
    RECT r = Rect(hwnd);
    struct Corner {
        POINT at;
        UINT expected;
    };
    for (Corner c : {Corner{{r.left + 1, r.top + 1}, HTTOP}, Corner{{r.right - 2, r.top + 1}, HTTOP},
                     Corner{{r.left + 1, r.bottom - 2}, HTBOTTOM}, Corner{{r.right - 2, r.bottom - 2}, HTBOTTOM},
                     Corner{{r.left + 1, (r.top + r.bottom) / 2}, HTLEFT}})
        EXPECT_EQ(mini->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(WORD(c.at.x), WORD(c.at.y))), LRESULT(c.expected))
            << c.at.x - r.left << "," << c.at.y - r.top;

    // The size mode follows the border the cursor crossed last, also for
    // the program's own resizes.
    auto resize = [&](int width) {
        pane.modes.clear();
        SetWindowPos(hwnd, nullptr, 0, 0, width, 120, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return pane.modes.empty() ? -1 : pane.modes.back();
    };
    EXPECT_EQ(resize(150), 8);
    mini->SendMessage(WM_SETCURSOR, WPARAM(hwnd), MAKELPARAM(HTLEFT, WM_MOUSEMOVE));
    EXPECT_EQ(resize(160), 11);
    mini->SendMessage(WM_SETCURSOR, WPARAM(hwnd), MAKELPARAM(HTTOP, WM_MOUSEMOVE));
    EXPECT_EQ(resize(170), 10);
    pane.modes.clear();
    pane.size = SIZE{90, 70};
    mini->FitToControl();
    EXPECT_EQ(pane.modes.back(), 10);

    // A narrow dockable sits centred in a frame of the small icon's width.
    pane.answer = [](SIZE, int) { return SIZE{4, 40}; };
    SetWindowPos(hwnd, nullptr, 0, 0, 200, 120, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    int icon = GetSystemMetrics(SM_CXSMICON);
    int frameWidth = DockMiniFrame::CalcFrameWidth(&pane);
    EXPECT_EQ(windowSize(hwnd).cx, icon);
    EXPECT_EQ(pane.position.x, (icon >> 1) - ((4 + frameWidth) >> 1));
    pane.answer = nullptr;
    SetWindowPos(hwnd, nullptr, 0, 0, 200, 120, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // Closing hides the dockable; the frame stays.
    mini->SendMessage(WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_FALSE(pane.IsShown());
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(manager->ShowBar(102));
    EXPECT_TRUE(IsWindowVisible(hwnd));

    // A press on the caption starts the docking drag; one in the client does not.
    RECT client = Window::GetClientRect(hwnd);
    POINT inClient{client.right / 2, client.bottom / 2};
    mini->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inClient.x, inClient.y));
    EXPECT_TRUE(manager->drags.empty());
    r = Rect(hwnd);
    POINT caption{r.left + 30, r.top + GetSystemMetrics(SM_CYFRAME) + 3};
    ASSERT_EQ(mini->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(caption.x, caption.y)), LRESULT(HTCAPTION));
    CursorAt cursor(caption);
    mini->SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(caption.x, caption.y));
    ASSERT_EQ(manager->drags.size(), 1u);
    EXPECT_EQ(manager->drags[0].startArea, kDockFloating);
    EXPECT_EQ(manager->drags[0].innerRow, 0);
    EXPECT_EQ(manager->drags[0].offset.y, caption.y - r.top);

    // A key the dockable leaves reaches the frame's accelerators.
    ACCEL accel{FVIRTKEY, VK_F5, 4242};
    frame->SetAccelerators(CreateAcceleratorTableW(&accel, 1));
    MSG key{hwnd, WM_KEYDOWN, VK_F5, 0};
    EXPECT_TRUE(mini->PreTranslateMessage(&key));
    EXPECT_EQ(frame->commands, (std::vector<UINT>{4242}));
}

TEST_F(DockAreasTest, AMiniFrameWithoutADockableMakesNoWindow) {
    POINT at{10, 10};
    DockMiniFrame lone(frame.get(), &at, manager.get(), nullptr);
    EXPECT_FALSE(lone.Create());
    EXPECT_EQ(lone.Window::GetHandle(), nullptr);
    EXPECT_EQ(lone.Show(true), 0);
    EXPECT_EQ(lone.StartDrag(), 0);
}

// A removed dockable takes its wrapper along (its window goes at once, its
// object once no handler runs) and is free to be added again, docked or
// floating, as often as wanted.
TEST_F(DockAreasTest, RemovedDockablesLeaveNoWrapperAndComeBack) {
    std::vector<uint8_t> bytes = DialogTemplateBuilder(false, WS_POPUP | WS_VISIBLE, L"Pane")
                                     .Add({WS_CHILD | WS_VISIBLE | WS_BORDER, 10, L"EDIT", L"Pane", 0, 4, 4, 40, 12})
                                     .Build();
    DockDialog pane(bytes.data(), frame.get());
    pane.DockControlInterface::SetFlags(kGrip | kFloat | kSides);
    pane.SetTitle("Pane");
    pane.SetCommandId(101);
    const int frameChildren = frame->ChildCount();
    for (int area : {kDockTop, kDockFloating, kDockTop}) {
        for (int cycle = 0; cycle < 3; ++cycle) {
            SCOPED_TRACE("area " + std::to_string(area) + ", cycle " + std::to_string(cycle));
            ASSERT_TRUE(manager->AddControl(area, &pane, 10, 10));
            DockBaseControlWrapper* wrapper = pane.GetWrapper();
            ASSERT_NE(wrapper, nullptr);
            EXPECT_EQ(pane.Window::GetParent(), wrapper->GetWindow());
            EXPECT_EQ(manager->RemoveControl(&pane), 1);
            EXPECT_EQ(pane.GetWrapper(), nullptr);
            app().DeletePendingWindows();
            EXPECT_EQ(Bar(kDockTop)->ChildCount(), 0);
            EXPECT_EQ(frame->ChildCount(), frameChildren);
            EXPECT_EQ(pane.Window::GetParent(), frame.get());
        }
    }
}

} // namespace
