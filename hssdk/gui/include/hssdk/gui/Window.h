#pragma once
// The SDK's client windows: hssdk::Window holds one host window handle of
// the editor's window table and turns the host's numbered events (see
// WindowEvents.h) into calls of member handlers. The host calls
// Window::eventCallback for every window the SDK created; the callback
// finds the client registered for the handle (ObjectUtil), asks the
// client's class table for the handler bound to the event code and calls
// it; an event without a handler goes back to the host's default
// processing. After the final event (15) the client is dropped.
//
// A class that handles events overrides getEventSupport (its own static
// EventTable) and registerEvents (one function-static Link per event,
// added with addLink; the first binding of a code wins). Tables are built
// lazily, once per class, on the first event that reaches an object of
// the class. Destroying a client never touches its host window.
//
// GUI thread only: the editor delivers every event there. Workers reach a
// window through sendEvent and postEvent.

#include "hssdk/gui/Dc.h"
#include "hssdk/gui/ObjectUtil.h"
#include "hssdk/gui/WindowServices.h"

#include <cstdint>
#include <map>

namespace hssdk {

class Dispatch;
class ScrollBar;
class Window;

// One binding kind: decodes an event's parameter and calls one member.
// Links are function-static objects and never freed.
class Link {
public:
    virtual intptr_t call(Dispatch* target, intptr_t param) = 0;

protected:
    ~Link() = default;
};

// One class's bindings: event code -> Link, built once.
struct EventTable {
    bool registered = false;
    std::map<uint32_t, Link*> links;
};

class Dispatch {
public:
    virtual ~Dispatch() = default;
    virtual intptr_t invokeLink(Link* link, intptr_t param) { return link->call(this, param); }
    virtual void registerEvents() = 0;
    virtual EventTable& getEventSupport() = 0;

    // Builds the object's class table once (the flag is set after its
    // registration returns).
    void ensureEventsRegistered();
    // The Link bound to the code in the object's class table, or null.
    Link* findLink(uint32_t code);

protected:
    // Binds the code in the table being built; a bound code keeps its Link.
    void addLink(uint32_t code, Link* link) { getEventSupport().links.emplace(code, link); }
};

template <typename T>
class LinkT : public Link {
public:
    using Target = T;

protected:
    static T* target(Dispatch* dispatch) { return static_cast<T*>(dispatch); }
    ~LinkT() = default;
};

// Any event, parameter ignored; 0.
template <typename T>
class LinkVoid : public LinkT<T> {
public:
    explicit LinkVoid(void (T::*handler)()) : handler_(handler) {}
    intptr_t call(Dispatch* d, intptr_t) override {
        (LinkT<T>::target(d)->*handler_)();
        return 0;
    }

private:
    void (T::*handler_)();
};

// Event 8: the NotifyEventRecord pointer; the handler's int, zero-extended.
template <typename T>
class LinkNotify : public LinkT<T> {
public:
    explicit LinkNotify(int (T::*handler)(intptr_t)) : handler_(handler) {}
    intptr_t call(Dispatch* d, intptr_t param) override {
        return intptr_t(uint32_t((LinkT<T>::target(d)->*handler_)(param)));
    }

private:
    int (T::*handler_)(intptr_t);
};

// Event 7: the code and a ScrollBar on the stack around the record's
// scrollable (no reference taken). Bar is the SDK's ScrollBar; a user of
// this kind includes its header.
template <typename T, typename Bar = ScrollBar>
class LinkScroll : public LinkT<T> {
public:
    explicit LinkScroll(void (T::*handler)(unsigned, Bar&)) : handler_(handler) {}
    intptr_t call(Dispatch* d, intptr_t param) override {
        auto* record = reinterpret_cast<const ScrollEventRecord*>(param);
        Bar bar(record->scrollable);
        (LinkT<T>::target(d)->*handler_)(unsigned(uint32_t(record->code)), bar);
        return 0;
    }

private:
    void (T::*handler_)(unsigned, Bar&);
};

// Event 4: a Dc around the host's device context, holding a reference for
// the call; the bool as 0 or 1.
template <typename T>
class LinkEraseBkgnd : public LinkT<T> {
public:
    explicit LinkEraseBkgnd(bool (T::*handler)(Dc&)) : handler_(handler) {}
    intptr_t call(Dispatch* d, intptr_t param) override {
        Dc dc(reinterpret_cast<void*>(param));
        return (LinkT<T>::target(d)->*handler_)(dc) ? 1 : 0;
    }

private:
    bool (T::*handler_)(Dc&);
};

// Events 9 and 10: the key as int, the character flag as bool.
template <typename T>
class LinkKey : public LinkT<T> {
public:
    explicit LinkKey(void (T::*handler)(int, bool)) : handler_(handler) {}
    intptr_t call(Dispatch* d, intptr_t param) override {
        auto* record = reinterpret_cast<const KeyEventRecord*>(param);
        (LinkT<T>::target(d)->*handler_)(int(record->key), record->isChar != 0);
        return 0;
    }

private:
    void (T::*handler_)(int, bool);
};

// Events 11 (LinkMouse), 16 (LinkShow) and any other (LinkParam): the
// parameter as it comes; 0.
template <typename T>
class LinkParam : public LinkT<T> {
public:
    explicit LinkParam(void (T::*handler)(intptr_t)) : handler_(handler) {}
    intptr_t call(Dispatch* d, intptr_t param) override {
        (LinkT<T>::target(d)->*handler_)(param);
        return 0;
    }

private:
    void (T::*handler_)(intptr_t);
};
template <typename T>
using LinkMouse = LinkParam<T>;
template <typename T>
using LinkShow = LinkParam<T>;

// Events 13 and 14: the other window's registered client, or null.
template <typename T>
class LinkFocus : public LinkT<T> {
public:
    explicit LinkFocus(void (T::*handler)(Window*)) : handler_(handler) {}
    intptr_t call(Dispatch* d, intptr_t param) override;

private:
    void (T::*handler_)(Window*);
};

class Window : public Object, public Dispatch {
public:
    // An empty wrapper: null handle, not registered.
    Window() = default;
    // Wraps a host handle; takes nothing and registers nothing.
    explicit Window(void* handle) { this->handle = handle; }
    // A new host window of class "hssdk::Window" (no Win32 window until
    // createWindow or its parent's creation), registered when the host
    // made it.
    Window(Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
           uint32_t style, const void* token = nullptr);
    ~Window() override = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // --- What event-handling classes override --------------------------------------
    // The host's default processing of the event being delivered.
    virtual intptr_t defaultEvent(uint32_t code, intptr_t param);
    // The handler bound to the code, else defaultEvent.
    virtual intptr_t onEvent(uint32_t code, intptr_t param);
    EventTable& getEventSupport() override;
    void registerEvents() override {}

    // --- The host's side ---------------------------------------------------------------
    // The one callback of every SDK window. A handler's exception ends the
    // event with 0 (the host sees the event handled); the final event drops
    // the client after its handler ran.
    static intptr_t eventCallback(void* handle, uint64_t code, intptr_t param) noexcept;
    static WindowEventCallback getEventCallback() { return &eventCallback; }
    // WindowServices::create with the SDK's callback and the token, or the
    // default module token for null; the new handle or null.
    static void* create(Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width,
                        int32_t height, uint32_t style, const char* className, const void* token);
    // The client of a host handle: the registered window, else a new plain
    // Window registered for it; null for null.
    static Window* wrap(void* handle);

    void* getHandle() const { return handle; }

    // --- Forwarders (WindowServices, this window's handle first) -----------------------
    bool createWindow();
    bool close();
    uint32_t setStyle(uint32_t style);
    uint32_t getStyle();
    void setText(const char* text);
    const char* getText();
    const char* getClassName();
    // The parent's client (made and registered when it has none); null
    // without parent or when memory runs out.
    Window* getParent();
    void setParent(Window* parent);
    int32_t getId();
    bool show();
    bool hide();
    bool enable();
    bool disable();
    bool isEnabled();
    bool isVisible();
    bool update();
    bool invalidate(int32_t x = 0, int32_t y = 0, int32_t width = 0, int32_t height = 0);
    void centerOnScreen();
    bool move(int32_t x, int32_t y, int32_t width, int32_t height, bool repaint = true);
    Rect adjustWindowRect(const Rect& client);
    void* setFocus();
    bool hasFocus();
    void* getHwnd();
    int32_t messageBox(const char* text, const char* caption, uint32_t flags);
    bool focusNextControl();
    bool focusPreviousControl();
    bool focusControl(int32_t id);
    intptr_t sendEvent(uint32_t code, intptr_t param);
    void postEvent(uint32_t code, intptr_t param);
    Rect getWindowRect();
    Rect getClientRect();
    Size getTextExtent(const char* text);
    // The host handle of the child control with the id, or null.
    void* getControlHandle(int32_t id);
    void* setCapture();
    bool hasCapture();
    bool isCursorInside();
    bool setForeground();
    bool sendToBottom();

    static void mapPoints(Window* from, Window* to, Point* points, int32_t count);
    static uint32_t getSysColor(int32_t index);
    static bool releaseCapture();
    // The registered clients of the host's answers; null when none.
    static Window* getFocusWindow();
    static Window* getCaptureWindow();
    static Window* windowFromPoint(int32_t x, int32_t y);
    static bool setCursorPos(int32_t x, int32_t y);
    static Point getCursorPos();

    // The registered client of a handle viewed as a window, or null.
    static Window* registered(void* handle);
};

template <typename T>
intptr_t LinkFocus<T>::call(Dispatch* d, intptr_t param) {
    (LinkT<T>::target(d)->*handler_)(Window::registered(reinterpret_cast<void*>(param)));
    return 0;
}

} // namespace hssdk
