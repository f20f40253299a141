#pragma once
// DockMiniFrame: the small tool frame ("TYX:DockMiniFrame") a floating
// dockable lives in, owned by the docking frame. Its caption is the
// dockable's title; its system menu has no Maximize, Minimize or Restore,
// and Close is grayed unless the dockable has a close button (0x40) that is
// enabled. It sizes itself around the dockable (the dockable answers mode 8
// until the cursor crossed a sizing border, then 11 after a left or right
// one and 10 after a top or bottom one), sizes its corners along one axis
// only, starts the docking drag from a press on its caption instead of the
// system's move, hides its dockable when closed, and offers the keys the
// dockable leaves to the main frame's accelerators.
//
// A dockable is required: a frame built without one makes no window.
// Nothing throws. GUI thread only.

#include "tyx/DockBaseControlWrapper.h"
#include "tyx/ToolFrameWindow.h"

namespace tyx {

class TYX_API DockMiniFrame : public ToolFrameWindow, public DockBaseControlWrapper {
    TYX_DISPATCH_CLASS(DockMiniFrame)
public:
    // position: the top-left corner in the client coordinates of the
    // manager's frame.
    DockMiniFrame(Window* parent, const POINT* position, DockManager* manager, DockControlInterface* control);
    ~DockMiniFrame() override;

    // --- Window and frame -------------------------------------------------------------
    const wchar_t* GetClassName() const override;
    // False without a dockable.
    bool Create() override;
    void SetupWindow() override;
    bool PreTranslateMessage(MSG* msg) override;
    bool OnIdle(long count) override;
    LRESULT OnCommand(UINT id, HWND control, UINT code) override;
    // SW_SHOW when non-zero, else SW_HIDE; the dockable's bits stay. Serves both bases.
    BOOL ShowWindow(int command) override;

    // --- DockBaseControlWrapper ----------------------------------------------------
    void Detach() override;
    void SettingChanged(WPARAM wParam, const char* section) override;
    void ActiveChildChanged(Window* child, int state) override;
    Window* GetWindow() override { return this; }
    void CloseEnabledChanged() override;
    void MoveTo(int x, int y) override;
    RECT GetWindowRect() const override;
    int Show(bool show) override;
    int StartDrag() override;
    void FitToControl() override;

    // --- Metrics -------------------------------------------------------------------------
    static int GetSmallIconWidth();
    static int CalcFrameWidth(const DockControlInterface* control);
    static int CalcFrameHeight(const DockControlInterface* control);
    int GetFrameWidth() const { return CalcFrameWidth(GetControl()); }
    int GetFrameHeight() const { return CalcFrameHeight(GetControl()); }

    // --- Own operations -----------------------------------------------------------------
    // 3 before any border was crossed, 0 left or right, 1 top or bottom.
    int GetSizingEdge() const { return sizingEdge_; }
    void UpdateCloseItem(int enable);
    void CalcFrameSize(SIZE window, SIZE* out);
    void CentreControl(const SIZE* frameSize);

    // --- Bindings ---------------------------------------------------------------------------
    void OnWindowPosChanging(WINDOWPOS* position);
    BOOL OnSetCursor(HWND window, UINT hitTest, UINT mouseMessage);
    void OnClose();
    BOOL OnNcActivate(BOOL active);
    void OnShowWindow(BOOL shown, UINT status);
    void OnNcButtonDown(UINT hitTest, POINT point);
    void OnButtonDown(UINT keys, POINT point);
    int OnMouseActivate(HWND topLevel, UINT hitTest, UINT mouseMessage);
    UINT OnNcHitTest(POINT point);
    void OnSetFocus(HWND previous);

private:
    void TrimSystemMenu();
    void PassSizeToControl(const SIZE* size);
    void PressAt(POINT screen);

    POINT position_;
    SIZE lastSize_{};
    int sizingEdge_ = 3;
};

} // namespace tyx
