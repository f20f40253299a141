// A docking MDI frame end to end, driven only by posted messages inside the
// application's own loop: a dock manager whose top and bottom areas are
// coloured strips (windows of the frame that hold dockables by id), a
// DockMDIClient placed by the frame's DOCKM_RELAYOUT handler in what the
// strips leave, and three children. The frame is resized, two children are
// minimised, the bottom strip grows (the minimised children move up with
// the client's bottom edge), a right click on the client shows the bars
// menu, whose tracking stand-in picks the second pane: its command reaches
// the menu's owner, which toggles the pane. The screen is captured into
// dock_end_to_end.bmp beside the test program, then WM_CLOSE ends the loop.
// A watchdog ends a loop that hangs.

#include "ApplicationFixture.h"
#include "DockFakes.h"
#include "ScreenShot.h"
#include "Seams.h"

#include "tyx/Dc.h"
#include "tyx/DockMDI.h"
#include "tyx/Links.h"
#include "tyx/MDIFrame.h"

#include "helioscribe/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;
using tyx::testing::FakeDockable;
using tyx::testing::PopupTracking;
using tyx::testing::Watchdog;

namespace {

// A dock area without dock bars: a strip of the frame, along its top or
// bottom edge, of a set thickness, holding dockables by command id. Like a
// dock bar it answers the bars menu's command with DockManager::ToggleBar.
class Strip : public Window, public DockControlContainer {
public:
    Strip(Window* frame, DockManager* manager, int side, COLORREF colour, int thickness)
        : Window(frame, "strip", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 10, 10), manager_(manager),
          side_(side), colour_(colour), thickness(thickness) {
        Create();
    }
    ~Strip() override {
        if (manager_)
            manager_->RemoveArea(this);
    }

    LRESULT OnCommand(UINT id, HWND control, UINT code) override {
        commands.push_back(id);
        if (manager_ && manager_->ToggleBar(short(id)))
            return 0;
        return Window::OnCommand(id, control, code);
    }
    void Paint(Dc& dc, bool, RECT&) override {
        RECT all = Window::GetClientRect(Window::GetHandle());
        HBRUSH brush = CreateSolidBrush(colour_);
        FillRect(dc.GetDc(), &all, brush);
        DeleteObject(brush);
        std::string text;
        for (DockControlInterface* control : controls)
            text += std::string(control->GetTitle().CStr()) + (control->IsShown() ? " [shown]   " : " [hidden]   ");
        SetBkMode(dc.GetDc(), TRANSPARENT);
        std::wstring wide = utf8ToWide(text.c_str());
        RECT inset{all.left + 8, all.top, all.right, all.bottom};
        DrawTextW(dc.GetDc(), wide.c_str(), -1, &inset, DT_SINGLELINE | DT_VCENTER);
    }

    bool IsControlVisible(short id) override { return Find(id) && Find(id)->IsShown(); }
    bool UpdateControl(short id) override { return Find(id) != nullptr; }
    bool ShowControl(short id) override { return Set(id, true); }
    bool HideControl(short id) override { return Set(id, false); }
    void HideWindows() override {}
    void ShowWindows() override {}
    void NotifyClose(unsigned, ULONG_PTR) override {}
    bool QueryClose(unsigned, ULONG_PTR) override { return true; }
    bool PreTranslateMessage(const MSG*) override { return false; }
    void ActiveChildChanged(Window*, int) override {}
    void Layout(RECT* available, int) override {
        int top = side_ == kDockTop ? available->top : available->bottom - thickness;
        SetWindowPos(Window::GetHandle(), nullptr, available->left, top, available->right - available->left,
                     thickness, SWP_NOZORDER | SWP_NOACTIVATE);
        if (side_ == kDockTop)
            available->top += thickness;
        else
            available->bottom -= thickness;
    }
    void SettingChanged(WPARAM, const char*) override {}
    void ControlChanged(DockBaseControlWrapper*, int) override {}
    void SetFlags(int) override {}
    int GetFlags() override { return 0; }
    void AddFlags(int) override {}
    void RemoveFlags(int) override {}
    bool InsertControl(DockControlInterface* control, int, int) override {
        controls.push_back(control);
        return true;
    }
    bool RemoveControl(DockControlInterface*) override { return false; }
    bool PurgeReleased() override { return false; }
    void DetachAll() override { manager_ = nullptr; }
    bool ForgetWrapper(DockBaseControlWrapper*) override { return false; }
    bool ToggleControl(short id) override {
        DockControlInterface* control = Find(id);
        return control && Set(id, !control->IsShown());
    }
    bool IsIdFree(short id) override { return Find(id) == nullptr; }
    bool HitTest(const RECT*) override { return false; }
    bool Drop(DockControlInterface*, const POINT*, const RECT*, int, Window*) override { return false; }
    RECT GetRect() const override { return Window::GetWindowRect(Window::GetHandle()); }
    Window* GetWindow() const override { return const_cast<Strip*>(this); }
    void DestroyArea() override {}

    std::vector<DockControlInterface*> controls;
    std::vector<UINT> commands;

private:
    DockControlInterface* Find(short id) const {
        for (DockControlInterface* control : controls)
            if (control->GetCommandId() == id)
                return control;
        return nullptr;
    }
    bool Set(short id, bool shown) {
        DockControlInterface* control = Find(id);
        if (!control)
            return false;
        control->SetState(shown ? unsigned(DockControlInterface::kShown) : 0u);
        InvalidateRect(Window::GetHandle(), nullptr, TRUE);
        return true;
    }

    DockManager* manager_;
    int side_;
    COLORREF colour_;

public:
    int thickness;
};

// The MDI frame of a docking application: on DOCKM_RELAYOUT it lets the
// manager lay out its areas in its client area and puts the MDI client in
// what they leave; a size change asks for that layout; the manager lets go
// of the frame when its window goes.
class DockingFrame : public MDIFrame {
    TYX_DISPATCH_CLASS(DockingFrame)
public:
    DockingFrame(DockMDIClient* client, DockManager* manager)
        : MDIFrame("Docking frame", nullptr, client, WS_OVERLAPPEDWINDOW, 0, 20, 20, 560, 400),
          client_(client), manager_(manager) {}

    LRESULT OnRelayout(WPARAM, LPARAM) {
        ++relayouts;
        RECT rest = Window::GetClientRect(Window::GetHandle());
        manager_->LayoutAreas(&rest, 0);
        SetWindowPos(client_->Window::GetHandle(), nullptr, rest.left, rest.top, rest.right - rest.left,
                     rest.bottom - rest.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    void OnSize(UINT, SIZE) {
        if (manager_->GetFrame() == this)
            manager_->RequestLayout();
    }
    void OnDestroyed(WPARAM wParam, LPARAM lParam) override {
        client_->SetManager(nullptr);
        manager_->Attach(nullptr);
        MDIFrame::OnDestroyed(wParam, lParam);
    }

    int relayouts = 0;

private:
    DockMDIClient* client_;
    DockManager* manager_;
};

TYX_DISPATCH_TOKEN(DockingFrame)

void DockingFrame::RegisterEvents() {
    static LinkParamL<DockingFrame> relayout(&DockingFrame::OnRelayout);
    static LinkSize<DockingFrame> size(&DockingFrame::OnSize);
    AddLink(DOCKM_RELAYOUT, &relayout);
    AddLink(WM_SIZE, &size);
    MDIFrame::RegisterEvents();
}

void* DockingFrame::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : MDIFrame::CastTo(token);
}

void postStep(WPARAM step) { PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, step, 0); }

void CALLBACK captureLater(HWND window, UINT, UINT_PTR timer, DWORD) {
    KillTimer(window, timer);
    postStep(5);
}

RECT rectIn(HWND window, HWND reference) {
    RECT rect = Window::GetWindowRect(window);
    MapWindowPoints(nullptr, reference, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

TEST_F(ApplicationTest, DockingFrameRunsOnPostedMessages) {
    Watchdog watchdog;
    PopupTracking tracking(TRUE);
    tracking.ChooseItem(1);
    DockManager manager(&app(), kDockTop | kDockBottom);
    FakeDockable output(0x3F7F, "Output", 402);
    FakeDockable tasks(0x3F7F, "Tasks", 405);
    DockingFrame* frame = nullptr;
    DockMDIClient* client = nullptr;
    Strip* top = nullptr;
    Strip* bottom = nullptr;
    std::vector<DockMDIChild*> children;
    HWND own = nullptr;
    RECT clientAfterSize{};
    RECT clientAfterGrow{};
    std::vector<RECT> iconsBefore;
    std::vector<RECT> iconsAfter;
    std::vector<UINT> topCommands;
    bool tasksShownAfterPick = true;
    std::string picturePath = helioscribe::testing::executableDirectory() + "\\dock_end_to_end.bmp";
    bool pictureWritten = false;

    app().createMainWindow = [&] {
        client = new DockMDIClient(&app());
        frame = new DockingFrame(client, &manager);
        frame->Create();
        own = frame->Window::GetHandle();
        top = new Strip(frame, &manager, kDockTop, RGB(70, 110, 190), 30);
        bottom = new Strip(frame, &manager, kDockBottom, RGB(80, 160, 90), 20);
        manager.SetArea(kDockTop, top);
        manager.SetArea(kDockBottom, bottom);
        manager.Attach(frame);
        client->SetManager(&manager);
        manager.AddControl(kDockTop, &output, 0, 0);
        manager.AddControl(kDockBottom, &tasks, 0, 0);
        app().SetMainWindow(frame);
        postStep(0);
    };
    app().onAppMessage = [&](WPARAM step, LPARAM) {
        HWND clientWindow = client->Window::GetHandle();
        switch (step) {
        case 0: {
            SetForegroundWindow(own);
            for (const char* title : {"first", "second", "third"}) {
                auto* child = new DockMDIChild(client, title, nullptr, false, WS_OVERLAPPEDWINDOW, 0,
                                               CW_USEDEFAULT, CW_USEDEFAULT, 220, 140);
                client->AddChild(child);
                children.push_back(child);
            }
            RECT area = Window::GetClientRect(own);
            PostMessageW(own, WM_SIZE, SIZE_RESTORED, MAKELPARAM(area.right, area.bottom));
            PostMessageW(children[0]->Window::GetHandle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
            PostMessageW(children[1]->Window::GetHandle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
            postStep(1);
            break;
        }
        case 1:
            clientAfterSize = rectIn(clientWindow, own);
            for (int i : {0, 1})
                iconsBefore.push_back(rectIn(children[size_t(i)]->Window::GetHandle(), clientWindow));
            bottom->thickness = 50;  // the bottom strip grows by 30
            manager.RequestLayout();
            postStep(2);
            break;
        case 2:
            clientAfterGrow = rectIn(clientWindow, own);
            for (int i : {0, 1})
                iconsAfter.push_back(rectIn(children[size_t(i)]->Window::GetHandle(), clientWindow));
            PostMessageW(clientWindow, WM_RBUTTONDOWN, 0, MAKELPARAM(clientAfterGrow.right - clientAfterGrow.left - 20, 10));
            postStep(3);
            break;
        case 3:
            // The picked command was posted while the click was handled:
            // it is queued behind this step.
            postStep(4);
            break;
        case 4:
            topCommands = top->commands;
            tasksShownAfterPick = tasks.IsShown();
            RedrawWindow(own, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            // The display is given time to show what was painted.
            SetTimer(own, 1, 300, &captureLater);
            break;
        case 5: {
            RECT area = Window::GetWindowRect(own);
            InflateRect(&area, 10, 10);
            pictureWritten = tyx::testing::ScreenShot(area).Save(picturePath);
            PostMessageW(own, WM_CLOSE, 0, 0);
            break;
        }
        }
    };
    EXPECT_EQ(app().Run(), 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(IsWindow(own));
    EXPECT_EQ(manager.GetFrame(), nullptr);
    EXPECT_EQ(manager.GetArea(kDockTop), nullptr);  // the strips went with the frame

    // The client sits between the strips.
    EXPECT_EQ(clientAfterSize.top, 30);
    EXPECT_EQ(clientAfterGrow.top, 30);
    EXPECT_EQ(clientAfterGrow.bottom, clientAfterSize.bottom - 30);
    // Both minimised children moved up with the bottom edge, at least 30,
    // and stay inside the client.
    ASSERT_EQ(iconsBefore.size(), 2u);
    ASSERT_EQ(iconsAfter.size(), 2u);
    int clientHeight = clientAfterGrow.bottom - clientAfterGrow.top;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(iconsAfter[i].top, iconsBefore[i].top - 30);
        EXPECT_GE(iconsAfter[i].top, 1);
        EXPECT_LE(iconsAfter[i].bottom, clientHeight);
        EXPECT_EQ(iconsAfter[i].left, iconsBefore[i].left);
    }
    // The bars menu went to the first area window, the top strip, which
    // got the second pane's command and toggled it.
    EXPECT_EQ(tracking.LastCall().count, 1);
    EXPECT_EQ(tracking.LastCall().items.size(), 2u);
    EXPECT_EQ(topCommands, (std::vector<UINT>{405}));
    EXPECT_FALSE(tasksShownAfterPick);
    EXPECT_TRUE(output.IsShown());
    EXPECT_TRUE(pictureWritten);
    std::ifstream picture(picturePath, std::ios::binary | std::ios::ate);
    EXPECT_GT(picture.tellg(), std::streamoff(10000));
}

} // namespace
