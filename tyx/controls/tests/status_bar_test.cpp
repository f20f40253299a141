// The status bar and its panes: the layout as a function, the grip (when it
// shows, its hit test and its dots read back from the screen), the height,
// the bar's text, the pane list, text measuring and trimming, colours while
// disabled, a hosted control and who deletes it, idle-time enabling.

#include "BarsFixture.h"

#include "tyx/Button.h"
#include "tyx/Dc.h"
#include "tyx/Gdi.h"
#include "tyx/StatusBar.h"
#include "tyx/StatusPane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tyx;
using tyx::testing::ControlsTest;
using tyx::testing::LoggingParent;

namespace {

// Short names for the layout tables below, where {30, kKeepLeft} is a pane 30 wide that stays
// packed at the left and {30, 0} is one pushed to the right.
constexpr UINT kKeepLeft = StatusPane::kKeepLeft;
constexpr UINT kStretch = StatusPane::kStretch;

// A text pane that counts how often it is drawn.
class CountingPane : public TextStatusPane {
public:
    using TextStatusPane::TextStatusPane;
    // Counts before handing on to the real drawing, so every call of Draw is seen and the pane
    // still looks like a plain text pane.
    void Draw(Dc& dc, const RECT& rect) override {
        ++draws;
        TextStatusPane::Draw(dc, rect);
    }
    // Adding a pane may draw it too, so the tests set this to 0 after AddPane and before the step
    // they measure.
    int draws = 0;
};

// A control that counts its deletions.
class CountedButton : public Button {
public:
    // Built with no parent: the pane that takes the button later puts it under the bar. The 100 in
    // the size and the id 900 are what the control pane tests count on. The counter must outlive
    // the button, because the destructor writes to it.
    explicit CountedButton(int* deletions)
        : Button(nullptr, "go", WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 100, 20, 900), deletions(deletions) {}
    ~CountedButton() override { ++*deletions; }
    int* deletions;
};

// Holds the two steps the tests share: making a bar of a known width, and asking that bar where a
// pane lies at its present size.
class StatusBarTest : public ControlsTest {
protected:
    // A bar made on parent and placed along its bottom at the given width.
    StatusBar* MakeBar(Window* parent, int width) {
        auto* bar = new StatusBar(parent, 77, 0, StatusBar::kGripStyle);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a pointer.
        EXPECT_TRUE(bar->Create());
        // The caller picks the width alone; the height is the bar's own, so the tests don't depend
        // on the size of the font.
        MoveWindow(bar->GetHandle(), 0, 0, width, bar->GetHeight(), TRUE);
        return bar;
    }
    static RECT PaneRect(StatusBar& bar, size_t index) {
        std::vector<RECT> rects;
        // The rectangles are worked out anew from the current client area, so a call after a
        // resize gives the new places. They are in the bar's client coordinates.
        bar.ComputePaneRects(rects, Window::GetClientRect(bar.GetHandle()));
        return rects.at(index);
    }
};

// One row of the layout table: a bar width, whether the grip takes room, the panes as width and
// style, and the edges that must come out.
struct LayoutCase {
    const char* what;
    int width;
    bool grip;
    std::vector<StatusBar::PaneMetrics> panes;
    std::vector<std::pair<int, int>> expected;  // left, right of each pane
};

TEST(StatusBarLayout, PanesArePackedPushedAndStretched) {
    // Panes packed left start at 2 and pushed ones end 1 before the right edge, with 2 between
    // neighbours. In the first row the grip takes 16: 100 - 16 - 1 = 83, so the last pane is 43 to
    // 83 and the one before it 11 to 41. A last stretching pane after a pushed one keeps its
    // width, 200 - 30 = 170. A middle one gets what is left, 34 to 177. When room runs out, a pane
    // is cut at the bar's width (44 to 60), and the next one is empty at 62.
    const LayoutCase cases[] = {
        {"pushed right before the grip", 100, true, {{30, 0}, {40, 0}}, {{11, 41}, {43, 83}}},
        {"a last stretching pane after a pushed one", 201, false, {{50, 0}, {30, kStretch}}, {{118, 168}, {170, 200}}},
        {"a middle stretching pane fills the gap",
         200,
         false,
         {{30, kKeepLeft}, {40, kStretch}, {20, 0}},
         {{2, 32}, {34, 177}, {179, 199}}},
        {"a last stretching pane ends 32 before the right with the grip",
         200,
         true,
         {{30, kKeepLeft}, {40, kStretch}},
         {{2, 32}, {34, 168}}},
        {"panes that no longer fit", 60, false, {{40, kKeepLeft}, {40, kKeepLeft}, {10, kKeepLeft}},
         {{2, 42}, {44, 60}, {62, 62}}},
        {"no panes", 100, true, {}, {}},
    };
    for (const LayoutCase& c : cases) {
        std::vector<RECT> rects = StatusBar::LayoutPanes(RECT{0, 0, c.width, 22}, c.panes, c.grip);
        // The counts must agree before the loop, which indexes both lists by the same i.
        ASSERT_EQ(rects.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].left, c.expected[i].first) << c.what << ", pane " << i;
            EXPECT_EQ(rects[i].right, c.expected[i].second) << c.what << ", pane " << i;
            // The height is shared by all panes: 2 free at the top and 1 at the bottom, so a bar
            // 22 high gives 2 to 21.
            EXPECT_EQ(rects[i].top, 2) << c.what;
            EXPECT_EQ(rects[i].bottom, 21) << c.what;
        }
    }
}

TEST_F(StatusBarTest, TheGripShowsOnlyUnderASizableParentThatIsNotMaximised) {
    // shows and styleKept are apart because a maximised parent hides the grip but leaves the style
    // bit on the bar, while a missing sizing frame or the variable takes the bit away.
    struct Case {
        const char* what;
        DWORD parentStyle;
        bool noGripVariable;
        bool shows;
        bool styleKept;
    };
    const Case cases[] = {
        {"sizable parent", WS_THICKFRAME, false, true, true},
        {"parent without a sizing frame", 0, false, false, false},
        {"\"tyx.no.size.grip\" set, even empty", WS_THICKFRAME, true, false, false},
        {"maximised parent", WS_THICKFRAME | WS_MAXIMIZE, false, false, true},
    };
    for (const Case& c : cases) {
        // An empty value still counts as set; passing nullptr below removes the variable. It has
        // to be there before the bar is made and gone again before the next case.
        if (c.noGripVariable)
            SetEnvironmentVariableW(L"tyx.no.size.grip", L"");
        LoggingParent parent(host.get(), c.parentStyle & WS_THICKFRAME);
        // Sets just the style bit, without really maximising, so the parent keeps its size and the
        // bar is placed as in the other cases.
        if (c.parentStyle & WS_MAXIMIZE)
            SetWindowLongW(parent.GetHandle(), GWL_STYLE, GetWindowLongW(parent.GetHandle(), GWL_STYLE) | WS_MAXIMIZE);
        StatusBar* bar = MakeBar(&parent, 300);
        SetEnvironmentVariableW(L"tyx.no.size.grip", nullptr);
        EXPECT_EQ(bar->ShowsGrip(), c.shows) << c.what;
        EXPECT_EQ((bar->Attributes().style & StatusBar::kGripStyle) != 0, c.styleKept) << c.what;

        RECT window = Window::GetWindowRect(bar->GetHandle());
        int middle = (window.top + window.bottom) / 2;
        // WM_NCHITTEST takes screen coordinates, hence the window rectangle and not the client
        // one. Sending it directly needs no real mouse.
        auto hit = [&](int x) {
            return SendMessageW(bar->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(x, middle));
        };
        EXPECT_EQ(hit(window.right - 1), c.shows ? HTBOTTOMRIGHT : HTCLIENT) << c.what;
        // The grip is 16 wide: right - 1 is its last column, right - 16 its first, and right - 17
        // already belongs to the bar.
        EXPECT_EQ(hit(window.right - 16), c.shows ? HTBOTTOMRIGHT : HTCLIENT) << c.what;
        EXPECT_EQ(hit(window.right - 17), HTCLIENT) << c.what;

        // A last stretching pane takes what the grip leaves.
        bar->AddPane(new TextStatusPane(bar, 5, "x", kStretch, 10));
        // The bar is 300 wide, so the pane ends at 268 with the grip and at 299 without it. The
        // pane leaves 32 free, twice the grip's own width.
        EXPECT_EQ(PaneRect(*bar, 0).right, c.shows ? 300 - 32 : 300 - 1) << c.what;
    }
}

TEST_F(StatusBarTest, TheGripHasSixDotsAndAPressOnItSizesTheParent) {
    LoggingParent parent(host.get(), WS_THICKFRAME);
    StatusBar* bar = MakeBar(&parent, 300);
    auto canvas = tyx::testing::snapshot(bar->GetHandle());
    int h = bar->GetHeight();
    // Left edge of the grip, 284 in a bar 300 wide; the dot positions below are relative to it.
    int x0 = 300 - 16;
    COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    // Three dots in the bottom row, two above and one on top, 4 apart both ways, forming a
    // triangle in the lower right corner. The y values count up from the bar's height, so they
    // hold for any font.
    const POINT dots[] = {{13, h - 3}, {9, h - 3}, {5, h - 3}, {9, h - 7}, {13, h - 7}, {13, h - 11}};
    // For the dot at 13, the shadow is read at 296 and 297 and the highlight at 298, one row
    // lower. The pixel where both squares overlap must be shadow, so the shadow has to be drawn
    // last.
    for (const POINT& dot : dots) {
        // The highlight square shows below and right of its shadow square.
        EXPECT_EQ(canvas->Pixel(x0 + dot.x + 1, dot.y + 1), highlight) << dot.x << "," << dot.y;
        EXPECT_EQ(canvas->Pixel(x0 + dot.x - 1, dot.y - 1), shadow) << dot.x << "," << dot.y;
        EXPECT_EQ(canvas->Pixel(x0 + dot.x, dot.y), shadow) << dot.x << "," << dot.y;
    }
    // The upper left part of the grip has no dots and shows the plain face colour.
    EXPECT_EQ(canvas->Pixel(x0 + 2, 2), GetSysColor(COLOR_BTNFACE));

    RECT window = Window::GetWindowRect(bar->GetHandle());
    LPARAM point = MAKELPARAM(window.right - 4, window.bottom - 4);
    SendMessageW(bar->GetHandle(), WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, point);
    MSG msg{};
    // PeekMessage returns posted messages, so this shows that the bar posts the press on to its
    // parent. PM_REMOVE takes it out of the queue, so it is never dispatched and cannot start a
    // sizing loop that waits for the mouse.
    ASSERT_TRUE(PeekMessageW(&msg, parent.GetHandle(), WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE));
    EXPECT_EQ(msg.wParam, WPARAM(HTBOTTOMRIGHT));
    EXPECT_EQ(msg.lParam, point);
    EXPECT_EQ(Window::GetWindowRect(bar->GetHandle()).right, window.right);  // the bar itself is not sized
}

TEST_F(StatusBarTest, SetHeightHoldsUntilASystemColourChangeAndTheParentIsAskedToLayOut) {
    LoggingParent parent(host.get(), WS_THICKFRAME);
    StatusBar* bar = MakeBar(&parent, 300);
    RECT before = Window::GetWindowRect(bar->GetHandle());
    bar->SetHeight(10);
    RECT after = Window::GetWindowRect(bar->GetHandle());
    EXPECT_EQ(bar->GetHeight(), 10);
    EXPECT_EQ(after.bottom - after.top, 10);
    // The bottom edge stays put and the top moves, so a lower bar remains against the lower edge
    // of its parent.
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
    // A height set by the caller sends no relayout request; the one expected below comes from the
    // colour change.
    EXPECT_TRUE(tyx::testing::only(parent.log, StatusBar::kRelayoutMessage).empty());

    // The colour change makes the bar compute its height from the font again, which drops the 10
    // set above.
    SendMessageW(bar->GetHandle(), WM_SYSCOLORCHANGE, 0, 0);
    TEXTMETRICW text{};
    {
        DesktopDc desktop;
        // The metrics are those of the font selected at that moment, so the bar's font goes in
        // first and is taken out before the DC is released.
        desktop.SelectFont(*bar->GetBarFont());
        desktop.GetTextMetrics(text);
        desktop.RestoreFont();
    }
    // At least 17, else the text height plus 5: a font 11 high gives 17, one 13 high gives 18.
    EXPECT_EQ(bar->GetHeight(), std::max(17, int(text.tmHeight) + 5));
    auto relayouts = tyx::testing::only(parent.log, StatusBar::kRelayoutMessage);
    ASSERT_EQ(relayouts.size(), 1u);
    EXPECT_EQ(relayouts[0].wParam, 0u);
    EXPECT_EQ(relayouts[0].lParam, 0);
}

TEST_F(StatusBarTest, TheBarsTextIsTheTextOfPaneZero) {
    StatusBar* bar = MakeBar(host.get(), 300);
    // Filled beforehand, so that the empty result below proves the bar wrote a terminator and did
    // not just return 0.
    wchar_t text[64] = L"unchanged";
    // With no pane to take it, the text is dropped, yet the call still reports success.
    EXPECT_TRUE(SetWindowTextW(bar->GetHandle(), L"nobody"));
    EXPECT_EQ(GetWindowTextW(bar->GetHandle(), text, 64), 0);
    EXPECT_STREQ(text, L"");

    auto* pane = new TextStatusPane(bar, 0, "Ready", StatusPane::kAlignLeft, 100);
    bar->AddPane(pane);
    EXPECT_TRUE(SetWindowTextW(bar->GetHandle(), L"Saved \u00e9t\u00e9"));
    // The pane keeps UTF-8 while the window messages carry UTF-16: the same text is 11 bytes here
    // and 9 characters in the next check.
    EXPECT_STREQ(pane->GetText(), "Saved \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(GetWindowTextW(bar->GetHandle(), text, 64), 9);
    EXPECT_STREQ(text, L"Saved \u00e9t\u00e9");
}

TEST_F(StatusBarTest, PanesAreFoundRemovedAllOrNothingAndCounted) {
    StatusBar* bar = MakeBar(host.get(), 300);
    for (int id : {10, 20, 30})
        bar->AddPane(new SeparatorStatusPane(bar, id, 0, 20));
    // 10 exists and 99 does not. The whole list must be checked before the first removal,
    // otherwise pane 10 would be gone although the call failed.
    const int mixed[] = {10, 99};
    EXPECT_FALSE(bar->RemovePanes(2, mixed));
    EXPECT_EQ(bar->GetPaneCount(), 3u);
    EXPECT_FALSE(bar->RemovePane(99));
    EXPECT_EQ(bar->GetPane(99), nullptr);
    // An unknown id gives the pane count as its index, not -1, so callers compare with
    // GetPaneCount. The id and stretch lookups below do use -1.
    EXPECT_EQ(bar->GetPaneIndex(99), 3u);
    EXPECT_EQ(bar->GetPaneId(-1), -1);
    EXPECT_EQ(bar->GetPaneId(3), -1);
    EXPECT_EQ(bar->GetStretchPaneIndex(), -1);

    // The ids are not in bar order: removing one must not shift the place at which the other is
    // looked up.
    const int both[] = {30, 10};
    EXPECT_TRUE(bar->RemovePanes(2, both));
    ASSERT_EQ(bar->GetPaneCount(), 1u);
    EXPECT_EQ(bar->GetPaneId(0), 20);
}

TEST_F(StatusBarTest, TrimmingCutsWholeCharactersAndEndsInDots) {
    StatusBar* bar = MakeBar(host.get(), 300);
    DesktopDc dc;
    // TrimText measures with whatever font the DC holds, so the limits and the trimming must use
    // the same one.
    dc.SelectFont(*bar->GetBarFont());
    auto width = [&](const char* text) { return int(dc.GetTextExtent(text, SIZE_MAX).cx); };
    struct Case {
        const char* text;
        const char* fits;  // the widest result that must come out
    };
    // The second text is written as two literals because a hex escape takes in every hex digit
    // that follows, and "e" is one.
    const Case cases[] = {
        {"abcdefgh", "abc..."},
        {"Gr\xc3\xb6\xc3\x9f" "e", "Gr\xc3\xb6..."},  // two-byte characters
        {"a\xe2\x80\x94\xe2\x80\x94\xe2\x80\x94\xe2\x80\x94", "a\xe2\x80\x94..."},   // three-byte characters
        {"\xf0\x9f\x93\xb7\xf0\x9f\x93\xb7", "..."},        // four-byte characters, nothing fits
    };
    for (const Case& c : cases) {
        // One pixel to spare lets the expected text fit, while one more character would be too
        // wide.
        int limit = width(c.fits) + 1;
        String result = TextStatusPane::TrimText(c.text, dc, limit);
        EXPECT_STREQ(result.CStr(), c.fits) << c.text;
        // With MB_ERR_INVALID_CHARS the conversion returns 0 for broken UTF-8, which is what a cut
        // through the middle of a character would leave.
        EXPECT_GT(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, result.CStr(), -1, nullptr, 0), 0) << c.text;
    }
    // The dots are the shortest result: they come out even when they are wider than the limit.
    // Text that fits is returned as it is.
    EXPECT_STREQ(TextStatusPane::TrimText("abcdefgh", dc, 1).CStr(), "...");
    EXPECT_STREQ(TextStatusPane::TrimText("ab", dc, 1000).CStr(), "ab");
    dc.RestoreFont();
}

TEST_F(StatusBarTest, ATextPaneIsMeasuredOnceUnlessItFollowsItsText) {
    StatusBar* bar = MakeBar(host.get(), 400);
    DesktopDc dc;
    dc.SelectFont(*bar->GetBarFont());
    // A measured pane is its text plus 5 pixels.
    int shortWidth = int(dc.GetTextExtent("short", SIZE_MAX).cx) + 5;
    int longWidth = int(dc.GetTextExtent("a much longer text", SIZE_MAX).cx) + 5;
    dc.RestoreFont();
    // Width -1 asks for measuring. With style 0 the first width stays when the text grows; with
    // kFitText each new text is measured again.
    for (UINT style : {0u, UINT(StatusPane::kFitText)}) {
        auto* pane = new TextStatusPane(bar, 4, "short", style, -1);
        bar->AddPane(pane);
        EXPECT_EQ(pane->GetWidth(), shortWidth) << style;
        pane->SetText("a much longer text");
        EXPECT_EQ(pane->GetWidth(), style ? longWidth : shortWidth) << style;
        // Frees id 4 for the next round; the pane pointer is not used after this.
        bar->RemovePane(4);
    }
}

TEST_F(StatusBarTest, TheSameTextTwiceIsDrawnOnce) {
    StatusBar* bar = MakeBar(host.get(), 300);
    auto* pane = new CountingPane(bar, 4, "one", StatusPane::kAlignLeft, 100);
    bar->AddPane(pane);
    pane->draws = 0;
    pane->SetText("two");
    // Drawing happens inside SetText, not at a later paint message, so the count can be read at
    // once.
    EXPECT_EQ(pane->draws, 1);
    pane->SetText("two");
    EXPECT_EQ(pane->draws, 1);
}

TEST_F(StatusBarTest, ADisabledPaneDrawsInTheShadowColourAndTheEnablerRedrawsOnlyOnAChange) {
    StatusBar* bar = MakeBar(host.get(), 300);
    auto* pane = new CountingPane(bar, 42, "WWWWWWWW", StatusPane::kAlignLeft | StatusPane::kFlat, 200);
    bar->AddPane(pane);
    const COLORREF red = RGB(220, 0, 0);
    pane->SetTextColor(red);
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    // Forces a full paint before reading the pixels. That draws the pane as well, so count must
    // not be called between resetting draws and checking it.
    auto count = [&](COLORREF colour) {
        RedrawWindow(bar->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        auto canvas = tyx::testing::snapshot(bar->GetHandle());
        return tyx::testing::countColour(*canvas, colour);
    };
    // A new pane starts disabled until something enables it, so no call to Disable is needed here.
    EXPECT_FALSE(pane->IsEnabled());
    EXPECT_GT(count(shadow), 20);
    EXPECT_EQ(count(red), 0);
    EXPECT_EQ(pane->GetTextColor(), red);  // kept while disabled

    pane->draws = 0;
    StatusBarEnabler enabler(42, nullptr, bar);
    enabler.Enable(true);
    EXPECT_EQ(enabler.handled, 1);
    EXPECT_EQ(pane->draws, 1);
    // The pane is already enabled, so this call must not draw again.
    enabler.Enable(true);
    EXPECT_EQ(pane->draws, 1);
    EXPECT_GT(count(red), 20);

    StatusBarEnabler nobody(43, nullptr, bar);
    nobody.Enable(false);
    // handled is set even though the bar has no pane 43, and the later SetText must not reach pane
    // 42 either.
    EXPECT_EQ(nobody.handled, 1);
    nobody.SetText("ignored");
    EXPECT_STREQ(pane->GetText(), "WWWWWWWW");
}

TEST_F(StatusBarTest, AControlPaneHoldsItsControlInsideItsEdge) {
    StatusBar* bar = MakeBar(host.get(), 400);
    int deletions = 0;
    auto* control = new CountedButton(&deletions);
    auto* pane = new ControlStatusPane(bar, control, 900, 0, -1, 2);
    bar->AddPane(pane);
    // Width -1 takes the control's width, 100, plus 1 for the edge on each side.
    EXPECT_EQ(pane->GetWidth(), 102);
    EXPECT_EQ(control->GetParent(), bar);
    EXPECT_EQ(GetParent(control->GetHandle()), bar->GetHandle());

    RECT paneRect = PaneRect(*bar, 0);
    RECT placed = Window::GetWindowRect(control->GetHandle());
    // Turns the screen rectangle into bar coordinates, treating it as two points, so it can be
    // compared with the pane's rectangle.
    MapWindowPoints(HWND_DESKTOP, bar->GetHandle(), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, paneRect.left + 1);
    EXPECT_EQ(placed.right, paneRect.right - 1);
    // Above and below, the control is inset by the edge of 1 and the margin of 2 given to the
    // pane; at the sides by the edge alone.
    EXPECT_EQ(placed.top, paneRect.top + 3);
    EXPECT_EQ(placed.bottom, paneRect.bottom - 3);

    // A bar once too narrow for the pane squeezes the control; wide again,
    // the pane has its width back.
    RECT barRect = Window::GetClientRect(bar->GetHandle());
    // At 20 wide the pane of 102 is cut. That cut width must not be stored as the pane's own, or
    // it would stay narrow when the bar is wide again.
    SetWindowPos(bar->GetHandle(), nullptr, 0, 0, 20, barRect.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(bar->GetHandle(), nullptr, 0, 0, barRect.right, barRect.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(pane->GetWidth(), 102);
    EXPECT_EQ(Window::GetWindowRect(control->GetHandle()).right - Window::GetWindowRect(control->GetHandle()).left, 100);

    pane->Disable();
    // Disable, Hide and the text calls act on the pane and must reach the control's window through
    // it.
    EXPECT_FALSE(IsWindowEnabled(control->GetHandle()));
    pane->Hide();
    EXPECT_FALSE(IsWindowVisible(control->GetHandle()));
    EXPECT_TRUE(pane->GetStyle() & StatusPane::kHidden);
    pane->SetText("Stop");
    EXPECT_STREQ(pane->GetText(), "Stop");
}

// Whichever of bar and pane goes first, the control is deleted once.
TEST_F(StatusBarTest, AControlPanesControlIsDeletedOnce) {
    for (bool barFirst : {true, false}) {
        int deletions = 0;
        auto* bar = MakeBar(host.get(), 300);
        auto* control = new CountedButton(&deletions);
        // A second reference beside the bar's, so the pane outlives its removal or the bar, and
        // the test decides when the last one goes.
        CountedRef<StatusPane> kept(new ControlStatusPane(bar, control, 900, 0, -1, 2));
        bar->AddPanes({kept});
        ASSERT_TRUE(control->GetHandle());
        if (barFirst) {
            delete bar;
            // The control belongs to the pane, which kept still holds, so deleting the bar must
            // leave the object alone and only clear the pane's link to the bar. Dropping kept then
            // deletes pane and control.
            EXPECT_EQ(deletions, 0) << "the bar went first";
            EXPECT_EQ(kept->GetBar(), nullptr);
            kept = CountedRef<StatusPane>();
        } else {
            EXPECT_TRUE(bar->RemovePane(900));
            kept = CountedRef<StatusPane>();
            EXPECT_EQ(deletions, 1) << "the pane went first";
            // The control is already gone and must have left the bar, or this would delete it a
            // second time.
            delete bar;
        }
        EXPECT_EQ(deletions, 1) << (barFirst ? "the bar went first" : "the pane went first");
    }
}

TEST_F(StatusBarTest, IdleEnablingAsksTheMainWindowForEveryPaneButPaneZero) {
    StatusBar* bar = MakeBar(host.get(), 300);
    bar->AddPane(new TextStatusPane(bar, 0, "Ready", 0, 60));
    auto* tool = new CountingPane(bar, 7, "tool", 0, 60);
    bar->AddPane(tool);
    // Stands in for the main window: it answers from enabled and counts in asked how often each id
    // was asked for.
    auto* commands = new tyx::testing::CommandStates(host.get());
    commands->enabled[7] = true;
    app().SetMainWindow(commands);
    tool->draws = 0;
    // The pass returns false, so it asks for no further idle calls.
    EXPECT_FALSE(bar->OnIdle(0));
    EXPECT_TRUE(tool->IsEnabled());
    EXPECT_EQ(tool->draws, 1);
    EXPECT_FALSE(bar->OnIdle(1));  // only at count 0
    EXPECT_FALSE(bar->OnIdle(0));  // no change, no drawing
    EXPECT_EQ(tool->draws, 1);
    // Two passes at count 0 asked twice; the one at count 1 did not ask.
    EXPECT_EQ(commands->asked[7], 2);
    // Uses count, since indexing with [0] would add the entry it is looking for.
    EXPECT_EQ(commands->asked.count(0), 0u);  // pane 0 is never asked
    commands->enabled[7] = false;
    bar->OnIdle(0);
    EXPECT_FALSE(tool->IsEnabled());
    EXPECT_EQ(tool->draws, 2);
    // The application must not keep pointing at a window that belongs to this test.
    app().SetMainWindow(nullptr);
}

} // namespace
