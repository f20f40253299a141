/*
 * Joins the plug-in's callback to a plain framework window. Both constructors register the window
 * with the proxy base; created windows carry a callback, attached ones none. Messages then reach
 * the plug-in through the proxy's events or fall through to the framework's handling.
 */
#include "services/WindowProxy.h"

TYX_DISPATCH_TOKEN(WindowProxy)

void* WindowProxy::CastTo(tyx::ClassToken token) {
    if (token == ClassToken()) return this;
    if (void* proxy = CastProxy(token)) return proxy;
    return tyx::Window::CastTo(token);
}

void WindowProxy::RegisterEvents() {
    RegisterProxyEvents();
    tyx::Window::RegisterEvents();
}

WindowProxy::WindowProxy(tyx::Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width,
                         int32_t height, uint32_t style, tyx::Module* module, hssdk::WindowEventCallback callback)
    : DefaultWindowProxy(callback), tyx::Window(parent, title, style, 0, x, y, width, height, nullptr, module) {
    Attributes().id = id;
    SetWindow(this);
}

WindowProxy::WindowProxy(HWND hwnd, tyx::Application* application) : tyx::Window(hwnd, application) {
    // The attached window already has styles of its own, so the object takes them over instead of
    // keeping its defaults.
    readStylesBack(*this);
    SetWindow(this);
}

void WindowProxy::SetupWindow() {
    CallPlugIn(hssdk::kEventCreated, 0, true);
    tyx::Window::SetupWindow();
}

LRESULT WindowProxy::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCHITTEST) return DefWindowProcW(GetHandle(), message, wParam, lParam);
    return tyx::Window::DefWindowProc(message, wParam, lParam);
}

LRESULT WindowProxy::OnCommand(UINT id, HWND control, UINT code) {
    // A null control marks a menu or accelerator command; notifications from child controls skip
    // the plug-in here. An answer of 0 passes the command on to the framework.
    if (!control && GetCallback() && CallPlugIn(hssdk::kEventCommand, intptr_t(id), false) != 0) return 0;
    return tyx::Window::OnCommand(id, control, code);
}

void readStylesBack(tyx::Window& window) {
    HWND hwnd = window.GetHandle();
    // Without a window the attributes stay as they were.
    if (!hwnd) return;
    window.Attributes().style = DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE));
    window.Attributes().exStyle = DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
}
