#pragma once
// MDIClient: the system "MDICLIENT" window that fills an MDI frame and holds
// its MDI children. It gives the system its Window menu and the first
// child id, runs the Window-menu commands (new window 24366, cascade
// 24361, tile 24362, arrange icons 24364, close all 24365) and enables the
// last four exactly while it has a child window, translates the MDI system
// keys (Ctrl+F6, Ctrl+F4, Alt+minus), passes the commands and the
// command-state requests it does not take itself to the active child, and
// keeps the list of its registered MDIChild objects.
//
// Ownership: the client owns its creation data; it owns none of its
// children (they are framework children of the client window and go with
// it). GUI thread only.

#include "tyx/Window.h"

#include <vector>

namespace tyx {

class MDIChild;

class TYX_API MDIClient : public virtual Window {
    TYX_DISPATCH_CLASS(MDIClient)
public:
    // The Window-menu commands.
    enum : UINT {
        kCascade = 24361,
        kTile = 24362,
        kArrangeIcons = 24364,
        kCloseAll = 24365,
        kNewWindow = 24366,
    };
    static constexpr int kClientId = 32000;
    static constexpr UINT kFirstChildId = 32001;
    // Window flags of the other children while one child is destroyed:
    // shown, or enabled, only so that the system may activate them.
    static constexpr UINT kShownForDestroy = 0x100;
    static constexpr UINT kEnabledForDestroy = 0x200;

    // A client made with its frame (the frame makes it its client).
    explicit MDIClient(Module* module = nullptr);
    // Wraps an existing MDI client window; no creation data.
    MDIClient(HWND hwnd, Application* application);
    ~MDIClient() override;
    MDIClient(const MDIClient&) = delete;
    MDIClient& operator=(const MDIClient&) = delete;

    // --- Window's operations ---------------------------------------------------------
    // Finds the Window menu in the frame's menu bar first.
    bool Create() override;
    // TranslateMDISysAccel for key presses; Alt+minus (the character '-'
    // with Alt held) opens the active child's system menu
    // (OpenChildSystemMenu).
    bool PreTranslateMessage(MSG* msg) override;
    // Its own Window-menu commands; else the active child's routing; else
    // Window's.
    LRESULT OnCommand(UINT id, HWND control, UINT code) override;
    // Its own command states; else the active child's; else the route
    // from the client itself.
    LRESULT EnableCommand(CommandEnabler* enabler) override;
    const wchar_t* GetClassName() const override { return L"MDICLIENT"; }

    // The active child's system menu, opened from the keyboard with its
    // first item selected: below the child's icon in the frame's menu bar
    // while the child is maximised there, else below the child's caption.
    // Its items are enabled as the child's state allows, and the chosen
    // one goes to the child as WM_SYSCOMMAND. False without an active child
    // that has a system menu.
    bool OpenChildSystemMenu();

    // --- The Window-menu commands ---------------------------------------------------
    // False, and nothing closed, when a child refuses (Window::CanClose);
    // else every registered child is destroyed and deleted.
    virtual bool CloseAllChildren();
    virtual void ArrangeIcons();
    virtual void Cascade();
    virtual void Tile(UINT flags = 0);

    // --- Children ---------------------------------------------------------------------
    // The new window command's child: NewChild's object with its window
    // made; null when it cannot be made (the object is deleted then).
    virtual MDIChild* CreateChild();
    // Makes the given child's window in this client; the child, or null
    // (also for null) when the window cannot be made.
    virtual MDIChild* AddChild(MDIChild* child);
    // A new child object without its window, for CreateChild.
    virtual MDIChild* NewChild();
    // Empty hooks: the active child gained or lost the active caption, or
    // changed its show state (0 normal, 1 minimised, 2 maximised).
    virtual void OnChildActivated(MDIChild* child, int showState);
    virtual void OnChildDeactivated(MDIChild* child, int showState);
    // True. Children register themselves when their frame is set up.
    virtual bool RegisterChild(MDIChild* child);
    // False when the child is not registered.
    virtual bool UnregisterChild(MDIChild* child);

    // The active child (WM_MDIGETACTIVE), or null.
    MDIChild* GetActiveChild() const;
    // The registered child at that position, or null.
    MDIChild* GetChild(int index) const;
    int GetChildCount() const { return int(children_.size()); }
    // Over every registered child, in registration order.
    void SetChildrenMdiFlags(UINT flags);
    void AddChildrenMdiFlags(UINT flags);
    void RemoveChildrenMdiFlags(UINT flags);
    UINT GetChildrenMdiFlags() const;
    void NotifyChildren(UINT code, LPARAM value);

    // --- Own bindings ----------------------------------------------------------------------
    // A child asked for with style 0 gets an overlapped child style.
    LRESULT OnMdiCreate(MDICREATESTRUCTW* create);
    // Lets the system activate a hidden or disabled sibling of the child
    // that goes, then hides or disables it again.
    void OnMdiDestroy(HWND child);
    // The child windows go before the client's own WM_DESTROY reaches the
    // system's client procedure.
    void OnDestroyed(WPARAM wParam, LPARAM lParam) override;
    void OnNewWindow();
    void OnTile();
    // Enabled exactly while the client has a child window.
    void EnableWindowCommand(CommandEnabler* enabler);

private:
    CLIENTCREATESTRUCT* creation_ = nullptr;
    std::vector<MDIChild*> children_;
};

} // namespace tyx
