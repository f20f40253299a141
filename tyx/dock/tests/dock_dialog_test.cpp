// The dockable dialog: a child pane made from an in-memory template, its
// size limits and negotiation, its size on changing sides, and the keys
// inside it (dialog navigation and the frame's accelerators).

#include "ApplicationFixture.h"
#include "DialogTemplateBuilder.h"

#include "tyx/DockDialog.h"
#include "tyx/DockManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;
using tyx::testing::DialogTemplateBuilder;

namespace {

// Builds a real frame and a two-edit pane for each test, then checks the pane through its own
// getters and through what Windows reports about its handle. The fixture owns the frame, the
// template bytes and the pane. MakePane joins them and stores the pane's handle in `own`, which
// stays null until the pane is created. The size tests work by direct calls, while the key test
// needs posted messages and the application's pump, because dialog keys and accelerators are
// handled in the message loop.
constexpr UINT kFrameCommand = 401;

// A frame with one accelerator (F5 -> kFrameCommand) that records commands.
class AcceleratorFrame : public Window {
public:
    AcceleratorFrame() : Window(nullptr, "frame", WS_OVERLAPPEDWINDOW, 0, 30, 30, 400, 300) {
        ACCEL accel{FVIRTKEY, VK_F5, kFrameCommand};
        SetAccelerators(CreateAcceleratorTableW(&accel, 1));
        Create();
    }
    // Records the id before the base class handles it, so a test can check both that a command
    // arrived and how many times.
    LRESULT OnCommand(UINT id, HWND control, UINT code) override {
        commands.push_back(id);
        return Window::OnCommand(id, control, code);
    }
    std::vector<UINT> commands;
};

// A popup template with two edits; the pane makes a child of it.
std::vector<uint8_t> paneTemplate() {
    // The ids 10 and 11 are what the key test passes to GetDlgItem. WS_TABSTOP on both edits lets
    // Tab go from the first to the second.
    return DialogTemplateBuilder(false, WS_POPUP | WS_VISIBLE | WS_CAPTION, L"Pane")
        .Add({WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 10, L"EDIT", L"one", 0, 5, 5, 60, 12})
        .Add({WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 11, L"EDIT", L"two", 0, 5, 20, 60, 12})
        .Build();
}

SIZE windowSize(HWND hwnd) {
    RECT rect = Window::GetWindowRect(hwnd);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

class DockDialogTest : public ApplicationTest {
protected:
    void MakePane() {
        pane = std::make_unique<DockDialog>(bytes.data(), frame.get());
        // A failed ASSERT returns from this helper only: the calling test would go on with `own`
        // still null.
        ASSERT_TRUE(pane->Create());
        own = pane->Window::GetHandle();
    }
    // The frame goes before the queue is drained: a shown window would
    // post WM_PAINT for ever to a loop that only removes messages.
    void TearDown() override {
        // The pane was given the frame as a raw parent pointer, so it is deleted while the frame
        // still exists.
        pane.reset();
        frame.reset();
        ApplicationTest::TearDown();
    }

    std::unique_ptr<AcceleratorFrame> frame = std::make_unique<AcceleratorFrame>();
    std::vector<uint8_t> bytes = paneTemplate();
    std::unique_ptr<DockDialog> pane;
    HWND own = nullptr;
};

TEST_F(DockDialogTest, APaneIsAChildDialogWithThePaneDefaults) {
    // Made without MakePane, so that the state before Create can be checked too.
    pane = std::make_unique<DockDialog>(bytes.data(), frame.get());
    EXPECT_FALSE(pane->IsCreated());
    // Masking both bits shows that WS_POPUP from the template is gone and WS_CHILD is set before
    // any window exists.
    EXPECT_EQ(pane->Attributes().style & DWORD(WS_POPUP | WS_CHILD), DWORD(WS_CHILD));
    EXPECT_EQ(pane->Window::GetBackgroundColor(), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(pane->GetSide(), 0);
    EXPECT_EQ(pane->CastTo(DockDialog::ClassToken()), pane.get());
    EXPECT_NE(DispatchCast::ToDialog(pane.get()), nullptr);
    ASSERT_TRUE(pane->Create());
    own = pane->Window::GetHandle();
    EXPECT_TRUE(pane->IsCreated());
    LONG style = GetWindowLongW(own, GWL_STYLE);
    EXPECT_FALSE(style & WS_POPUP);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_EQ(GetParent(own), frame->Window::GetHandle());

    EXPECT_EQ(pane->GetMaxWidth(), 300);
    EXPECT_EQ(pane->GetMinWidth(), 50);
    EXPECT_EQ(pane->GetMaxHeight(), 350);
    EXPECT_EQ(pane->GetMinHeight(), 30);
    EXPECT_EQ(pane->GetHorizontalSize().cx, 200);
    EXPECT_EQ(pane->GetHorizontalSize().cy, 50);
    EXPECT_EQ(pane->GetVerticalSize().cx, 50);
    EXPECT_EQ(pane->GetVerticalSize().cy, 250);
    EXPECT_EQ(pane->GetExtraSize1().cx + pane->GetExtraSize1().cy + pane->GetExtraSize2().cx, 0);
    EXPECT_TRUE(pane->OnIdle(0));

    // Placement through the dockable's operations.
    POINT to{12, 34};
    pane->SetPosition(&to, false);
    SIZE size{150, 90};
    pane->SetSize(&size, false);
    RECT screen{};
    pane->GetSize(&screen);
    // SetPosition takes the frame's client coordinates but GetSize answers in screen coordinates,
    // so the client origin on the screen is subtracted before comparing.
    POINT origin{0, 0};
    ClientToScreen(frame->Window::GetHandle(), &origin);
    EXPECT_EQ(screen.left - origin.x, 12);
    EXPECT_EQ(screen.top - origin.y, 34);
    EXPECT_EQ(screen.right - screen.left, 150);
    EXPECT_EQ(screen.bottom - screen.top, 90);
    pane->Show(false);
    EXPECT_FALSE(IsWindowVisible(own));
    pane->Show(true);
    // Reads the style bit because IsWindowVisible also needs visible ancestors, and this test
    // never shows the frame.
    EXPECT_TRUE(GetWindowLongW(own, GWL_STYLE) & WS_VISIBLE);
    // A custom colour is set first, so the check shows that RefreshBackground puts the system
    // colour back.
    pane->SetBackgroundColor(RGB(1, 2, 3));
    pane->RefreshBackground(0, "");
    EXPECT_EQ(pane->Window::GetBackgroundColor(), GetSysColor(COLOR_BTNFACE));
}

TEST_F(DockDialogTest, SizesAreClampedPerModeComparedAsSixteenBits) {
    MakePane();
    // 120 x 80 differs from every limit and default size, so a result shows whether it came from
    // the current size.
    SIZE current{120, 80};
    pane->SetSize(&current, false);
    // Mode 0 clamps the available width to 50..300 and keeps the current height: 10 gives 50 and
    // 900 gives 300. Mode 1 does the same for the height within 30..350, and 8, 10 and 11 clamp
    // both. Modes 6 and 7 zero one side, 9 keeps the current size, 12 and 13 give the horizontal
    // and vertical defaults, and the other modes listed give 0 x 0. Only the low sixteen bits
    // count, so 0x1000C acts as 12.
    struct Case {
        int mode;
        SIZE available;
        SIZE expected;
    } cases[] = {
        {0, {300, 5}, {300, 80}},   {0, {299, 5}, {299, 80}},    {0, {10, 5}, {50, 80}},
        {0, {900, 5}, {300, 80}},   {1, {5, 350}, {120, 350}},   {1, {5, 349}, {120, 349}},
        {1, {5, 10}, {120, 30}},    {6, {99, 99}, {0, 80}},      {7, {99, 99}, {120, 0}},
        {8, {10, 400}, {50, 350}},  {10, {70, 40}, {70, 40}},    {11, {300, 30}, {300, 30}},
        {9, {1, 1}, {120, 80}},     {12, {0, 0}, {200, 50}},     {13, {0, 0}, {50, 250}},
        {2, {99, 99}, {0, 0}},      {3, {99, 99}, {0, 0}},       {4, {99, 99}, {0, 0}},
        {5, {99, 99}, {0, 0}},      {14, {99, 99}, {0, 0}},      {-1, {99, 99}, {0, 0}},
        {0x10000, {10, 5}, {50, 80}}, {0x1000C, {0, 0}, {200, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " available " + std::to_string(c.available.cx) + "x" +
                     std::to_string(c.available.cy));
        // Starts at a value no case expects, so an expected zero proves that CalcSize wrote it.
        SIZE out{-7, -7};
        pane->CalcSize(&c.available, &out, c.mode);
        EXPECT_EQ(out.cx, c.expected.cx);
        EXPECT_EQ(out.cy, c.expected.cy);
    }
}

TEST_F(DockDialogTest, AChangeOfOrientationTakesItsDefaultSize) {
    MakePane();
    // The steps share one pane and depend on their order, as each starts from the side and size
    // the last one left. Going from bottom to left, 240 x 70 gives way to the vertical default 50
    // x 250, while left to right keeps the user's 60 x 200.
    struct Step {
        int side;
        SIZE resizedBefore;  // {0, 0}: no resize by the user
        SIZE expected;
    } steps[] = {
        {kDockTop, {}, {200, 50}},           // docked for the first time
        {kDockBottom, {240, 70}, {240, 70}},  // top to bottom keeps the size
        {kDockLeft, {}, {50, 250}},
        {kDockRight, {60, 200}, {60, 200}},
        {kDockFloating, {90, 90}, {90, 90}},  // floating: nothing
        {kDockBottom, {}, {200, 50}},         // from floating
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.side);
        if (step.resizedBefore.cx)
            SetWindowPos(own, nullptr, 0, 0, step.resizedBefore.cx, step.resizedBefore.cy, SWP_NOMOVE | SWP_NOZORDER);
        // Read before SetSide overwrites it: SetDockState needs the old side to tell whether the
        // orientation changed.
        int previous = pane->GetSide();
        pane->SetSide(step.side);
        pane->SetDockState(previous);
        EXPECT_EQ(windowSize(own).cx, step.expected.cx);
        EXPECT_EQ(windowSize(own).cy, step.expected.cy);
    }
}

// The dialog manager would give the new pane's first edit the focus.
TEST_F(DockDialogTest, MakingAPaneLeavesTheFocusWhereItWas) {
    frame->Show(SW_SHOW);
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, frame->Window::GetHandle(),
                                nullptr, nullptr, nullptr);
    SetFocus(edit);
    // Makes sure the edit really has the focus first, or the check after MakePane would say
    // nothing about the pane.
    ASSERT_EQ(GetFocus(), edit);
    MakePane();
    EXPECT_EQ(GetFocus(), edit);
}

// Keys posted to the pane's first edit and pumped through the application.
TEST_F(DockDialogTest, TabMovesInsideThePaneAndTheFramesAcceleratorsStillWork) {
    MakePane();
    DockManager manager(&app(), 0);
    manager.Attach(frame.get());
    pane->SetManager(&manager);
    frame->Show(SW_SHOW);
    SetForegroundWindow(frame->Window::GetHandle());
    HWND first = GetDlgItem(own, 10);
    HWND second = GetDlgItem(own, 11);
    SetFocus(first);
    ASSERT_EQ(GetFocus(), first);

    // Posted rather than sent: a sent message would go straight to the edit's window procedure and
    // miss the loop that handles Tab and accelerators.
    PostMessageW(first, WM_KEYDOWN, VK_TAB, 0);
    app().PumpMessages();
    EXPECT_EQ(GetFocus(), second);

    PostMessageW(second, WM_KEYDOWN, VK_F5, 0);
    app().PumpMessages();
    // Comparing the whole vector checks that F5 gave exactly one command, though the key was typed
    // inside the pane.
    EXPECT_EQ(frame->commands, (std::vector<UINT>{kFrameCommand}));
    EXPECT_EQ(GetFocus(), second);

    // Esc, Enter and the multi-line edit's WM_CLOSE leave the pane in place.
    PostMessageW(second, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(second, WM_KEYDOWN, VK_RETURN, 0);
    // These edits are single-line, so the WM_CLOSE is posted by hand.
    PostMessageW(own, WM_CLOSE, 0, 0);
    app().PumpMessages();
    // Runs before the checks, so that a deletion merely put off by the close would show up in
    // them.
    app().DeletePendingWindows();
    EXPECT_TRUE(IsWindow(own));
    EXPECT_EQ(windowFromHandle(own), pane.get());

    // The manager is a local and dies before TearDown deletes the pane and the frame, so both are
    // unlinked from it here.
    pane->SetManager(nullptr);
    manager.Attach(nullptr);
}

} // namespace
