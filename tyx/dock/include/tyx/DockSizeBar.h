#pragma once
// DockSizeBar: the 7-pixel splitter strip along a docked pane's inner edge
// (below a top pane, above a bottom pane, right of a left pane, left of a
// right pane) with which the user changes the pane's extent across its bar.
// While the drag runs it moves no window: it draws an inverted 4-pixel
// outline of the pane's future rectangle on the screen, lets the wrapper
// check each mouse step with the dockable (a step it does not take exactly
// changes nothing), keeps the accepted size in the wrapper's layout
// rectangle, and resizes the wrapper window once, at the button's release
// or the capture's loss. The wrapper places and shows it. GUI thread only.

#include "tyx/Window.h"

namespace tyx {

class Brush;
class DockControlWrapper;

class TYX_API DockSizeBar : public Window {
    TYX_DISPATCH_CLASS(DockSizeBar)
public:
    static constexpr int kOutline = 4;

    explicit DockSizeBar(DockControlWrapper* wrapper);
    ~DockSizeBar() override;

    void SetupWindow() override;

    bool IsTracking() const { return tracking_ != 0; }
    RECT GetDragRect() const;
    RECT GetTrackRect() const { return dragRect_; }
    HCURSOR GetSizeCursor(bool upDown) const { return upDown ? upDownCursor_ : leftRightCursor_; }

    // Inverts the frame of thickness t on the screen; twice restores it.
    void DrawDragFrame(const RECT& rect, int thickness);
    // Erases the old outline and draws the new one in one inversion.
    void MoveDragFrame(const RECT& next, const RECT& previous);

    // --- Bindings ----------------------------------------------------------------------
    void OnPaint();
    void OnMouseMove(UINT keys, POINT point);
    BOOL OnSetCursor(HWND window, UINT hitTest, UINT mouseMessage);
    void OnLButtonDown(UINT keys, POINT point);
    void OnLButtonUp(UINT keys, POINT point);
    void EndTrack();
    void OnWindowPosChanging(WINDOWPOS* position);
    void OnWindowPosChanged(WINDOWPOS* position);

private:
    int Side() const;
    bool Collapsed() const;
    void BeginTrack();
    void Track(POINT point);
    void CreateCursors();

    HCURSOR leftRightCursor_ = nullptr;
    HCURSOR upDownCursor_ = nullptr;
    POINT lastPoint_{};
    int tracking_ = 0;
    DockControlWrapper* wrapper_;
    SIZE previousSize_{};
    Brush* patternBrush_ = nullptr;
    RECT dragRect_{};
};

} // namespace tyx
