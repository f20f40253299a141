#pragma once
// DockBaseControlWrapper: the window-less base of the two wrappers that
// carry a dockable (a docked wrapper inside a dock bar, a mini frame while
// floating). It holds the link between the dockable and the dock manager
// and the interface through which the areas, the layouter and the drag
// move, size, show, hide and query a wrapped dockable without knowing the
// wrapper's kind. It is a secondary base next to the wrapper's window class.
//
// A wrapper is bound (dockable and manager set), unbound (Unbind: both
// null, the dockable keeps neither manager nor wrapper) or released
// (Release: final; both null, the area deletes it when it purges). The
// wrapper never owns its dockable. While it has one, the dockable's wrapper
// is this wrapper; destroying either side clears the other's pointer.
// Nothing fails or throws. GUI thread only.

#include "tyx/DockControl.h"

namespace tyx {

class TYX_API DockBaseControlWrapper {
public:
    // Each stores what it is given; a dockable gets this wrapper, and a
    // wrapper given no manager takes the dockable's. Dock point (-1, -1),
    // style -1.
    explicit DockBaseControlWrapper(DockControlInterface* control);
    explicit DockBaseControlWrapper(DockManager* manager);
    DockBaseControlWrapper(DockManager* manager, DockControlInterface* control);
    // The manager's areas forget the wrapper; the dockable is left without one.
    virtual ~DockBaseControlWrapper();
    DockBaseControlWrapper(const DockBaseControlWrapper&) = delete;
    DockBaseControlWrapper& operator=(const DockBaseControlWrapper&) = delete;

    // --- The link ------------------------------------------------------------------
    virtual DockControlInterface* GetControl() const { return control_; }
    // A dockable given gets this wrapper and, when the wrapper has no
    // manager yet, lends it its own.
    virtual void SetControl(DockControlInterface* control);
    virtual DockManager* GetManager() const { return manager_; }
    virtual void SetManager(DockManager* manager) { manager_ = manager; }
    // Final: marks the wrapper released and drops dockable and manager. The
    // former dockable's wrapper link is left for the area, which binds the
    // dockable to its new wrapper next.
    virtual void Release();
    virtual int IsReleased() const { return released_; }
    // Forgets the manager; the concrete wrappers destroy their window too.
    virtual void Detach() { SetManager(nullptr); }
    // Detaches the wrapper and gives its window object, taken out of its
    // parent's children, to the application to delete once no handler runs:
    // the drag that released the wrapper may run in one of its handlers. A
    // wrapper without a window or application is only detached.
    void Discard();
    // The area lets go of the dockable for good: the dockable's window
    // object leaves the wrapper's children for home (the frame), so that
    // it can be made and added again, the link is cut on both sides and
    // the wrapper discarded. The dockable's window goes with the wrapper's
    // when it is its child.
    void Dismiss(Window* home);

    // --- What the concrete wrappers implement ------------------------------------
    virtual int StartDrag() { return 0; }
    virtual int Show(bool show) = 0;
    // The same operation as Window::ShowWindow, which the wrappers override
    // with one function.
    virtual int ShowWindow(int command) = 0;
    // Tells the area of the dockable's side that the wrapper was shown
    // (how != 0) or hidden.
    virtual void ControlChanged(int how);
    virtual void CloseEnabledChanged() {}
    virtual void ExpandEnabledChanged() {}
    virtual void ExpandedChanged() {}
    virtual void UpdateSize() {}
    // Layout rectangle, in the bar's client coordinates.
    virtual void MoveTo(int x, int y) {}
    virtual int GetWidth() const { return 0; }
    virtual int GetHeight() const { return 0; }
    virtual int GetTop() const { return 0; }
    virtual int GetLeft() const { return 0; }
    virtual void SetHeight(int height) {}
    virtual void SetWidth(int width) {}
    virtual RECT GetRect() const { return RECT{}; }
    // The wrapper window's rectangle in screen coordinates.
    virtual RECT GetWindowRect() const { return RECT{}; }
    // Offers the wrapper a length along its lane.
    virtual int FitToHeight(int height) { return 0; }
    virtual int FitToWidth(int width) { return 0; }
    virtual Window* GetWindow() = 0;
    // Stored for the container, not interpreted.
    virtual int GetStyle() const { return style_; }
    virtual void SetStyle(int style) { style_ = style; }
    // Where the layouter put the wrapper last; (-1, -1) for nowhere.
    virtual POINT GetDockPoint() const { return dockPoint_; }
    virtual void SetDockPoint(POINT point) { dockPoint_ = point; }
    virtual void SettingChanged(WPARAM wParam, const char* section) {}
    virtual void ActiveChildChanged(Window* child, int state) {}
    virtual void FitToControl() {}
    // Lets go of manager and dockable: the dockable forgets the manager and
    // is left without a wrapper.
    virtual void Unbind();
    // The dockable's answer; 0 without one.
    virtual int QueryClose(unsigned code, ULONG_PTR data);
    virtual void NotifyClose(unsigned code, ULONG_PTR data);
    // The bars menu at the point, given in the window's client coordinates.
    virtual void ContextMenu(Window* window, POINT* point);
    virtual void ForwardMouseDown(Window* source, MSG* msg) {}

private:
    void Bind(DockManager* manager, DockControlInterface* control);

    DockManager* manager_ = nullptr;
    int released_ = 0;
    DockControlInterface* control_ = nullptr;
    POINT dockPoint_{-1, -1};
    int style_ = -1;
};

} // namespace tyx
