#pragma once
// The host side of every plug-in window: a framework window class joined,
// in one object, with a DefaultWindowProxy. The plug-in holds the address
// of the object's framework Window part as its window handle; the proxy
// takes the window's messages before the framework class sees them and
// turns them into the numbered events of hssdk/gui/WindowEvents.h, which
// reach the plug-in through its one event callback. During a callback the
// plug-in may ask for the framework's default processing of the message
// being delivered (RequestDefault): the delivery stack says whether the host
// performs it already, in which case the request does nothing.
//
// A concrete proxy derives from DefaultWindowProxy and a framework class,
// sets the window pointer once its framework part is built, answers this
// class's token in CastTo and registers its own links, then
// RegisterProxyEvents, then its framework class's (the first binding of a
// message wins). Proxies belong to their parent window object and die with
// it; the plug-in never deletes one. GUI thread only.

#include "hssdk/gui/WindowEvents.h"
#include "tyx/Window.h"

#include <cstdint>
#include <vector>

namespace tyx {
class IScrollBar;
}

class GdiObjectProxy;

// The editor's scroll interface: what a plug-in's scroll event carries as
// the scroll bar's handle. Slider proxies implement it.
class Scrollable {
public:
    virtual ~Scrollable() = default;
    virtual void* GetWindow() = 0;
    virtual double GetValue() = 0;
    virtual void SetValue(double value) = 0;
    virtual double GetMin() = 0;
    virtual double GetMax() = 0;
    virtual void SetRange(double minimum, double maximum) = 0;
    virtual int32_t GetPageSize() = 0;
    virtual void SetPageSize(int32_t size) = 0;
    virtual int32_t GetPosition() = 0;
    virtual void* GetReserved() = 0;
    virtual bool TestFlag(uint32_t flag) = 0;
    virtual int32_t GetId() = 0;
    virtual int32_t Update() = 0;
    virtual int32_t Show() = 0;
    virtual int32_t Hide() = 0;
    virtual int32_t Enable() = 0;
    virtual int32_t Disable() = 0;
};

class DefaultWindowProxy : public virtual tyx::Dispatch {
public:
    static tyx::ClassToken ClassToken();

    ~DefaultWindowProxy() override;
    DefaultWindowProxy(const DefaultWindowProxy&) = delete;
    DefaultWindowProxy& operator=(const DefaultWindowProxy&) = delete;

    // The proxy behind a window handle (a framework Window), or null for
    // null and for windows that are no proxies.
    static DefaultWindowProxy* FromHandle(void* handle);
    static DefaultWindowProxy* FromWindow(tyx::Window* window);
    // The handle the plug-in holds for a framework window: the window
    // itself, null for null.
    static void* HandleOf(tyx::Window* window) { return window; }

    // --- What concrete proxies override -------------------------------------------
    // The SDK style word of the window's current Win32 styles; concrete
    // proxies add their class bits.
    virtual uint32_t GetSdkStyle();

    // --- Delivery -----------------------------------------------------------------
    // Every delivery of an event to the plug-in. Without a callback the
    // framework's default processing of the current message runs instead
    // and its result is returned.
    intptr_t CallPlugIn(uint32_t code, intptr_t parameter, bool hostDefault);
    // The plug-in's request for the default processing of the event being
    // delivered: 1, running nothing, when the innermost delivery's host
    // default flag is set.
    intptr_t RequestDefault();
    size_t DeliveryDepth() const { return deliveries_.size(); }

    tyx::Window* GetWindow() const { return window_; }
    hssdk::WindowEventCallback GetCallback() const { return callback_; }
    void SetCallback(hssdk::WindowEventCallback callback) { callback_ = callback; }
    GdiObjectProxy* GetKeptFont() const { return font_; }
    // Takes one reference on the font (null: none) and releases the
    // previous one.
    void SetKeptFont(GdiObjectProxy* font);
    bool IsInside() const { return inside_ != 0; }

    // --- Bindings (RegisterProxyEvents) --------------------------------------------
    void OnScroll(UINT code, tyx::IScrollBar& bar);
    LRESULT OnPaint(WPARAM, LPARAM);
    void OnShowWindow(BOOL shown, UINT status);
    void OnChar(UINT key, UINT flags);
    void OnKeyDown(UINT key, UINT flags);
    void OnKeyUp(UINT key, UINT flags);
    void OnMouse(UINT flags, POINT point);
    void OnMouseLeave();
    void OnCancelMode();
    void OnSetFocus(HWND losing);
    void OnKillFocus(HWND receiving);
    BOOL OnEraseBackground(HDC dc);
    LRESULT OnNotify(WPARAM, LPARAM header);
    void OnClose();
    void OnDestroy(WPARAM, LPARAM);
    void OnNcDestroy();

    // Whether WM_KEYDOWN of the virtual key is delivered as event 9; other
    // keys reach the plug-in as characters.
    static bool IsDeliveredKey(UINT key);

protected:
    explicit DefaultWindowProxy(hssdk::WindowEventCallback callback = nullptr) : callback_(callback) {}

    // Adds the proxy's bindings to the table being built; a concrete
    // proxy's RegisterEvents calls it after its own and before its
    // framework class's.
    void RegisterProxyEvents();
    // The WM_COMMAND of a dialog or form: a menu command is event 6, a
    // control's notification 0 or 1 is event 8 with code 0, others raise
    // nothing. True when the plug-in's non-zero answer ends the command.
    bool DeliverDialogCommand(UINT id, HWND control, UINT code);
    // Set by the concrete proxy once its framework part is built.
    void SetWindow(tyx::Window* window) { window_ = window; }
    // A concrete proxy's CastTo asks this after its own token: the proxy
    // for DefaultWindowProxy's token, else null.
    void* CastProxy(tyx::ClassToken token) {
        return token == ClassToken() ? static_cast<DefaultWindowProxy*>(this) : nullptr;
    }

    // The mouse record of a client point with the message's MK_ flags and
    // the Alt key's state.
    static hssdk::MouseEventRecord MouseRecord(int32_t kind, UINT flags, POINT point);

private:
    struct Delivery;

    tyx::Window* window_ = nullptr;
    GdiObjectProxy* font_ = nullptr;
    hssdk::WindowEventCallback callback_ = nullptr;
    int32_t inside_ = 0;
    // One host-default flag per delivery in progress, innermost last.
    std::vector<uint8_t> deliveries_;
};
