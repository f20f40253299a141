#pragma once
// Scroll bars through one interface: a window's own horizontal or vertical
// bar and a scroll-bar control are driven alike. ScrollBarImp batches
// changes: setters only record values in a SCROLLINFO cache, and Update
// pushes everything recorded with one SetScrollInfo; showing, hiding,
// enabling and the orientation act on the bar at once. Scroll handlers get
// a temporary ScrollBarImp for the bar that sent the message (LinkScroll).
// ScrollBar is the framework object of a "SCROLLBAR" control and carries
// the ScrollBarImp of its own window. GUI-thread code, like the windows it
// drives.

#include "tyx/Control.h"

#include <utility>

namespace tyx {

class Window;

// Implementations live as members or on the stack: no virtual destructor.
class TYX_API IScrollBar {
public:
    using Range = std::pair<int, int>;  // {min, max}

    virtual HWND GetHandle() = 0;
    // The framework object of the handle, or null.
    virtual Window* GetWindow() = 0;
    virtual int GetPos() = 0;
    virtual IScrollBar& SetPos(int position) = 0;
    virtual Range GetRange() = 0;
    virtual void GetRange(Range& range) = 0;
    virtual IScrollBar& SetRange(const Range& range) = 0;
    virtual IScrollBar& SetRange(int min, int max) = 0;
    virtual int GetPage() = 0;
    virtual IScrollBar& SetPage(int page) = 0;
    // The thumb position while it is dragged, read from the bar at once.
    virtual int GetTrackPos() = 0;
    virtual bool IsControl() = 0;
    virtual bool IsVertical() = 0;
    virtual bool IsHorizontal() = 0;
    // The control id of the handle.
    virtual int GetId() = 0;
    // Writes what was recorded; SetScrollInfo's result (the position).
    virtual int Update() = 0;
    virtual BOOL Show() = 0;
    virtual BOOL Hide() = 0;
    // Both arrows.
    virtual BOOL Enable() = 0;
    virtual BOOL Disable() = 0;

protected:
    ~IScrollBar() = default;
};

class TYX_API ScrollBarImp : public IScrollBar {
public:
    // bar: SB_HORZ or SB_VERT of the window, or SB_CTL for a control.
    ScrollBarImp(HWND hwnd, int bar);

    HWND GetHandle() override { return hwnd_; }
    Window* GetWindow() override;
    int GetPos() override;
    IScrollBar& SetPos(int position) override;
    Range GetRange() override;
    void GetRange(Range& range) override { range = GetRange(); }
    IScrollBar& SetRange(const Range& range) override { return SetRange(range.first, range.second); }
    IScrollBar& SetRange(int min, int max) override;
    int GetPage() override;
    IScrollBar& SetPage(int page) override;
    int GetTrackPos() override;
    bool IsControl() override { return bar_ == SB_CTL; }
    bool IsVertical() override;
    bool IsHorizontal() override { return !IsVertical(); }
    int GetId() override;
    int Update() override;
    BOOL Show() override;
    BOOL Hide() override;
    BOOL Enable() override;
    BOOL Disable() override;

    // The bar of another window (the scroll-bar control's, once it exists).
    void SetHandle(HWND hwnd) { hwnd_ = hwnd; }

private:
    // Reads one member into the cache unless it is cached or pending.
    void Fetch(UINT mask);

    HWND hwnd_;
    // fMask holds the members cached or waiting for Update.
    SCROLLINFO cache_;
    int bar_;
};

// The framework object of a "SCROLLBAR" control; its bar drives nothing
// until the control's window exists.
class TYX_API ScrollBar : public Control {
public:
    ScrollBar(HWND hwnd, Application* application);
    // A new child; WS_VISIBLE is added.
    ScrollBar(Window* parent, const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, int id,
              Module* module = nullptr);
    // The parent's dialog item with the id.
    ScrollBar(Window* parent, int id, Module* module = nullptr);

    const wchar_t* GetClassName() const override { return L"SCROLLBAR"; }
    // Window::SetupWindow, then the bar takes the control's handle.
    void SetupWindow() override;

    IScrollBar& GetScrollBar() { return bar_; }

private:
    ScrollBarImp bar_;
};

// The Link kind of WM_HSCROLL and WM_VSCROLL (registered with the
// message it serves): the scroll code and a bar built for the
// message's source, living for the call: the control in LPARAM (SB_CTL), or
// the target's own bar for the message it was registered for. The handler
// asks the bar for the position.
template <typename C>
class LinkScroll : public LinkT<C> {
public:
    using Handler = void (C::*)(UINT, IScrollBar&);
    LinkScroll(Handler handler, UINT message) : handler_(handler), message_(message) {}
    LRESULT Call(Dispatch* target, WPARAM w, LPARAM l) override {
        C* window = LinkT<C>::Target(target);
        ScrollBarImp bar = l ? ScrollBarImp(reinterpret_cast<HWND>(l), SB_CTL)
                             : ScrollBarImp(window->GetHandle(), message_ == WM_VSCROLL ? SB_VERT : SB_HORZ);
        (window->*handler_)(LOWORD(w), bar);
        return 0;
    }

private:
    Handler handler_;
    UINT message_;
};

} // namespace tyx
