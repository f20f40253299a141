/*
 * Passes messages from the bar's child controls on to the parent window and computes the pane
 * rectangles. Scroll and notify messages go through Forward, which waits for the parent's answer;
 * commands are posted and return at once. When fitting is on, the base layout is replaced by one
 * worked out on copies of the pane widths, so the panes keep their own widths for the next layout.
 */
#include "views/HelioscribeStatusBar.h"

#include "app/HelioscribeApp.h"

#include "tyx/Links.h"

#include <algorithm>

TYX_DISPATCH_TOKEN(HelioscribeStatusBar)

void* HelioscribeStatusBar::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : StatusBar::CastTo(token);
}

// The links are static because AddLink takes their addresses, which must outlive this call. Each
// holds a member function and no object.
void HelioscribeStatusBar::RegisterEvents() {
    static tyx::LinkParamL<HelioscribeStatusBar> scroll(&HelioscribeStatusBar::OnHScroll);
    static tyx::LinkParamL<HelioscribeStatusBar> notify(&HelioscribeStatusBar::OnNotify);
    static tyx::LinkDrawItemReflect<HelioscribeStatusBar> drawItem(&HelioscribeStatusBar::OnDrawItem);
    static tyx::LinkCtlColorReflect<HelioscribeStatusBar> ctlColor(&HelioscribeStatusBar::OnCtlColor);
    AddLink(WM_HSCROLL, &scroll);
    AddLink(WM_NOTIFY, &notify);
    AddLink(WM_DRAWITEM, &drawItem);
    AddLink(WM_CTLCOLOR, &ctlColor);
    StatusBar::RegisterEvents();
}

HelioscribeStatusBar::HelioscribeStatusBar(tyx::Window* parent, int id, int height)
    : StatusBar(parent, id, height, kGripStyle, tyx::currentApplication()) {}

LRESULT HelioscribeStatusBar::Forward(UINT message, WPARAM wParam, LPARAM lParam) {
    tyx::Window* parent = GetParent();
    if (!parent || !parent->tyx::Window::GetHandle()) return 0;
    return SendMessageW(parent->tyx::Window::GetHandle(), message, wParam, lParam);
}

LRESULT HelioscribeStatusBar::OnCommand(UINT id, HWND control, UINT) {
    tyx::Window* parent = GetParent();
    // Posting lets this handler return to the control before the parent acts, and the notification
    // code is dropped.
    if (control && parent && parent->tyx::Window::GetHandle())
        PostMessageW(parent->tyx::Window::GetHandle(), WM_COMMAND, id, 0);
    return 0;
}

void HelioscribeStatusBar::ComputePaneRects(std::vector<RECT>& rects, const RECT& client) const {
    StatusBar::ComputePaneRects(rects, client);
    if (!fitsPanes_ || rects.empty()) return;
    const size_t count = GetPaneCount();
    std::vector<PaneMetrics> metrics;
    std::vector<bool> shown(count, true);
    for (size_t i = 0; i < count; ++i) metrics.push_back(PaneMetrics{GetPaneAt(i)->GetWidth(), GetPaneAt(i)->GetStyle()});
    const bool grip = ShowsGrip();
    const int limit = int(client.right) - (grip ? int(kGripWidth) : 0);
    // The layout of the panes shown; true when none of them is cut.
    std::vector<RECT> laid;
    // Captures by reference, so each call sees the current shown flags and widths. laid has
    // entries for shown panes only, hence the separate index v.
    const auto lay = [&] {
        std::vector<PaneMetrics> visible;
        for (size_t i = 0; i < count; ++i)
            if (shown[i]) visible.push_back(metrics[i]);
        laid = LayoutPanes(client, visible, grip);
        bool whole = true;
        for (size_t i = 0, v = 0; i < count; ++i) {
            if (!shown[i]) continue;
            const RECT& r = laid[v++];
            // A stretching pane may be narrower than its nominal width without counting as cut.
            if (!(metrics[i].style & tyx::StatusPane::kStretch) && (r.right - r.left < metrics[i].width || r.right > limit))
                whole = false;
        }
        return whole;
    };
    if (lay()) return;
    // Shrinking first, by what the panes overrun the bar.
    int needed = kMargin - kGap;
    // Starting at minus one gap leaves none after the last pane: with margin and gap 2, widths 100
    // and 80 need 184.
    for (const PaneMetrics& m : metrics) needed += m.width + kGap;
    int excess = needed - limit;
    for (size_t i = 0; i < count && excess > 0; ++i) {
        const auto least = leastWidths_.find(GetPaneAt(i)->GetId());
        if (least == leastWidths_.end() || metrics[i].width <= least->second) continue;
        // Panes give way from the left: with an excess of 24, a pane of 100 with least width 85
        // gives 15 and leaves 9 to the next.
        const int by = std::min(excess, metrics[i].width - least->second);
        metrics[i].width -= by;
        excess -= by;
    }
    // Then whole panes from the right end, a picture (a pane without a
    // text) with the pane after it.
    for (size_t last = count; !lay() && last > 0;) {
        shown[--last] = false;
        // For picture, size, picture, cursor, one pass hides the cursor and its picture. The loop
        // condition then lays out again, so laid matches shown when the loop ends.
        if (last > 0 && !GetPaneAt(last - 1)->GetText()) shown[--last] = false;
    }
    // Hidden panes keep an empty rectangle at the end of the shown ones.
    int end = kMargin;
    for (size_t i = 0, v = 0; i < count; ++i) {
        if (shown[i]) {
            rects[i] = laid[v++];
            end = std::max<int>(end, rects[i].right);
        } else {
            rects[i] = RECT{0, client.top + 2, 0, client.bottom - 1};
        }
    }
    // Needs its own pass, since end is known only after the last shown pane.
    for (size_t i = 0; i < count; ++i)
        if (!shown[i]) rects[i].left = rects[i].right = std::min(end, limit);
}
