// Scroll bars: the bar a scroll handler gets is the one that sent the
// message, the bar's cache holds changes until Update writes them, and a
// scroll-bar control's object drives its own bar once its window exists.

#include "../../core/tests/ApplicationFixture.h"

#include "tyx/Links.h"
#include "tyx/ScrollBar.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;

namespace {

// What a handler learned from the bar it was given, copied as plain values so that it can be
// compared after the call.
struct Seen {
    UINT code;
    HWND handle;
    bool control;
    bool vertical;
    int position;
    Window* window;
};

class Scroller : public Window {
    TYX_DISPATCH_CLASS(Scroller)
public:
    Scroller() : Window(nullptr, "scroller", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, 0, 0, 0, 200, 200) {}
    // The bar is read during the call, because the reference is not known to stay valid once the
    // handler returns.
    void OnScroll(UINT code, IScrollBar& bar) {
        seen.push_back({code, bar.GetHandle(), bar.IsControl(), bar.IsVertical(), bar.GetPos(), bar.GetWindow()});
    }
    std::vector<Seen> seen;
};

TYX_DISPATCH_TOKEN(Scroller)

void Scroller::RegisterEvents() {
    // Both links bind the same handler. They are static because their addresses are handed to
    // AddLink and must stay valid after this function returns.
    static LinkScroll<Scroller> vertical(&Scroller::OnScroll, WM_VSCROLL);
    static LinkScroll<Scroller> horizontal(&Scroller::OnScroll, WM_HSCROLL);
    AddLink(WM_VSCROLL, &vertical);
    AddLink(WM_HSCROLL, &horizontal);
    Window::RegisterEvents();
}

// The result is an untyped pointer, so it may be cast only to the class whose token was asked for.
// Other tokens are passed up to the base.
void* Scroller::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

void setBar(HWND hwnd, int bar, int position) {
    // The mask names range and position only, so the page of 0 is ignored. FALSE leaves the bar
    // without a redraw.
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_POS, 0, 100, 0, position};
    SetScrollInfo(hwnd, bar, &info, FALSE);
}

TEST_F(ApplicationTest, ScrollLinkBuildsTheBarOfTheMessagesSource) {
    Scroller window;
    ASSERT_TRUE(window.Create());
    HWND hwnd = window.GetHandle();
    // Made directly through Windows, so no library object stands behind it; the last case below
    // therefore expects a null window.
    HWND control = CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | SBS_VERT, 0, 0, 16, 100, hwnd, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(control, nullptr);
    // Three different positions, so the one a handler reports tells which bar was read.
    setBar(hwnd, SB_VERT, 30);
    setBar(hwnd, SB_HORZ, 20);
    setBar(control, SB_CTL, 12);
    struct Case {
        UINT message;
        WPARAM wParam;
        HWND from;
        Seen expected;
    };
    // A null lParam means the window's own bar, otherwise it is the control's handle. The first
    // message carries 77 in its high word, yet 30 is expected: GetPos reads the bar, and the
    // message alone does not move it.
    const Case cases[] = {
        {WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 77), nullptr, {SB_THUMBPOSITION, hwnd, false, true, 30, &window}},
        {WM_HSCROLL, SB_LINEDOWN, nullptr, {SB_LINEDOWN, hwnd, false, false, 20, &window}},
        {WM_VSCROLL, SB_PAGEUP, control, {SB_PAGEUP, control, true, true, 12, nullptr}},
    };
    for (const Case& c : cases) {
        window.seen.clear();
        // Sending is synchronous, so the handler has run by the time this returns.
        EXPECT_EQ(window.SendMessage(c.message, c.wParam, reinterpret_cast<LPARAM>(c.from)), 0);
        // An assertion, since the next line reads the first entry.
        ASSERT_EQ(window.seen.size(), 1u);
        const Seen& seen = window.seen[0];
        EXPECT_EQ(seen.code, c.expected.code);
        EXPECT_EQ(seen.handle, c.expected.handle);
        EXPECT_EQ(seen.control, c.expected.control);
        EXPECT_EQ(seen.vertical, c.expected.vertical);
        EXPECT_EQ(seen.position, c.expected.position);
        EXPECT_EQ(seen.window, c.expected.window);
    }
}

TEST_F(ApplicationTest, ScrollBarCacheHoldsChangesUntilUpdate) {
    Scroller window;
    ASSERT_TRUE(window.Create());
    HWND hwnd = window.GetHandle();
    setBar(hwnd, SB_VERT, 30);

    ScrollBarImp bar(hwnd, SB_VERT);
    EXPECT_EQ(bar.GetRange(), IScrollBar::Range(0, 100));
    // The setters return the bar, so they can be chained. Position 5 stays valid with a page of
    // 10, as a range of 0 to 100 then allows positions up to 91.
    bar.SetPos(5).SetPage(10);
    EXPECT_EQ(bar.GetPos(), 5);
    EXPECT_EQ(window.GetScrollPos(SB_VERT), 30);  // nothing written yet
    // Update returns the position the bar has after the write.
    EXPECT_EQ(bar.Update(), 5);
    SCROLLINFO info{sizeof info, SIF_ALL};
    GetScrollInfo(hwnd, SB_VERT, &info);
    EXPECT_EQ(info.nPos, 5);
    EXPECT_EQ(info.nPage, 10u);
    EXPECT_EQ(info.nMax, 100);  // the range read went back unchanged

    setBar(hwnd, SB_VERT, 40);  // the cache is empty again: reads ask the bar
    EXPECT_EQ(bar.GetPos(), 40);
}

} // namespace

namespace {

// Records the masks of the SBM_SETSCROLLINFO a scroll-bar control gets.
class MaskList : public MessageListener {
public:
    explicit MaskList(std::vector<UINT>& masks) : masks_(masks) {}
    // The lParam points to the sender's structure, so the mask is copied out during the call.
    void OnMessage(UINT message, WPARAM, LPARAM lParam) override {
        if (message == SBM_SETSCROLLINFO)
            masks_.push_back(reinterpret_cast<const SCROLLINFO*>(lParam)->fMask);
    }

private:
    std::vector<UINT>& masks_;
};

TEST_F(ApplicationTest, AScrollBarControlDrivesItsOwnBarOnceItExists) {
    Scroller window;
    ASSERT_TRUE(window.Create());
    // No WS_VISIBLE is passed, yet the control is expected to be shown after Create.
    ScrollBar control(&window, "", SBS_VERT, 0, 0, 0, 16, 100, 44);
    EXPECT_EQ(control.GetScrollBar().GetHandle(), nullptr);
    ASSERT_TRUE(control.Create());
    // Fetched after Create, when the bar has the control's handle; before that its handle is null.
    IScrollBar& bar = control.GetScrollBar();
    ASSERT_EQ(bar.GetHandle(), control.GetHandle());
    // Reads the control's own style bit. IsWindowVisible would also depend on whether the parent
    // is shown.
    auto shown = [&] { return (GetWindowLongW(control.GetHandle(), GWL_STYLE) & WS_VISIBLE) != 0; };
    EXPECT_TRUE(shown());
    EXPECT_TRUE(bar.IsControl());
    EXPECT_TRUE(bar.IsVertical());
    EXPECT_FALSE(bar.IsHorizontal());
    EXPECT_EQ(bar.GetId(), 44);

    // Written before the listener is set, so this message is not among the recorded masks.
    bar.SetRange(IScrollBar::Range(0, 50)).Update();
    std::vector<UINT> masks;
    control.SetListener(new MaskList(masks));
    IScrollBar::Range range;
    // Reading the range puts it in the cache, which is why the later Update sends it along with
    // the position.
    bar.GetRange(range);
    EXPECT_EQ(range, IScrollBar::Range(0, 50));
    bar.SetPos(7);
    EXPECT_EQ(bar.Update(), 7);
    // One message only, with both cached fields. The page was neither read nor set, so SIF_PAGE is
    // missing.
    EXPECT_EQ(masks, std::vector<UINT>{SIF_RANGE | SIF_POS});

    EXPECT_TRUE(bar.Hide());
    EXPECT_FALSE(shown());
    EXPECT_TRUE(bar.Show());
    EXPECT_TRUE(shown());

    // The bar of the window itself: horizontal for SB_HORZ.
    ScrollBarImp own(window.GetHandle(), SB_HORZ);
    // Built on the window's handle with SB_HORZ, so the same class now reports a window's bar and
    // not a control.
    EXPECT_TRUE(own.IsHorizontal());
    EXPECT_FALSE(own.IsControl());
}

} // namespace
