#pragma once
// The framework status bar as the editor uses it: it hosts child controls
// in its panes (the task progress and cancel button of the main frame) and
// passes what they report on to the window that owns the bar. Scroll and
// notify messages go to the parent as they are; a command from a control
// is posted to the parent as a plain command (no control handle), so the
// parent handles it like a menu command. The bar has a size grip.
//
// A bar asked to fit its panes (the image frame's strip) never cuts one:
// when the panes are wider than the bar, panes given a least width shrink
// towards it first, then panes go whole from the right end, a picture
// together with the pane it stands before; a hidden control pane hides
// its control.
//
// Ownership and threads as StatusBar.

#include "tyx/StatusBar.h"

#include <map>
#include <vector>

class HelioscribeStatusBar : public tyx::StatusBar {
    TYX_DISPATCH_CLASS(HelioscribeStatusBar)
public:
    // The height is raised to the framework's least status-bar height.
    HelioscribeStatusBar(tyx::Window* parent, int id, int height);

    // From a control, with a parent: WM_COMMAND (id, 0) posted to the
    // parent. Commands without a control are not passed on. 0.
    LRESULT OnCommand(UINT id, HWND control, UINT code) override;

    // Off at construction.
    void SetFitsPanes(bool fits) { fitsPanes_ = fits; }
    // The least width the fitting may shrink the pane with the id to.
    void SetLeastPaneWidth(int id, int width) { leastWidths_[id] = width; }
    // The framework's layout, fitted to the bar when asked for.
    void ComputePaneRects(std::vector<RECT>& rects, const RECT& client) const override;

    LRESULT OnHScroll(WPARAM wParam, LPARAM lParam) { return Forward(WM_HSCROLL, wParam, lParam); }
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) { return Forward(WM_NOTIFY, wParam, lParam); }
    void OnDrawItem(UINT, DRAWITEMSTRUCT*) {}
    HBRUSH OnCtlColor(HDC, HWND, UINT) { return nullptr; }

private:
    // The parent's answer; 0 without a parent window.
    LRESULT Forward(UINT message, WPARAM wParam, LPARAM lParam);

    bool fitsPanes_ = false;
    std::map<int, int> leastWidths_;
};
