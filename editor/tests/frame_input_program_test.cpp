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
//
// Between untitled documents, one maximised, Ctrl+F6 and Ctrl+Tab go to the
// next document whatever has the focus (the document, the text output
// pane, the floating task list, or nothing), and so does Next of the
// maximised document's system menu in the menu bar; the exposure controls
// of the document's strip are painted anew after each switch. The keys
// held together come while the program is kept busy, so that they come at
// once, as on a machine whose processors are all busy.
//
// Alt+minus opens the active document's system menu, maximised or not, and
// each of its items chosen by its letter acts on that document; so do the
// letters in the maximised document's system menu opened from the menu
// bar with Alt and Down.
//
// The exposure box of a document's strip takes only a text that is one
// number and gives the keys back to the picture at Esc, Tab, a press on
// the picture or on the document's caption; Ctrl+A selects its text. So
// does the exposure box of the HDR display options, whose OK keeps them
// open while the box holds no number. Of
// two boxes shown one over the other, the one left takes the keys when the
// one in front closes (real boxes, answered with a press and with Enter).
//
// The task list opened from the View menu with the keys stays open, floating
// or docked, when the tasks that ran meanwhile have ended.

#include "app/AppFrame.h"
#include "app/CommandIds.h"
#include "app/HelioscribeApp.h"
#include "services/FileDialogServices.h"
#include "views/DisplayOptionsDlg.h"
#include "views/HelioscribeView.h"
#include "views/ImageFrame.h"
#include "views/ImageView.h"
#include "views/OutputDlg.h"
#include "views/ProgressDlg.h"

#include "EditorOnThread.h"
#include "KeyInput.h"
#include "ProgramDriver.h"

#include "helioscribe/testing/ShownWindow.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/App.h"
#include "hssdk/Properties.h"
#include "tyx/DockManager.h"
#include "tyx/DockToolBar.h"
#include "tyx/Edit.h"
#include "tyx/MDIClient.h"
#include "tyx/MessageBox.h"

#include <windows.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using programdriver::inFrontOf;
using programdriver::keyInput;
using programdriver::sendInputs;
using programdriver::onFrame;
using programdriver::waitOnFrame;
using helioscribe::system::wideToUtf8;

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
bool waitFor(Condition condition, int milliseconds = programdriver::patience) {
    for (int waited = 0; waited < milliseconds; waited += 50) {
        if (condition()) return true;
        Sleep(50);
    }
    return condition();
}


// A key pressed with a modifier held, sent whole while the GUI thread
// waits (KeyInput.h says why).
void pressWith(WORD modifier, WORD virtualKey) {
    EXPECT_TRUE(programdriver::pressChord(modifier, virtualKey)) << "the GUI thread did not take the hold";
}

void pressWithControl(WORD virtualKey) { pressWith(VK_CONTROL, virtualKey); }

void pressWithAlt(WORD virtualKey) { pressWith(VK_MENU, virtualKey); }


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

// The windows painted on the GUI thread while it is installed, whether the
// paint came from the queue or was sent (an update done at once).
class PaintRecord {
public:
    explicit PaintRecord(HWND window) {
        const DWORD thread = GetWindowThreadProcessId(window, nullptr);
        queued_ = SetWindowsHookExW(WH_GETMESSAGE, &PaintRecord::Queued, nullptr, thread);
        sent_ = SetWindowsHookExW(WH_CALLWNDPROC, &PaintRecord::Sent, nullptr, thread);
    }
    ~PaintRecord() {
        UnhookWindowsHookEx(queued_);
        UnhookWindowsHookEx(sent_);
    }
    PaintRecord(const PaintRecord&) = delete;
    PaintRecord& operator=(const PaintRecord&) = delete;
    static void Clear() {
        std::lock_guard<std::mutex> guard(lock_);
        painted_.clear();
    }
    static bool Painted(HWND window) {
        std::lock_guard<std::mutex> guard(lock_);
        return painted_.count(window) != 0;
    }

private:
    static void Note(HWND window) {
        std::lock_guard<std::mutex> guard(lock_);
        painted_.insert(window);
    }
    static LRESULT CALLBACK Queued(int code, WPARAM wParam, LPARAM lParam) {
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_PAINT) Note(msg->hwnd);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static LRESULT CALLBACK Sent(int code, WPARAM wParam, LPARAM lParam) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && call->message == WM_PAINT) Note(call->hwnd);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline std::mutex lock_;
    static inline std::set<HWND> painted_;
    HHOOK queued_ = nullptr, sent_ = nullptr;
};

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
    void TearDown() override {
        setCommonDialogCalls(previousCalls);
        CloseDocuments();
    }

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

    // The MDI client's window and its active child.
    HWND Client() {
        HWND client = nullptr;
        onFrame(window, [&](AppFrame& frame) { client = frame.GetClient()->tyx::Window::GetHandle(); });
        return client;
    }
    HWND ActiveDocument() {
        HWND active = nullptr;
        onFrame(window, [&](AppFrame& frame) {
            active = reinterpret_cast<HWND>(
                SendMessageW(frame.GetClient()->tyx::Window::GetHandle(), WM_MDIGETACTIVE, 0, 0));
        });
        return active;
    }
    // Untitled documents read from float maps, as the merge and tone-mapping
    // results come; their windows, once all are shown and settled. A picture
    // as wide as asked, else ones of different widths, wide enough to hold
    // the exposure controls at the window's normal size.
    std::vector<HWND> OpenUntitled(int count, int wide = 0) {
        for (int i = 0; i < count; ++i) {
            const std::string path = folder.file("result-" + std::to_string(i) + ".pfm");
            // Brighter to the right over a wide range, so that its window
            // shows the exposure controls.
            const int width = wide > 0 ? wide : 520 + 20 * i;
            programdriver::writeFloatMap(path, width, 80, [&](int x, int y, int channel) {
                return 0.01f * float(1 + x * 40 / width) * float(1 + channel + y % 3);
            });
            onFrame(window, [&](AppFrame& frame) { frame.LoadImage(path.c_str(), 0, nullptr, nullptr); });
        }
        std::vector<HWND> frames;
        EXPECT_TRUE(waitOnFrame(window, [&](AppFrame&) {
            frames.clear();
            for (ImageDoc* document : programdriver::imageDocuments()) {
                auto* view = dynamic_cast<ImageView*>(document->GetImageView());
                HWND frame = view && view->GetHandle() ? GetParent(view->GetHandle()) : nullptr;
                if (frame && IsWindowVisible(frame)) frames.push_back(frame);
            }
            return int(frames.size()) == count;
        }));
        // A window shows at the first of the ready messages its view posts
        // while the image comes in; the next one, still queued, places and
        // shows it again and makes it the active document. The probes are
        // sent and overtake it, so on a loaded machine it would come after
        // the test had chosen a document and take the activation from it.
        // None when that did not come: the callers stop at the count.
        const bool handled = programdriver::afterPosted(window);
        EXPECT_TRUE(handled) << programdriver::postedNotHandled(window);
        return handled ? frames : std::vector<HWND>();
    }
    // Closes every document a test opened; the questions whether to save
    // the untitled ones are answered No.
    void CloseDocuments() {
        onFrame(window, [&](AppFrame& frame) { frame.CloseAllDocuments(); });
        EXPECT_TRUE(waitOnFrame(window, [](AppFrame&) { return programdriver::imageDocuments().empty(); }));
        for (const std::string& box : Editor::takeBoxes())
            EXPECT_NE(box.find("|Save changes in '"), std::string::npos) << box;
    }

    HWND window = nullptr;
    CommonDialogCalls previousCalls;
    helioscribe::testing::TempFolder folder;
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
    // Both floating windows in front of the main window. Each is looked
    // for there until it gets there: where the window system raises the
    // main window over its panes as the focus goes into it, the frame puts
    // them back in front with that focus change, which a GUI thread kept
    // from running may not have taken yet; a pane left behind would never
    // come back by itself.
    HWND floating = GetAncestor(bar, GA_ROOT);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(floating) && inFrontOf(floating, window); }));
    EXPECT_TRUE(waitFor([&] { return inFrontOf(pane, window); }));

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

TEST_F(FrameInput, CtrlF6AndCtrlTabGoToTheNextMaximisedDocumentFromEveryFocus) {
    const std::vector<HWND> documents = OpenUntitled(3);
    ASSERT_EQ(documents.size(), 3u);
    // Each window holds its exposure controls at its normal size, so that a
    // switch moves them rather than showing them, which would paint them
    // whatever the switch did.
    std::string hidden;
    onFrame(window, [&](AppFrame&) {
        for (HWND document : documents) {
            auto* frame = tyx::DispatchCast::To<ImageFrame>(tyx::windowFromHandle(document));
            for (int pane : {int(ImageFrame::SliderPane), int(ImageFrame::EditPane), int(ImageFrame::AutoPane)}) {
                tyx::Window* control = frame ? frame->GetStripControl(pane) : nullptr;
                if (!control || !IsWindowVisible(control->GetHandle())) hidden += " " + std::to_string(pane);
            }
        }
    });
    ASSERT_EQ(hidden, "");
    HWND client = Client();
    onFrame(window, [&](AppFrame&) {
        SendMessageW(client, WM_MDIMAXIMIZE, WPARAM(SendMessageW(client, WM_MDIGETACTIVE, 0, 0)), 0);
    });
    ASSERT_TRUE(waitFor([&] { return IsZoomed(ActiveDocument()); }));
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == window; }));
    // The output pane shows as soon as text comes, as during a merge.
    AppFrame::OutputText("merged\n");
    HWND list = ShowTaskList();
    ASSERT_TRUE(list);

    struct Focus {
        const char* where;
        std::function<HWND(AppFrame&)> take;  // gives the focus; the window meant, or null
    };
    const Focus focuses[] = {
        {"the document", [](AppFrame& frame) {
             ImageDoc* document = frame.ActiveImageDoc();
             tyx::View* view = document ? document->GetImageView() : nullptr;
             HWND own = view ? dynamic_cast<ImageView*>(view)->GetHandle() : nullptr;
             SetFocus(own);
             return own;
         }},
        {"the text output pane", [](AppFrame& frame) {
             auto* main = dynamic_cast<HelioscribeView*>(frame.GetClient());
             HWND pane = main && main->GetOutputPane() ? main->GetOutputPane()->tyx::Window::GetHandle() : nullptr;
             HWND edit = pane ? FindWindowExW(pane, nullptr, L"Edit", nullptr) : nullptr;
             SetFocus(edit);
             return edit;
         }},
        {"the floating task list", [list](AppFrame&) {
             SetFocus(list);
             return list;
         }},
        {"no window", [](AppFrame& frame) {
             SetActiveWindow(frame.tyx::Window::GetHandle());
             SetFocus(nullptr);
             return HWND(nullptr);
         }},
    };
    const PaintRecord paints(window);
    for (const Focus& focus : focuses) {
        for (WORD next : {WORD(VK_F6), WORD(VK_TAB)}) {
            SCOPED_TRACE(std::string(focus.where) + (next == VK_F6 ? ", Ctrl+F6" : ", Ctrl+Tab"));
            HWND meant = nullptr, focused = nullptr;
            onFrame(window, [&](AppFrame& frame) {
                meant = focus.take(frame);
                focused = GetFocus();
            });
            ASSERT_EQ(focused, meant);
            HWND before = ActiveDocument();
            PaintRecord::Clear();
            pressWithControl(next);
            // The next document is active first and maximised a moment
            // later, while the GUI thread may answer the probes between.
            EXPECT_TRUE(waitFor([&] {
                HWND now = ActiveDocument();
                return now && now != before && IsZoomed(now);
            })) << "the next document is maximised in its turn";
            HWND now = ActiveDocument();
            // Its strip's exposure controls are painted anew, not left with
            // what the screen showed there before. Painting comes once the
            // GUI thread's queue is empty, which a loaded machine delays.
            std::string unpainted = "no image window";
            waitOnFrame(window, [&](AppFrame&) {
                auto* frame = tyx::DispatchCast::To<ImageFrame>(tyx::windowFromHandle(now));
                if (!frame) return false;
                unpainted.clear();
                for (int pane : {int(ImageFrame::SliderPane), int(ImageFrame::EditPane), int(ImageFrame::AutoPane)}) {
                    tyx::Window* control = frame->GetStripControl(pane);
                    if (!control || !control->GetHandle() || !PaintRecord::Painted(control->GetHandle()))
                        unpainted += " " + std::to_string(pane);
                }
                return unpainted.empty();
            }, 10000);
            EXPECT_EQ(unpainted, "") << "strip controls not painted after the switch; still the active document: "
                                     << (ActiveDocument() == now);
        }
    }
}

TEST_F(FrameInput, NextInTheMaximisedDocumentsSystemMenuGoesToTheNextDocument) {
    ASSERT_EQ(OpenUntitled(2).size(), 2u);
    HWND client = Client();
    onFrame(window, [&](AppFrame&) {
        SendMessageW(client, WM_MDIMAXIMIZE, WPARAM(SendMessageW(client, WM_MDIGETACTIVE, 0, 0)), 0);
    });
    ASSERT_TRUE(waitFor([&] { return IsZoomed(ActiveDocument()); }));
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == window; }));
    HWND before = ActiveDocument();

    // The document's icon at the start of the menu bar opens its system
    // menu, where Next is chosen.
    HMENU bar = GetMenu(window);
    HMENU systemMenu = bar ? GetSubMenu(bar, 0) : nullptr;
    ASSERT_TRUE(systemMenu);
    int next = -1;
    for (int item = 0; item < GetMenuItemCount(systemMenu); ++item)
        if (GetMenuItemID(systemMenu, item) == SC_NEXTWINDOW) next = item;
    ASSERT_GE(next, 0);
    RECT icon{};
    ASSERT_TRUE(GetMenuItemRect(window, bar, 0, &icon));
    moveTo(POINT{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2});
    leftButton(false);
    leftButton(true);
    ASSERT_TRUE(waitFor([&] {
        HWND popup = FindWindowW(L"#32768", nullptr);
        return popup && IsWindowVisible(popup);
    }));
    // Its mnemonic chooses Next, as a click on it would.
    wchar_t text[64]{};
    GetMenuStringW(systemMenu, UINT(next), text, 64, MF_BYPOSITION);
    const wchar_t* mnemonic = wcschr(text, L'&');
    ASSERT_TRUE(mnemonic && mnemonic[1]) << helioscribe::system::wideToUtf8(text);
    const WORD letter = WORD(towupper(mnemonic[1]));
    sendInputs({keyInput(letter, false), keyInput(letter, true)});
    EXPECT_TRUE(waitFor([&] {
        HWND now = ActiveDocument();
        return now && now != before && IsZoomed(now);
    })) << "the next document is maximised in its turn; active " << ActiveDocument() << " (before " << before
        << "), zoomed " << IsZoomed(ActiveDocument()) << ", menu shown "
        << (FindWindowW(L"#32768", nullptr) && IsWindowVisible(FindWindowW(L"#32768", nullptr)));
    ASSERT_TRUE(programdriver::afterPosted(window)) << programdriver::postedNotHandled(window);
    EXPECT_TRUE(IsZoomed(ActiveDocument())) << "and stays so";
}

// --- The document's system menu ----------------------------------------------

// The letter of the system menu's item for the command ('&' and the
// letter in its text), upper case; 0 when it has none.
WORD letterOf(HMENU menu, UINT command) {
    wchar_t text[64]{};
    GetMenuStringW(menu, command, text, 64, MF_BYCOMMAND);
    const wchar_t* mnemonic = wcschr(text, L'&');
    return mnemonic && mnemonic[1] ? WORD(towupper(mnemonic[1])) : 0;
}

// The shown popup menu that holds the menu, or null.
HWND popupOf(HMENU menu) {
    for (HWND popup = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); popup;
         popup = FindWindowExW(nullptr, popup, L"#32768", nullptr))
        if (IsWindowVisible(popup) && reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0)) == menu)
            return popup;
    return nullptr;
}

class DocumentMenu : public FrameInput {
protected:
    // The active document maximised or restored to its normal size, with
    // the keyboard focus in its view, in the window in front.
    void Prepare(bool maximised) {
        HWND client = Client();
        onFrame(window, [&](AppFrame&) {
            HWND active = reinterpret_cast<HWND>(SendMessageW(client, WM_MDIGETACTIVE, 0, 0));
            SendMessageW(client, maximised ? WM_MDIMAXIMIZE : WM_MDIRESTORE, WPARAM(active), 0);
        });
        ASSERT_TRUE(waitFor([&] {
            HWND active = ActiveDocument();
            return active && bool(IsZoomed(active)) == maximised && !IsIconic(active);
        }));
        onFrame(window, [&](AppFrame& frame) {
            SetActiveWindow(window);
            ImageDoc* document = frame.ActiveImageDoc();
            auto* view = document ? dynamic_cast<ImageView*>(document->GetImageView()) : nullptr;
            if (view) SetFocus(view->GetHandle());
        });
        ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == window; }));
        ASSERT_TRUE(programdriver::afterPosted(window)) << programdriver::postedNotHandled(window);
    }
    static HMENU SystemMenu(HWND document) { return GetSystemMenu(document, FALSE); }
    int Documents() {
        int count = 0;
        onFrame(window, [&](AppFrame&) { count = int(programdriver::imageDocuments().size()); });
        return count;
    }
};

TEST_F(DocumentMenu, AltMinusOpensTheActiveDocumentsSystemMenuWhoseLettersActOnIt) {
    ASSERT_EQ(OpenUntitled(3).size(), 3u);
    struct Case {
        const char* what;
        bool maximised;  // before
        UINT command;
    };
    const Case cases[] = {
        {"Maximize", false, SC_MAXIMIZE},  {"Restore", true, SC_RESTORE},   {"Minimize", false, SC_MINIMIZE},
        {"Minimize", true, SC_MINIMIZE},   {"Next", false, SC_NEXTWINDOW}, {"Next", true, SC_NEXTWINDOW},
        {"Move", false, SC_MOVE},          {"Close", true, SC_CLOSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.maximised ? ", maximised" : ", normal"));
        ASSERT_NO_FATAL_FAILURE(Prepare(c.maximised));
        HWND document = ActiveDocument();
        HMENU menu = SystemMenu(document);
        const WORD letter = letterOf(menu, c.command);
        ASSERT_NE(letter, 0);
        const int documents = Documents();

        pressWithAlt(VK_OEM_MINUS);
        ASSERT_TRUE(waitFor([&] { return popupOf(menu) != nullptr; })) << "no system menu";
        // Opened from the keys, its first item is selected.
        EXPECT_TRUE(waitFor([&] {
            MENUITEMINFOW first{};
            first.cbSize = sizeof first;
            first.fMask = MIIM_STATE;
            return GetMenuItemInfoW(menu, 0, TRUE, &first) && (first.fState & MFS_HILITE);
        }));
        sendInputs({keyInput(letter, false), keyInput(letter, true)});
        EXPECT_TRUE(waitFor([&] { return popupOf(menu) == nullptr; }));
        switch (c.command) {
        case SC_MAXIMIZE:
            EXPECT_TRUE(waitFor([&] { return IsZoomed(document); }));
            break;
        case SC_RESTORE:
            EXPECT_TRUE(waitFor([&] { return !IsZoomed(document) && !IsIconic(document); }));
            break;
        case SC_MINIMIZE:
            EXPECT_TRUE(waitFor([&] { return IsIconic(document); }));
            break;
        case SC_NEXTWINDOW:
            EXPECT_TRUE(waitFor([&] {
                HWND now = ActiveDocument();
                return now && now != document && bool(IsZoomed(now)) == c.maximised;
            }));
            break;
        case SC_MOVE:
            // The system's move of the window by the keys begins (the
            // window holds the mouse); Esc ends it where it began.
            EXPECT_TRUE(waitFor([&] { return captureOf(window) == document; })) << "no move";
            programdriver::pressKey(VK_ESCAPE);
            EXPECT_TRUE(waitFor([&] { return captureOf(window) != document; }));
            break;
        case SC_CLOSE:
            EXPECT_TRUE(waitFor([&] { return Documents() == documents - 1; }));
            for (const std::string& box : Editor::takeBoxes())
                EXPECT_NE(box.find("|Save changes in '"), std::string::npos) << box;
            break;
        }
        ASSERT_TRUE(programdriver::afterPosted(window)) << programdriver::postedNotHandled(window);
    }
}

// The maximised document's system menu, opened in the menu bar with Alt and
// Down: its items chosen by their letters act on the document, not on the
// main window.
TEST_F(DocumentMenu, LettersInTheMaximisedDocumentsSystemMenuOfTheMenuBarActOnTheDocument) {
    ASSERT_EQ(OpenUntitled(2).size(), 2u);
    for (UINT command : {UINT(SC_RESTORE), UINT(SC_MINIMIZE)}) {
        SCOPED_TRACE(command == SC_RESTORE ? "Restore" : "Minimize");
        ASSERT_NO_FATAL_FAILURE(Prepare(true));
        HWND document = ActiveDocument();
        HMENU menu = SystemMenu(document);
        HMENU bar = GetMenu(window);
        ASSERT_TRUE(bar && GetSubMenu(bar, 0) == menu) << "the document's icon starts the menu bar";
        const WORD letter = letterOf(menu, command);
        ASSERT_NE(letter, 0);

        programdriver::pressKey(VK_MENU);
        programdriver::pressKey(VK_DOWN);
        ASSERT_TRUE(waitFor([&] { return popupOf(menu) != nullptr; })) << "no system menu";
        sendInputs({keyInput(letter, false), keyInput(letter, true)});
        if (command == SC_RESTORE)
            EXPECT_TRUE(waitFor([&] { return !IsZoomed(document) && !IsIconic(document); }));
        else
            EXPECT_TRUE(waitFor([&] { return IsIconic(document); }));
        ASSERT_TRUE(programdriver::afterPosted(window)) << programdriver::postedNotHandled(window);
        EXPECT_FALSE(IsIconic(window)) << "the main window was minimised";
        EXPECT_TRUE(IsWindowVisible(window));
    }
}

// --- The exposure box and the message boxes ------------------------------------------

// The keys typed into the exposure box of a document's strip, and how they
// leave it: Ctrl+A selects the box's text, so a digit typed replaces it and
// the exposure follows; Esc, Tab, a press on the picture and one on the
// document's caption each give the keys back to the picture, where the
// keypad's plus and minus type nothing into the box and Ctrl with plus
// zooms. A minus typed over a selected negative number, a point over a
// selected decimal, replace it. A text that is not one number ("-", "5-2",
// "1.5-2") turns the box white on red and leaves the exposure as it was.
TEST_F(FrameInput, TheExposureBoxTakesOnlyNumbersAndGivesTheKeysBackToThePicture) {
    // A floating task list could lie over the places pressed.
    if (TaskListShown()) PostMessageW(window, WM_COMMAND, CMD_VIEW_TASK_LIST, 0);
    ASSERT_TRUE(waitFor([&] { return !TaskListShown(); }));
    // Wide enough for the strip to show its exposure controls.
    const std::vector<HWND> frames = OpenUntitled(1, 640);
    ASSERT_EQ(frames.size(), 1u);
    const HWND frameWindow = frames[0];
    ImageFrame* frame = nullptr;
    ASSERT_TRUE(waitOnFrame(window, [&](AppFrame&) {
        frame = tyx::DispatchCast::To<ImageFrame>(tyx::windowFromHandle(frameWindow));
        return frame && frame->GetDocument() && !frame->GetDocument()->IsBusy() &&
               AppFrame::PendingFileActions() == 0;
    }));
    ASSERT_TRUE(programdriver::afterPosted(window)) << programdriver::postedNotHandled(window);
    onFrame(window, [&](AppFrame&) {
        if (IsZoomed(frameWindow)) SendMessageW(GetParent(frameWindow), WM_MDIRESTORE, WPARAM(frameWindow), 0);
    });
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == window; }));
    // The box and the picture as they are now: the strip is made anew
    // whenever the picture changes.
    tyx::Edit* box = nullptr;
    ImageView* view = nullptr;
    HWND edit = nullptr, viewWindow = nullptr;
    // Once the box takes presses again: a zoom's preview holds it disabled.
    const auto find = [&] {
        return waitOnFrame(window, [&](AppFrame&) {
            box = tyx::DispatchCast::To<tyx::Edit>(frame->GetStripControl(ImageFrame::EditPane));
            edit = box ? box->tyx::Window::GetHandle() : nullptr;
            view = frame->GetImageView();
            viewWindow = view ? view->GetHandle() : nullptr;
            return edit && viewWindow && IsWindowEnabled(edit) && !frame->GetDocument()->IsBusy() &&
                   !frame->GetDocument()->IsPreviewActive();
        });
    };
    ASSERT_TRUE(find()) << "no exposure box";

    const auto focus = [&] {
        HWND now = nullptr;
        onFrame(window, [&](AppFrame&) { now = GetFocus(); });
        return now;
    };
    // What the box shows, whether in the colours of a wrong value, and the
    // document's exposure.
    struct Box {
        std::string text;
        bool marked;
        double exposure;
    };
    // Keys come through the display's server, behind what is posted: the
    // box is waited for until it shows what is expected, the display at
    // rest (an exposure applied runs the pipeline, whose end ends the
    // frame's preview), or a deadline passed.
    const auto shows = [&](const Box& expected) {
        Box seen{};
        waitOnFrame(window, [&](AppFrame&) {
            wchar_t text[64] = L"";
            GetWindowTextW(edit, text, 64);
            seen = Box{wideToUtf8(text), !box->UsesDefaultColors(), frame->GetDocument()->GetExposure()};
            return seen.text == expected.text && seen.marked == expected.marked &&
                   seen.exposure == expected.exposure && programdriver::pipelineRests(*frame);
        });
        EXPECT_TRUE(programdriver::afterPosted(window)) << programdriver::postedNotHandled(window);
        return seen;
    };
    const auto same = [](const Box& a, const Box& b) {
        return a.text == b.text && a.marked == b.marked && a.exposure == b.exposure;
    };
    const auto click = [](POINT at) {
        moveTo(at);
        leftButton(false);
        leftButton(true);
    };
    // Each press a little aside from the one before, so that two on the
    // box are never taken for a double click (which gives no keys).
    int presses = 0;
    const auto intoTheBox = [&] {
        if (!find()) return false;
        POINT at = centreOf(edit);
        at.x += ++presses % 2 ? -8 : 8;
        EXPECT_EQ(WindowFromPoint(at), edit) << "the box is covered";
        click(at);
        return waitFor([&] { return focus() == edit; });
    };

    struct Way {
        const char* name;
        std::function<void()> leave;
    };
    const Way ways[] = {
        {"Esc", [] { programdriver::pressKey(VK_ESCAPE); }},
        {"Tab", [] { programdriver::pressKey(VK_TAB); }},
        {"a press on the picture", [&] { click(centreOf(viewWindow)); }},
        {"a press on the caption", [&] {
             RECT outer{};
             GetWindowRect(frameWindow, &outer);
             click(POINT{(outer.left + outer.right) / 2,
                         outer.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2});
         }},
    };
    int digit = 1;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(intoTheBox()) << "a press on the box gave it no keys";
        pressWithControl('A');
        programdriver::pressKey(WORD('0' + digit));
        const Box typed{std::to_string(digit), false, double(digit)};
        const Box seen = shows(typed);
        EXPECT_TRUE(same(seen, typed)) << seen.text << " " << seen.marked << " " << seen.exposure;

        way.leave();
        ASSERT_TRUE(waitFor([&] { return focus() == viewWindow; })) << "the keys stay in the box";
        double zoom = 0.0;
        onFrame(window, [&](AppFrame&) { zoom = view->GetZoom(); });
        programdriver::pressKey(VK_ADD);
        programdriver::pressKey(VK_SUBTRACT);
        pressWithControl(VK_ADD);
        EXPECT_TRUE(waitOnFrame(window, [&](AppFrame&) { return view->GetZoom() > zoom; }))
            << "Ctrl and plus did not zoom";
        wchar_t text[64] = L"";
        onFrame(window, [&](AppFrame&) { GetWindowTextW(edit, text, 64); });
        EXPECT_EQ(wideToUtf8(text), std::to_string(digit)) << "keys of the picture went into the box";
        ++digit;
    }

    // Typed over the whole text: "-", then "-2", then "5" before it. A
    // minus or a point typed over a selected text that holds one replaces
    // it; a text that is not one number is marked, shows as typed, and the
    // exposure is the one of the number the box read before it was typed,
    // never the one of the number a marked text begins with.
    const double before = double(digit - 1);
    ASSERT_TRUE(intoTheBox());
    constexpr WORD selectAll = 0;  // Ctrl+A
    const struct {
        std::vector<WORD> keys;
        Box box;
    } steps[] = {
        {{selectAll, VK_SUBTRACT}, {"-", true, before}},
        {{'2'}, {"-2", false, -2.0}},
        {{VK_HOME, '5'}, {"5-2", true, -2.0}},
        {{selectAll, VK_OEM_MINUS}, {"-", true, -2.0}},
        {{'5'}, {"-5", false, -5.0}},
        {{selectAll, '1', VK_OEM_PERIOD, '5'}, {"1.5", false, 1.5}},
        {{selectAll, VK_OEM_PERIOD}, {".", true, 1.5}},
        {{'5'}, {".5", false, 0.5}},
        // The box holds as much as "-16.00" shows.
        {{selectAll, '1', VK_OEM_PERIOD, '5', VK_OEM_MINUS, '2'}, {"1.5-2", true, 0.5}},
        {{selectAll, '2', 'E', '1'}, {"2e1", true, 0.5}},
    };
    for (const auto& step : steps) {
        for (WORD key : step.keys) key == selectAll ? pressWithControl('A') : programdriver::pressKey(key);
        const Box seen = shows(step.box);
        EXPECT_TRUE(same(seen, step.box)) << "typed up to \"" << step.box.text << "\": \"" << seen.text << "\" "
                                          << (seen.marked ? "marked" : "unmarked") << ", exposure " << seen.exposure;
    }
    programdriver::pressKey(VK_ESCAPE);
    EXPECT_TRUE(waitFor([&] { return focus() == viewWindow; }));
}

// The exposure box of the HDR display options under the keys: Ctrl+A
// selects its text, a minus typed over a selected negative number and a
// point over a selected decimal replace it, and the exposure follows; a
// text that is not one number is shown white on red, the exposure the one
// of the number the box read before it was typed, and OK (Enter) keeps the
// options open with that text selected until the box holds a number again.
TEST_F(FrameInput, TheDisplayOptionsExposureBoxTakesOneNumberTypedOverItsSelection) {
    if (TaskListShown()) PostMessageW(window, WM_COMMAND, CMD_VIEW_TASK_LIST, 0);
    ASSERT_TRUE(waitFor([&] { return !TaskListShown(); }));
    const std::vector<HWND> frames = OpenUntitled(1, 640);
    ASSERT_EQ(frames.size(), 1u);
    ImageDoc* document = nullptr;
    ASSERT_TRUE(waitOnFrame(window, [&](AppFrame&) {
        const std::vector<ImageDoc*> open = programdriver::imageDocuments();
        document = open.size() == 1 ? open[0] : nullptr;
        return document && !document->IsBusy() && AppFrame::PendingFileActions() == 0;
    }));
    ASSERT_TRUE(programdriver::afterPosted(window)) << programdriver::postedNotHandled(window);
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == window; }));

    PostMessageW(window, WM_COMMAND, CMD_VIEW_DISPLAY_OPTIONS, 0);
    HWND options = nullptr;
    ASSERT_TRUE(waitFor([&] {
        options = helioscribe::testing::shownWindow(GetCurrentProcessId(), [](HWND top) {
            wchar_t caption[128] = L"";
            GetWindowTextW(top, caption, 128);
            return std::wcsncmp(caption, L"HDR Display - Options", 21) == 0;
        });
        return options != nullptr;
    })) << "no display options";
    const HWND form = GetWindow(options, GW_CHILD);
    HWND edit = nullptr;
    onFrame(window, [&](AppFrame&) { edit = GetDlgItem(form, DisplayOptionsDlg::ExposureEdit); });
    ASSERT_TRUE(edit);
    const auto focus = [&] {
        HWND now = nullptr;
        onFrame(window, [&](AppFrame&) { now = GetFocus(); });
        return now;
    };
    // The options open with the keys in the picture; Tab takes them into the
    // exposure box.
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == options || GetForegroundWindow() == window; }));
    programdriver::pressKey(VK_TAB);
    ASSERT_TRUE(waitFor([&] { return focus() == edit; })) << "Tab did not take the keys into the exposure box";

    struct Box {
        std::string text;
        bool marked;
        double exposure;
        bool wholeSelected;
    };
    const auto look = [&] {
        Box seen{};
        wchar_t text[64] = L"";
        GetWindowTextW(edit, text, 64);
        const auto* box = tyx::DispatchCast::To<tyx::Edit>(tyx::windowFromHandle(edit));
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        seen = Box{wideToUtf8(text), box && !box->UsesDefaultColors(), document->GetExposure(),
                   start == 0 && int(end) == GetWindowTextLengthW(edit) && end > 0};
        return seen;
    };
    const auto shows = [&](const Box& expected) {
        Box seen{};
        waitOnFrame(window, [&](AppFrame&) {
            seen = look();
            return seen.text == expected.text && seen.marked == expected.marked && seen.exposure == expected.exposure;
        });
        return seen;
    };
    constexpr WORD selectAll = 0;  // Ctrl+A
    const struct {
        std::vector<WORD> keys;
        Box box;
    } steps[] = {
        {{selectAll, VK_OEM_MINUS, '3'}, {"-3", false, -3.0}},
        {{selectAll, VK_OEM_MINUS}, {"-", true, -3.0}},
        {{'1'}, {"-1", false, -1.0}},
        {{selectAll, '1', VK_OEM_PERIOD, '5'}, {"1.5", false, 1.5}},
        {{selectAll, VK_OEM_PERIOD}, {".", true, 1.5}},
        {{'5'}, {".5", false, 0.5}},
        // Marked, the exposure goes back to the number before it was typed.
        {{selectAll, '1', VK_OEM_PERIOD, '5', '0', '0', VK_OEM_MINUS, '0', '2'}, {"1.500-02", true, 0.5}},
    };
    for (const auto& step : steps) {
        for (WORD key : step.keys) key == selectAll ? pressWithControl('A') : programdriver::pressKey(key);
        const Box seen = shows(step.box);
        EXPECT_TRUE(seen.text == step.box.text && seen.marked == step.box.marked &&
                    seen.exposure == step.box.exposure)
            << "typed up to \"" << step.box.text << "\": \"" << seen.text << "\" "
            << (seen.marked ? "marked" : "unmarked") << ", exposure " << seen.exposure;
    }

    // OK with the box marked: the options stay, the box's text selected.
    programdriver::pressKey(VK_RETURN);
    Box refused{};
    EXPECT_TRUE(waitOnFrame(window, [&](AppFrame&) {
        refused = look();
        return refused.wholeSelected && GetFocus() == edit;
    })) << "OK with \"" << refused.text << "\" did not select it";
    EXPECT_TRUE(IsWindow(options)) << "OK took a box that holds no number";
    EXPECT_EQ(refused.exposure, 0.5);
    // A digit replaces it, and OK keeps it.
    programdriver::pressKey('2');
    const Box two = shows({"2", false, 2.0});
    EXPECT_EQ(two.text, "2");
    programdriver::pressKey(VK_RETURN);
    EXPECT_TRUE(waitFor([&] { return !IsWindow(options); })) << "OK did not close the options";
    if (IsWindow(options))
        PostMessageW(form, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(GetDlgItem(form, IDCANCEL)));
    ASSERT_TRUE(waitFor([&] { return !IsWindow(options); }));
    double kept = 0.0;
    onFrame(window, [&](AppFrame&) { kept = document->GetExposure(); });
    EXPECT_EQ(kept, 2.0);
}

// The message boxes shown at this moment, top-level and visible.
std::vector<HWND> shownBoxes() {
    std::vector<HWND> boxes;
    EnumWindows(
        [](HWND top, LPARAM found) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(top, &process);
            wchar_t name[16] = L"";
            GetClassNameW(top, name, 16);
            if (process == GetCurrentProcessId() && IsWindowVisible(top) && std::wcscmp(name, L"#32770") == 0)
                reinterpret_cast<std::vector<HWND>*>(found)->push_back(top);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

std::string boxText(HWND box) {
    wchar_t text[512] = L"";
    GetWindowTextW(GetDlgItem(box, 0xFFFF), text, 512);
    return wideToUtf8(text);
}

// A flip that cannot save the picture's state first (the temporary folder
// takes no file) shows two boxes, one over the other: the write's reason,
// and the flip's failure. With the real boxes on the screen, OK pressed on
// the box in front closes it and leaves the other one active, so that
// Enter closes it too; the picture is left as it was.
TEST_F(FrameInput, WhenABoxClosesTheOneStillShownTakesTheKeys) {
    ASSERT_EQ(OpenUntitled(1).size(), 1u);
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == window; }));
    std::string temp;
    onFrame(window, [&](AppFrame&) {
        const char* now = hssdk::App::getSystemProperties().getString("user.temp");
        temp = now ? now : "";
        hssdk::App::getSystemProperties().setString("user.temp", folder.file("gone").c_str());
    });
    const tyx::MessageBoxFunction recorder = tyx::setMessageBoxFunction(nullptr);
    PostMessageW(window, WM_COMMAND, CMD_IMAGE_FLIP_HORIZONTAL, 0);

    // Both boxes up, the one over the other.
    EXPECT_TRUE(waitFor([] { return shownBoxes().size() == 2; }, 60000));
    std::vector<std::string> answered;
    std::string failure;
    // The box in front, which must be active, answered with a press on its
    // OK or with Enter; then it must be gone.
    const auto answer = [&](bool byMouse) {
        const char* how = byMouse ? "OK" : "Enter";
        HWND front = nullptr;
        if (!waitFor([&] {
                const std::vector<HWND> boxes = shownBoxes();
                front = GetForegroundWindow();
                return std::find(boxes.begin(), boxes.end(), front) != boxes.end();
            })) {
            const std::vector<HWND> boxes = shownBoxes();
            if (boxes.empty()) {
                failure += std::string("no box left for ") + how + "; ";
                return;
            }
            front = boxes[0];
            failure += "\"" + boxText(front) + "\" is shown but not active; ";
        }
        const std::string text = boxText(front);
        if (byMouse) {
            moveTo(centreOf(GetDlgItem(front, IDOK)));
            leftButton(false);
            leftButton(true);
        } else {
            programdriver::pressKey(VK_RETURN);
        }
        if (waitFor([&] { return !IsWindow(front) || !IsWindowVisible(front); }))
            answered.push_back(text);
        else
            failure += "\"" + text + "\" stayed after " + how + "; ";
    };
    answer(true);
    answer(false);
    // Whatever is left goes, so that the program can go on.
    for (HWND left : shownBoxes()) PostMessageW(left, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(waitFor([] { return shownBoxes().empty(); }));
    tyx::setMessageBoxFunction(recorder);
    size_t undos = 1;
    onFrame(window, [&](AppFrame& frame) {
        hssdk::App::getSystemProperties().setString("user.temp", temp.c_str());
        undos = frame.ActiveImageDoc() ? frame.ActiveImageDoc()->GetUndoCount() : 1;
    });

    EXPECT_EQ(failure, "");
    ASSERT_EQ(answered.size(), 2u);
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered[0].rfind("Backup fails: ", 0), 0u) << answered[0];
    EXPECT_EQ(answered[1].rfind("backup : no file can be made in the temporary folder '", 0), 0u) << answered[1];
    EXPECT_EQ(undos, 0u) << "the flip ran";
}

// --- The task list -----------------------------------------------------------------

// Opened from the View menu with the keys, the task list stays shown and
// ticked while a document opens (a task that begins and ends), floating
// and docked at the bottom.
TEST_F(FrameInput, ATaskListOpenedFromTheViewMenuStaysWhenTheTasksEnd) {
    for (bool docked : {false, true}) {
        SCOPED_TRACE(docked ? "docked" : "floating");
        if (TaskListShown()) PostMessageW(window, WM_COMMAND, CMD_VIEW_TASK_LIST, 0);
        ASSERT_TRUE(waitFor([&] { return !TaskListShown(); }));
        onFrame(window, [&](AppFrame&) {
            SetActiveWindow(window);
            SetFocus(window);
        });
        ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == window; }));

        // View, its first item, down to Task list, Enter.
        pressWithAlt('V');
        ASSERT_TRUE(waitFor([] {
            HWND popup = FindWindowW(L"#32768", nullptr);
            return popup && IsWindowVisible(popup);
        }));
        for (WORD key : {WORD(VK_HOME), WORD(VK_DOWN), WORD(VK_DOWN), WORD(VK_RETURN)}) programdriver::pressKey(key);
        ASSERT_TRUE(waitFor([&] { return TaskListShown(); })) << "View > Task list did not open it";

        HWND pane = nullptr;
        onFrame(window, [&](AppFrame& frame) { pane = frame.GetTaskPane()->tyx::Window::GetHandle(); });
        if (docked) {
            // By its caption onto the bottom edge of the workspace.
            HWND floating = GetAncestor(pane, GA_ROOT);
            ASSERT_NE(floating, window);
            RECT box{};
            GetWindowRect(floating, &box);
            const POINT caption{box.left + 30,
                                box.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSMCAPTION) / 2};
            RECT workspace{};
            GetWindowRect(Client(), &workspace);
            ASSERT_TRUE(drag(window, caption, POINT{(workspace.left + workspace.right) / 2, workspace.bottom - 2}));
            ASSERT_TRUE(waitFor([&] {
                int side = 0;
                onFrame(window, [&](AppFrame& frame) { side = frame.GetTaskPane()->GetSide(); });
                return side == tyx::kDockBottom;
            })) << "not docked at the bottom";
            ASSERT_TRUE(TaskListShown());
        }

        ASSERT_EQ(OpenUntitled(1).size(), 1u);
        EXPECT_TRUE(waitOnFrame(window, [](AppFrame& frame) { return frame.GetTasks().Tasks().empty(); }));
        ASSERT_TRUE(programdriver::afterPosted(window)) << programdriver::postedNotHandled(window);
        EXPECT_TRUE(TaskListShown()) << "the task list closed itself";
        EXPECT_TRUE(IsWindowVisible(pane));
        CloseDocuments();
    }
    PostMessageW(window, WM_COMMAND, CMD_VIEW_TASK_LIST, 0);
    EXPECT_TRUE(waitFor([&] { return !TaskListShown(); }));
}

// A chord whose GUI thread in front does not wait for it (here it is sent
// from that thread itself, which no wait can hold) fails the test that
// sends it once its wait runs out, and says what was in front: sent
// without the hold, it may come as its plain key. The keys sent are
// handled before the next test.
TEST_F(FrameInput, AChordWhoseGuiThreadDoesNotWaitFailsTheTest) {
    const programdriver::KeysHandled handled(GetWindowThreadProcessId(window, nullptr));
    ASSERT_TRUE(handled.hooked());
    {
        const programdriver::ChordPatience brief(300);
        onFrame(window, [](AppFrame&) {
            EXPECT_NONFATAL_FAILURE(programdriver::selectAllKeys(), "did not wait for the chord; in front: ");
            EXPECT_NONFATAL_FAILURE(programdriver::pressKey(VK_F23, true), "did not wait");
        });
    }
    EXPECT_TRUE(handled.wait()) << "the chords' keys were not handled";
}

} // namespace
