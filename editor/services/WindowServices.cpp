// The "hssdk::Window" table: every plug-in window's operations on its
// proxy, its framework window and its Win32 window, and the two ways in
// from other threads (sendEvent, postEvent through the main frame's
// WM_USER+29 and WM_USER+30).

#include "services/WindowService.h"

#include "app/HelioscribeApp.h"
#include "app/ResourceIds.h"
#include "services/DefaultWindowProxy.h"
#include "services/ModalLoop.h"
#include "services/GdiObjectProxy.h"
#include "services/ProxyFactoryRegistry.h"
#include "services/ServiceEntry.h"
#include "services/WindowProxy.h"

#include "helioscribe/plugin/Registry.h"
#include "hssdk/gui/WindowServices.h"
#include "tyx/Application.h"
#include "tyx/ControlRegistry.h"
#include "tyx/Dispatch.h"
#include "tyx/Form.h"
#include "tyx/Gdi.h"
#include "tyx/MessageBox.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

// Lets plug-in code work with windows through opaque void* handles that stand for tyx::Window
// pointers. Each table entry runs inside serviceEntry with a fallback result, then turns the
// handle into whatever the operation needs: the framework window, its HWND or its
// DefaultWindowProxy. Events travel to the callback kept in a window's proxy; looked-up children
// receive their parent's callback, and parents without a proxy are watched by a listener carrying
// the child's. The list of plug-in registries, the listener map and the child registry are shared
// by all calls and have no lock here. A registry has to be added before its tokens can select a
// module and removed before it is destroyed.
constexpr UINT kCallWindowCallback = WM_USER + 29;
constexpr UINT kPostWindowCallback = WM_USER + 30;

// The cast is unchecked, so a handle must have been a tyx::Window* at the moment it became void*.
// A pointer to a derived class stored directly could come back with the wrong address if that
// class has several bases.
tyx::Window* windowOf(void* handle) { return static_cast<tyx::Window*>(handle); }

// Holds borrowed pointers in the order they were added, which is also the order moduleOfToken asks
// them. Being a function-local static, the list exists as soon as anyone first calls in, whatever
// the order of static initialisation.
std::vector<const helioscribe::plugin::Registry*>& moduleSources() {
    static std::vector<const helioscribe::plugin::Registry*> sources;
    return sources;
}

// A parent that is no proxy tells the callback of the child that asked
// for it when it goes (event 15 at its WM_DESTROY), so the SDK drops the
// client it made for the parent. The window owns its listener.
class HsMessageListener;
// Maps a parent to the listener installed on it, so that getParent installs no second one. The map
// does not own the listeners; each takes its own entry out when destroyed.
std::map<tyx::Window*, HsMessageListener*>& listeners() {
    static std::map<tyx::Window*, HsMessageListener*> map;
    return map;
}

class HsMessageListener : public tyx::MessageListener {
public:
    HsMessageListener(tyx::Window* parent, hssdk::WindowEventCallback callback)
        : parent_(parent), callback_(callback) {}
    // The entry is erased only if it still points to this object. A listener that was never
    // entered, such as one SetListener turned down, must not remove the entry of another.
    ~HsMessageListener() override {
        auto found = listeners().find(parent_);
        if (found != listeners().end() && found->second == this) listeners().erase(found);
    }
    void OnMessage(UINT message, WPARAM, LPARAM) override {
        if (message == WM_DESTROY) callback_(parent_, hssdk::kEventFinal, 0);
    }
    hssdk::WindowEventCallback Callback() const { return callback_; }

private:
    tyx::Window* parent_;
    hssdk::WindowEventCallback callback_;
};

// Looks up without operator[], which would add a null entry for every window asked about.
HsMessageListener* listenerOf(tyx::Window* window) {
    auto found = listeners().find(window);
    return found == listeners().end() ? nullptr : found->second;
}

// Returns the parent only when the SDK can hear of its end: it has a proxy, already has a
// listener, or can be given one with the child's callback. Without a callback to pass on, the
// answer is null although a parent exists.
void* getParent(void* handle) {
    tyx::Window* window = windowOf(handle);
    tyx::Window* parent = window ? window->GetParent() : nullptr;
    if (!parent) return nullptr;
    if (DefaultWindowProxy::FromWindow(parent) || listenerOf(parent)) return parent;
    hssdk::WindowEventCallback callback = nullptr;
    // The callback comes from the child's proxy or, if the child is itself a parent reached by an
    // earlier call, from its listener. That is how a caller can climb through several framework
    // windows in a row, each step handing the same callback one level up.
    if (DefaultWindowProxy* proxy = DefaultWindowProxy::FromWindow(window))
        callback = proxy->GetCallback();
    else if (HsMessageListener* own = listenerOf(window))
        callback = own->Callback();
    if (!callback) return nullptr;
    auto* listener = new HsMessageListener(parent, callback);
    // The listener enters the map only once the window has accepted it; otherwise it is still ours
    // to delete. The parent is returned in both cases, and after a refusal the next call tries
    // again.
    if (parent->SetListener(listener))
        listeners()[parent] = listener;
    else
        delete listener;
    return parent;
}

// The child lookup's framework registry: the aliases, borrowed.
tyx::ControlRegistry& childRegistry() {
    static std::unique_ptr<tyx::ControlRegistry> registry = [] {
        auto made = std::make_unique<tyx::ControlRegistry>();
        ProxyFactoryRegistry& proxies = ProxyFactoryRegistry::Instance();
        for (size_t i = 0; i < proxies.AliasCount(); ++i)
            made->RegisterCreator(proxies.AliasName(i), proxies.AliasCreatorAt(i), false);
        return made;
    }();
    return *registry;
}

// Builds the window object for a plug-in: a null parent means the main window, and the token
// selects the module it is created with. A class name with a registered creator goes to that
// creator; a null or unknown name ends in a plain WindowProxy. Without a token nothing is made.
void* create(void* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
             uint32_t style, hssdk::WindowEventCallback callback, const char* className, const void* token) {
    if (!token) return nullptr;
    tyx::Window* parentWindow = parent ? windowOf(parent) : applicationMainWindow();
    tyx::Module* module = moduleOfToken(token);
    // Keeps the low 16 bits, unsigned: -1 becomes 65535 and 65537 becomes 1.
    int32_t shortId = int32_t(uint16_t(id));
    if (WindowProxyCreator* creator = ProxyFactoryRegistry::Instance().FindCreator(className ? className : ""))
        return creator->Create(parentWindow, shortId, title, x, y, width, height, style, module, callback);
    // Converted to tyx::Window* before it decays to void*, because windowOf casts the handle back
    // to exactly that type.
    return static_cast<tyx::Window*>(
        new WindowProxy(parentWindow, shortId, title, x, y, width, height, style, module, callback));
}

// Records the font proxy on the window's proxy and then tells the window. Setting the font already
// kept does nothing, so no needless repaint follows. A null font only clears the record; the
// window is sent no message and goes on drawing with the font it has.
void setFont(void* handle, void* font) {
    DefaultWindowProxy* proxy = DefaultWindowProxy::FromHandle(handle);
    auto* given = GdiObjectProxy::FromHandle(font);
    if (!proxy || proxy->GetKeptFont() == given) return;
    proxy->SetKeptFont(given);
    if (given) windowOf(handle)->CallWindowProc(WM_SETFONT, reinterpret_cast<WPARAM>(given->GetHandle()), TRUE);
}

// The window's own answer to WM_GETFONT decides, not the record. The kept proxy is returned only
// while it wraps that same HFONT, so a font changed behind the proxy's back is noticed and wrapped
// anew. If the window reports no font, the stale record is cleared and the result is null.
void* getFont(void* handle) {
    DefaultWindowProxy* proxy = DefaultWindowProxy::FromHandle(handle);
    if (!proxy) return nullptr;
    auto font = reinterpret_cast<HFONT>(windowOf(handle)->CallWindowProc(WM_GETFONT, 0, 0));
    GdiObjectProxy* kept = proxy->GetKeptFont();
    if (kept && kept->GetHandle() == font) return kept;
    if (!font) {
        proxy->SetKeptFont(nullptr);
        return nullptr;
    }
    auto* made = new GdiObjectProxy(new tyx::Font(font, false));
    // Stores the new wrapper through setFont, so the next getFont finds it by its handle and
    // returns the same proxy instead of making another. This also sends the window its current
    // font once more.
    setFont(handle, made);
    return made;
}

// Delivers an event and waits for the answer: SendMessageW returns only when the main frame's
// thread has handled the message, so that thread must be free to process messages. Without a proxy
// or a main frame window the result is 0.
intptr_t sendEvent(void* handle, uint64_t code, intptr_t parameter) {
    tyx::Window* target = windowOf(handle);
    // A notification aimed at a control on a form goes to the form instead, and both the handle
    // and the callback in the record are then the form's. Only the low 32 bits of the code are
    // compared, while the full 64 bits are passed on.
    if (uint32_t(code) == hssdk::kEventNotify && target && tyx::DispatchCast::ToForm(target->GetParent()))
        target = target->GetParent();
    DefaultWindowProxy* proxy = DefaultWindowProxy::FromWindow(target);
    tyx::Window* main = applicationMainWindow();
    // The frame's own window: a frame's GetHandle names its client.
    HWND mainHwnd = main ? main->tyx::Window::GetHandle() : nullptr;
    if (!proxy || !mainHwnd) return 0;
    // The record may live on the stack because the send does not return before the receiver is
    // done with it.
    hssdk::WindowCallbackRecord record{target, code, parameter, proxy->GetCallback()};
    return SendMessageW(mainHwnd, kCallWindowCallback, 0, reinterpret_cast<LPARAM>(&record));
}

// Queues an event and returns at once, so no answer comes back and a failure is silent. Unlike
// sendEvent it does not redirect notifications to a form.
void postEvent(void* handle, uint64_t code, intptr_t parameter) {
    DefaultWindowProxy* proxy = DefaultWindowProxy::FromHandle(handle);
    tyx::Window* main = applicationMainWindow();
    // The frame's own window: a frame's GetHandle names its client.
    HWND mainHwnd = main ? main->tyx::Window::GetHandle() : nullptr;
    if (!proxy || !mainHwnd) return;
    // The record must outlive this call, so it is on the heap. Once the message is posted it
    // belongs to the receiving side and must not be touched here; it is freed here only when
    // posting fails.
    auto* record = static_cast<hssdk::WindowCallbackRecord*>(std::malloc(sizeof(hssdk::WindowCallbackRecord)));
    if (!record) return;
    *record = {handle, code, parameter, proxy->GetCallback()};
    if (!PostMessageW(mainHwnd, kPostWindowCallback, 0, reinterpret_cast<LPARAM>(record))) std::free(record);
}

// Measures one line of text in the window's font, on a screen DC, so the window needs no DC of its
// own.
void getTextExtent(void* handle, const char* text, hssdk::Size* size) {
    if (!size) return;
    HWND hwnd = hwndOf(handle);
    auto font = reinterpret_cast<HFONT>(hwnd ? SendMessageW(hwnd, WM_GETFONT, 0, 0) : 0);
    // WM_GETFONT answers 0 for a window that uses the system font, and a null handle gets 0 as
    // well; both are measured with the system font.
    if (!font) font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    std::wstring wide = tyx::utf8ToWide(text);
    SIZE extent{};
    GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &extent);
    // The earlier font goes back into the DC before the release, since the DC must not be returned
    // with a foreign object selected.
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    *size = {extent.cx, extent.cy};
}

// Converts the points in place from one window's client coordinates to another's. A null handle
// resolves to a null HWND, which MapWindowPoints takes as the screen.
void mapPoints(void* from, void* to, hssdk::Point* points, int32_t count) {
    if (count == 0 || !points || from == to) return;
    auto resolve = [](void* handle) -> HWND {
        // The handle value 1 is no pointer but a marker for the main frame's own window. It must
        // be caught before hwndOf, which would dereference it.
        if (handle == reinterpret_cast<void*>(1)) {
            tyx::Window* main = applicationMainWindow();
            return main ? main->tyx::Window::GetHandle() : nullptr;
        }
        return hwndOf(handle);
    };
    MapWindowPoints(resolve(from), resolve(to), reinterpret_cast<POINT*>(points), UINT(count));
}

// Translates the SDK's colour index by its position in the table, so the order of the entries is
// part of the interface. Index 3 gives COLOR_BTNFACE; 0, negative values and anything from 16 up
// give COLOR_3DDKSHADOW.
uint32_t getSysColor(int32_t index) {
    static const int colours[] = {COLOR_3DDKSHADOW, COLOR_BTNSHADOW,   COLOR_BTNHIGHLIGHT, COLOR_BTNFACE,
                                  COLOR_ACTIVEBORDER, COLOR_BACKGROUND, COLOR_BTNTEXT,      COLOR_GRAYTEXT,
                                  COLOR_HIGHLIGHT,   COLOR_HIGHLIGHTTEXT, COLOR_INFOTEXT,   COLOR_INFOBK,
                                  COLOR_WINDOW,      COLOR_WINDOWTEXT,  COLOR_MENU,         COLOR_MENUTEXT};
    int colour = index > 0 && index < 16 ? colours[index] : COLOR_3DDKSHADOW;
    return GetSysColor(colour);
}

// Starts at the window under the cursor and climbs, so a cursor over a child counts as inside.
// GetParent yields the owner for an owned popup, so a popup counts for its owner too. A null
// handle never matches, as the loop only sees real windows.
bool isCursorInside(void* handle) {
    HWND hwnd = hwndOf(handle);
    POINT cursor{};
    tyx::Window::GetCursorPos(&cursor);
    for (HWND under = WindowFromPoint(cursor); under; under = GetParent(under))
        if (under == hwnd) return true;
    return false;
}

// The SDK hatch code of a brush style and hatch.
int32_t sdkHatchOf(const LOGBRUSH& brush) {
    if (brush.lbStyle == BS_SOLID) return 0;
    if (brush.lbStyle == BS_PATTERN) return 8;
    if (brush.lbStyle != BS_HATCHED) return 1;
    // Reached only for BS_HATCHED, because only then does lbHatch hold an HS_ value; for a pattern
    // brush it holds a bitmap handle.
    switch (brush.lbHatch) {
    case HS_HORIZONTAL: return 6;
    case HS_VERTICAL: return 7;
    case HS_FDIAGONAL: return 4;
    case HS_BDIAGONAL: return 2;
    case HS_CROSS: return 5;
    case HS_DIAGCROSS: return 3;
    default: return 1;
    }
}

// Asks the parent which brush it would paint a static control with, and rebuilds that brush from
// its description as a new BrushProxy. The parent's brush itself is never handed out. The result
// is null without a parent, without a brush, or when the brush cannot be described.
void* getCtlColorBrush(void* parent, void* control) {
    tyx::Window* parentWindow = windowOf(parent);
    HWND controlHwnd = hwndOf(control);
    if (!parentWindow) return nullptr;
    HDC dc = GetWindowDC(controlHwnd);
    // Gives the window DC back on each way out, the early returns included.
    struct Release {
        HWND hwnd;
        HDC dc;
        ~Release() { ReleaseDC(hwnd, dc); }
    } release{controlHwnd, dc};
    auto brush = reinterpret_cast<HBRUSH>(
        parentWindow->SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(controlHwnd)));
    if (!brush) return nullptr;
    LOGBRUSH description{};
    if (GetObjectW(brush, sizeof(description), &description) != sizeof(description)) return nullptr;
    int32_t hatch = sdkHatchOf(description);
    GdiObjectProxy* pattern = nullptr;
    if (description.lbStyle == BS_PATTERN) {
        // The bitmap in the description goes with the parent's brush, so the proxy gets a copy. If
        // copying fails, the brush is still built, with a null pattern.
        auto copy = static_cast<HBITMAP>(CopyImage(reinterpret_cast<HBITMAP>(description.lbHatch), IMAGE_BITMAP, 0, 0, 0));
        if (copy) pattern = new GdiObjectProxy(new tyx::Bitmap(copy, 1));
    }
    // Takes a reference for the time the BrushProxy is being built; Drop gives it back after the
    // return value is made, or if building it throws.
    if (pattern) pattern->AddRef();
    struct Drop {
        GdiObjectProxy* pattern;
        ~Drop() {
            if (pattern) pattern->Release();
        }
    } drop{pattern};
    auto* made = new tyx::Brush(description);
    return new BrushProxy(made, description.lbColor, hatch, pattern);
}

// Runs body on the window behind a handle. The failed value answers a null handle and is also what
// serviceEntry is given as its fallback, so body can take its window by reference.
template <typename Result, typename Body>
Result onWindow(void* handle, Result failed, Body body) {
    return serviceEntry(failed, [&]() -> Result {
        tyx::Window* window = windowOf(handle);
        return window ? body(*window) : failed;
    });
}

// Entries are matched to the fields of WindowServices by position alone. Many share a signature,
// so two that change places still compile and plug-ins would then call the wrong operation.
const hssdk::WindowServices windowTable = {
    [](void* parent, int32_t id, const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
       uint32_t style, hssdk::WindowEventCallback callback, const char* className, const void* token) -> void* {
        return serviceEntry<void*>(nullptr, [&]() -> void* {
            return create(parent, id, title, x, y, width, height, style, callback, className, token);
        });
    },
    [](void* w) { return onWindow(w, int32_t(0), [](tyx::Window& window) { return int32_t(window.Create()); }); },
    [](void* w) { return onWindow(w, int32_t(0), [](tyx::Window& window) { return int32_t(window.Close(0)); }); },
    [](void* w, uint32_t style) {
        // Replaces the whole style word and returns the previous one, so a caller who wants to
        // change one bit has to pass all the others as well.
        return onWindow(w, uint32_t(0),
                        [&](tyx::Window& window) { return uint32_t(SetWindowLongW(window.GetHandle(), GWL_STYLE, LONG(style))); });
    },
    [](void* w) {
        // This style is the one the proxy keeps in SDK terms, not the window's GWL_STYLE; a window
        // without a proxy reports 0.
        return serviceEntry(uint32_t(0), [&] {
            DefaultWindowProxy* proxy = DefaultWindowProxy::FromHandle(w);
            return proxy ? proxy->GetSdkStyle() : 0u;
        });
    },
    [](void* w, const char* text) {
        serviceEntry([&] {
            if (w) windowOf(w)->SetText(text);
        });
    },
    [](void* w) -> const char* {
        return onWindow(w, "", [](tyx::Window& window) -> const char* {
            // Null text becomes an empty string, so a plug-in can use the result without testing
            // it.
            const char* text = window.GetText();
            return text ? text : "";
        });
    },
    [](void* w) { return serviceEntry("hssdk::Window", [&] { return sdkClassNameOf(hwndOf(w)); }); },
    [](void* w) { return serviceEntry<void*>(nullptr, [&] { return getParent(w); }); },
    [](void* w, void* parent) {
        serviceEntry([&] {
            if (w) windowOf(w)->SetParent(windowOf(parent));
        });
    },
    [](void* w, void* font) { serviceEntry([&] { setFont(w, font); }); },
    [](void* w) { return serviceEntry<void*>(nullptr, [&] { return getFont(w); }); },
    [](void* w) {
        return onWindow(w, int32_t(0), [](tyx::Window& window) { return int32_t(window.Attributes().id); });
    },
    [](void* w) { return onWindow(w, int32_t(0), [](tyx::Window& window) { return int32_t(window.ShowWindow(SW_SHOWNORMAL)); }); },
    [](void* w) { return onWindow(w, int32_t(0), [](tyx::Window& window) { return int32_t(window.ShowWindow(SW_HIDE)); }); },
    [](void* w) { return onWindow(w, int32_t(0), [](tyx::Window& window) { return int32_t(window.Enable(true)); }); },
    [](void* w) { return onWindow(w, int32_t(0), [](tyx::Window& window) { return int32_t(window.Enable(false)); }); },
    [](void* w) { return serviceEntry(int32_t(0), [&] { return int32_t(IsWindowEnabled(hwndOf(w)) != 0); }); },
    [](void* w) { return serviceEntry(int32_t(0), [&] { return int32_t(IsWindowVisible(hwndOf(w)) != 0); }); },
    [](void* w) { return serviceEntry(int32_t(0), [&] { return int32_t(UpdateWindow(hwndOf(w))); }); },
    [](void* w, int32_t x, int32_t y, int32_t width, int32_t height) {
        return serviceEntry(int32_t(0), [&] {
            // Turns position and size into edges: x 10, y 20, width 30, height 40 gives 10, 20,
            // 40, 60. A width or height of 0 means the whole client area, not an empty one.
            RECT area{x, y, x + width, y + height};
            return int32_t(InvalidateRect(hwndOf(w), width == 0 || height == 0 ? nullptr : &area, TRUE));
        });
    },
    [](void* w) {
        serviceEntry([&] {
            if (w) windowOf(w)->CenterOnScreen();
        });
    },
    [](void* w, int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint) {
        return serviceEntry(int32_t(0), [&] { return int32_t(MoveWindow(hwndOf(w), x, y, width, height, repaint)); });
    },
    [](void* w, const hssdk::Rect* client, hssdk::Rect* result) {
        serviceEntry([&] {
            if (!client || !result) return;
            HWND hwnd = hwndOf(w);
            // Works on a local copy, so client and result may be the same rectangle. The frame is
            // computed from the window's current styles and on whether it has a menu.
            RECT rect{client->left, client->top, client->right, client->bottom};
            AdjustWindowRectEx(&rect, DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)), GetMenu(hwnd) != nullptr,
                               DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
            *result = {rect.left, rect.top, rect.right, rect.bottom};
        });
    },
    [](void* w) { return serviceEntry<void*>(nullptr, [&] { return static_cast<void*>(SetFocus(hwndOf(w))); }); },
    [](void* w) {
        // The test of w matters: GetFocus returns null when no window of this thread has the
        // focus, and hwndOf(nullptr) is null too, so a null handle would otherwise seem focused.
        // The capture test further down does the same.
        return serviceEntry(int32_t(0), [&] { return int32_t(w && GetFocus() == hwndOf(w)); });
    },
    []() { return serviceEntry<void*>(nullptr, [] { return static_cast<void*>(tyx::windowFromHandle(GetFocus())); }); },
    [](void* w) { return serviceEntry<void*>(nullptr, [&] { return static_cast<void*>(hwndOf(w)); }); },
    [](void* owner, const char* text, const char* caption, uint32_t flags) {
        return serviceEntry(int32_t(0), [&] { return windowMessageBox(windowOf(owner), text, caption, flags); });
    },
    [](void* w) { return serviceEntry(int32_t(0), [&] { return int32_t(PostMessageW(hwndOf(w), WM_NEXTDLGCTL, 0, 0)); }); },
    [](void* w) { return serviceEntry(int32_t(0), [&] { return int32_t(PostMessageW(hwndOf(w), WM_NEXTDLGCTL, 1, 0)); }); },
    [](void* w, int32_t id) {
        return onWindow(w, int32_t(0), [&](tyx::Window& window) {
            HWND child = window.GetDlgItem(id);
            if (!child) return int32_t(0);
            // With a last argument of 1, WM_NEXTDLGCTL reads the other one as the window to focus;
            // the two entries before pass 0 there, which makes it a direction, 0 for next and 1
            // for previous. The message is posted, so a nonzero result says only that it was
            // queued.
            return int32_t(PostMessageW(window.GetHandle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(child), 1));
        });
    },
    [](void* w, uint64_t code, intptr_t parameter) {
        return serviceEntry(intptr_t(0), [&] { return sendEvent(w, code, parameter); });
    },
    [](void* w, uint64_t code, intptr_t parameter) { serviceEntry([&] { postEvent(w, code, parameter); }); },
    [](void* w, hssdk::Rect* rect) {
        return serviceEntry(int32_t(0), [&] { return int32_t(GetWindowRect(hwndOf(w), reinterpret_cast<RECT*>(rect))); });
    },
    [](void* w, hssdk::Rect* rect) {
        return serviceEntry(int32_t(0), [&] { return int32_t(GetClientRect(hwndOf(w), reinterpret_cast<RECT*>(rect))); });
    },
    [](void* w, const char* text, hssdk::Size* size) { serviceEntry([&] { getTextExtent(w, text, size); }); },
    [](void* w, uint64_t, intptr_t) {
        // The event code and parameter are ignored; the proxy alone handles the request. Without a
        // proxy the answer is 1.
        return serviceEntry(intptr_t(1), [&] {
            DefaultWindowProxy* proxy = DefaultWindowProxy::FromHandle(w);
            return proxy ? proxy->RequestDefault() : intptr_t(1);
        });
    },
    [](void* w, int32_t id, void*) { return serviceEntry<void*>(nullptr, [&] { return lookupChildControl(windowOf(w), id); }); },
    [](void* from, void* to, hssdk::Point* points, int32_t count) {
        serviceEntry([&] { mapPoints(from, to, points, count); });
    },
    [](int32_t index) { return serviceEntry(uint32_t(0), [&] { return getSysColor(index); }); },
    [](void* w) { return serviceEntry<void*>(nullptr, [&] { return static_cast<void*>(SetCapture(hwndOf(w))); }); },
    []() { return serviceEntry(int32_t(0), [] { return int32_t(ReleaseCapture()); }); },
    [](void* w) { return serviceEntry(int32_t(0), [&] { return int32_t(w && GetCapture() == hwndOf(w)); }); },
    []() { return serviceEntry<void*>(nullptr, [] { return static_cast<void*>(tyx::windowFromHandle(GetCapture())); }); },
    [](void* w) { return serviceEntry(int32_t(0), [&] { return int32_t(isCursorInside(w)); }); },
    [](int32_t x, int32_t y) { return serviceEntry(int32_t(0), [&] { return int32_t(SetCursorPos(x, y)); }); },
    [](hssdk::Point* point) {
        return serviceEntry(int32_t(0), [&] {
            return point ? int32_t(tyx::Window::GetCursorPos(reinterpret_cast<POINT*>(point))) : int32_t(0);
        });
    },
    [](int32_t x, int32_t y) {
        return serviceEntry<void*>(nullptr, [&] { return static_cast<void*>(tyx::windowFromHandle(WindowFromPoint(POINT{x, y}))); });
    },
    [](void* w) { return serviceEntry(int32_t(0), [&] { return int32_t(SetForegroundWindow(hwndOf(w))); }); },
    [](void* w) {
        return serviceEntry(int32_t(0), [&] {
            // Only the stacking order changes: the flags make the zero position and size ignored
            // and keep the window from being activated.
            return int32_t(SetWindowPos(hwndOf(w), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE));
        });
    },
    [](void* parent, void* control) {
        return serviceEntry<void*>(nullptr, [&] { return getCtlColorBrush(parent, control); });
    },
};

const ProxyRegistration defaultFactory(L"item.default.factory", new tyx::AliasCreatorT<WindowProxy>, nullptr, nullptr);
// Initialising this constant is what registers the table, before main runs. The table's address is
// handed over, so it has to stay valid for as long as services are looked up.
const bool registered = registerServiceTable("hssdk::Window", &windowTable);

} // namespace

// Null while there is no application or it has no main window yet; callers that need the frame's
// handle have to test for that.
tyx::Window* applicationMainWindow() {
    tyx::Application* application = tyx::currentApplication();
    return application ? application->GetMainWindow() : nullptr;
}

// The registry is borrowed, so its owner must take it out before destroying it, as TestPlugIn does
// in its destructor. Null is ignored.
void addModuleSource(const helioscribe::plugin::Registry* registry) {
    if (registry) moduleSources().push_back(registry);
}

// Takes out every entry for this registry, even if it was added more than once; one that was never
// added changes nothing.
void removeModuleSource(const helioscribe::plugin::Registry* registry) {
    auto& sources = moduleSources();
    sources.erase(std::remove(sources.begin(), sources.end(), registry), sources.end());
}

// The first registry that knows the token wins. Its void* is cast straight to tyx::Module*, so the
// module wrapper must have returned exactly that type, as FrameworkModules does. An unknown token
// falls back to the application's own module, which is null if there is no application.
tyx::Module* moduleOfToken(const void* token) {
    for (const helioscribe::plugin::Registry* registry : moduleSources())
        if (void* module = registry->moduleHandle(token)) return static_cast<tyx::Module*>(module);
    return tyx::currentApplication();
}

// Passes null through, so Win32 calls in the table see a null HWND. For the main frame this names
// the client window, which is why code that needs the frame itself calls tyx::Window::GetHandle by
// its qualified name.
HWND hwndOf(void* handle) { return handle ? windowOf(handle)->GetHandle() : nullptr; }

// Finds a dialog's control as a framework object, with childRegistry installed during the lookup
// so that the aliases' creators are the ones in use. The control then gets the parent's callback,
// so its events reach the same SDK client code. A window without a proxy has no callback to share
// and is reported in a message box.
void* lookupChildControl(tyx::Window* window, int32_t id) {
    tyx::ControlRegistry& registry = childRegistry();
    struct Reinstall {
        tyx::ControlRegistry* previous;
        // Puts the earlier registry back even if the lookup throws. The normal path restores it
        // right after GetItemObject, so the remaining steps already run with the usual registry.
        ~Reinstall() { tyx::setControlRegistry(previous); }
    } reinstall{tyx::setControlRegistry(&registry)};
    DefaultWindowProxy* proxy = DefaultWindowProxy::FromWindow(window);
    if (!proxy) {
        windowMessageBox(nullptr, "get control: no default proxy", "", 0);
        return nullptr;
    }
    tyx::Window* child = window->GetItemObject(id);
    tyx::setControlRegistry(reinstall.previous);
    DefaultWindowProxy* childProxy = DefaultWindowProxy::FromWindow(child);
    if (!childProxy) return nullptr;
    childProxy->SetCallback(proxy->GetCallback());
    auto* handle = static_cast<tyx::Window*>(child->CastTo(tyx::Window::ClassToken()));
    if (!handle) {
        windowMessageBox(nullptr, "get control: no window", "", 0);
        return nullptr;
    }
    return handle;
}

// Shows the box in front of the given owner, else the main window, else with no owner at all. The
// ModalLoop is declared first so that it spans whichever box is shown; it carries the caption as
// its name, or the untitled text when the caption is null or empty.
int32_t windowMessageBox(tyx::Window* owner, const char* text, const char* caption, uint32_t flags) {
    const ModalLoop loop(caption && *caption ? caption : programText(IDS_DIALOG_UNTITLED));
    if (!owner) owner = applicationMainWindow();
    if (owner) return owner->MessageBox(text ? text : "", caption ? caption : "", flags);
    return tyx::showMessageBox(nullptr, tyx::utf8ToWide(text).c_str(), tyx::utf8ToWide(caption).c_str(), flags);
}

// Referenced by the program so that the window tables are linked in.
bool windowServicesRegistered() { return registered; }
