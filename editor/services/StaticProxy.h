#pragma once
// The host side of hssdk::Label: a Win32 "Static" window that paints and
// erases itself through the framework's Static and passes every other
// message of the proxy's list to the plug-in as events.

#include "services/DefaultWindowProxy.h"

#include "tyx/Static.h"

class StaticProxy : public DefaultWindowProxy, public tyx::Static {
    TYX_DISPATCH_CLASS(StaticProxy)
public:
    // The label's class bits of the SDK style word.
    enum : uint32_t { kRight = 0x1, kCenter = 0x2, kCenterImage = 0x4 };

    StaticProxy(tyx::Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width,
                int32_t height, uint32_t style, tyx::Module* module, hssdk::WindowEventCallback callback);
    StaticProxy(HWND hwnd, tyx::Application* application);

    uint32_t GetSdkStyle() override;
    // Off-screen drawing, event 1, then the framework's set-up.
    void SetupWindow() override;

    // The Win32 style of a new label. The static type field is set as a
    // whole: centring wins over right alignment.
    static uint32_t LabelStyleFromSdk(uint32_t style);
    // The label bits of a Win32 static style.
    static uint32_t LabelBitsOf(uint32_t style);
};
