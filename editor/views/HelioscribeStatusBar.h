#pragma once
// The framework status bar as the editor uses it: it hosts child controls
// in its panes (the task progress and cancel button of the main frame) and
// passes what they report on to the window that owns the bar. Scroll and
// notify messages go to the parent as they are; a command from a control
// is posted to the parent as a plain command (no control handle), so the
// parent handles it like a menu command. The bar has a size grip.
//
// Ownership and threads as StatusBar.

#include "tyx/StatusBar.h"

class HelioscribeStatusBar : public tyx::StatusBar {
    TYX_DISPATCH_CLASS(HelioscribeStatusBar)
public:
    // The height is raised to the framework's least status-bar height.
    HelioscribeStatusBar(tyx::Window* parent, int id, int height);

    // From a control, with a parent: WM_COMMAND (id, 0) posted to the
    // parent. Commands without a control are not passed on. 0.
    LRESULT OnCommand(UINT id, HWND control, UINT code) override;

    LRESULT OnHScroll(WPARAM wParam, LPARAM lParam) { return Forward(WM_HSCROLL, wParam, lParam); }
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam) { return Forward(WM_NOTIFY, wParam, lParam); }
    void OnDrawItem(UINT, DRAWITEMSTRUCT*) {}
    HBRUSH OnCtlColor(HDC, HWND, UINT) { return nullptr; }

private:
    // The parent's answer; 0 without a parent window.
    LRESULT Forward(UINT message, WPARAM wParam, LPARAM lParam);
};
