#pragma once
// DockMDIClient: the MDI client of a docking frame. It does not fill the
// frame's client area: the frame's DOCKM_RELAYOUT handler places it in what
// the dock areas leave. A right click on its empty area shows the bars menu
// of the frame's dock manager, and when its bottom edge moves (a bottom dock
// bar grew or shrank) the minimised children move with it, kept above the
// client's bottom and below its top.
//
// DockMDIChild: the MDI child class of docking frames, an MDIChild with a
// class identity of its own.
//
// The client's owner stores the frame's manager in it; neither class owns
// the manager. GUI thread only.

#include "tyx/MDIChild.h"
#include "tyx/MDIClient.h"

namespace tyx {

class DockManager;

class TYX_API DockMDIClient : public MDIClient {
    TYX_DISPATCH_CLASS(DockMDIClient)
public:
    // A client made with its frame; no manager yet.
    explicit DockMDIClient(Application* application);
    ~DockMDIClient() override;

    // The bars menu at the point (client coordinates); nothing without a
    // manager.
    virtual void ShowBarMenu(POINT* point);
    // Moves every minimised child down by delta (up when negative); none
    // goes below the client's height less its own height and SM_CYFRAME,
    // nor above y 1. A child as tall as the client or taller stays put.
    void ArrangeIconic(int delta);

    void SetManager(DockManager* manager) { manager_ = manager; }
    DockManager* GetManager() const { return manager_; }

    // --- Own bindings (subclasses chain to them) -----------------------------------
    void OnRButtonDown(UINT keys, POINT point);
    // Notes the window rectangle before the move.
    void OnWindowPosChanging(WINDOWPOS* position);
    // The minimised children follow the bottom edge, then Window::OnSize.
    void OnSize(UINT type, SIZE size);

private:
    DockManager* manager_ = nullptr;
    RECT lastWindowRect_{};
};

class TYX_API DockMDIChild : public MDIChild {
    TYX_DISPATCH_CLASS(DockMDIChild)
public:
    // MDIChild's constructors: the parent is the MDI client, the third
    // argument the child's client window.
    DockMDIChild(Window* parent, const char* title, Window* client, bool sizeToClient, DWORD style, DWORD exStyle,
                 int x, int y, int width, int height, Module* module = nullptr);
    DockMDIChild(HWND hwnd, Application* application);
    ~DockMDIChild() override;
};

} // namespace tyx
