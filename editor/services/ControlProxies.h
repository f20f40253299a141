#pragma once
// The proxies of plug-in controls: a framework control joined, in one
// object, with a DefaultWindowProxy. Each is made new through the window
// service by its SDK class name ("hssdk::Button", "hssdk::ComboBox",
// "hssdk::Edit", "hssdk::Slider", "hssdk::GridControl"), with the SDK
// style word converted (the common bits, then the class bits of
// ControlStyles.h), or wraps a dialog's control by its Win32 class name
// ("Button", "ComboBox", "Edit", "msctls_trackbar32", "SysTabControl32",
// "SysListView32"), its styles read back. Tab controls are only wrapped.
//
// Every proxy registers the window proxy's bindings before its framework
// class's, so the plug-in sees the messages the proxy binds. Tab controls
// and grids take the left button first: the framework's click (switching
// the page; starting an in-place edit), then the plug-in's mouse event with
// the default done. A grid handles its scrolling itself and tells the
// plug-in of its destruction before dropping its rows. Proxies belong to
// their parent window object. GUI thread only.

#include "services/DefaultWindowProxy.h"
#include "services/SliderControl.h"

#include "tyx/Button.h"
#include "tyx/ComboBox.h"
#include "tyx/Edit.h"
#include "tyx/GridControl.h"
#include "tyx/TabControl.h"

// The two constructors every control proxy has.
#define HELIO_CONTROL_PROXY_CONSTRUCTORS(Proxy)                                                                  \
    Proxy(tyx::Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width, int32_t height, \
          uint32_t style, tyx::Module* module, hssdk::WindowEventCallback callback);                             \
    Proxy(HWND hwnd, tyx::Application* application);

class ButtonProxy : public DefaultWindowProxy, public tyx::Button {
    TYX_DISPATCH_CLASS(ButtonProxy)
public:
    HELIO_CONTROL_PROXY_CONSTRUCTORS(ButtonProxy)
    uint32_t GetSdkStyle() override;
};

class ComboBoxProxy : public DefaultWindowProxy, public tyx::ComboBox {
    TYX_DISPATCH_CLASS(ComboBoxProxy)
public:
    HELIO_CONTROL_PROXY_CONSTRUCTORS(ComboBoxProxy)
    uint32_t GetSdkStyle() override;
};

class EditProxy : public DefaultWindowProxy, public tyx::Edit {
    TYX_DISPATCH_CLASS(EditProxy)
public:
    HELIO_CONTROL_PROXY_CONSTRUCTORS(EditProxy)
    uint32_t GetSdkStyle() override;
};

class SliderProxy : public DefaultWindowProxy, public helioscribe::services::SliderControl {
    TYX_DISPATCH_CLASS(SliderProxy)
public:
    HELIO_CONTROL_PROXY_CONSTRUCTORS(SliderProxy)
    uint32_t GetSdkStyle() override;
    // The proxy itself, not the plug-in's window handle.
    void* GetWindow() override { return static_cast<DefaultWindowProxy*>(this); }
};

class TabControlProxy : public DefaultWindowProxy, public tyx::TabControl {
    TYX_DISPATCH_CLASS(TabControlProxy)
public:
    TabControlProxy(HWND hwnd, tyx::Application* application);
    // The framework's click, then the plug-in's mouse event.
    void OnLeftButtonDown(UINT keys, POINT point);

private:
    void DeliverClickDone(UINT keys, POINT point);
};

class GridControlProxy : public DefaultWindowProxy, public tyx::GridControl {
    TYX_DISPATCH_CLASS(GridControlProxy)
public:
    HELIO_CONTROL_PROXY_CONSTRUCTORS(GridControlProxy)
    // The framework's click (an in-place edit under the point), then the
    // plug-in's mouse event.
    void OnLeftButtonDown(UINT keys, POINT point);
    // The plug-in's destroy event, then the grid drops its rows.
    void OnGridDestroy(WPARAM wParam, LPARAM lParam);

private:
    void DeliverClickDone(UINT keys, POINT point);
};
