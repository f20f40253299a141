#pragma once
// DockControlWrapper: the child window of a dock bar that carries one
// docked dockable. It draws a thin 3D border, a gripper and, when the
// dockable asks for them, a close and an expand button; it owns a size bar
// that changes the pane's extent across the bar; it starts the drag when
// the left button is held still on it (timer 8711, 120 ms), floats the
// dockable on a double click (0x10 with 0x2000), shows the bars menu on a
// right click, and turns every size change of its window into a size for
// the dockable and back (the dockable has the last word, CalcSize).
//
// Geometry. Decorations stand in a strip before the dockable: a column at
// the left on a horizontal side (top, bottom), a row at the top on a
// vertical side (left, right). DockWrapperGeometry gives every number as a
// function of side and capability flags; the wrapper asks it with its
// dockable's side and flags and its window size. Without a dockable the
// positions are (0, 0).
//
// The bar is set (SetBar) before the window is created; the wrapper reads
// the bar's client size without a test. It owns its buttons, size bar and
// tool tip; neither its dockable nor its bar. Nothing throws. GUI thread only.

#include "tyx/DockBaseControlWrapper.h"
#include "tyx/WideString.h"
#include "tyx/Window.h"

namespace tyx {

class Dc;
class DockBar;
class DockCloseButton;
class DockExpandButton;
class DockSizeBar;

struct TYX_API DockWrapperGeometry {
    static constexpr int kBorder = 1;
    static constexpr int kGap = 2;
    static constexpr int kGripper = 7;
    static constexpr int kButton = 12;
    static constexpr int kButtonStep = 14;
    static constexpr int kSizeBar = 7;
    static constexpr int kDotPitch = 4;

    static bool HasButton(unsigned flags);
    static int ButtonCount(unsigned flags);
    // Strip depth: 16 with a button, 11 with a gripper only, 3 without.
    static int StripDepth(unsigned flags);
    // What a wrapper adds around its dockable for a set of side bits: with
    // a bit of 9 the width runs along the strip, with a bit of 6 across;
    // with neither (floating) 1.
    static int ExtraWidth(unsigned flags, int sides);
    static int ExtraHeight(unsigned flags, int sides);
    static POINT ClientOffset(int side, unsigned flags);
    // The strip dimension only: 16, 11 or 4; the other is height (or 0).
    static SIZE MinimumSize(int side, unsigned flags, int height);
    static POINT CloseButtonOrigin(int side, unsigned flags, SIZE window);
    static POINT ExpandButtonOrigin(int side, unsigned flags, SIZE window);
    static POINT GripperOrigin(int side, unsigned flags);
    static SIZE GripperSize(int side, unsigned flags, SIZE window);
    static POINT SizeBarOrigin(int side, SIZE window);
    static SIZE SizeBarSize(int side, SIZE window);
    // The dots of a gripper of the length: their count and where the first
    // starts from the origin.
    static int DotCount(int length) { return length / kDotPitch; }
    static int FirstDot(int length) { return (length - kDotPitch * DotCount(length) + kDotPitch) / 2; }
};

class TYX_API DockControlWrapper : public Window, public DockBaseControlWrapper {
    TYX_DISPATCH_CLASS(DockControlWrapper)
public:
    static constexpr UINT_PTR kHoldTimer = 8711;
    static constexpr UINT kHoldDelay = 120;
    static constexpr int kCloseId = 32466;
    static constexpr int kExpandId = 32465;

    DockControlWrapper(Window* parent, DockControlInterface* control);
    ~DockControlWrapper() override;

    // --- Window -------------------------------------------------------------------------
    const wchar_t* GetClassName() const override;
    void SetupWindow() override;
    // Forgets the tool tip, which the system destroys with the window.
    void OnDestroyed(WPARAM wParam, LPARAM lParam) override;
    // Visibility goes through Show: nothing, 0. Serves both bases.
    BOOL ShowWindow(int command) override;

    // --- DockBaseControlWrapper ----------------------------------------------------
    void UpdateSize() override;
    int GetWidth() const override;
    int GetHeight() const override;
    int GetTop() const override;
    int GetLeft() const override;
    void MoveTo(int x, int y) override;
    void SetHeight(int height) override;
    void SetWidth(int width) override;
    RECT GetRect() const override;
    RECT GetWindowRect() const override;
    int FitToHeight(int height) override;
    int FitToWidth(int width) override;
    int Show(bool show) override;
    void SettingChanged(WPARAM wParam, const char* section) override;
    void ActiveChildChanged(Window* child, int state) override;
    // A press on the source window (its client point) as a press on the wrapper.
    void ForwardMouseDown(Window* source, MSG* msg) override;
    void Detach() override;
    Window* GetWindow() override { return this; }
    void ExpandEnabledChanged() override;
    int StartDrag() override;

    // --- Own operations ----------------------------------------------------------------
    void SetBar(DockBar* bar) { bar_ = bar; }
    DockBar* GetBar() const { return bar_; }
    void RequestLayout();
    void UpdateButtons();
    void ToggleExpanded();
    void ToggleShow();
    void AddToolTip();
    POINT GetPressPoint() const { return pressPoint_; }
    SIZE GetSavedSize() const { return savedSize_; }
    DockCloseButton* GetCloseButton() const { return closeButton_; }
    DockExpandButton* GetExpandButton() const { return expandButton_; }
    DockSizeBar* GetSizeBar() const { return sizeBar_; }
    HWND GetToolTip() const { return toolTip_; }
    // The size bar's drag: a step's size into the layout rectangle (no
    // window moves), and the window to that rectangle at the end.
    void ApplySize(const SIZE* size);
    void ResizeWindowToRect();
    // A size-bar step across the bar: the pane's new size and its fixed
    // corner (screen), or 0 when the dockable does not take the step exactly.
    int ResizeBy(int delta, SIZE* size, POINT* anchor);

    // --- Geometry of this wrapper ------------------------------------------------------
    static int CalcExtraWidth(const DockControlInterface* control, int sides);
    static int CalcExtraHeight(const DockControlInterface* control, int sides);
    int GetExtraWidth() const;
    int GetExtraHeight() const;
    POINT GetClientOffset() const;
    SIZE GetMinimumSize() const;
    POINT GetGripperOrigin() const;
    SIZE GetGripperSize() const;
    POINT GetCloseButtonOrigin() const;
    POINT GetExpandButtonOrigin() const;
    POINT GetSizeBarOrigin() const;
    SIZE GetSizeBarSize() const;
    void ClampToMinimum(SIZE* size) const;
    int GetBarAvailableWidth() const;
    int GetBarAvailableHeight() const;
    void CalcWrapperSize(SIZE requested, SIZE* out);
    void RecalcSize();

    // --- Bindings ---------------------------------------------------------------------------
    void OnWindowPosChanging(WINDOWPOS* position);
    void OnWindowPosChanged(WINDOWPOS* position);
    void OnPaint();
    void OnRButtonDown(UINT keys, POINT point);
    void OnLButtonDown(UINT keys, POINT point);
    void OnLButtonUp(UINT keys, POINT point);
    void OnLButtonDblClk(UINT keys, POINT point);
    void OnDrawItem(UINT id, DRAWITEMSTRUCT* item);
    void OnCloseClicked();
    void OnExpandClicked();
    void OnShowWindow(BOOL shown, UINT status);
    void OnTimer(UINT_PTR id);
    int OnToolTipText(UINT id, NMHDR* header);

    // Border, gripper and title of the client rectangle.
    void Draw(Dc& dc, const RECT& client);
    // Where the dockable's title goes: on a left or right side the row of
    // the decoration strip from the gripper's start to the buttons, the
    // gripper's dots following the text; empty on the other sides (their
    // strip is a column) and for a strip too low for text.
    static RECT TitleRect(int side, unsigned flags, SIZE window);
    // The dockable's title as drawn: its wide title, else its title.
    static WideString TitleText(const DockControlInterface& control);

private:
    int Side() const;
    unsigned Flags() const;
    SIZE WindowSize() const;
    void PassSizeToControl(const SIZE* size);
    // The size the dockable takes for the available size in mode 0 or 1,
    // into the layout rectangle; (0, 0) when it may not be fitted now.
    SIZE FitToLength(SIZE available, int mode);
    void PlaceControl();
    void PlaceSizeBar();
    void PlaceButton(Window* button, unsigned flag, POINT origin);
    void PlaceButtonsHorizontalSide();
    void PlaceButtonsVerticalSide();
    void ArrangeChildren(SIZE size);
    void InvalidateBorders(SIZE size, bool force);
    void InvalidateDecorations(SIZE size, bool force);
    void ApplyExpanded(int expanded);
    void FloatOnDoubleClick();
    void DrawBorder(Dc& dc, const RECT& client);
    void DrawGripper(Dc& dc, const RECT& client);
    void DrawTitle(Dc& dc, const RECT& client);

    RECT layout_{};
    int borderEdges_ = 15;
    DockCloseButton* closeButton_ = nullptr;
    DockExpandButton* expandButton_ = nullptr;
    DockBar* bar_ = nullptr;
    SIZE previousSize_{};
    DockSizeBar* sizeBar_ = nullptr;
    SIZE savedSize_{};
    POINT pressPoint_{};
    HWND toolTip_ = nullptr;
};

} // namespace tyx
