#pragma once
// The proxy of a plain plug-in window: every SDK class name without a
// creator, and every dialog control whose class has no alias of its own.

#include "services/DefaultWindowProxy.h"

class WindowProxy : public DefaultWindowProxy, public tyx::Window {
    TYX_DISPATCH_CLASS(WindowProxy)
public:
    // A new plain window; the style goes to Win32 unconverted, the id is
    // the menu-or-id field. No Win32 window yet.
    WindowProxy(tyx::Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width,
                int32_t height, uint32_t style, tyx::Module* module, hssdk::WindowEventCallback callback);
    // Attaches an existing window (subclassing it) and reads its styles
    // back; no callback.
    WindowProxy(HWND hwnd, tyx::Application* application);

    // Event 1, then the framework's set-up (the children).
    void SetupWindow() override;
    // WM_NCHITTEST straight to DefWindowProcW.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // A menu or accelerator command is event 6 first; a non-zero answer
    // ends it.
    LRESULT OnCommand(UINT id, HWND control, UINT code) override;
};

// The Win32 styles of an attached window read back into its object.
void readStylesBack(tyx::Window& window);
