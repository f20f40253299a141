#pragma once
// The two interfaces that hold the docking system together, and its two
// numberings of the places a dockable can be.
//
// DockControlInterface is the mix-in base of every dockable (a dockable
// dialog, tool bar or menu bar, next to its window class): its docking
// properties (capabilities, shown state, side, command id, titles) and the
// operations through which the areas, the wrappers and the drag size,
// place, create, show and notify it. A dockable never sits in an area by
// itself: the area carries it in a wrapper (DockBaseControlWrapper) and
// reparents its window into the wrapper's.
//
// DockControlContainer is what the dock manager knows of each of its five
// areas (the dock bars along the four edges and the floating container); it
// drives every area only through this interface.
//
// Places. Area flags (stored in dockables, bars and manager calls) can be
// or-ed into a set; drag side codes are what hit tests and the drag answer:
//
//   place     area flag  drag side code  area index
//   top           1            1             0
//   right         4            2             1
//   bottom        8            4             2
//   left          2            8             3
//   floating     16           16             4
//   nowhere       -           32             -
//
// Ownership: whoever creates a dockable owns it and it outlives its
// wrappers; destroying either side of the dockable-wrapper link clears the
// other's pointer. The manager and the wrapper pointers are not owned.
// Nothing here throws: failure is false, 0, null, 32 or (-1, -1). GUI
// thread only.

#include "tyx/Lifetime.h"
#include "tyx/String.h"
#include "tyx/WideString.h"

namespace tyx {

class DockBaseControlWrapper;
class DockManager;
class Window;

// The docked layout changed: sent (wParam 0, lParam 0) to the docking frame,
// which lays out its areas and its client again; the answer is not used.
constexpr UINT DOCKM_RELAYOUT = 0x7ED3;

// Area flags.
enum DockArea : int {
    kDockTop = 1,
    kDockLeft = 2,
    kDockRight = 4,
    kDockBottom = 8,
    kDockFloating = 16,
    kDockAllAreas = 31,
};

// Drag side codes.
enum DockSideCode : int {
    kSideTop = 1,
    kSideRight = 2,
    kSideBottom = 4,
    kSideLeft = 8,
    kSideFloating = 16,
    kSideNowhere = 32,
};

class TYX_API DockControlInterface {
public:
    // Capability bits (GetFlags), set by the dockable's owner before it is
    // added. An editor pane sets everything but kExpandButton (0x3F7F).
    enum Capability : unsigned {
        kSizable = 0x1,          // a docked wrapper may fit it to a lane's length
        kKeepsLength = 0x2,      // its length is the least it needs in a lane (else 20)
        kDockTopAllowed = 0x4,
        kDockBottomAllowed = 0x8,
        kFloatAllowed = 0x10,
        kDraggable = 0x20,
        kCloseButton = 0x40,
        kExpandButton = 0x80,
        kOwnLane = 0x100,        // a dock bar gives it a lane of its own
        kFrameSizing = 0x200,
        kDockLeftAllowed = 0x400,
        kDockRightAllowed = 0x800,
        kToolTip = 0x1000,
        kDoubleClickFloats = 0x2000,  // together with kFloatAllowed
    };
    // State bits (GetState): bit 0 is set by the wrappers' Show; the docked
    // wrapper sets the other two while it resizes or collapses the dockable.
    enum State : unsigned {
        kShown = 0x1,
        kResizing = 0x2,
        kCollapsed = 0x4,
    };

    // Flags 0, shown, side 0, expanded, close and expand enabled, command
    // id -1, no manager, wrapper or command target, empty titles.
    DockControlInterface();
    // A wrapper that still carries the dockable is left without one.
    virtual ~DockControlInterface();
    DockControlInterface(const DockControlInterface&) = delete;
    DockControlInterface& operator=(const DockControlInterface&) = delete;

    // --- What dockables implement ------------------------------------------------
    // The size the dockable wants for the available size; mode 12 in a
    // horizontal lane, 13 in a vertical one, the others the wrappers'.
    virtual void CalcSize(const SIZE* available, SIZE* out, int mode) = 0;
    // The dockable's window rectangle in screen coordinates.
    virtual void GetSize(RECT* out) const = 0;
    virtual void SetPosition(const POINT* position, bool show) = 0;
    virtual void SetSize(const SIZE* size, bool show) = 0;
    virtual bool IsCreated() const = 0;
    virtual bool Create() = 0;
    virtual void Show(bool show) = 0;
    // Called by an area that took the dockable, after its side changed.
    virtual void SetDockState(int previousSide) {}
    // The dockable's own pre-translation, asked by the manager through the
    // areas; false. It takes a const message so that it stays apart from
    // Window::PreTranslateMessage of a dockable that is a window (whose
    // answer may itself ask the frame, and so the manager).
    virtual bool PreTranslateMessage(const MSG* msg) { return false; }
    virtual void RefreshBackground(WPARAM wParam, const char* section) {}
    virtual void ActiveChildChanged(Window* child, int state) {}
    virtual COLORREF GetBackgroundColor() const = 0;
    virtual bool OnIdle(int count) = 0;
    virtual void ForgetManager() { manager_ = nullptr; }
    virtual bool QueryClose(unsigned code, ULONG_PTR data) { return true; }
    virtual void NotifyClose(unsigned code, ULONG_PTR data) {}
    // Passes a press on the dockable's body to its wrapper, so that a
    // docked wrapper can start a drag from there.
    virtual void RelayToWrapper(Window* source, MSG* msg);

    // --- Properties ------------------------------------------------------------------
    unsigned GetFlags() const { return flags_; }
    void SetFlags(unsigned flags) { flags_ = flags; }
    unsigned GetState() const { return state_; }
    void SetState(unsigned state) { state_ = state; }
    bool IsShown() const { return (state_ & kShown) != 0; }
    // Area flag of the area that holds the dockable; 0 before it is added.
    int GetSide() const { return side_; }
    void SetSide(int side) { side_ = side; }
    int GetExpanded() const { return expanded_; }
    int GetCloseEnabled() const { return closeEnabled_; }
    int GetExpandEnabled() const { return expandEnabled_; }
    // Each stores the value, then tells the wrapper when there is one.
    void SetExpanded(int expanded);
    void SetCloseEnabled(int enabled);
    void SetExpandEnabled(int enabled);
    DockManager* GetManager() const { return manager_; }
    void SetManager(DockManager* manager) { manager_ = manager; }
    DockBaseControlWrapper* GetWrapper() const { return wrapper_; }
    void SetWrapper(DockBaseControlWrapper* wrapper) { wrapper_ = wrapper; }
    // Receives the dockable menu bar's commands when set.
    Window* GetCommandTarget() const { return commandTarget_; }
    void SetCommandTarget(Window* target) { commandTarget_ = target; }
    // The floating frame's caption and the bars-menu entry's text.
    const String& GetTitle() const { return title_; }
    void SetTitle(const String& title) { title_ = title; }
    // Identifies the dockable in the manager's by-id operations and is the
    // command id of its bars-menu entry.
    short GetCommandId() const { return commandId_; }
    void SetCommandId(short id) { commandId_ = id; }
    // The docked wrapper's tool tip (with kToolTip).
    const WideString& GetWideTitle() const { return wideTitle_; }
    void SetWideTitle(const WideString& title) { wideTitle_ = title; }
    // Whether the dockable still exists, for a loop (the drag) whose
    // handlers may delete it.
    LifeWatch Watch() const { return lifetime_.Watch(); }

    // --- The frame, through the manager ---------------------------------------------
    // The frame's Window::PreTranslateMessage (its accelerators work inside
    // a dockable); false without a manager or frame.
    bool FramePreTranslate(MSG* msg);
    // SetActiveWindow on the frame; null without a manager or frame.
    HWND ActivateFrame();
    // DOCKM_RELAYOUT to the frame.
    void RequestLayout();
    Window* GetFrame() const;
    bool IsFrameActive() const;

    // The capability a drag side code needs: top 0x4, bottom 0x8, right
    // 0x800, left 0x400, floating 0x10; 0 for any other code.
    static unsigned CapabilityForSide(int sideCode);
    // Whether the dockable may go to the drag side code (never to 32).
    bool AllowsSide(int sideCode) const;

    static bool IsHorizontalSide(int side) { return side == kDockTop || side == kDockBottom; }
    static bool IsVerticalSide(int side) { return side == kDockLeft || side == kDockRight; }

protected:
    // What SetPosition and SetSize do for a dockable that is one window:
    // move or size it, keeping the rest, and show it when asked.
    static void MoveDockWindow(HWND window, const POINT* position, bool show);
    static void SizeDockWindow(HWND window, const SIZE* size, bool show);

private:
    unsigned flags_ = 0;
    unsigned state_ = kShown;
    int side_ = 0;
    int expanded_ = 1;
    int closeEnabled_ = 1;
    int expandEnabled_ = 1;
    DockManager* manager_ = nullptr;
    DockBaseControlWrapper* wrapper_ = nullptr;
    Window* commandTarget_ = nullptr;
    String title_;
    short commandId_ = -1;
    WideString wideTitle_;
    Lifetime lifetime_;
};

// One dock area. Ids are command ids compared as signed 16-bit values;
// "wrappers" are the area's wrappers that are not released. Areas are not
// deleted through this interface: DestroyArea ends one as its kind needs.
class TYX_API DockControlContainer {
public:
    virtual bool IsControlVisible(short id) = 0;
    virtual bool UpdateControl(short id) = 0;
    virtual bool ShowControl(short id) = 0;
    virtual bool HideControl(short id) = 0;
    virtual void HideWindows() = 0;
    virtual void ShowWindows() = 0;
    virtual void NotifyClose(unsigned code, ULONG_PTR data) = 0;
    // False at the first wrapper that refuses.
    virtual bool QueryClose(unsigned code, ULONG_PTR data) = 0;
    // The first dockable that takes the message (const: see the dockable's).
    virtual bool PreTranslateMessage(const MSG* msg) = 0;
    virtual void ActiveChildChanged(Window* child, int state) = 0;
    // Takes the area's strip off the available rectangle (frame client
    // coordinates).
    virtual void Layout(RECT* available, int mode) = 0;
    virtual void SettingChanged(WPARAM wParam, const char* section) = 0;
    // A wrapper was shown (how != 0) or hidden (0).
    virtual void ControlChanged(DockBaseControlWrapper* wrapper, int how) = 0;
    // The area's layout flags word (bit 0: fit mode of a bar).
    virtual void SetFlags(int flags) = 0;
    virtual int GetFlags() = 0;
    virtual void AddFlags(int flags) = 0;
    virtual void RemoveFlags(int flags) = 0;
    // Wraps the dockable at a lane position (x, y) or, floating, at a point
    // of the frame's client area.
    virtual bool InsertControl(DockControlInterface* control, int x, int y) = 0;
    virtual bool RemoveControl(DockControlInterface* control) = 0;
    // Drops the first released wrapper; false when there is none.
    virtual bool PurgeReleased() = 0;
    // Unbinds every wrapper and forgets the manager.
    virtual void DetachAll() = 0;
    virtual bool ForgetWrapper(DockBaseControlWrapper* wrapper) = 0;
    virtual bool ToggleControl(short id) = 0;
    virtual bool IsIdFree(short id) = 0;
    virtual bool HitTest(const RECT* dragRect) = 0;
    virtual bool Drop(DockControlInterface* control, const POINT* cursor, const RECT* dragRect, int sideCode,
                      Window* frame) = 0;
    // Screen coordinates.
    virtual RECT GetRect() const = 0;
    // The area's window; null for an area without one.
    virtual Window* GetWindow() const = 0;
    // Ends the area: nothing for a dock bar (its window goes with the
    // frame), deletion for the floating container. Named apart from
    // Window::Destroy, which a dock bar has as well.
    virtual void DestroyArea() = 0;

protected:
    DockControlContainer() = default;
    ~DockControlContainer() = default;
};

} // namespace tyx
