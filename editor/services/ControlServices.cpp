// The "hssdk::Control" table (named colours and texts of any framework
// control) and the label's proxy, registered as "hssdk::Label" and, for
// the controls of dialog templates, "Static".

#include "services/StaticProxy.h"

#include "services/ProxyFactoryRegistry.h"
#include "services/ServiceEntry.h"
#include "services/WindowProxy.h"

#include "hssdk/gui/WindowServices.h"
#include "tyx/Control.h"
#include "tyx/Links.h"

#include <algorithm>
#include <cctype>
#include <string>

TYX_DISPATCH_TOKEN(StaticProxy)

void* StaticProxy::CastTo(tyx::ClassToken token) {
    // The parts of the object lie at different addresses, so each step must return the pointer of
    // exactly the type whose token was asked for. A token unknown to all three is left to the
    // framework class to answer.
    if (token == ClassToken()) return this;
    if (void* proxy = CastProxy(token)) return proxy;
    return tyx::Static::CastTo(token);
}

void StaticProxy::RegisterEvents() {
    static tyx::LinkVoid<tyx::Static> paint(&tyx::Static::OnPaint);
    static tyx::LinkEraseBkgnd<tyx::Static> erase(&tyx::Static::OnEraseBkgnd);
    // Bound ahead of the proxy's events, so the label's own painting and erasing come first for
    // these two messages.
    AddLink(WM_PAINT, &paint);
    AddLink(WM_ERASEBKGND, &erase);
    RegisterProxyEvents();
    tyx::Static::RegisterEvents();
}

uint32_t StaticProxy::LabelStyleFromSdk(uint32_t style) {
    uint32_t result = hssdk::sdkToWindowStyle(style);
    // Centring wins when both flags are set. The alignments are numbers and not separate bits:
    // SS_CENTER (1) joined with SS_RIGHT (2) would give 3, which is SS_ICON.
    if (style & kCenter)
        result |= SS_CENTER;
    else if (style & kRight)
        result |= SS_RIGHT;
    if (style & kCenterImage) result |= SS_CENTERIMAGE;
    return result;
}

uint32_t StaticProxy::LabelBitsOf(uint32_t style) {
    uint32_t bits = 0;
    // The whole type field is compared for the same reason: testing single bits would report an
    // icon control (3) as both centred and right-aligned.
    uint32_t type = style & SS_TYPEMASK;
    if (type == SS_RIGHT) bits |= kRight;
    if (type == SS_CENTER) bits |= kCenter;
    if (style & SS_CENTERIMAGE) bits |= kCenterImage;
    return bits;
}

// No WS_TABSTOP is added, unlike for the controls a user changes.
StaticProxy::StaticProxy(tyx::Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width,
                         int32_t height, uint32_t style, tyx::Module* module, hssdk::WindowEventCallback callback)
    : DefaultWindowProxy(callback),
      tyx::Static(parent, title, LabelStyleFromSdk(style), hssdk::sdkToExStyle(style), x, y, width, height, id,
                  module) {
    SetWindow(this);
}

StaticProxy::StaticProxy(HWND hwnd, tyx::Application* application) : tyx::Static(hwnd, application) {
    readStylesBack(*this);
    SetWindow(this);
}

uint32_t StaticProxy::GetSdkStyle() {
    HWND hwnd = GetHandle();
    // Without a window handle the label bits are left out and only the base proxy's answer
    // remains.
    return DefaultWindowProxy::GetSdkStyle() | (hwnd ? LabelBitsOf(uint32_t(GetWindowLongPtrW(hwnd, GWL_STYLE))) : 0);
}

void StaticProxy::SetupWindow() {
    // The buffer exists before the plug-in hears of the creation, and the framework's own setup
    // runs only after the plug-in's handler has returned.
    CreateOffscreenBuffer();
    CallPlugIn(hssdk::kEventCreated, 0, true);
    tyx::Static::SetupWindow();
}

namespace {

// Answers null for a null handle or a window that is no control, where the function of the same
// name in ControlHandles.h throws.
tyx::Control* controlOf(void* handle) {
    return handle ? tyx::DispatchCast::ToControl(static_cast<tyx::Window*>(handle)) : nullptr;
}

std::string upper(const char* name) {
    std::string text = name ? name : "";
    // Makes colour names independent of case, so "text" and "Text" both become "TEXT". The
    // parameter is unsigned because toupper is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

const hssdk::ControlServices controlTable = {
    [](void* w, const char* name) {
        return serviceEntry(uint32_t(0), [&] {
            tyx::Control* control = controlOf(w);
            // The failure answer 0 is also the value of black, so a plug-in cannot tell the two
            // apart.
            return control ? uint32_t(control->GetColor(upper(name).c_str())) : 0u;
        });
    },
    [](void* w, const char* name, uint32_t colour) {
        return serviceEntry(int32_t(0), [&] {
            tyx::Control* control = controlOf(w);
            return control ? int32_t(control->SetColor(upper(name).c_str(), colour)) : 0;
        });
    },
    [](void* w, const char* text) {
        serviceEntry([&] {
            // The two text entries need only a window, not a control, and so skip controlOf.
            if (w) static_cast<tyx::Window*>(w)->SetText(text);
        });
    },
    [](void* w) -> const char* {
        return serviceEntry("", [&]() -> const char* {
            // The framework's own pointer is handed on without a copy.
            const char* text = w ? static_cast<tyx::Window*>(w)->GetTitle() : nullptr;
            return text ? text : "";
        });
    },
};

const ProxyRegistration labelRegistration(L"Static", new tyx::AliasCreatorT<StaticProxy>, "hssdk::Label",
                                          new WindowProxyCreatorT<StaticProxy>);
// Set during static initialisation; until then controlServicesRegistered answers false.
const bool registered = registerServiceTable("hssdk::Control", &controlTable);

} // namespace

bool controlServicesRegistered() { return registered; }
