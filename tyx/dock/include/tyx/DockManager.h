#pragma once
// DockManager: the docking system's entry point for one frame window. The
// frame's owner creates it, attaches it to the frame window once that
// exists, and adds the dockables through it with their command ids (which
// are also the ids of their bars-menu items and of the frame's show and
// hide commands). The manager keeps the table of the five areas, indexed
// top, right, bottom, left, floating, and reaches every area only through
// DockControlContainer; it forwards the frame's setting changes to them,
// keeps the bars menu and asks the frame to lay itself out again whenever
// the docked layout changed (DOCKM_RELAYOUT). The frame answers that by
// taking its client rectangle, removing its own strips, calling LayoutAreas
// and placing its client in what is left.
//
// Attaching installs a WH_CALLWNDPROC hook for the thread that reports the
// frame's WM_NCACTIVATE and WM_SETTINGCHANGE and, whenever the focus goes
// into the frame, keeps the windows it owns in front of it
// (FrameWindow::KeepOwnedInFront); one process-wide pointer
// names the manager the hook reports to (the last one attached), so one
// manager is attached at a time. The hook always passes every message on.
//
// Ownership: the manager owns its bars menu and its menu entries; it ends
// its areas through DockControlContainer::DestroyArea. It owns neither the
// frame nor the dockables. Failures are false, 0, 32 or null. GUI thread only.

#include "tyx/DockControl.h"

namespace tyx {

class Application;
class DockAction;
class DockBarMenu;
class MenuEntryCollection;

class TYX_API DockManager {
public:
    static constexpr int kAreaCount = 5;

    // Detached: no frame, no areas; sides is the set of area flags the
    // frame is meant to have (kDockAllAreas for all five).
    DockManager(Application* application, unsigned sides);
    // Every area lets go of its wrappers, then the manager detaches.
    virtual ~DockManager();
    DockManager(const DockManager&) = delete;
    DockManager& operator=(const DockManager&) = delete;

    // --- What subclasses override ----------------------------------------------------
    // True at the first area whose dockables take the message.
    virtual bool PreTranslateMessage(MSG* msg);
    virtual bool ToggleBar(short id);
    // The hook's report of a message to the frame; 0.
    virtual LRESULT OnFrameMessage(int code, WPARAM wParam, const CWPSTRUCT* message);
    // Every area, then a relayout.
    virtual void OnSettingChange(WPARAM wParam, const char* section);

    // --- Attachment ----------------------------------------------------------------
    // A frame: hooks the thread (nothing when attached already). Null: ends
    // the areas and removes the hook.
    void Attach(Window* frame);
    Window* GetFrame() const { return frame_; }
    unsigned GetSides() const { return sides_; }
    Application* GetApplication() const { return application_; }

    // --- Areas ---------------------------------------------------------------------
    // 1 -> 0, 4 -> 1, 8 -> 2, 2 -> 3, 16 -> 4, anything else -1.
    static int SideToIndex(int areaFlag);
    // 1 -> 1, 2 -> 8, 4 -> 2, 8 -> 4; 32 for every other value (16 too).
    static int AreaFlagToSideCode(int areaFlag);
    // 1 -> 1, 2 -> 4, 4 -> 8, 8 -> 2, 16 -> 16; 0 for every other code.
    static int SideCodeToAreaFlag(int sideCode);
    // Null for anything but 1, 2, 4, 8 and 16, and for an area not made.
    DockControlContainer* GetArea(int areaFlag) const;
    // Puts an area into the table (null empties the entry); the manager
    // ends it like its own. For areas made outside the manager, as tests do.
    void SetArea(int areaFlag, DockControlContainer* area);
    // The window of the first area that has one, else the frame.
    Window* GetOwnerWindow() const;
    // The frame's client area in screen coordinates less the four bars.
    RECT GetFreeRect() const;
    // Empties the first count entries of the table.
    void ClearAreas(int count);
    // Empties the entry that holds the area (a dock bar going away).
    void RemoveArea(DockControlContainer* area);

    // --- Dockables -----------------------------------------------------------------
    // Sets the dockable's side and manager and has the area insert it at a
    // lane position, or floating at a point of the frame's client area; its
    // bars-menu entry is added when that worked. False without the area.
    bool AddControl(int areaFlag, DockControlInterface* control, int x, int y);
    bool AddMenuEntry(DockControlInterface* control);
    // The first area that held it removes it; then its menu entry goes.
    int RemoveControl(DockControlInterface* control);
    bool RemoveMenuEntry(DockControlInterface* control);
    // By command id: the areas in table order until one did it.
    bool IsBarVisible(short id);
    bool ShowBar(short id);
    bool HideBar(short id);
    bool UpdateBar(short id);
    // Whether no area has a dockable with the id.
    bool IsIdFree(short id);
    void HideFloatingWindows();
    void ShowFloatingWindows();
    void ForgetWrapper(DockBaseControlWrapper* wrapper);
    int PurgeReleased(int areaFlag);
    void ControlChanged(DockBaseControlWrapper* wrapper, int areaFlag, int how);
    void DetachAll();

    // --- Broadcasts to the areas -------------------------------------------------
    bool QueryCloseAll(unsigned code, ULONG_PTR data);
    void NotifyCloseAll(unsigned code, ULONG_PTR data);
    // The MDI client's report of a new active child; then a relayout.
    void ActiveChildChanged(Window* child, int state);
    // Top, bottom, right, left, floating: each bar takes its strip off the
    // rectangle, so the side bars span only what the others left.
    void LayoutAreas(RECT* available, int mode);
    // DOCKM_RELAYOUT to the frame.
    void RequestLayout();

    // --- Drag and drop --------------------------------------------------------------
    // The drag side code of the first area in the mask (drag side codes)
    // that the rectangle hits, in the order top, right, bottom, left,
    // floating; 32 when none.
    int HitTestAreas(const RECT* dragRect, int mask);
    bool HitTestSide(const RECT* dragRect, int sideCode);
    // The start area's drag side code while the cursor is in its rectangle,
    // else 32.
    int HitTestStartArea(const POINT* cursor, int areaFlag);
    // Hands the dockable to the area of the code; on success the old area
    // purges its released wrapper and the frame lays out again.
    bool DropControl(DockControlInterface* control, const POINT* cursor, const RECT* dragRect, int sideCode);
    // Floats the dockable at the cursor.
    void FloatControl(int unused, DockControlInterface* control);
    // Runs the drag of a dockable pressed in the start area (an area
    // flag) at the cursor (screen), offset inside its window; the inner-row
    // flag says its wrapper reaches the bar's inner edge. The drag's result.
    virtual int StartDrag(int startArea, DockControlInterface* control, const POINT* cursor, const POINT* offset,
                          int innerRow);
    DockAction* GetAction() const { return action_; }

    // --- Bars menu and frame state ----------------------------------------------
    // Shows the bars menu at the screen point, owned by GetOwnerWindow.
    void TrackBarMenu(const POINT* screenPoint);
    DockBarMenu* GetBarMenu() const { return barMenu_; }
    MenuEntryCollection* GetMenuEntries() const { return menuEntries_; }
    int SetFrameActive(int active);
    bool IsFrameActive() const { return frameActive_ != 0; }

    // The thread's WH_CALLWNDPROC hook.
    static LRESULT CALLBACK CallWndProcHook(int code, WPARAM wParam, LPARAM lParam);

private:
    // A dock bar for each side of the frame's set, and the floating area.
    void CreateAreas();
    void DestroyAreas();

    Window* frame_ = nullptr;
    DockControlContainer* areas_[kAreaCount] = {};
    unsigned sides_;
    DockBarMenu* barMenu_ = nullptr;
    Application* application_;
    int frameActive_ = 0;
    MenuEntryCollection* menuEntries_ = nullptr;
    HHOOK hook_ = nullptr;
    DockAction* action_ = nullptr;
    // Entries CreateAreas filled; SetArea ends such an area when it replaces it.
    bool made_[kAreaCount] = {};
};

} // namespace tyx
