#pragma once
// DockBar: the dock area along one edge of a docking frame ("TYX:DockBar"),
// a child window of the frame made by the dock manager for each side it
// has. It holds the docked wrappers in lanes arranged by its DockLayouter,
// takes its strip of the frame's client area when the frame lays itself
// out (a side bar's window is 2 pixels narrower than its lanes), paints a
// 2-pixel etched line on its outer edge in its non-client area (both ends
// for the side bars), answers where a dragged dockable would land, and
// shows the bars menu on a right click.
//
// A hidden dockable's wrapper waits in the hidden list and goes back to
// its place when shown. The bar owns its lanes and its layouter, not the
// wrappers' dockables. Nothing throws. GUI thread only.

#include "tyx/DockLayouter.h"
#include "tyx/Window.h"

namespace tyx {

class TYX_API DockBar : public Window, public DockControlContainer, public DockLayoutBar {
    TYX_DISPATCH_CLASS(DockBar)
public:
    DockBar(Window* frame, DockManager* manager, int side);
    ~DockBar() override;

    // --- Window -------------------------------------------------------------------------
    const wchar_t* GetClassName() const override;
    void SetupWindow() override;
    bool OnIdle(long count) override;
    LRESULT OnCommand(UINT id, HWND control, UINT code) override;

    // --- DockControlContainer --------------------------------------------------------
    bool IsControlVisible(short id) override;
    bool UpdateControl(short id) override;
    bool ShowControl(short id) override;
    bool HideControl(short id) override;
    void HideWindows() override {}
    void ShowWindows() override {}
    void NotifyClose(unsigned code, ULONG_PTR data) override;
    bool QueryClose(unsigned code, ULONG_PTR data) override;
    bool PreTranslateMessage(const MSG* msg) override;
    void ActiveChildChanged(Window* child, int state) override;
    void Layout(RECT* available, int mode) override;
    void SettingChanged(WPARAM wParam, const char* section) override;
    void ControlChanged(DockBaseControlWrapper* wrapper, int how) override;
    void SetFlags(int flags) override { layoutFlags_ = flags; }
    int GetFlags() override { return layoutFlags_; }
    void AddFlags(int flags) override { layoutFlags_ |= flags; }
    void RemoveFlags(int flags) override { layoutFlags_ &= ~flags; }
    bool InsertControl(DockControlInterface* control, int x, int y) override;
    bool RemoveControl(DockControlInterface* control) override;
    bool PurgeReleased() override;
    void DetachAll() override;
    bool ForgetWrapper(DockBaseControlWrapper* wrapper) override;
    bool ToggleControl(short id) override;
    bool IsIdFree(short id) override;
    bool HitTest(const RECT* dragRect) override;
    bool Drop(DockControlInterface* control, const POINT* cursor, const RECT* dragRect, int sideCode,
              Window* frame) override;
    RECT GetRect() const override;
    Window* GetWindow() const override { return const_cast<DockBar*>(this); }
    // The window stays with the frame; the bar and its wrappers let go of
    // the manager, which may go before the frame does.
    void DestroyArea() override { DetachAll(); }

    // --- DockLayoutBar ---------------------------------------------------------------------
    int GetSide() const override { return side_; }
    bool TestSideFlag1() const override { return (layoutFlags_ & 1) != 0; }
    int GetWidestWidth() const override { return widestWidth_; }

    // --- Own operations -------------------------------------------------------------------
    DockManager* GetManager() const { return manager_; }
    DockLanes& GetLanes() { return lanes_; }
    const std::vector<DockBaseControlWrapper*>& GetHidden() const { return hidden_; }
    DockLayouter* GetLayouter() const { return layouter_; }
    void RequestLayout();
    // 16 inside the bar, else the edges the rectangle crosses: 1 top,
    // 2 right, 4 bottom, 8 left.
    int EdgeFlags(const RECT& dragRect) const;
    POINT HitPosition(DockControlInterface* control, POINT cursor, const RECT& dragRect, int edgeFlags,
                      BarHittestInfo* info);
    POINT FindControl(const DockControlInterface* control) const;
    // Whether the window reaches the bar's edge toward the frame's client.
    bool IsInnerWrapper(const Window* window) const;
    void AdoptControl(DockControlInterface* control, Window* wrapper);
    void RepositionWrappers(UINT flags);
    void PlaceInRect(RECT* available);

    // --- Bindings ---------------------------------------------------------------------------
    void OnNcPaint(HRGN region);
    void OnNcCalcSize(BOOL calcValid, RECT* rect);
    int OnMouseActivate(HWND topLevel, UINT hitTest, UINT mouseMessage);
    void OnRButtonDown(UINT keys, POINT point);
    void OnDrawItem(UINT id, DRAWITEMSTRUCT* item);
    void OnMeasureItem(UINT id, MEASUREITEMSTRUCT* item);
    void OnSize(UINT type, SIZE size);

private:
    DockBaseControlWrapper* FindWrapper(short id, bool inHidden) const;
    // A new wrapper of this bar for the dockable, its window made.
    DockBaseControlWrapper* MakeWrapper(DockControlInterface* control);
    bool RemoveWrapper(DockBaseControlWrapper* wrapper);

    int side_;
    int layoutFlags_ = 0;
    DockManager* manager_;
    DockLanes lanes_;
    std::vector<DockBaseControlWrapper*> hidden_;
    DockLayouter* layouter_;
    int widestWidth_ = 0;
};

} // namespace tyx
