// The main window under real keyboard and mouse input: the program runs in
// this test process on a thread of its own (EditorOnThread) while the test
// sends keys and button presses through SendInput, which go where a user's
// would: to the window that has the keyboard focus, to the window under
// the cursor. The open dialog is answered through its seam, so that Ctrl+O
// is seen without a dialog on the screen.
//
// Ctrl+O opens the file dialog right after start and while the task list
// has the focus.

#include "app/AppFrame.h"
#include "app/CommandIds.h"
#include "app/HelioscribeApp.h"
#include "services/FileDialogServices.h"
#include "views/ProgressDlg.h"

#include "EditorOnThread.h"
#include "ProgramDriver.h"

#include "tyx/DockManager.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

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

void send(std::vector<INPUT> inputs) { SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)); }

INPUT key(WORD virtualKey, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = WORD(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

void pressWithControl(WORD virtualKey) {
    send({key(VK_CONTROL, false), key(virtualKey, false), key(virtualKey, true), key(VK_CONTROL, true)});
}

// The pointer to the screen point. SetCursorPos moves the display's own
// pointer too, which the system reads back for the cursor position; an
// absolute move through SendInput would leave it behind.
void moveTo(POINT point) { SetCursorPos(point.x, point.y); }

void leftButton(bool up) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = up ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN;
    send({input});
}

POINT centreOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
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

} // namespace
