#pragma once
// FrameWindow: a top-level (or MDI child) frame around one client window
// that fills its client area. The frame builds its menu bar from a menu
// description (and merges a child's into it), routes menu, accelerator and
// tool-bar commands to the client first, asks along one route whether its
// commands are enabled, checked or relabelled, refreshes the menu bar at
// idle time, keeps a pair of icons and keeps the captions of a family of
// owned windows (tool frames, popup menus) active together through the
// window-state message. The application's default main window is a
// FrameWindow.
//
// Ownership: the client is a framework child of the frame, deleted with it
// like any child; the frame owns its menu description and the small icon it
// loaded with LoadImageW. The large icon (LoadIconW) and the default icon
// are shared by the system and never destroyed. GUI thread only.

#include "tyx/Window.h"

namespace tyx {

class MenuDescr;

class TYX_API FrameWindow : public virtual Window {
    TYX_DISPATCH_CLASS(FrameWindow)
public:
    // On the frame: size the frame around its client (kept for a fixed
    // frame, dropped after the first layout of a sizable one). On the
    // client: a layout is running.
    static constexpr UINT kSizeToClient = 0x8;
    static constexpr UINT kLayoutBusy = 0x8;
    // The window's caption follows its owner's activation (tool frames).
    static constexpr UINT kFollowsOwner = 0x800;
    // The frame's caption stays active while a window of its family is.
    static constexpr UINT kKeepsActive = 0x1000;

    // The window-state message, sent by a frame to itself and every
    // top-level window it owns; WPARAM holds these bits, LPARAM is 0. The
    // answer to kQueryState is non-zero from a window that keeps the
    // family's caption active.
    static constexpr UINT kWindowStateMessage = 0x7E6C;
    enum WindowState : WPARAM {
        kHideState = 0x01,      // hide without activating
        kShowState = 0x02,      // show without activating
        kEnabledState = 0x04,
        kDisabledState = 0x08,
        kActiveState = 0x10,    // the family's caption is active
        kInactiveState = 0x20,  // the family's caption is inactive
        kQueryState = 0x40,
    };

    // --- Construction ----------------------------------------------------------
    // A frame made later by Create, with the given style plus WS_CAPTION,
    // WS_CLIPSIBLINGS and WS_CLIPCHILDREN. A client, when given, becomes the
    // frame's child, made with the frame. A null module means the current
    // application. Window is a virtual base: a class deriving from the frame
    // constructs it too, with the same parent, title and module.
    FrameWindow(Window* parent, const char* title, Window* client, bool sizeToClient, DWORD style, DWORD exStyle,
                int x, int y, int width, int height, Module* module = nullptr);
    // A frame over an existing HWND of this process, without client.
    FrameWindow(HWND hwnd, Application* application);
    ~FrameWindow() override;

    // --- What subclasses override ----------------------------------------------
    // Keeps the menu name (a UTF-8 name is copied, a number not above
    // 0xFFFF kept) for the window's creation; a window that exists gets the
    // menu at once, its old bar destroyed. False when the menu does not load
    // or cannot be set: the bar stays as it was.
    virtual bool LoadMenu(const char* menu);
    // The Win32 menu bar; the main window lets the application see the new
    // menu first (Application::UpdateMenus). False when it was not set.
    virtual bool SetMenu(HMENU menu);
    virtual Window* GetClient() const { return client_; }
    // The previous client, which leaves the frame (it is not deleted).
    virtual Window* SetClient(Window* client);
    // Sizes the client to the frame (or the frame around it); true when
    // the client had to be resized to the frame. A client made as a popup,
    // dialog frame or sizable window becomes a visible bordered child
    // first.
    virtual bool RecalcLayout(bool repaint);
    virtual bool ResizeClient(int width, int height, bool repaint);

    // --- Window operations -------------------------------------------------------
    // The client's HWND when there is a client, else the frame's: where
    // command routing starts. The frame's own is Window::GetHandle.
    HWND GetHandle() const override;
    // A top-level frame named by a menu number gets that menu as its bar.
    void CreateWindow(HMENU menu) override;
    void RemoveChild(Window* child) override;
    // The accelerators, then (with dialog navigation on) the keyboard
    // messages of the dialog that holds the focus window.
    bool PreTranslateMessage(MSG* msg) override;
    // At count 0 only: the menu bar's items are asked for their states
    // (when a window has the focus), then every child's idle hook. Always
    // false: no more idle work.
    bool OnIdle(long count) override;
    // Taken when the focus goes to the frame itself.
    bool ChildKillFocus(HWND losing, HWND receiving) override;
    // The frame's own binding, the client's, then the route along the
    // windows from the client up and the application.
    LRESULT EnableCommand(CommandEnabler* enabler) override;
    // Menu, accelerator and tool-bar commands go to the focus side first:
    // the nearest framework window from the client up; other control
    // commands, and all when there is none, to the frame's own routing.
    LRESULT OnCommand(UINT id, HWND control, UINT code) override;
    // Creates the children (the client among them), sets the default icon,
    // lays the client out, places the minimised frame, gives the main
    // window its menu bar and remembers where the focus goes first.
    void SetupWindow() override;

    // --- Menu description -------------------------------------------------------
    // Keeps a copy; a top-level frame that exists gets a fresh copy of its
    // menu as menu bar (so does the main window when it is created). The
    // menu that is not installed is destroyed, the bar left as it was.
    void SetMenuDescr(const MenuDescr& description);
    const MenuDescr* GetMenuDescr() const { return menuDescr_; }
    // The bar becomes the frame's description merged with child's (child's
    // groups replace, keep or remove the frame's); false without a
    // description or a window, or when the bar cannot be set.
    bool MergeMenu(const MenuDescr& child);
    // A fresh copy of the frame's own description as bar; false without
    // one, or when the bar cannot be set.
    bool RestoreMenu();

    // --- Icons -------------------------------------------------------------------
    // Loads the large and the small icon of that name or number from the
    // module (null: the frame's) and gives them to the window; what is
    // missing falls back to the large icon or the default icon.
    bool SetIcon(const wchar_t* nameOrNumber, Module* module);
    HICON GetLargeIcon() const { return largeIcon_; }
    HICON GetSmallIcon() const { return smallIcon_; }
    // The system's application icon as the framework's class icon, looked
    // up once.
    static HICON GetDefaultIcon();
    // Where the minimised frame is placed when it is created; (-1, -1)
    // leaves it to the system.
    void SetMinimizedPosition(POINT position) { minimizedPosition_ = position; }

    // --- Family and focus --------------------------------------------------------
    // The nearest framework ancestor that is a frame, or null.
    FrameWindow* GetParentFrame() const;
    // The topmost frame above frame, or frame itself.
    static FrameWindow* GetTopLevelFrame(FrameWindow* frame);
    // The first visible, enabled child window with WS_TABSTOP, depth first
    // in child order; else the first visible, enabled child window; null
    // when there is none.
    Window* FindFocusChild() const;
    // Tells the family (see the window-state bits): for kActiveState or
    // kInactiveState the family frame's caption first, then every top-level
    // window the family frame owns, itself included.
    void BroadcastWindowState(WPARAM state);
    // The visible windows a top-level frame owns (floating bars and panes,
    // tool frames; not topmost ones) come in front of it again, in their
    // order, without activation: for the moment the focus has gone into the
    // frame.
    void KeepOwnedInFront();
    // Keyboard messages go through IsDialogMessageW of the dialog that
    // holds the focus window (off after construction).
    void SetDialogNavigation(bool on) { dialogNavigation_ = on ? 1 : 0; }
    bool HasDialogNavigation() const { return dialogNavigation_ != 0; }

    // --- Own bindings (subclasses chain to them) -------------------------------
    void OnPaint();
    BOOL OnEraseBackground(HDC dc);
    LRESULT OnQueryDragIcon();
    void OnSize(UINT type, SIZE size);
    void OnSetFocus(HWND losing);
    void OnParentNotify(WPARAM event, LPARAM handle);
    // Window::EnableMenuItems, and the bar redrawn when the enabled pattern
    // of its first 32 items changed.
    void OnInitMenuPopup(HMENU menu, UINT index, BOOL systemMenu);
    // Idle processing goes on while the main window's modal dialog waits.
    void OnEnterIdle(WPARAM reason, LPARAM owner);
    void OnEnable(WPARAM enabled, LPARAM);
    BOOL OnNcActivate(BOOL active);
    void OnActivate(WPARAM state, LPARAM other);

protected:
    // For classes that have the frame as a virtual base: no icons, the
    // minimised position (0, 0); the most derived class calls Init.
    FrameWindow();
    // No focus remembered, dialog navigation off, no description, the
    // minimised position unset; a client becomes the frame's child, made
    // with it, and the frame stops erasing its background.
    void Init(Window* client);
    // An overlapped window at the system's default place and width, sized
    // to its client when asked; then Init(client).
    void Init(Window* client, bool sizeToClient);

private:
    // A fresh copy of the description's menu as menu bar.
    bool InstallMenu();
    // Sets the menu as bar: the old bar destroyed when it is set, menu when
    // it is not.
    bool ReplaceMenu(HMENU menu);
    // A bordered child in place of a popup or framed client.
    void AdoptClient(HWND own, HWND client);
    // The frame that speaks for this window's family.
    FrameWindow* FamilyFrame();
    HWND OwnHandle() const { return Window::GetHandle(); }
    static HWND HandleOf(const Window* window) { return window ? window->Window::GetHandle() : nullptr; }

    int dialogNavigation_ = 0;
    Window* client_ = nullptr;
    MenuDescr* menuDescr_ = nullptr;
    POINT minimizedPosition_{0, 0};
    HICON largeIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    HWND focus_ = nullptr;  // the window that gets the focus next
};

} // namespace tyx
