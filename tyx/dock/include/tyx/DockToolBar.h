#pragma once
// DockToolBar: a tool bar that docks on any side of a frame or floats. Its
// size follows from its buttons: one row on the top and bottom bars, one
// column on the left and right bars and when floating (the wrappable style
// lets the control wrap its buttons to match). The available size a
// wrapper offers is not used: a docked tool bar is always exactly as large
// as its buttons in the current orientation.
//
// It keeps the tool bar's class identity (class token, message table and
// window class). The owner constructs, adds (DockManager::AddControl) and
// deletes it; the area that takes it creates its window. GUI thread only.

#include "tyx/DockControl.h"
#include "tyx/ToolBar.h"

namespace tyx {

class TYX_API DockToolBar : public ToolBar, public DockControlInterface {
public:
    // The tool bar's style gains TBSTYLE_WRAPABLE and TBSTYLE_FLAT and loses
    // WS_VISIBLE: the area shows it once it is placed.
    DockToolBar(Window* parent, int id, DWORD style, Application* application = nullptr);
    ~DockToolBar() override;

    // --- DockControlInterface ----------------------------------------------------------
    // Modes (compared as unsigned 16-bit): 6 and 7 collapsed across the
    // bar (0 high, 0 wide), 8, 10 and 11 the current window size, 12 one
    // row, 13 one column, 0 to 5 and 9 the layout of the current side;
    // above 13 out is left as it is.
    void CalcSize(const SIZE* available, SIZE* out, int mode) override;
    // The window rectangle (screen coordinates).
    void GetSize(RECT* out) const override;
    void SetPosition(const POINT* position, bool show) override;
    void SetSize(const SIZE* size, bool show) override;
    // The button face.
    COLORREF GetBackgroundColor() const override;
    // The tool bar's idle pass (button enabling at count 0); false.
    bool OnIdle(int count) override;
    bool IsCreated() const override;
    bool Create() override;
    void Show(bool show) override;
    // Sized for the new side and shown.
    void SetDockState(int previousSide) override;
    // The background colour becomes the button face again.
    void RefreshBackground(WPARAM wParam, const char* section) override;
    using ToolBar::OnIdle;
    using Window::Show;

    // --- Layout ----------------------------------------------------------------------------
    // The layout of the current side, shown, at the window's place.
    void AdaptToSide();
    // Top and bottom: a row; left, right and floating: a column; before
    // the tool bar is in an area (side 0) out is left as it is.
    void CalcLayoutSize(SIZE* out);
    // The widths of all items side by side, the height of the highest
    // button (separators do not count); (0, 0) without buttons.
    void CalcRowSize(SIZE* out);
    // The heights of all items one below the other, the width of the widest
    // item; (0, 0) without buttons.
    void CalcColumnSize(SIZE* out);

private:
    SIZE WindowSize() const;
};

} // namespace tyx
