/*
 * Turns C++ calls on a window into calls through the host's function table, and host events into
 * calls on C++ handlers. An incoming event reaches the static callback with a handle; the handle
 * map gives the client, whose class table of links picks a handler, or else the host's default
 * processing answers. Windows created here are registered in the map, which owns them until the
 * final event removes them. The table has to be bound before a call that goes through it, as it is
 * fetched anew each time.
 */
#include "hssdk/gui/Window.h"

#include "hssdk/Exceptions.h"

#include <windows.h>

#include <new>
#include <string>

namespace hssdk {

namespace {

const WindowServices& table() { return requireService(windowServices, "hssdk::Window"); }

// What a handler let out: the event ends as handled with 0, and the text
// goes to the debugger's output.
void reportHandlerFailure(const char* text) noexcept {
    // Building the line can itself throw, and in a noexcept function that would end the process,
    // so a failure to report is swallowed.
    try {
        std::string line = std::string("window event handler failed : ") + (text ? text : "") + "\n";
        OutputDebugStringA(line.c_str());
    } catch (...) {
    }
}

} // namespace

// Runs on each lookup but fills the table once. The table comes from the overridable
// getEventSupport, so registration is per table, not per window: a subclass with its own bindings
// needs its own table too, or it shares the flag and links of its base. The flag is set last, so a
// registerEvents that throws is run again at the next event.
void Dispatch::ensureEventsRegistered() {
    EventTable& events = getEventSupport();
    if (events.registered) return;
    registerEvents();
    events.registered = true;
}

// Null means the class has no binding for the code, which sends the event to the host's default
// processing.
Link* Dispatch::findLink(uint32_t code) {
    ensureEventsRegistered();
    EventTable& events = getEventSupport();
    auto found = events.links.find(code);
    return found == events.links.end() ? nullptr : found->second;
}

Window::Window(Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
               uint32_t style, const void* token) {
    // Events the host sends for the new handle before create returns find no registered client, so
    // eventCallback answers them with 0.
    void* made = create(parent, id, title, x, y, width, height, style, "hssdk::Window", token);
    if (made) {
        // From here the map owns this object, so a window made this way must come from new. When
        // the host refuses, nothing is registered and the caller keeps the object.
        ObjectUtil::add(made, this);
        handle = made;
    }
}

EventTable& Window::getEventSupport() {
    static EventTable events;
    return events;
}

intptr_t Window::defaultEvent(uint32_t code, intptr_t param) { return table().defaultEvent(handle, code, param); }

intptr_t Window::onEvent(uint32_t code, intptr_t param) {
    if (Link* link = findLink(code)) return invokeLink(link, param);
    return defaultEvent(code, param);
}

// The host calls this directly, so no exception may leave it. The code arrives as 64 bits and only
// the low 32 are used: 0x100000003 is handled as event 3.
intptr_t Window::eventCallback(void* handle, uint64_t code, intptr_t param) noexcept {
    Window* window = registered(handle);
    if (!window) return 0;
    uint32_t event = uint32_t(code);
    intptr_t result = 0;
    try {
        result = window->onEvent(event, param);
    } catch (const std::exception& e) {
        reportHandlerFailure(e.what());
        result = 0;
    } catch (...) {
        reportHandlerFailure("unknown exception");
        result = 0;
    }
    // Done after the handler, so the handler can still find its window in the map, and done even
    // when the handler threw. The removal may delete the window, so nothing below may touch it.
    if (event == kEventFinal) ObjectUtil::remove(handle);
    return result;
}

void* Window::create(Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width,
                     int32_t height, uint32_t style, const char* className, const void* token) {
    // A null parent is passed on as a null handle, and a null token is replaced by this module's
    // own identity.
    return table().create(parent ? parent->handle : nullptr, id, title, x, y, width, height, style, &eventCallback,
                          className, token ? token : moduleIdentity);
}

// Null for a null handle, for an unknown one, and for one registered to an object that is not a
// Window.
Window* Window::registered(void* handle) { return dynamic_cast<Window*>(ObjectUtil::find(handle)); }

// Gives the registered client, or makes and registers one. A handle held by an object of another
// class passes the first check, then add refuses it as already registered, and the wrapper just
// made is deleted before the exception goes on.
Window* Window::wrap(void* handle) {
    if (!handle) return nullptr;
    if (Object* known = ObjectUtil::find(handle))
        if (auto* window = dynamic_cast<Window*>(known)) return window;
    auto* made = new Window(handle);
    try {
        ObjectUtil::add(handle, made);
    } catch (...) {
        delete made;
        throw;
    }
    return made;
}

Window* Window::getParent() {
    void* parent = table().getParent(handle);
    try {
        return wrap(parent);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool Window::createWindow() { return table().createWindow(handle) != 0; }
bool Window::close() { return table().close(handle) != 0; }
uint32_t Window::setStyle(uint32_t style) { return table().setStyle(handle, style); }
uint32_t Window::getStyle() { return table().getStyle(handle); }
void Window::setText(const char* text) { table().setText(handle, text); }
const char* Window::getText() { return table().getText(handle); }
const char* Window::getClassName() { return table().getClassName(handle); }
void Window::setParent(Window* parent) { table().setParent(handle, parent ? parent->handle : nullptr); }
int32_t Window::getId() { return table().getId(handle); }
bool Window::show() { return table().show(handle) != 0; }
bool Window::hide() { return table().hide(handle) != 0; }
bool Window::enable() { return table().enable(handle) != 0; }
bool Window::disable() { return table().disable(handle) != 0; }
bool Window::isEnabled() { return table().isEnabled(handle) != 0; }
bool Window::isVisible() { return table().isVisible(handle) != 0; }
bool Window::update() { return table().update(handle) != 0; }
bool Window::invalidate(int32_t x, int32_t y, int32_t width, int32_t height) {
    return table().invalidate(handle, x, y, width, height) != 0;
}
void Window::centerOnScreen() { table().centerOnScreen(handle); }
bool Window::move(int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    return table().move(handle, x, y, width, height, repaint ? 1 : 0) != 0;
}
Rect Window::adjustWindowRect(const Rect& client) {
    Rect result{};
    table().adjustWindowRect(handle, &client, &result);
    return result;
}
void* Window::setFocus() { return table().setFocus(handle); }
bool Window::hasFocus() { return table().hasFocus(handle) != 0; }
void* Window::getHwnd() { return table().getHwnd(handle); }
int32_t Window::messageBox(const char* text, const char* caption, uint32_t flags) {
    return table().messageBox(handle, text, caption, flags);
}
bool Window::focusNextControl() { return table().focusNextControl(handle) != 0; }
bool Window::focusPreviousControl() { return table().focusPreviousControl(handle) != 0; }
bool Window::focusControl(int32_t id) { return table().focusControl(handle, id) != 0; }
intptr_t Window::sendEvent(uint32_t code, intptr_t param) { return table().sendEvent(handle, code, param); }
void Window::postEvent(uint32_t code, intptr_t param) { table().postEvent(handle, code, param); }
Rect Window::getWindowRect() {
    Rect rect{};
    table().getWindowRect(handle, &rect);
    return rect;
}
Rect Window::getClientRect() {
    Rect rect{};
    table().getClientRect(handle, &rect);
    return rect;
}
Size Window::getTextExtent(const char* text) {
    Size size{};
    table().getTextExtent(handle, text, &size);
    return size;
}
void* Window::getControlHandle(int32_t id) { return table().getControl(handle, id, nullptr); }
void* Window::setCapture() { return table().setCapture(handle); }
bool Window::hasCapture() { return table().hasCapture(handle) != 0; }
bool Window::isCursorInside() { return table().isCursorInside(handle) != 0; }
bool Window::setForeground() { return table().setForeground(handle) != 0; }
bool Window::sendToBottom() { return table().sendToBottom(handle) != 0; }

void Window::mapPoints(Window* from, Window* to, Point* points, int32_t count) {
    table().mapPoints(from ? from->handle : nullptr, to ? to->handle : nullptr, points, count);
}
uint32_t Window::getSysColor(int32_t index) { return table().getSysColor(index); }
bool Window::releaseCapture() { return table().releaseCapture() != 0; }
// This and the next two look the handle up without wrapping it, so a window with no registered
// client gives null. getParent, by contrast, makes a client for an unknown handle.
Window* Window::getFocusWindow() { return registered(table().getFocusWindow()); }
Window* Window::getCaptureWindow() { return registered(table().getCaptureWindow()); }
Window* Window::windowFromPoint(int32_t x, int32_t y) { return registered(table().windowFromPoint(x, y)); }
bool Window::setCursorPos(int32_t x, int32_t y) { return table().setCursorPos(x, y) != 0; }
Point Window::getCursorPos() {
    Point point{};
    table().getCursorPos(&point);
    return point;
}

} // namespace hssdk
