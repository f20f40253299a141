#pragma once
// TabControl: the framework object of a tab control ("SysTabControl32")
// that gives each tab a page, a TabForm covering the display area, on
// which windows are placed with SetPage. A click or TCM_SETCURSEL that
// changes the selection hides the old page and shows the new one (keyboard
// selection does not switch pages); resizing the tab control moves every
// page over the new display area. Pages are made lazily, one per tab, as
// framework children of the tab control's parent (or of the tab control
// without one), which owns and deletes them; the tab control only lists
// them. GUI thread only.

#include "tyx/Form.h"

#include <vector>

namespace tyx {

// A page: a frameless form in the parent's font with themed control
// backgrounds, made at once and hidden.
class TYX_API TabForm : public Form {
public:
    TabForm(Window* parent, int x, int y, int cx, int cy);
};

class TYX_API TabControl : public Control {
    TYX_DISPATCH_CLASS(TabControl)
public:
    // A new visible child of size 0 at 0, 0.
    TabControl(Window* parent, int id, DWORD style, Module* module = nullptr);
    TabControl(HWND hwnd, Application* application);

    const wchar_t* GetClassName() const override { return L"SysTabControl32"; }

    int GetCurSel() const;
    int GetItemCount() const;
    void AdjustRect(bool larger, RECT* rect) const;
    // The client rectangle without the tabs, in the tab control's client
    // coordinates.
    RECT GetDisplayRect() const;
    // The page of the tab, or null (also for an index outside the tabs).
    Window* GetPage(int index) const;
    // Places the window on the tab's page (made when the tab has none) at
    // the screen position it has now; a window without an HWND is created
    // first. Nothing for an index outside the tabs or a null window. 0.
    int SetPage(int index, Window* window);
    // Does nothing; for those who place windows on pages.
    virtual int PageHook(int index, Window* window);

    // --- Bindings ---------------------------------------------------------------------
    LRESULT OnSetCurSel(WPARAM index, LPARAM);
    void OnLButtonDown(UINT keys, POINT point);
    void OnSize(UINT type, SIZE size);

private:
    // Hides the old page and shows the new one; nothing when they are equal.
    void SwitchPage(int oldIndex, int newIndex);
    // The display area in the coordinates of the pages' parent.
    RECT PageRect() const;

    std::vector<Window*> pages_;
};

} // namespace tyx
