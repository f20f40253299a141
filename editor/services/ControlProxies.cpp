// The control proxies: construction with converted styles, the class bits
// of their style words, their message tables and their registration in the
// proxy factory registry.

#include "services/ControlProxies.h"

#include "services/ControlStyles.h"
#include "services/ControlTables.h"
#include "services/ProxyFactoryRegistry.h"
#include "services/WindowProxy.h"

#include "helioscribe/system/NamingService.h"
#include "tyx/Links.h"
#include "tyx/ScrollBar.h"

using helioscribe::services::buttonSdkBits;
using helioscribe::services::buttonStyleBits;
using helioscribe::services::comboBoxSdkBits;
using helioscribe::services::comboBoxStyleBits;
using helioscribe::services::editSdkBits;
using helioscribe::services::editStyleBits;
using helioscribe::services::sliderSdkBits;
using helioscribe::services::sliderStyleBits;
using helioscribe::services::SliderControl;

namespace {

// Asks the window at each call, so the class bits worked out from it follow style changes made
// after creation.
DWORD currentStyle(tyx::Window& window) { return DWORD(GetWindowLongPtrW(window.GetHandle(), GWL_STYLE)); }

// A control a user changes is reached with Tab, as the same control of a
// dialog template is; the style word has no bit for it. A group box only
// frames others.
DWORD tabStop(DWORD style) { return (style & BS_TYPEMASK) == BS_GROUPBOX ? 0 : WS_TABSTOP; }

} // namespace

// The tables, tokens and casts: own token, then the proxy's, then the
// framework class's.
#define HELIO_PROXY_DISPATCH(Proxy, Framework)                                                   \
    TYX_DISPATCH_TOKEN(Proxy)                                                                    \
    void* Proxy::CastTo(tyx::ClassToken token) {                                                 \
        if (token == ClassToken()) return static_cast<Proxy*>(this);                             \
        if (void* proxy = CastProxy(token)) return proxy;                                        \
        return Framework::CastTo(token);                                                         \
    }

// --- Buttons ------------------------------------------------------------------------------------

HELIO_PROXY_DISPATCH(ButtonProxy, tyx::Button)

void ButtonProxy::RegisterEvents() {
    // Where two bindings exist for one message, the one added earlier comes first. Swapping these
    // two calls would let the framework class take messages before the plug-in hears of them.
    RegisterProxyEvents();
    tyx::Button::RegisterEvents();
}

// The callback goes to the proxy base, which is constructed before the framework base and so holds
// it already when the button part is built. The tab stop is decided on the converted bits, because
// BS_TYPEMASK fits only a Win32 style word: a type of BS_GROUPBOX (7) gets no WS_TABSTOP, while
// BS_AUTOCHECKBOX (3) does.
ButtonProxy::ButtonProxy(tyx::Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width,
                         int32_t height, uint32_t style, tyx::Module* module, hssdk::WindowEventCallback callback)
    : DefaultWindowProxy(callback),
      tyx::Button(parent, title,
                  hssdk::sdkToWindowStyle(style) | buttonStyleBits(style) | tabStop(buttonStyleBits(style)),
                  hssdk::sdkToExStyle(style), x, y, width, height, id, module) {
    // Done in the body, when both the proxy part and the framework part of the object are
    // constructed.
    SetWindow(this);
}

// Wraps a window that already exists, so there is no style word to convert and no callback is
// passed to the proxy base.
ButtonProxy::ButtonProxy(HWND hwnd, tyx::Application* application) : tyx::Button(hwnd, application) {
    readStylesBack(*this);
    SetWindow(this);
}

// Joins two sources: the bits the base proxy answers and the button bits worked out from the
// window's present style. It therefore needs a live window handle.
uint32_t ButtonProxy::GetSdkStyle() { return DefaultWindowProxy::GetSdkStyle() | buttonSdkBits(currentStyle(*this)); }

// --- Combo boxes --------------------------------------------------------------------------------

HELIO_PROXY_DISPATCH(ComboBoxProxy, tyx::ComboBox)

void ComboBoxProxy::RegisterEvents() {
    RegisterProxyEvents();
    tyx::ComboBox::RegisterEvents();
}

// The style word is read twice, once for the common window bits and once for the combo box bits,
// and the results are joined. The extended style travels separately, as its own constructor
// argument.
ComboBoxProxy::ComboBoxProxy(tyx::Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width,
                             int32_t height, uint32_t style, tyx::Module* module, hssdk::WindowEventCallback callback)
    : DefaultWindowProxy(callback),
      tyx::ComboBox(parent, title, hssdk::sdkToWindowStyle(style) | comboBoxStyleBits(style) | WS_TABSTOP,
                    hssdk::sdkToExStyle(style), x, y, width, height, id, module) {
    SetWindow(this);
}

ComboBoxProxy::ComboBoxProxy(HWND hwnd, tyx::Application* application) : tyx::ComboBox(hwnd, application) {
    readStylesBack(*this);
    SetWindow(this);
}

// The base answer lacks the combo box bits, which is why they are added here from the window
// itself.
uint32_t ComboBoxProxy::GetSdkStyle() {
    return DefaultWindowProxy::GetSdkStyle() | comboBoxSdkBits(currentStyle(*this));
}

// --- Edits ----------------------------------------------------------------------------------------

HELIO_PROXY_DISPATCH(EditProxy, tyx::Edit)

void EditProxy::RegisterEvents() {
    RegisterProxyEvents();
    tyx::Edit::RegisterEvents();
}

// Follows the same path as the other new controls: common bits, edit bits and a fixed tab stop.
// Whatever the plug-in's style word says, the edit gets WS_TABSTOP.
EditProxy::EditProxy(tyx::Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width,
                     int32_t height, uint32_t style, tyx::Module* module, hssdk::WindowEventCallback callback)
    : DefaultWindowProxy(callback),
      tyx::Edit(parent, title, hssdk::sdkToWindowStyle(style) | editStyleBits(style) | WS_TABSTOP,
                hssdk::sdkToExStyle(style), x, y, width, height, id, module) {
    SetWindow(this);
}

// The edit keeps the style its dialog gave it, since no bits are added on this path, not even the
// tab stop.
EditProxy::EditProxy(HWND hwnd, tyx::Application* application) : tyx::Edit(hwnd, application) {
    readStylesBack(*this);
    SetWindow(this);
}

uint32_t EditProxy::GetSdkStyle() { return DefaultWindowProxy::GetSdkStyle() | editSdkBits(currentStyle(*this)); }

// --- Sliders -------------------------------------------------------------------------------------

HELIO_PROXY_DISPATCH(SliderProxy, SliderControl)

void SliderProxy::RegisterEvents() {
    RegisterProxyEvents();
    SliderControl::RegisterEvents();
}

SliderProxy::SliderProxy(tyx::Window* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width,
                         int32_t height, uint32_t style, tyx::Module* module, hssdk::WindowEventCallback callback)
    : DefaultWindowProxy(callback),
      SliderControl(parent, title, hssdk::sdkToWindowStyle(style) | sliderStyleBits(style) | WS_TABSTOP,
                    hssdk::sdkToExStyle(style), x, y, width, height, id, module) {
    SetWindow(this);
}

SliderProxy::SliderProxy(HWND hwnd, tyx::Application* application) : SliderControl(hwnd, application) {
    SetWindow(this);
}

// The slider bits come from the window and not from the constructor's style word, so a wrapped
// slider reports them as well as one made new.
uint32_t SliderProxy::GetSdkStyle() { return DefaultWindowProxy::GetSdkStyle() | sliderSdkBits(currentStyle(*this)); }

// --- Tab controls ---------------------------------------------------------------------------------

HELIO_PROXY_DISPATCH(TabControlProxy, tyx::TabControl)

void TabControlProxy::RegisterEvents() {
    // The link is static because AddLink receives its address, which has to stay valid after this
    // method returns. It names a member function and no object, so one link serves every tab
    // control.
    static tyx::LinkButton<TabControlProxy> leftButton(&TabControlProxy::OnLeftButtonDown);
    // Must come before RegisterProxyEvents, so that OnLeftButtonDown is found ahead of any binding
    // the proxy adds for the same message.
    AddLink(WM_LBUTTONDOWN, &leftButton);
    RegisterProxyEvents();
    tyx::TabControl::RegisterEvents();
}

// The only constructor: a tab control is never made from an SDK style word, and the class has no
// GetSdkStyle of its own to add class bits.
TabControlProxy::TabControlProxy(HWND hwnd, tyx::Application* application) : tyx::TabControl(hwnd, application) {
    readStylesBack(*this);
    SetWindow(this);
}

void TabControlProxy::OnLeftButtonDown(UINT keys, POINT point) {
    // The page switches first, so a plug-in that asks for the current page in its mouse event gets
    // the new one.
    tyx::TabControl::OnLButtonDown(keys, point);
    DeliverClickDone(keys, point);
}

// --- Grids -----------------------------------------------------------------------------------------

HELIO_PROXY_DISPATCH(GridControlProxy, tyx::GridControl)

void GridControlProxy::RegisterEvents() {
    // Both scroll links call the same OnScroll and differ only in the message they are built with,
    // so each direction needs its own link object.
    static tyx::LinkScroll<tyx::GridControl> verticalScroll(&tyx::GridControl::OnScroll, WM_VSCROLL);
    static tyx::LinkScroll<tyx::GridControl> horizontalScroll(&tyx::GridControl::OnScroll, WM_HSCROLL);
    static tyx::LinkButton<GridControlProxy> leftButton(&GridControlProxy::OnLeftButtonDown);
    static tyx::LinkParam<GridControlProxy> destroy(&GridControlProxy::OnGridDestroy);
    AddLink(WM_HSCROLL, &horizontalScroll);
    AddLink(WM_VSCROLL, &verticalScroll);
    AddLink(WM_LBUTTONDOWN, &leftButton);
    AddLink(WM_DESTROY, &destroy);
    // Added after the four links above, which thus take scrolling, the left button and destruction
    // ahead of the proxy's own bindings.
    RegisterProxyEvents();
    tyx::GridControl::RegisterEvents();
}

// Only the common bits of the style word are converted. Unlike the button, combo box, edit and
// slider, the grid adds no class bits, neither here nor when its SDK style is asked for.
GridControlProxy::GridControlProxy(tyx::Window* parent, int32_t id, const char* title, int32_t x, int32_t y,
                                   int32_t width, int32_t height, uint32_t style, tyx::Module* module,
                                   hssdk::WindowEventCallback callback)
    : DefaultWindowProxy(callback),
      tyx::GridControl(parent, title, hssdk::sdkToWindowStyle(style) | WS_TABSTOP, hssdk::sdkToExStyle(style), x,
                       y, width, height, id, module) {
    SetWindow(this);
}

GridControlProxy::GridControlProxy(HWND hwnd, tyx::Application* application) : tyx::GridControl(hwnd, application) {
    SetWindow(this);
}

void GridControlProxy::OnLeftButtonDown(UINT keys, POINT point) {
    tyx::GridControl::OnLButtonDown(keys, point);
    DeliverClickDone(keys, point);
}

void GridControlProxy::OnGridDestroy(WPARAM wParam, LPARAM lParam) {
    // The plug-in can still read the rows while it handles this event; after OnDestroy they would
    // be gone.
    CallPlugIn(hssdk::kEventDestroy, 0, true);
    tyx::GridControl::OnDestroy(wParam, lParam);
}

// --- Registration ----------------------------------------------------------------------------------

namespace {

// Each registration pairs two ways in: the Win32 class name with a creator that wraps an existing
// window, and the SDK name with one that makes a new control. Check boxes, radio buttons and group
// boxes are also windows of class "Button", so ButtonProxy wraps them too.
ProxyRegistration buttons(L"Button", new tyx::AliasCreatorT<ButtonProxy>, "hssdk::Button",
                          new WindowProxyCreatorT<ButtonProxy>);
ProxyRegistration comboBoxes(L"ComboBox", new tyx::AliasCreatorT<ComboBoxProxy>, "hssdk::ComboBox",
                             new WindowProxyCreatorT<ComboBoxProxy>);
ProxyRegistration edits(L"Edit", new tyx::AliasCreatorT<EditProxy>, "hssdk::Edit", new WindowProxyCreatorT<EditProxy>);
ProxyRegistration sliders(L"msctls_trackbar32", new tyx::AliasCreatorT<SliderProxy>, "hssdk::Slider",
                          new WindowProxyCreatorT<SliderProxy>);
// Without an SDK name and a second creator, a plug-in cannot make a tab control through the window
// service.
ProxyRegistration tabControls(L"SysTabControl32", new tyx::AliasCreatorT<TabControlProxy>, nullptr, nullptr);
ProxyRegistration grids(L"SysListView32", new tyx::AliasCreatorT<GridControlProxy>, "hssdk::GridControl",
                        new WindowProxyCreatorT<GridControlProxy>);

} // namespace

// The plug-in's mouse event of a left click whose default the framework
// has done already.
#define HELIO_CLICK_DONE(Proxy)                                                                 \
    void Proxy::DeliverClickDone(UINT keys, POINT point) {                                      \
        hssdk::MouseEventRecord record = MouseRecord(hssdk::kMouseLeftDown, keys, point);       \
        CallPlugIn(hssdk::kEventMouse, reinterpret_cast<intptr_t>(&record), true);              \
    }
// The generated method keeps the mouse record on its stack and passes its address as the event's
// argument, so a plug-in must copy what it wants to keep after the callback returns.
HELIO_CLICK_DONE(TabControlProxy)
HELIO_CLICK_DONE(GridControlProxy)

// Referenced by the program so that the control tables and proxies are
// linked in: true when every control table is the registered one.
bool controlTablesRegistered() {
    using namespace helioscribe::services;
    auto* names = helioscribe::system::NamingService::instance();
    // Compares addresses, not mere presence: another table registered under one of these names
    // also makes the answer false. A missing naming service does the same.
    return names && names->lookup("hssdk::Button") == &buttonServicesTable() &&
           names->lookup("hssdk::ComboBox") == &comboBoxServicesTable() &&
           names->lookup("hssdk::Edit") == &editServicesTable() &&
           names->lookup("hssdk::Slider") == &sliderServicesTable() &&
           names->lookup("hssdk::ScrollBar") == &scrollBarServicesTable() &&
           names->lookup("hssdk::TabControl") == &tabControlServicesTable() &&
           names->lookup("hssdk::GridCell") == &gridCellServicesTable() &&
           names->lookup("hssdk::GridControl") == &gridControlServicesTable();
}
