// The main window under real keyboard and mouse input: the program runs in
// this test process on a thread of its own (EditorOnThread) while the test
// sends keys and button presses through SendInput, which go where a user's
// would: to the window that has the keyboard focus, to the window under
// the cursor. The open dialog is answered through its seam, so that Ctrl+O
// is seen without a dialog on the screen.
//
// Ctrl+O opens the file dialog right after start and while the task list
// has the focus; dragging the tool bar off by its gripper and back to the
// top leaves the floating task list where it was, in front of the main
// window, and shown as the View menu says.

#include "app/AppFrame.h"
#include "app/CommandIds.h"
#include "app/HelioscribeApp.h"
#include "services/FileDialogServices.h"
#include "views/ProgressDlg.h"

#include "EditorOnThread.h"
#include "KeyInput.h"
#include "ProgramDriver.h"

#include "tyx/DockManager.h"
#include "tyx/DockToolBar.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using programdriver::inFrontOf;
using programdriver::keyInput;
using programdriver::sendInputs;
using programdriver::onFrame;
using programdriver::waitOnFrame;

namespace {

using Editor = programdriver::EditorOnThread;

const auto* editorEnvironment = ::testing::AddGlobalTestEnvironment(new Editor("hssdk::ImageDoc"));

std::atomic<int> openDialogs{0};

BOOL WINAPI countOpenDialog(OPENFILENAMEW*) {
    ++openDialogs;
    return FALSE;  // cancelled
}

// Waits on this thread until the condition holds.
template <typename Condition>
bool waitFor(Condition condition, int milliseconds = 20000) {
    for (int waited = 0; waited < milliseconds; waited += 50) {
        if (condition()) return true;
        Sleep(50);
    }
    return condition();
}


void pressWithControl(WORD virtualKey) {
    sendInputs({keyInput(VK_CONTROL, false), keyInput(virtualKey, false), keyInput(virtualKey, true),
                keyInput(VK_CONTROL, true)});
}

// The pointer to the screen point. SetCursorPos moves the display's own
// pointer too, which the system reads back for the cursor position; an
// absolute move through SendInput would leave it behind.
void moveTo(POINT point) { SetCursorPos(point.x, point.y); }

void leftButton(bool up) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = up ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN;
    sendInputs({input});
}

HWND captureOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndCapture : nullptr;
}

POINT centreOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Presses at from, waits for the drag to hold the mouse (a window of the
// frame's takes it), moves to to in steps and lets go there.
bool drag(HWND frame, POINT from, POINT to) {
    moveTo(from);
    leftButton(false);
    const bool dragging = waitFor(
        [&] {
            HWND capture = captureOf(frame);
            return capture && GetAncestor(capture, GA_ROOT) == frame;
        },
        10000);
    for (int step = 1; step <= 8; ++step) {
        moveTo(POINT{from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8});
        Sleep(30);
    }
    leftButton(true);
    return dragging;
}

class FrameInput : public ::testing::Test {
protected:
    void SetUp() override {
        window = Editor::window;
        CommonDialogCalls calls;
        calls.getOpenFileName = &countOpenDialog;
        previousCalls = setCommonDialogCalls(calls);
        openDialogs = 0;
        // File > Open has its filter once the image formats are known.
        ASSERT_TRUE(waitOnFrame(window, [](AppFrame&) {
            return HelioscribeApp::Current()->GetSystemProperty("read.all.filter") != nullptr;
        }));
    }
    void TearDown() override { setCommonDialogCalls(previousCalls); }

    bool TaskListShown() {
        bool shown = false;
        onFrame(window, [&](AppFrame& frame) { shown = frame.GetDockManager()->IsBarVisible(PaneId(frame)); });
        return shown;
    }
    static short PaneId(AppFrame& frame) { return frame.GetTaskPane()->GetCommandId(); }
    // View > Task list when the pane is hidden; the pane's list.
    HWND ShowTaskList() {
        if (!TaskListShown()) PostMessageW(window, WM_COMMAND, CMD_VIEW_TASK_LIST, 0);
        EXPECT_TRUE(waitFor([&] { return TaskListShown(); }));
        HWND list = nullptr;
        onFrame(window, [&](AppFrame& frame) {
            if (auto* pane = dynamic_cast<ProgressDlg*>(frame.GetTaskPane()))
                if (pane->GetList()) list = pane->GetList()->GetHandle();
        });
        EXPECT_TRUE(waitFor([&] { return list && IsWindowVisible(list); }));
        return list;
    }
    HWND ToolBar() {
        HWND bar = nullptr;
        onFrame(window, [&](AppFrame& frame) { bar = frame.GetToolBar()->tyx::Window::GetHandle(); });
        return bar;
    }
    int ToolBarSide() {
        int side = 0;
        onFrame(window, [&](AppFrame& frame) { side = frame.GetToolBar()->GetSide(); });
        return side;
    }

    HWND window = nullptr;
    CommonDialogCalls previousCalls;
};

TEST_F(FrameInput, CtrlOOpensTheFileDialogRightAfterStart) {
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == window; }));
    // The keys go to the focus window: one that is shown, inside the main
    // window, and not a pane that nobody has opened.
    HWND focus = nullptr;
    onFrame(window, [&](AppFrame&) { focus = GetFocus(); });
    EXPECT_TRUE(focus && IsWindowVisible(focus) && GetAncestor(focus, GA_ROOT) == window) << focus;

    pressWithControl('O');
    EXPECT_TRUE(waitFor([] { return openDialogs > 0; }));
}

TEST_F(FrameInput, CtrlOOpensTheFileDialogWhileTheTaskListHasTheFocus) {
    HWND list = ShowTaskList();
    ASSERT_TRUE(list);
    moveTo(centreOf(list));
    leftButton(false);
    leftButton(true);
    HWND focus = nullptr;
    ASSERT_TRUE(waitFor([&] {
        onFrame(window, [&](AppFrame&) { focus = GetFocus(); });
        return focus == list;
    }));

    pressWithControl('O');
    EXPECT_TRUE(waitFor([] { return openDialogs > 0; }));
}

TEST_F(FrameInput, TheTaskListStaysInFrontWhenTheToolBarFloatsAndDocksAgain) {
    HWND list = ShowTaskList();
    ASSERT_TRUE(list);
    HWND pane = GetAncestor(list, GA_ROOT);
    ASSERT_NE(pane, window);
    ASSERT_TRUE(waitFor([&] { return inFrontOf(pane, window); }));
    RECT paneBefore{};
    GetWindowRect(pane, &paneBefore);
    ASSERT_EQ(ToolBarSide(), tyx::kDockTop);

    // Off by the gripper, left of the buttons in the bar's strip, onto the
    // middle of the workspace.
    HWND bar = ToolBar();
    RECT barRect{}, strip{};
    GetWindowRect(bar, &barRect);
    GetWindowRect(GetParent(bar), &strip);
    ASSERT_GT(barRect.left - strip.left, 2);
    HWND client = nullptr;
    onFrame(window, [&](AppFrame& frame) { client = frame.GetClient()->tyx::Window::GetHandle(); });
    ASSERT_TRUE(drag(window, POINT{(strip.left + barRect.left) / 2, (barRect.top + barRect.bottom) / 2},
                     centreOf(client)));
    ASSERT_TRUE(waitFor([&] { return ToolBarSide() == tyx::kDockFloating; }));
    // Both floating windows in front of the main window.
    HWND floating = GetAncestor(bar, GA_ROOT);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(floating) && inFrontOf(floating, window); }));
    EXPECT_TRUE(inFrontOf(pane, window));

    // Back by its caption to just below the top of the main window's
    // client area.
    RECT frameRect{};
    GetWindowRect(floating, &frameRect);
    POINT caption{frameRect.left + 30, frameRect.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSMCAPTION) / 2};
    POINT clientTop{0, 0};
    ClientToScreen(window, &clientTop);
    ASSERT_TRUE(drag(window, caption, POINT{clientTop.x + 60, clientTop.y + 3}))
        << "no drag from the floating tool bar's caption; in front of the main window: "
        << inFrontOf(floating, window);
    ASSERT_TRUE(waitFor([&] { return ToolBarSide() == tyx::kDockTop; }));

    // The pane is where it was, shown and in front of the main window, as
    // the View menu's tick says.
    EXPECT_TRUE(waitFor([&] { return IsWindowVisible(pane) && inFrontOf(pane, window); }));
    EXPECT_TRUE(TaskListShown());
    RECT paneAfter{};
    GetWindowRect(pane, &paneAfter);
    EXPECT_TRUE(EqualRect(&paneBefore, &paneAfter));
}

} // namespace
