#pragma once
// MDIChild: a frame window inside an MDI client. It is made and destroyed
// through the client (WM_MDICREATE, WM_MDIDESTROY), its default processing
// is DefMDIChildProcW, it registers in its client's child list while its
// window exists, merges its menu description into the MDI frame's bar
// while it is active (the frame's own bar comes back when the last active
// child goes), tells the client when it gains or loses the active caption
// and when its show state changes, and hands its accelerators' commands to
// the MDI frame so that they take the frame's routing. GUI thread only.

#include "tyx/FrameWindow.h"

namespace tyx {

class MDIClient;

class TYX_API MDIChild : public FrameWindow {
    TYX_DISPATCH_CLASS(MDIChild)
public:
    // The parent is the MDI client; the style gets WS_CHILD, WS_VISIBLE,
    // WS_CLIPSIBLINGS, WS_CLIPCHILDREN and WS_CAPTION. A null module means
    // the current application.
    MDIChild(Window* parent, const char* title, Window* client, bool sizeToClient, DWORD style, DWORD exStyle,
             int x, int y, int width, int height, Module* module = nullptr);
    // Attaches an existing child window; no client.
    MDIChild(HWND hwnd, Application* application);
    // A child whose window still exists goes through its client.
    ~MDIChild() override;

    // --- Window's and FrameWindow's operations ------------------------------------
    // The MDI system keys (with dialog navigation on), then the child's
    // accelerators against the MDI frame, then the frame's own.
    bool PreTranslateMessage(MSG* msg) override;
    // On a change of visibility of the active child: showing redraws its
    // caption active, hiding activates the next child.
    BOOL ShowWindow(int command) override;
    // Disabling the active child activates the next child.
    BOOL Enable(bool enable) override;
    // WM_MDIDESTROY to the client (DestroyWindow without one).
    bool Destroy() override;
    // The frame's set-up, the show state, then registration in the client.
    void SetupWindow() override;
    // WM_MDICREATE to the client.
    void CreateWindow(HMENU menu) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // --- MDI ------------------------------------------------------------------------------------
    virtual void SetMdiFlags(UINT flags) { mdiFlags_ = flags; }
    virtual UINT GetMdiFlags() const { return mdiFlags_; }
    virtual void AddMdiFlags(UINT bits) { mdiFlags_ |= bits; }
    virtual void RemoveMdiFlags(UINT bits) { mdiFlags_ &= ~bits; }
    // Empty hook, reached through MDIClient::NotifyChildren.
    virtual void OnNotify(UINT code, LPARAM value);
    // The client's OnChildActivated or OnChildDeactivated.
    virtual void NotifyActivation(bool active, int showState);

    MDIClient* GetMDIClient() const { return client_; }
    // The parent as an MDI client, or null.
    void SetMDIClient(Window* parent);
    // 1 minimised, 2 maximised, else 0.
    int GetShowState() const;
    int UpdateShowState();
    int GetStoredShowState() const { return showState_; }
    bool IsActive() const { return active_ != 0; }

    // --- Own bindings (subclasses chain to them) -------------------------------------
    LRESULT OnMdiActivate(WPARAM deactivated, LPARAM activated);
    BOOL OnNcActivate(BOOL active);
    void OnSize(UINT type, SIZE size);
    void OnDestroy(WPARAM wParam, LPARAM lParam);

private:
    // This child is the client's active one.
    bool IsClientsActive() const;
    // The MDI frame: the client's framework parent as a frame.
    FrameWindow* MdiFrame() const;
    LRESULT SendToClient(UINT message, WPARAM wParam, LPARAM lParam) const;

    MDIClient* client_ = nullptr;
    UINT mdiFlags_ = 0;
    int showState_ = 0;
    int active_ = 0;
};

} // namespace tyx
