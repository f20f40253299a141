// A frame with a tool bar and a status bar, driven inside the application's
// own loop by steps posted one idle pass apart: two resizes lay the panes
// out, a command that becomes unavailable is disabled at idle on both bars
// (one TB_ENABLEBUTTON, none in the pass after), WM_SETTEXT reaches the
// text pane, a system colour change makes the bar ask the frame to lay out
// again (0x7ED3). The frame's picture is left beside the test as
// "bars_end_to_end.bmp". A watchdog ends a loop that hangs.

#include "BarsFixture.h"

#include "tyx/Button.h"
#include "tyx/FrameWindow.h"
#include "tyx/Links.h"
#include "tyx/StatusBar.h"
#include "tyx/StatusPane.h"
#include "tyx/ToolBar.h"

#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::LoggedMessage;
using tyx::testing::only;

namespace {

enum : int { kOpen = 501, kSave = 502, kPrint = 503, kPath = 361, kReady = 360, kPicture = 310 };

constexpr UINT kPathStyle = 0x50015;  // trimmed, left aligned, kept left, stretching, flat

// The frame lays its bars out on WM_SIZE and on the bars' request, and
// decides its commands: Save while canSave.
class BarsFrame : public FrameWindow {
    TYX_DISPATCH_CLASS(BarsFrame)
public:
    BarsFrame()
        : Window(nullptr, "Bars", 0, 0, 0, 0, 0, 0),
          FrameWindow(nullptr, "Bars", nullptr, false, WS_OVERLAPPEDWINDOW, 0, 20, 20, 480, 300) {
        statusBar = new StatusBar(this, 70, 0, StatusBar::kGripStyle);
        toolBar = new ToolBar(this, 71, TBSTYLE_FLAT | CCS_NODIVIDER);
    }

    void SetupWindow() override {
        FrameWindow::SetupWindow();
        toolBar->SetListener(new tyx::testing::MessageLog(toolLog));
        toolBar->AddButton(ToolBarButton(kOpen, TBSTATE_ENABLED, BTNS_BUTTON, MAKEINTRESOURCEW(401)));
        toolBar->AddButton(ToolBarButton(kSave, TBSTATE_ENABLED, BTNS_BUTTON, MAKEINTRESOURCEW(402)));
        toolBar->AddButton(ToolBarButton(0, TBSTATE_ENABLED, BTNS_SEP, static_cast<const Dib*>(nullptr)));
        toolBar->AddButton(ToolBarButton(kPrint, TBSTATE_ENABLED, BTNS_BUTTON, MAKEINTRESOURCEW(403)));

        auto* ready = new TextStatusPane(statusBar, 0, "Ready", StatusPane::kAlignLeft | StatusPane::kKeepLeft, 90);
        ready->Enable();  // pane 0 is never enabled at idle
        statusBar->AddPane(ready);
        statusBar->AddPane(new TextStatusPane(
            statusBar, kPath, "C:\\Pictures\\Brackets\\harbour_at_dusk_0001.hdr, 4096 x 2731, 32-bit float",
            kPathStyle, 360));
        statusBar->AddPane(new BitmapStatusPane(statusBar, kPicture, nullptr, 0));
        saveButton = new Button(nullptr, "Save", WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 50, 16, kSave);
        statusBar->AddPane(new ControlStatusPane(statusBar, saveButton, kSave, 0, -1, 1));
        statusBar->AddPane(new TextStatusPane(statusBar, kReady, 0, -1));
    }

    void Layout() {
        if (!statusBar->GetHandle() || !toolBar->GetHandle())
            return;
        RECT client = GetClientRect(Window::GetHandle());
        SendMessageW(toolBar->GetHandle(), TB_AUTOSIZE, 0, 0);
        int height = statusBar->GetHeight();
        MoveWindow(statusBar->GetHandle(), 0, client.bottom - height, client.right, height, TRUE);
    }
    void OnSize(UINT type, SIZE size) {
        FrameWindow::OnSize(type, size);
        ++sizes;
        Layout();
    }
    LRESULT OnRelayout(WPARAM, LPARAM) {
        ++relayouts;
        Layout();
        return 0;
    }
    void EnableAlways(CommandEnabler* enabler) { enabler->Enable(true); }
    void EnableSave(CommandEnabler* enabler) { enabler->Enable(canSave); }

    StatusBar* statusBar;
    ToolBar* toolBar;
    Button* saveButton = nullptr;
    std::vector<LoggedMessage> toolLog;
    bool canSave = true;
    int sizes = 0;
    int relayouts = 0;
};

TYX_DISPATCH_TOKEN(BarsFrame)

void BarsFrame::RegisterEvents() {
    static LinkSize<BarsFrame> size(&BarsFrame::OnSize);
    static LinkParamL<BarsFrame> relayout(&BarsFrame::OnRelayout);
    static LinkCommandEnable<BarsFrame> always(&BarsFrame::EnableAlways);
    static LinkCommandEnable<BarsFrame> save(&BarsFrame::EnableSave);
    AddLink(WM_SIZE, &size);
    AddLink(StatusBar::kRelayoutMessage, &relayout);
    for (int id : {int(kOpen), int(kPrint), int(kPath), int(kReady)})
        AddLink(EventKey(0x7FFF, UINT(id), UINT(id), 0), &always);
    AddLink(EventKey(0x7FFF, kSave, kSave, 0), &save);
    FrameWindow::RegisterEvents();
}

void* BarsFrame::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : FrameWindow::CastTo(token); }

std::vector<RECT> paneRects(StatusBar& bar) {
    std::vector<RECT> rects;
    bar.ComputePaneRects(rects, Window::GetClientRect(bar.GetHandle()));
    return rects;
}

RECT inParent(HWND window) {
    RECT rect = Window::GetWindowRect(window);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void CALLBACK captureLater(HWND window, UINT, UINT_PTR timer, DWORD) {
    KillTimer(window, timer);
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 100, 0);
}

using BarsEndToEndTest = tyx::testing::ApplicationTest;

TEST_F(BarsEndToEndTest, AFrameWithItsBarsRunsOnPostedMessages) {
    tyx::testing::Watchdog watchdog;
    BarsFrame* frame = nullptr;
    HWND own = nullptr;
    int step = 0;
    std::vector<RECT> rects;
    RECT statusPlace{};
    RECT savePlace{};
    size_t enablesAfterChange = 0;
    size_t enablesNextPass = 0;
    LoggedMessage saveDisabled{};
    bool saveButtonEnabled = true;
    std::wstring barText;
    std::string paneText;
    int relayoutsBefore = -1;
    int relayoutsAfter = -1;
    int sizes = 0;
    std::string picturePath = helioscribe::testing::executableDirectory() + "\\bars_end_to_end.bmp";
    std::unique_ptr<tyx::testing::Canvas> picture;

    app().createMainWindow = [&] {
        frame = new BarsFrame;
        ASSERT_TRUE(frame->Create());
        own = frame->Window::GetHandle();
        frame->ShowWindow(SW_SHOWNOACTIVATE);
        app().SetMainWindow(frame);
    };
    // Each step is posted by the idle pass after the one before.
    bool waiting = false;
    app().onIdle = [&](long count) {
        bool more = app().Application::OnIdle(count);
        if (count == 0 && !waiting) {
            waiting = true;
            PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, WPARAM(step++), 0);
        }
        return more;
    };
    app().onAppMessage = [&](WPARAM current, LPARAM) {
        waiting = false;
        // A message after the step, as input would bring: the next idle
        // pass starts again at count 0, where the bars enable their commands.
        PostMessageW(own, WM_NULL, 0, 0);
        switch (current) {
        case 0:
            SetWindowPos(own, nullptr, 0, 0, 480, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        case 1: {
            SetWindowPos(own, nullptr, 0, 0, 720, 320, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            sizes = frame->sizes;
            rects = paneRects(*frame->statusBar);
            statusPlace = inParent(frame->statusBar->GetHandle());
            savePlace = inParent(frame->saveButton->GetHandle());
            break;
        }
        case 2:
            frame->toolLog.clear();
            frame->canSave = false;
            break;
        case 3: {
            auto enables = only(frame->toolLog, TB_ENABLEBUTTON);
            enablesAfterChange = enables.size();
            if (!enables.empty())
                saveDisabled = enables[0];
            saveButtonEnabled = IsWindowEnabled(frame->saveButton->GetHandle()) != 0;
            frame->toolLog.clear();
            break;
        }
        case 4: {
            enablesNextPass = only(frame->toolLog, TB_ENABLEBUTTON).size();
            SendMessageW(frame->statusBar->GetHandle(), WM_SETTEXT, 0,
                         reinterpret_cast<LPARAM>(L"Saved 3 files \u2713"));
            wchar_t text[64] = {};
            GetWindowTextW(frame->statusBar->GetHandle(), text, 64);
            barText = text;
            paneText = frame->statusBar->GetPane(0)->GetText();
            break;
        }
        case 5:
            relayoutsBefore = frame->relayouts;
            SendMessageW(own, WM_SYSCOLORCHANGE, 0, 0);
            RedrawWindow(own, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            // The display is given time to show what was painted.
            waiting = true;
            SetTimer(own, 1, 300, &captureLater);
            break;
        case 100:
            relayoutsAfter = frame->relayouts;
            picture = tyx::testing::snapshot(own);
            tyx::testing::writeBmp(*picture, picturePath);
            PostMessageW(own, WM_CLOSE, 0, 0);
            break;
        default:
            break;
        }
    };
    EXPECT_EQ(app().Run(), 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(IsWindow(own));

    // Two resizes, the last 720 wide: the status bar along the bottom, the
    // panes: "Ready" at the left, the path stretching up to the pushed group
    // that ends one pixel before the grip.
    EXPECT_GE(sizes, 2);
    ASSERT_EQ(rects.size(), 5u);
    RECT client{};
    AdjustWindowRectEx(&client, WS_OVERLAPPEDWINDOW, FALSE, 0);
    int clientWidth = 720 - (client.right - client.left);
    EXPECT_EQ(statusPlace.right - statusPlace.left, clientWidth);
    EXPECT_EQ(rects[0].left, 2);
    EXPECT_EQ(rects[0].right, 92);
    EXPECT_EQ(rects[1].left, 94);
    EXPECT_EQ(rects[1].right, rects[2].left - 2);
    EXPECT_EQ(rects[2].right - rects[2].left, 16);  // the picture's width
    EXPECT_EQ(rects[3].right - rects[3].left, 52);  // the button and its edge
    EXPECT_EQ(rects[4].right, clientWidth - 16 - 1);
    EXPECT_EQ(savePlace.left, rects[3].left + 1);
    EXPECT_EQ(savePlace.right, rects[3].right - 1);

    // Save became unavailable: one TB_ENABLEBUTTON, none in the next pass.
    EXPECT_EQ(enablesAfterChange, 1u);
    EXPECT_EQ(saveDisabled.wParam, WPARAM(kSave));
    EXPECT_EQ(LOWORD(saveDisabled.lParam), FALSE);
    EXPECT_FALSE(saveButtonEnabled);
    EXPECT_EQ(enablesNextPass, 0u);

    EXPECT_EQ(barText, L"Saved 3 files \u2713");
    EXPECT_EQ(paneText, "Saved 3 files \xe2\x9c\x93");
    EXPECT_EQ(relayoutsAfter, relayoutsBefore + 1);

    // The picture: the status bar's face and the black frame of the status
    // picture, centred in its pane.
    ASSERT_NE(picture, nullptr);
    int barTop = statusPlace.top;
    int pictureLeft = rects[2].left;
    int pictureTop = barTop + rects[2].top + (rects[2].bottom - rects[2].top - 15) / 2;
    EXPECT_EQ(picture->Pixel(pictureLeft + 2, pictureTop + 2), RGB(0, 0, 0));
    EXPECT_EQ(picture->Pixel(rects[1].left + 200, barTop + rects[1].top + 1), GetSysColor(COLOR_BTNFACE));
    EXPECT_GT(tyx::testing::countDark(*picture), 100);
}

} // namespace
