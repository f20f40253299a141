// The drag of a dockable. Its targets as functions of the pointer and the
// keys (both through the seams); then whole drags in a frame with a
// dockable dialog on the top bar and a dockable tool bar on the left one,
// driven by a script on a message-only window's timer while the drag's own
// loop runs: pressed and held on a wrapper, moved over a bar and released,
// cancelled by Esc, ended by WM_QUIT, forced floating with Ctrl. A watchdog
// ends a drag that would hang.

#include "ApplicationFixture.h"
#include "DialogTemplateBuilder.h"
#include "PaneFixtures.h"
#include "ScreenShot.h"
#include "Seams.h"
#include "TraceFixture.h"

#include "tyx/Dib.h"
#include "tyx/DockAction.h"
#include "tyx/DockDialog.h"
#include "tyx/DockMiniFrame.h"
#include "tyx/DockToolBar.h"

#include "helioscribe/testing/StartProcess.h"
#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;
using tyx::testing::AppThrower;
using tyx::testing::CursorAt;
using tyx::testing::DialogTemplateBuilder;
using tyx::testing::DockingFrame;
using tyx::testing::dockedWrapper;
using tyx::testing::KeysDown;
using tyx::testing::ScriptedDockable;
using tyx::testing::Watchdog;
using tyx::testing::windowSize;
namespace paneFlags = tyx::testing::paneFlags;

namespace {

constexpr unsigned kPane = 0x3F7F;  // everything but the expand button

// Runs its steps one per tick of a timer on a message-only window (the
// application's loop gives thread timers to its own table, and the drag's
// loop dispatches window messages): a step that answers false runs again
// at the next tick.
class Script {
public:
    explicit Script(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) {
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &Script::Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"HelioDockScript";
            return RegisterClassW(&windowClass);
        }();
        (void)atom;
        window_ = CreateWindowExW(0, L"HelioDockScript", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetTimer(window_, 1, 40, nullptr);
    }
    ~Script() { DestroyWindow(window_); }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    bool Done() const { return next_ >= steps_.size(); }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* script = reinterpret_cast<Script*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message != WM_TIMER || !script)
            return DefWindowProcW(window, message, wParam, lParam);
        if (!script->Done() && script->steps_[script->next_]())
            ++script->next_;
        if (script->Done())
            KillTimer(window, 1);
        return 0;
    }
    std::vector<std::function<bool()>> steps_;
    size_t next_ = 0;
    HWND window_ = nullptr;
};

std::vector<uint8_t> paneTemplate(const wchar_t* title) {
    return DialogTemplateBuilder(false, WS_POPUP | WS_VISIBLE, title)
        .Add({WS_CHILD | WS_VISIBLE | WS_BORDER, 10, L"EDIT", title, 0, 4, 4, 40, 12})
        .Build();
}

// Natural sizes of its own in a horizontal (12) and a vertical (13) lane.
void answerLaneSizes(ScriptedDockable& pane) {
    pane.answer = [&pane](SIZE available, int mode) {
        if (mode == 12)
            return SIZE{80, 30};
        if (mode == 13)
            return SIZE{50, 120};
        return SIZE{available.cx > 0 ? available.cx : pane.size.cx, available.cy > 0 ? available.cy : pane.size.cy};
    };
}

class DockDragTest : public ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        frame = std::make_unique<DockingFrame>(RECT{40, 40, 640, 480});
        manager = std::make_unique<DockManager>(&app(), kDockAllAreas);
        frame->manager = manager.get();
        manager->Attach(frame.get());
    }
    void TearDown() override {
        upper.reset();
        tools.reset();
        if (manager)
            manager->DetachAll();
        manager.reset();
        frame.reset();
        ApplicationTest::TearDown();
    }
    std::unique_ptr<DockDialog> MakePane(const std::vector<uint8_t>& bytes, const char* title, short id) {
        auto pane = std::make_unique<DockDialog>(bytes.data(), frame.get());
        pane->DockControlInterface::SetFlags(kPane);
        pane->SetTitle(title);
        pane->SetCommandId(id);
        return pane;
    }
    // The dialog on the top bar, the tool bar (three 23 x 22 buttons, a
    // column of 23 x 66 on a side) on the left one.
    void DockBoth() {
        upper = MakePane(upperBytes, "Output", 101);
        tools = std::make_unique<DockToolBar>(frame.get(), 80, CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER);
        ASSERT_TRUE(tools->Create());
        CountedRef<Dib> picture = Dib::Create(16, 15, 24, true);
        picture->Fill(RGB(40, 90, 160));
        for (int id : {601, 602, 603})
            ASSERT_TRUE(tools->AddButton(ToolBarButton(id, TBSTATE_ENABLED, BTNS_BUTTON, picture.get())));
        SendMessageW(tools->Window::GetHandle(), TB_SETBUTTONSIZE, 0, MAKELPARAM(23, 22));
        tools->DockControlInterface::SetFlags(paneFlags::kGrip | paneFlags::kFloat | paneFlags::kSides);
        tools->SetTitle("Tools");
        tools->SetCommandId(102);
        ASSERT_TRUE(manager->AddControl(kDockTop, upper.get(), 0, 0));
        ASSERT_TRUE(manager->AddControl(kDockLeft, tools.get(), 0, 0));
        frame->SendMessage(DOCKM_RELAYOUT, 0, 0);
        app().PumpMessages();
    }
    RECT ClientOnScreen() const {
        RECT client = Window::GetClientRect(frame->GetHandle());
        MapWindowPoints(frame->GetHandle(), nullptr, reinterpret_cast<POINT*>(&client), 2);
        return client;
    }
    bool Dragging() const { return GetCapture() == frame->GetHandle(); }
    // A script step: once no drag holds the mouse, the loop ends.
    std::function<bool()> QuitOnceNotDragging() {
        return [this] {
            if (Dragging())
                return false;
            PostQuitMessage(0);
            return true;
        };
    }
    // Docks the pane on the top bar: where its drag starts, on the bar.
    POINT DockOnTop(ScriptedDockable& pane) {
        EXPECT_TRUE(manager->AddControl(kDockTop, &pane, 0, 0));
        frame->SendMessage(DOCKM_RELAYOUT, 0, 0);
        return POINT{Bar(kDockTop).left + 40, Bar(kDockTop).top + 5};
    }
    // A script step: the pointer moved to the point, the frame told so.
    std::function<bool()> MoveTo(CursorAt& cursor, POINT to) {
        HWND frameHandle = frame->GetHandle();
        return [&cursor, to, frameHandle] {
            cursor.MoveTo(to);
            PostMessageW(frameHandle, WM_MOUSEMOVE, MK_LBUTTON, 0);
            return true;
        };
    }
    POINT FreeMiddle() const {
        RECT free = manager->GetFreeRect();
        return POINT{(free.left + free.right) / 2, (free.top + free.bottom) / 2};
    }
    RECT Bar(int side) const { return manager->GetArea(side)->GetRect(); }

    // Presses and holds on the pane's wrapper at the client point, then,
    // once the drag runs, moves to `to` and ends it with `end`; the outer
    // loop's exit code.
    int Drag(DockControlInterface* pane, POINT press, POINT to, const std::function<void()>& end) {
        DockControlWrapper* wrapper = dockedWrapper(pane);
        EXPECT_NE(wrapper, nullptr);
        if (!wrapper)
            return -1;
        HWND hwnd = wrapper->GetHandle();
        POINT screen = press;
        ClientToScreen(hwnd, &screen);
        CursorAt cursor(screen);
        HWND frameHandle = frame->GetHandle();
        Script script({
            [&] {
                PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
                return true;
            },
            [&] { return Dragging(); },  // the hold timer fired and the drag took the capture
            [&] {
                cursor.MoveTo(to);
                PostMessageW(frameHandle, WM_MOUSEMOVE, MK_LBUTTON, 0);
                return true;
            },
            [&] {
                end();
                return true;
            },
            QuitOnceNotDragging(),
        });
        Watchdog watchdog;
        int code = int(app().MessageLoop());
        EXPECT_FALSE(Dragging());
        Drain();
        return code;
    }

    std::unique_ptr<DockingFrame> frame;
    std::unique_ptr<DockManager> manager;
    std::vector<uint8_t> upperBytes = paneTemplate(L"Output");
    std::unique_ptr<DockDialog> upper;
    std::unique_ptr<DockToolBar> tools;
};

TEST_F(DockDragTest, TargetsFollowTheStartAreaTheBarsAndCtrl) {
    ScriptedDockable pane(kPane, SIZE{80, 30});
    answerLaneSizes(pane);
    ASSERT_TRUE(manager->AddControl(kDockTop, &pane, 0, 0));
    frame->SendMessage(DOCKM_RELAYOUT, 0, 0);
    DockAction* action = manager->GetAction();
    RECT top = Bar(kDockTop);
    RECT free = manager->GetFreeRect();
    POINT inTop{top.left + 40, top.top + 5};
    POINT middle{(free.left + free.right) / 2, (free.top + free.bottom) / 2};
    POINT offset{5, 5};

    action->Prepare(kDockTop, &offset, 1);
    EXPECT_EQ(action->TargetSide(&pane, inTop), kSideTop);
    EXPECT_EQ(action->GetStartArea(), kDockTop);
    EXPECT_EQ(action->TargetSide(&pane, middle), kSideFloating);
    EXPECT_EQ(action->GetStartArea(), -1);
    action->TargetSide(&pane, inTop);
    EXPECT_EQ(action->GetStartArea(), -1);  // left once: no longer counted
    {
        KeysDown ctrl({VK_CONTROL});
        action->Prepare(kDockTop, &offset, 1);
        EXPECT_EQ(action->TargetSide(&pane, inTop), kSideFloating);
    }
    // The inner row's frame loses its pixel on the dockable's side.
    action->Prepare(-1, &offset, 1);
    RECT inner = action->FrameRect(&pane, middle, kSideTop, offset);
    action->Prepare(-1, &offset, 0);
    RECT outer = action->FrameRect(&pane, middle, kSideTop, offset);
    EXPECT_EQ(outer.bottom - inner.bottom, 1);

    // Side bits decide; with none every target is refused.
    ScriptedDockable bare(DockControlInterface::kDraggable);
    for (int code : {1, 2, 4, 8, 16, 32}) {
        EXPECT_FALSE(DockAction::IsSideAllowed(&bare, code)) << code;
        EXPECT_EQ(DockAction::IsSideAllowed(&pane, code), code != 32) << code;
    }
}

TEST_F(DockDragTest, ARefusedTargetShowsNoEntryAndEscRestoresTheCursor) {
    ScriptedDockable pane(DockControlInterface::kDraggable | 0x0C0C, SIZE{80, 30});  // may not float
    answerLaneSizes(pane);
    ASSERT_TRUE(manager->AddControl(kDockTop, &pane, 0, 0));
    frame->SendMessage(DOCKM_RELAYOUT, 0, 0);
    RECT free = manager->GetFreeRect();
    POINT start{Bar(kDockTop).left + 40, Bar(kDockTop).top + 5};
    POINT middle{(free.left + free.right) / 2, (free.top + free.bottom) / 2};
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    HCURSOR noEntry = LoadCursorW(nullptr, IDC_NO);
    SetCursor(arrow);
    CursorAt cursor(start);
    HCURSOR during = nullptr;
    HWND frameHandle = frame->GetHandle();
    Script script({
        [&] { return Dragging(); },  // the drag's own loop runs
        [&] {
            cursor.MoveTo(middle);
            PostMessageW(frameHandle, WM_MOUSEMOVE, MK_LBUTTON, 0);
            return true;
        },
        [&] {
            during = GetCursor();
            PostMessageW(frameHandle, WM_KEYDOWN, VK_ESCAPE, 0);
            return true;
        },
    });
    Watchdog watchdog;
    POINT offset{5, 5};
    std::vector<std::string> traces = tyx::testing::tracesOf(
        [&] { manager->StartDrag(kDockTop, &pane, &start, &offset, 1); });
    EXPECT_EQ(during, noEntry);
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_EQ(pane.GetSide(), kDockTop);
    EXPECT_NE(std::find(traces.begin(), traces.end(), "DockAction::MessageDispatching: 512\n"), traces.end());
    EXPECT_NE(std::find(traces.begin(), traces.end(), "DockAction::MessageDispatching: 256\n"), traces.end());
}

TEST_F(DockDragTest, EndToEndDragsBesideADockedToolBar) {
    DockBoth();
    ASSERT_NE(dockedWrapper(upper.get()), nullptr);
    ASSERT_NE(dockedWrapper(tools.get()), nullptr);
    HWND toolsHandle = tools->Window::GetHandle();
    EXPECT_EQ(tools->GetSide(), kDockLeft);
    EXPECT_EQ(windowSize(toolsHandle).cx, 23);
    EXPECT_EQ(windowSize(toolsHandle).cy, 66);
    EXPECT_TRUE(IsWindowVisible(toolsHandle));
    RECT client = ClientOnScreen();
    POINT overRight{client.right - 5, client.top + 200};
    POINT onGripper{5, 25};  // below the close button, on the gripper
    // Every drag moves the dialog only: the tool bar keeps its wrapper and
    // its place on the left.
    DockBaseControlWrapper* toolsWrapper = tools->GetWrapper();
    auto toolsStay = [&] {
        EXPECT_EQ(tools->GetSide(), kDockLeft);
        EXPECT_EQ(tools->GetWrapper(), toolsWrapper);
        RECT left = Bar(kDockLeft);
        RECT placed = Window::GetWindowRect(toolsHandle);
        EXPECT_TRUE(placed.left >= left.left && placed.right <= left.right) << placed.left << ", " << placed.right;
        EXPECT_TRUE(IsWindowVisible(toolsHandle));
    };

    // Esc: nothing changes.
    DockBaseControlWrapper* before = upper->GetWrapper();
    RECT upperBefore = Window::GetWindowRect(upper->Window::GetHandle());
    HWND frameHandle = frame->GetHandle();
    Drag(upper.get(), onGripper, overRight, [&] { PostMessageW(frameHandle, WM_KEYDOWN, VK_ESCAPE, 0); });
    EXPECT_EQ(upper->GetSide(), kDockTop);
    EXPECT_EQ(upper->GetWrapper(), before);
    RECT upperAfter = Window::GetWindowRect(upper->Window::GetHandle());
    EXPECT_TRUE(EqualRect(&upperBefore, &upperAfter));
    toolsStay();

    // Over the right bar and released: the dialog docks there, 50 wide.
    Drag(upper.get(), onGripper, overRight, [&] { PostMessageW(frameHandle, WM_LBUTTONUP, 0, 0); });
    EXPECT_EQ(upper->GetSide(), kDockRight);
    ASSERT_NE(dockedWrapper(upper.get()), nullptr);
    EXPECT_EQ(windowSize(upper->Window::GetHandle()).cx, 50);
    EXPECT_TRUE(IsWindowVisible(upper->Window::GetHandle()));
    RECT rightBar = Bar(kDockRight);
    EXPECT_GT(rightBar.right - rightBar.left, 50);
    EXPECT_EQ(Bar(kDockTop).bottom - Bar(kDockTop).top, 0);  // the top bar is empty now
    // Its released wrapper went once the handler that ran the drag returned.
    EXPECT_EQ(manager->GetArea(kDockTop)->GetWindow()->ChildCount(), 0);
    toolsStay();

    // WM_QUIT during a drag ends it without a drop and reaches the outer loop.
    before = upper->GetWrapper();
    int code = Drag(upper.get(), POINT{3, 25}, POINT{client.left + 300, client.top + 5}, [] { PostQuitMessage(7); });
    EXPECT_EQ(code, 7);
    EXPECT_EQ(upper->GetSide(), kDockRight);
    EXPECT_EQ(upper->GetWrapper(), before);
    toolsStay();

    // Ctrl over a bar floats it.
    {
        KeysDown ctrl({VK_CONTROL});
        POINT overTop{client.left + 200, client.top + 2};
        Drag(upper.get(), POINT{3, 25}, overTop, [&] { PostMessageW(frameHandle, WM_LBUTTONUP, 0, 0); });
    }
    EXPECT_EQ(upper->GetSide(), kDockFloating);
    auto* mini = dynamic_cast<DockMiniFrame*>(upper->GetWrapper());
    ASSERT_NE(mini, nullptr);
    EXPECT_TRUE(IsWindowVisible(mini->Window::GetHandle()));
    EXPECT_EQ(manager->GetArea(kDockRight)->GetWindow()->ChildCount(), 0);
    toolsStay();

    // The picture: the frame with the tool bar on the left and the dialog floating.
    app().PumpMessages();
    RECT area = Window::GetWindowRect(frameHandle);
    RECT miniRect = Window::GetWindowRect(mini->Window::GetHandle());
    UnionRect(&area, &area, &miniRect);
    std::string picture = helioscribe::testing::executableDirectory() + "\\dock_drag_end_to_end.bmp";
    EXPECT_TRUE(tyx::testing::ScreenShot(area).Save(picture));
}

// The user lets go of a floating pane and takes it by its caption again at
// once: the press waits in the queue while the drag ends, and the drag's
// last pump hands it on. It starts the next drag.
TEST_F(DockDragTest, APressWhileTheDragEndsStartsTheNextOne) {
    DockBoth();
    HWND frameHandle = frame->GetHandle();
    {
        KeysDown ctrl({VK_CONTROL});
        Drag(upper.get(), POINT{3, 25}, FreeMiddle(), [&] { PostMessageW(frameHandle, WM_LBUTTONUP, 0, 0); });
    }
    auto* mini = dynamic_cast<DockMiniFrame*>(upper->GetWrapper());
    ASSERT_NE(mini, nullptr);
    HWND miniHandle = mini->Window::GetHandle();
    RECT miniRect = Window::GetWindowRect(miniHandle);
    POINT caption{miniRect.left + 10, miniRect.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSMCAPTION) / 2};
    CursorAt cursor(caption);
    auto press = [&] { PostMessageW(miniHandle, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(caption.x, caption.y)); };
    Script script({
        [&] {
            press();
            return true;
        },
        [&] { return Dragging(); },
        [&] {
            PostMessageW(frameHandle, WM_LBUTTONUP, 0, 0);
            press();
            return true;
        },
        // Timers come after posted messages: the first drag has ended.
        [&] { return Dragging(); },
        [&] {
            PostMessageW(frameHandle, WM_KEYDOWN, VK_ESCAPE, 0);
            return true;
        },
        QuitOnceNotDragging(),
    });
    {
        Watchdog watchdog;
        app().MessageLoop();
    }
    Drain();
    EXPECT_FALSE(Dragging());
    EXPECT_EQ(upper->GetSide(), kDockFloating);
}

// The drag ends cleanly on every exit: a handler's exception inside its
// loop, or the dockable's own while the frame is drawn, reaches the caller
// with the capture given back.
TEST_F(DockDragTest, AnExceptionEndsTheDragAndReachesItsCaller) {
    for (bool fromSize : {false, true}) {
        SCOPED_TRACE(fromSize ? "the dockable's size" : "a handler");
        ScriptedDockable pane(kPane, SIZE{80, 30});
        bool failing = false;
        pane.answer = [&failing](SIZE, int mode) {
            if (failing)
                throw XTyx("no size");
            return mode == 13 ? SIZE{50, 120} : SIZE{80, 30};
        };
        POINT start = DockOnTop(pane);
        CursorAt cursor(start);
        AppThrower thrower;
        std::function<bool()> move = MoveTo(cursor, FreeMiddle());
        Script script({
            [&] { return Dragging(); },
            [&] {
                failing = fromSize;
                if (!fromSize)
                    PostMessageW(thrower.GetHandle(), WM_APP, 0, 0);
                return move();
            },
        });
        Watchdog watchdog;
        POINT offset{5, 5};
        try {
            manager->StartDrag(kDockTop, &pane, &start, &offset, 1);
            ADD_FAILURE() << "nothing raised";
        } catch (const XTyx& exception) {
            EXPECT_STREQ(exception.Text(), fromSize ? "no size" : "handler failed");
        }
        EXPECT_FALSE(Dragging());
        EXPECT_NO_THROW(app().RethrowPending());
        failing = false;
        EXPECT_EQ(manager->RemoveControl(&pane), 1);
        app().PumpMessages();
    }
}

// The manager, or the dragged dockable, deleted by a handler while the
// drag runs: the drag ends without touching either again. Each case runs
// in a child process of its own.
TEST(DockDragGone, TheDragEndsWhenItsManagerOrDockableGoes) {
    for (const char* name : {"TheManager", "TheDockable"}) {
        SCOPED_TRACE(name);
        const DWORD code = helioscribe::testing::runTestInChild(
            std::string("DockDragTest.DISABLED_DeletedDuringTheDrag") + name, 60000);
        EXPECT_EQ(code, 0u) << helioscribe::testing::exitStatus(code);
    }
}

TEST_F(DockDragTest, DISABLED_DeletedDuringTheDragTheManager) {
    ScriptedDockable pane(kPane, SIZE{80, 30});
    answerLaneSizes(pane);
    POINT start = DockOnTop(pane);
    CursorAt cursor(start);
    HWND frameHandle = frame->GetHandle();
    Script script({
        [&] { return Dragging(); },
        MoveTo(cursor, FreeMiddle()),
        [&] {
            frame->manager = nullptr;
            manager.reset();
            PostMessageW(frameHandle, WM_LBUTTONUP, 0, 0);
            return true;
        },
    });
    Watchdog watchdog;
    POINT offset{5, 5};
    DockManager* running = manager.get();
    EXPECT_EQ(running->StartDrag(kDockTop, &pane, &start, &offset, 1), 0);
    EXPECT_EQ(manager, nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DockDragTest, DISABLED_DeletedDuringTheDragTheDockable) {
    auto* pane = new ScriptedDockable(kPane, SIZE{80, 30});
    answerLaneSizes(*pane);
    POINT start = DockOnTop(*pane);
    DockBaseControlWrapper* wrapper = pane->GetWrapper();
    RECT free = manager->GetFreeRect();
    CursorAt cursor(start);
    HWND frameHandle = frame->GetHandle();
    std::function<bool()> overRight = MoveTo(cursor, POINT{free.right - 5, (free.top + free.bottom) / 2});
    Script script({
        [&] { return Dragging(); },
        MoveTo(cursor, FreeMiddle()),
        [&] {
            delete pane;
            pane = nullptr;
            overRight();
            PostMessageW(frameHandle, WM_LBUTTONUP, 0, 0);
            return true;
        },
    });
    Watchdog watchdog;
    POINT offset{5, 5};
    manager->StartDrag(kDockTop, pane, &start, &offset, 1);
    EXPECT_EQ(pane, nullptr);
    EXPECT_FALSE(Dragging());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->GetControl(), nullptr) << "no wrapper carries the deleted dockable";
    EXPECT_EQ(manager->GetArea(kDockRight)->GetWindow()->ChildCount(), 0) << "nothing was dropped";
}

} // namespace
