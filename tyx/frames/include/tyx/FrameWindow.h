#pragma once
// FrameWindow: a top-level (or MDI child) frame around one client window
// that fills its client area. The frame routes command-state requests from
// its menu bar to the client, the windows on the way to the focus and the
// application, refreshes the menu bar at idle time and keeps a pair of
// icons. The application's default main window is a FrameWindow.
//
// Ownership: the client is a framework child of the frame, deleted with it
// like any child; the frame owns its menu description and its small icon
// (the large one is a shared resource icon). GUI thread only.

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
    // The Win32 menu bar; the main window lets the application see the new
    // menu first (Application::UpdateMenus). False when it was not set.
    virtual bool SetMenu(HMENU menu);
    virtual Window* GetClient() const { return client_; }
    // The previous client, which leaves the frame (it is not deleted).
    virtual Window* SetClient(Window* client);
    // Sizes the client to the frame (or the frame around it); true when
    // the client had to be resized to the frame.
    virtual bool RecalcLayout(bool repaint);
    virtual bool ResizeClient(int width, int height, bool repaint);

    // --- Window operations -------------------------------------------------------
    // The client's HWND when there is a client, else the frame's: where
    // command routing starts. The frame's own is Window::GetHandle.
    HWND GetHandle() const override;
    void RemoveChild(Window* child) override;
    // At count 0 only: the menu bar's items are asked for their states
    // (when a window has the focus), then every child's idle hook. Always
    // false: no more idle work.
    bool OnIdle(long count) override;
    // The frame's own binding, the client's, then the route along the
    // windows from the client up and the application.
    LRESULT EnableCommand(CommandEnabler* enabler) override;
    // Menu, accelerator and tool-bar commands go to the focus side first:
    // the nearest framework window from the client up; other control
    // commands, and all when there is none, to the frame's own routing.
    LRESULT OnCommand(UINT id, HWND control, UINT code) override;
    // Creates the children (the client among them), sets the default icon
    // and lays the client out.
    void SetupWindow() override;

    // --- Menu description -------------------------------------------------------
    // Keeps a copy; a top-level frame that exists gets a fresh copy of its
    // menu as menu bar (so does the main window when it is created). The
    // menu that is not installed is destroyed, the bar left as it was.
    void SetMenuDescr(const MenuDescr& description);
    const MenuDescr* GetMenuDescr() const { return menuDescr_; }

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

    // --- Own bindings (subclasses chain to them) -------------------------------
    void OnSize(UINT type, SIZE size);
    void OnSetFocus(HWND losing);
    void OnParentNotify(WPARAM event, LPARAM handle);
    // Window::EnableMenuItems, and the bar redrawn when the enabled pattern
    // of its first 32 items changed.
    void OnInitMenuPopup(HMENU menu, UINT index, BOOL systemMenu);

private:
    void Init(Window* client);
    // A fresh copy of the description's menu as menu bar.
    bool InstallMenu();
    HWND OwnHandle() const { return Window::GetHandle(); }
    static HWND HandleOf(const Window* window) { return window ? window->Window::GetHandle() : nullptr; }

    Window* client_ = nullptr;
    MenuDescr* menuDescr_ = nullptr;
    HICON largeIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
};

} // namespace tyx
