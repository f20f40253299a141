// The task-list pane and the size negotiation of both panes: row bitmaps
// built from a small synthetic row background, read back pixel by pixel;
// segments of the progress bar; texts fitted left of the button column;
// the cancel button driven by posted mouse messages; the size requests by
// mode and dock side with their trace lines.

#include "views/FrameProgress.h"
#include "views/OutputDlg.h"
#include "views/ProgressDlg.h"

#include "ApplicationFixture.h"
#include "helioscribe/testing/TraceViewer.h"

#include "tyx/Dc.h"
#include "tyx/Gdi.h"
#include "tyx/Trace.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using helioscribe::progress::FrameProgress;

namespace {

constexpr COLORREF kLight = RGB(0xE0, 0xE8, 0xF0);
constexpr COLORREF kCancelRed = RGB(200, 0, 0);

// The background's first column: light rows, white at 3, black at 4, a
// dark top edge (25), mid rows inside the box, a bright bottom edge (39)
// and a dark last row, so that every step would carry or wrap without
// stopping at 0 and 255.
COLORREF backgroundAt(int y) {
    if (y == 3) return RGB(255, 255, 255);
    if (y == 4) return RGB(0, 0, 0);
    if (y == 25) return RGB(0x10, 0x40, 0x20);
    if (y > 25 && y < 39) return RGB(0xA0, 0xB0, 0xC0);
    if (y == 39) return RGB(0xF0, 0xE0, 0xFA);
    if (y == 47) return RGB(0x20, 0x20, 0x20);
    return kLight;
}

HBITMAP picture(int width, int height, COLORREF (*colour)(int x, int y)) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) SetPixelV(dc, x, y, colour(x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

std::shared_ptr<ProgressListResources> syntheticResources() {
    return std::make_shared<ProgressListResources>(
        picture(16, 48, [](int, int y) { return backgroundAt(y); }),
        picture(11, 11, [](int x, int y) { return x == 0 || y == 0 ? RGB(90, 0, 0) : kCancelRed; }));
}

void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

TEST(TaskListRows, AreBuiltFromTheBackgroundsFirstColumnStoppingAtEachChannelsEnds) {
    ProgressListResources resources(picture(16, 48, [](int, int y) { return backgroundAt(y); }), nullptr);
    EXPECT_EQ(resources.RowHeight(), 48);
    resources.BuildRowBitmaps(120);  // box frame from x 9 to 88, y 25 to 39
    EXPECT_EQ(resources.RowWidth(), 120);
    HDC normal = resources.NormalRow(), grey = resources.GreyRow();
    const struct {
        const char* what;
        HDC row;
        int x, y;
        COLORREF expected;
    } cases[] = {
        {"normal: the first column repeated", normal, 50, 10, kLight},
        {"normal: white stays", normal, 119, 3, RGB(255, 255, 255)},
        {"grey of white: the lighter channels stop at 255", grey, 50, 3, RGB(249, 255, 255)},
        {"grey of black: the darker channel stops at 0", grey, 50, 4, RGB(0, 5, 5)},
        {"top edge darker, stopping at 0", normal, 9, 25, RGB(0, 0x10, 0)},
        {"top edge to the right edge", normal, 87, 25, RGB(0, 0x10, 0)},
        {"right edge from the top", normal, 88, 25, RGB(0x35, 0x65, 0x42)},
        {"right edge", normal, 88, 30, RGB(0xC5, 0xD5, 0xE2)},
        {"left edge", normal, 9, 30, RGB(0x70, 0x80, 0x90)},
        {"inside the box", normal, 40, 30, RGB(0xA0, 0xB0, 0xC0)},
        {"bottom edge lighter, stopping at 255", normal, 9, 39, RGB(255, 255, 255)},
        {"bottom edge takes in the right edge", normal, 88, 39, RGB(255, 255, 255)},
        {"right of the bottom edge", normal, 89, 39, RGB(0xF0, 0xE0, 0xFA)},
        {"grey bottom edge", grey, 9, 39, RGB(246, 255, 255)},
        {"grey right edge", grey, 88, 30, RGB(0xB4, 0xBE, 0xBE)},
        {"separator: odd columns darker", normal, 1, 47, RGB(0, 0, 0)},
        {"separator: even columns kept", normal, 2, 47, RGB(0x20, 0x20, 0x20)},
        {"separator to the end", grey, 119, 47, RGB(0, 0, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(GetPixel(c.row, c.x, c.y), c.expected) << c.what;
}

TEST(TaskListRows, ProgressFillsWholeSegments) {
    const struct {
        float progress;
        int width, filled;
    } cases[] = {{0.06f, 80, 1}, {1.0f, 80, 10}, {0.0f, 80, 0}, {0.04f, 80, 0}, {1.5f, 80, 10},
                 {-1.0f, 80, 0}, {0.5f, 85, 6},  {1.0f, 85, 11}, {0.5f, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ProgressListWindow::FilledSegments(c.progress, c.width), c.filled) << c.progress << " " << c.width;
}

TEST(TaskListRows, FittedTextsEndInDotsBelowTheLimit) {
    std::unique_ptr<tyx::Font> font(newPaneFont());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font->GetFont());
    auto width = [dc](const std::string& text) {
        SIZE size{};
        GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
        return int(size.cx);
    };
    const std::string text = "Merging 12 exposures of the harbour at dusk";
    const int limit = width(text) / 2;
    const std::string fitted = ProgressListWindow::FitText(text, dc, limit);
    ASSERT_GT(fitted.size(), 4u);
    EXPECT_EQ(fitted.substr(fitted.size() - 4), " ...");
    EXPECT_LT(width(fitted), limit);
    // The longest start that fits: one more character would not.
    const std::string kept = fitted.substr(0, fitted.size() - 4);
    EXPECT_EQ(text.rfind(kept, 0), 0u);
    EXPECT_GE(width(text.substr(0, kept.size() + 1) + " ..."), limit);

    EXPECT_EQ(ProgressListWindow::FitText("short", dc, width(text)), "short");
    EXPECT_EQ(ProgressListWindow::FitText(text, dc, 1), " ...");
    EXPECT_EQ(ProgressListWindow::FitText("\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", dc, width(" ...") + 1), " ...")
        << "characters go whole";
    SelectObject(dc, old);
    DeleteDC(dc);
}

// A top-level host window; task lists made meanwhile use the synthetic
// row pictures.
class SyntheticRows : public tyx::testing::ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        previous = ProgressListResources::Install(syntheticResources());
        host = std::make_unique<tyx::Window>(nullptr, "host", WS_OVERLAPPEDWINDOW, 0, 100, 100, 400, 300);
        host->Create();
    }
    void TearDown() override {
        host->Destroy();
        host.reset();
        ProgressListResources::Install(previous);
        ApplicationTest::TearDown();
    }

    std::shared_ptr<ProgressListResources> previous;
    std::unique_ptr<tyx::Window> host;
};

// A list of tasks in a shown window.
class TaskListWindow : public SyntheticRows {
protected:
    void SetUp() override {
        SyntheticRows::SetUp();
        ShowWindow(host->GetHandle(), SW_SHOWNOACTIVATE);
        list = new ProgressListWindow(host.get(), 5009, WS_CHILD);
        list->Create();
        Resize(125);  // a box of 80 pixels: 10 segments
    }
    void Resize(int width) {
        MoveWindow(list->GetHandle(), 0, 0, width, 3 * 48, TRUE);
        pump();
    }
    // The row as it paints, in a memory context of the list's size.
    struct Painted {
        explicit Painted(ProgressListWindow& list, int row) {
            const RECT client = tyx::Window::GetClientRect(list.GetHandle());
            HDC screen = GetDC(nullptr);
            dc = CreateCompatibleDC(screen);
            bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
            ReleaseDC(nullptr, screen);
            old = SelectObject(dc, bitmap);
            rect = list.GetItemRect(row);
            tyx::Dc wrapper(dc);
            list.PaintItem(tyx::ListWindow::kPaint, wrapper, rect, list.GetListItem(row));
        }
        ~Painted() {
            SelectObject(dc, old);
            DeleteObject(bitmap);
            DeleteDC(dc);
        }
        int Count(const RECT& area, COLORREF colour) const {
            int n = 0;
            for (int y = area.top; y < area.bottom; ++y)
                for (int x = area.left; x < area.right; ++x) n += GetPixel(dc, x, y) == colour;
            return n;
        }
        HDC dc;
        HBITMAP bitmap;
        HGDIOBJ old;
        RECT rect;
    };
    POINT ButtonCentre(int row) const {
        const RECT button = list->GetCancelButtonRect(list->GetItemRect(row));
        return POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    }
    void Post(UINT message, WPARAM keys, POINT at) {
        PostMessageW(list->GetHandle(), message, keys, MAKELPARAM(at.x, at.y));
        pump();
    }

    ProgressListWindow* list = nullptr;  // the host's child
};

TEST_F(TaskListWindow, RowsShowTheirSegmentsTextAndButton) {
    FrameProgress little(nullptr, true), done(nullptr, false);
    little.setProgress(0.06f);
    little.setText("Merging 12 exposures of the harbour at dusk into one radiance map");
    done.setProgress(1.0f);
    list->AddTask(&little);
    list->AddTask(&done);
    ASSERT_EQ(list->GetItemCount(), 2);
    const COLORREF bar = GetSysColor(COLOR_ACTIVECAPTION);
    auto segments = [&](const Painted& row) {
        int filled = 0;
        for (int i = 0; i < 10; ++i) filled += GetPixel(row.dc, 11 + 8 * i + 2, row.rect.top + 32) == bar;
        return filled;
    };
    {
        Painted row(*list, 0);
        EXPECT_EQ(segments(row), 1);
        // The text: black pixels on the left, none from where the fitted
        // text must end (the limit) to the button column.
        const RECT client = tyx::Window::GetClientRect(list->GetHandle());
        EXPECT_GT(row.Count(RECT{0, 6, client.right - 33, 24}, RGB(0, 0, 0)), 10);
        EXPECT_EQ(row.Count(RECT{client.right - 33, 6, client.right, 24}, RGB(0, 0, 0)), 0);
        const RECT button = list->GetCancelButtonRect(row.rect);
        EXPECT_EQ(row.Count(button, kCancelRed), 100);
    }
    {
        Painted row(*list, 1);
        EXPECT_EQ(segments(row), 10);
        RECT button = list->GetCancelButtonRect(row.rect);
        EXPECT_EQ(row.Count(button, kCancelRed), 0) << "a task that cannot be cancelled has no button";
    }
    little.setProgress(0.5f);
    list->RefreshTask(&little);
    EXPECT_EQ(segments(Painted(*list, 0)), 5);

    EXPECT_TRUE(list->RemoveTask(&little));
    EXPECT_FALSE(list->RemoveTask(&little));
    EXPECT_EQ(list->GetItem(0), &done);
}

TEST_F(TaskListWindow, OnlyAReleaseOnThePressedButtonCancelsItsTask) {
    FrameProgress first(nullptr, true), second(nullptr, true), fixed(nullptr, false);
    for (FrameProgress* task : {&first, &second, &fixed}) list->AddTask(task);
    const POINT away{10, 5};

    // Press, move off, release outside: nothing.
    Post(WM_LBUTTONDOWN, MK_LBUTTON, ButtonCentre(0));
    EXPECT_TRUE(list->IsTracking());
    EXPECT_TRUE(list->IsButtonPressed());
    Post(WM_MOUSEMOVE, MK_LBUTTON, away);
    EXPECT_TRUE(list->IsTracking());
    EXPECT_FALSE(list->IsButtonPressed()) << "drawn up while the pointer is off it";
    Post(WM_MOUSEMOVE, MK_LBUTTON, ButtonCentre(0));
    EXPECT_TRUE(list->IsButtonPressed());
    Post(WM_MOUSEMOVE, MK_LBUTTON, away);
    Post(WM_LBUTTONUP, 0, away);
    EXPECT_FALSE(list->IsTracking());
    EXPECT_FALSE(first.isCancelled());

    // Pressed on one button, released on another: nothing either.
    Post(WM_LBUTTONDOWN, MK_LBUTTON, ButtonCentre(0));
    Post(WM_LBUTTONUP, 0, ButtonCentre(1));
    EXPECT_FALSE(first.isCancelled());
    EXPECT_FALSE(second.isCancelled());

    // Press and release on the second row's button: that task only.
    Post(WM_LBUTTONDOWN, MK_LBUTTON, ButtonCentre(1));
    Post(WM_LBUTTONUP, 0, ButtonCentre(1));
    EXPECT_TRUE(second.isCancelled());
    EXPECT_FALSE(first.isCancelled());

    // Where a task that cannot be cancelled would have its button.
    Post(WM_LBUTTONDOWN, MK_LBUTTON, ButtonCentre(2));
    EXPECT_FALSE(list->IsTracking());
    Post(WM_LBUTTONUP, 0, ButtonCentre(2));
    EXPECT_FALSE(fixed.isCancelled());
}

// A task cancelled by its button shows so in its text while it ends, and
// has no button left to press.
TEST_F(TaskListWindow, ACancelledTaskIsMarkedAndHasNoButton) {
    FrameProgress task(nullptr, true);
    task.setText("Open: 'harbour.jpg'");
    list->AddTask(&task);
    EXPECT_EQ(ProgressListWindow::ShownText(&task), "Open: 'harbour.jpg'");
    Post(WM_LBUTTONDOWN, MK_LBUTTON, ButtonCentre(0));
    Post(WM_LBUTTONUP, 0, ButtonCentre(0));
    ASSERT_TRUE(task.isCancelled());
    EXPECT_EQ(ProgressListWindow::ShownText(&task), "Cancelling: Open: 'harbour.jpg'");
    {
        Painted row(*list, 0);
        EXPECT_EQ(row.Count(list->GetCancelButtonRect(row.rect), kCancelRed), 0);
    }
    Post(WM_LBUTTONDOWN, MK_LBUTTON, ButtonCentre(0));
    EXPECT_FALSE(list->IsTracking());
    Post(WM_LBUTTONUP, 0, ButtonCentre(0));
}

TEST_F(TaskListWindow, ANarrowListKeepsTheRowBitmaps) {
    FrameProgress task(nullptr, true);
    list->AddTask(&task);
    EXPECT_EQ(list->GetResources()->RowWidth(), 125);
    Resize(30);
    EXPECT_EQ(list->GetResources()->RowWidth(), 125);
    Resize(31);
    EXPECT_EQ(list->GetResources()->RowWidth(), 31);
    Resize(260);
    EXPECT_EQ(list->GetResources()->RowWidth(), 260);
    EXPECT_EQ(list->GetListItem(0)->width, 260) << "rows measured again";
}

// Size requests of both panes, by dock side and mode; each one traced.
class PaneSizeRequests : public SyntheticRows {
protected:
    struct Request {
        int side, mode;
        SIZE available, before;
        SIZE expected;
    };
    // Runs the requests in order on the pane; the trace lines they wrote.
    template <typename Pane>
    std::vector<std::string> Run(Pane& pane, const std::vector<Request>& requests) {
        helioscribe::testing::TraceViewer* viewer = Viewer();
        viewer->Clear();
        tyx::setTraceEnabled(1);
        for (size_t i = 0; i < requests.size(); ++i) {
            const Request& r = requests[i];
            pane.SetSide(r.side);
            SIZE out = r.before;
            pane.CalcSize(&r.available, &out, r.mode);
            EXPECT_EQ(out.cx, r.expected.cx) << "request " << i;
            EXPECT_EQ(out.cy, r.expected.cy) << "request " << i;
        }
        tyx::trace("end\n");
        viewer->WaitForWrite("end\n");
        tyx::setTraceEnabled(0);
        std::vector<std::string> lines;
        for (const std::string& write : viewer->Writes())
            if (write.rfind("OnRequestSize", 0) == 0) lines.push_back(write);
        return lines;
    }

    // One viewer for the process: the trace channel stays connected to the
    // first one it finds.
    static helioscribe::testing::TraceViewer* Viewer() {
        static auto* viewer = new helioscribe::testing::TraceViewer;
        return viewer;
    }
};

TEST_F(PaneSizeRequests, TaskListAnswersByModeAndSideWithItsLeastSize) {
    ProgressDlg pane(host.get());
    ASSERT_TRUE(pane.Create());
    const SIZE s = pane.GetSizes().floating;
    EXPECT_EQ(pane.GetSizes().topBottom.cx, s.cx);
    RECT window = tyx::Window::GetWindowRect(pane.tyx::Window::GetHandle());
    EXPECT_EQ(s.cx, window.right - window.left) << "all sizes start as the window's";
    const int m = 48 + 2;  // a row and 2
    const std::vector<Request> requests = {
        {1, 0, {300, 0}, {}, {300, s.cy}},      // top: the width taken at height 0
        {1, 0, {50, 20}, {}, {300, s.cy}},      // else the remembered size
        {1, 1, {200, 30}, {}, {200, m}},        // taken, at least a row high
        {8, 8, {1, 1}, {}, {200, m}},           // bottom shares the top's size
        {2, 0, {60, 400}, {}, {100, 400}},      // left: taken, at least 100 wide
        {2, 1, {0, 250}, {}, {60, 250}},        // the height taken at width 0
        {16, 0, {10, 10}, {7, 7}, {100, 7}},    // floating: out kept
        {16, 10, {80, 20}, {}, {100, m}},       // floating size taken
        {1, 11, {150, 60}, {7, 7}, {150, 60}},  // also while docked
        {16, 12, {}, {}, {150, 60}},
        {16, 13, {}, {}, {60, 150}},
        {16, 5, {9, 9}, {3, 4}, {3, 4}},
    };
    const std::vector<std::string> lines = Run(pane, requests);
    ASSERT_EQ(lines.size(), 2 * requests.size());
    EXPECT_EQ(lines[0], "OnRequestSize: ctxl 0  dock side 1\n");
    EXPECT_EQ(lines[1], "OnRequestSize: real size 300 " + std::to_string(s.cy) + "  proposed size 300 0\n");
    pane.Destroy();
}

TEST_F(PaneSizeRequests, OutputPaneAnswersWithoutLeastSizes) {
    OutputDlg pane(host.get());
    ASSERT_TRUE(pane.Create());
    const SIZE s = pane.GetSizes().floating;
    const std::vector<Request> requests = {
        {1, 0, {300, 0}, {}, {300, s.cy}},
        {1, 1, {200, 30}, {}, {200, 30}},
        {8, 8, {1, 1}, {}, {200, 30}},
        {2, 0, {60, 400}, {}, {60, 400}},
        {4, 1, {0, 250}, {}, {60, 250}},
        {16, 10, {80, 20}, {}, {80, 20}},
        {1, 11, {150, 60}, {7, 7}, {7, 7}},  // docked: neither taken nor answered
        {16, 12, {}, {}, {80, 20}},
        {16, 13, {}, {}, {20, 80}},
    };
    const std::vector<std::string> lines = Run(pane, requests);
    ASSERT_EQ(lines.size(), 2 * requests.size());
    EXPECT_EQ(lines[13], "OnRequestSize: real size 7 7  proposed size 150 60\n");
    RECT rect{};
    pane.GetSize(&rect);
    EXPECT_EQ(rect.right - rect.left, 80);
    EXPECT_EQ(rect.bottom - rect.top, 20);
    pane.Destroy();
}

} // namespace
