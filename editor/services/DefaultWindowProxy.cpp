/*
 * Turns the messages of a plug-in window into calls of the plug-in's single event callback.
 * RegisterProxyEvents binds messages to the On... handlers, which pack the message's data into a
 * record on the stack where there is any, and CallPlugIn passes its address on; such a record is
 * valid only until the callback returns. The stack of host-default flags links CallPlugIn to
 * RequestDefault, so that default processing asked for from inside a callback is skipped where the
 * host takes care of it. Mouse handling also keeps an inside flag, from which enter and leave
 * events are derived.
 */
#include "services/DefaultWindowProxy.h"

#include "services/GdiObjectProxy.h"
#include "services/ProxyFactoryRegistry.h"
#include "services/WindowService.h"

#include "tyx/Dc.h"
#include "tyx/Links.h"
#include "tyx/ScrollBar.h"
#include "tyx/Seams.h"
#include "tyx/Trace.h"

#include <commctrl.h>

#include <string_view>

namespace {

// Pops the delivery entry also when the callback throws.
struct PopDelivery {
    // Refers to the vector and not to an element, because nested deliveries can reallocate it. The
    // proxy that owns the vector has to outlive the callback.
    std::vector<uint8_t>& deliveries;
    ~PopDelivery() { deliveries.pop_back(); }
};

// Creates the token during static initialisation instead of at the first lookup. Nothing reads the
// variable; it exists for the call.
[[maybe_unused]] const tyx::ClassToken eagerToken = DefaultWindowProxy::ClassToken();

// WM_HSCROLL and WM_VSCROLL: the code and a bar over the control in
// LPARAM, or over the window's own bar of the message.
class LinkProxyScroll : public tyx::LinkT<DefaultWindowProxy> {
public:
    explicit LinkProxyScroll(UINT message) : message_(message) {}
    LRESULT Call(tyx::Dispatch* target, WPARAM w, LPARAM l) override {
        DefaultWindowProxy* proxy = Target(target);
        tyx::ScrollBarImp bar = l ? tyx::ScrollBarImp(reinterpret_cast<HWND>(l), SB_CTL)
                                  : tyx::ScrollBarImp(proxy->GetWindow()->GetHandle(),
                                                      message_ == WM_VSCROLL ? SB_VERT : SB_HORZ);
        // Only the scroll code in the low word is passed on. A WPARAM of 0x00780005 is code 5
        // (SB_THUMBTRACK) at position 120, and the 120 is dropped; the receiver can ask the
        // Scrollable for its position.
        proxy->OnScroll(LOWORD(w), bar);
        return 0;
    }

private:
    UINT message_;
};

} // namespace

tyx::ClassToken DefaultWindowProxy::ClassToken() {
    static const tyx::ClassToken token = tyx::Dispatch::NewClassToken();
    return token;
}

DefaultWindowProxy::~DefaultWindowProxy() { SetKeptFont(nullptr); }

DefaultWindowProxy* DefaultWindowProxy::FromHandle(void* handle) {
    // A cast from void* adjusts no address, so the handle has to be the tyx::Window part of the
    // object, as HandleOf gives it. The address of another base would be misread.
    return FromWindow(static_cast<tyx::Window*>(handle));
}

DefaultWindowProxy* DefaultWindowProxy::FromWindow(tyx::Window* window) {
    // CastTo returns an untyped pointer, so this cast is right only because CastProxy converts to
    // DefaultWindowProxy* before returning it. Both ends have to name the same type.
    return window ? static_cast<DefaultWindowProxy*>(window->CastTo(ClassToken())) : nullptr;
}

void DefaultWindowProxy::SetKeptFont(GdiObjectProxy* font) {
    // Setting the same font again leaves its reference count alone.
    if (font == font_) return;
    if (font) font->AddRef();
    GdiObjectProxy* previous = font_;
    font_ = font;
    // Released last, when font_ no longer points at it, since this may be the font's final
    // reference.
    if (previous) previous->Release();
}

uint32_t DefaultWindowProxy::GetSdkStyle() {
    HWND hwnd = window_ ? window_->GetHandle() : nullptr;
    if (!hwnd) return 0;
    return hssdk::windowStyleToSdk(uint32_t(GetWindowLongPtrW(hwnd, GWL_STYLE))) |
           hssdk::exStyleToSdk(uint32_t(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
}

// --- Delivery ----------------------------------------------------------------------

intptr_t DefaultWindowProxy::CallPlugIn(uint32_t code, intptr_t parameter, bool hostDefault) {
    // This branch pushes no flag, so DeliveryDepth counts running callbacks only.
    if (!callback_) return window_->DefaultHandler();
    // Deliveries nest when a callback causes another message. If a paint (flag 0) arrives during a
    // mouse-enter event (flag 1), the stack is 1, 0: a request made in the paint runs the default,
    // and once the paint is popped requests are skipped again.
    deliveries_.push_back(hostDefault ? 1 : 0);
    PopDelivery pop{deliveries_};
    return callback_(window_, code, parameter);
}

// Outside any delivery the stack is empty and the default handler runs as well.
intptr_t DefaultWindowProxy::RequestDefault() {
    if (!deliveries_.empty() && deliveries_.back()) return 1;
    return window_->DefaultHandler();
}

// --- Bindings ----------------------------------------------------------------------

void DefaultWindowProxy::RegisterProxyEvents() {
    using Self = DefaultWindowProxy;
    // The links are static because AddLink receives their addresses, which have to outlast this
    // call. One set serves all proxies: a link stores a member function, and the object comes with
    // each message.
    static LinkProxyScroll hscroll(WM_HSCROLL);
    static LinkProxyScroll vscroll(WM_VSCROLL);
    static tyx::LinkParamL<Self> paint(&Self::OnPaint);
    static tyx::LinkShowWindow<Self> show(&Self::OnShowWindow);
    static tyx::LinkKey<Self> character(&Self::OnChar);
    static tyx::LinkKey<Self> keyDown(&Self::OnKeyDown);
    static tyx::LinkKey<Self> keyUp(&Self::OnKeyUp);
    static tyx::LinkButton<Self> mouse(&Self::OnMouse);
    static tyx::LinkVoid<Self> mouseLeave(&Self::OnMouseLeave);
    static tyx::LinkVoid<Self> cancelMode(&Self::OnCancelMode);
    static tyx::LinkVoid_WHWND<Self> setFocus(&Self::OnSetFocus);
    static tyx::LinkVoid_WHWND<Self> killFocus(&Self::OnKillFocus);
    static tyx::LinkEraseBkgnd<Self> erase(&Self::OnEraseBackground);
    static tyx::LinkParamL<Self> notify(&Self::OnNotify);
    static tyx::LinkVoid<Self> close(&Self::OnClose);
    static tyx::LinkParam<Self> destroy(&Self::OnDestroy);
    static tyx::LinkVoid<Self> ncDestroy(&Self::OnNcDestroy);
    AddLink(WM_HSCROLL, &hscroll);
    AddLink(WM_VSCROLL, &vscroll);
    AddLink(WM_PAINT, &paint);
    AddLink(WM_SHOWWINDOW, &show);
    AddLink(WM_CHAR, &character);
    AddLink(WM_KEYDOWN, &keyDown);
    AddLink(WM_KEYUP, &keyUp);
    // Covers the nine messages from 0x201 to 0x209, which are down, up and double-click for the
    // left, right and middle buttons. WM_MOUSEMOVE is 0x200 and needs its own line.
    for (UINT message = WM_LBUTTONDOWN; message <= WM_MBUTTONDBLCLK; ++message) AddLink(message, &mouse);
    AddLink(WM_MOUSEMOVE, &mouse);
    AddLink(WM_MOUSELEAVE, &mouseLeave);
    AddLink(WM_CANCELMODE, &cancelMode);
    AddLink(WM_SETFOCUS, &setFocus);
    AddLink(WM_KILLFOCUS, &killFocus);
    AddLink(WM_ERASEBKGND, &erase);
    AddLink(WM_NOTIFY, &notify);
    AddLink(WM_CLOSE, &close);
    AddLink(WM_DESTROY, &destroy);
    AddLink(WM_NCDESTROY, &ncDestroy);
}

void DefaultWindowProxy::OnScroll(UINT code, tyx::IScrollBar& bar) {
    HWND hwnd = bar.GetHandle();
    if (!hwnd) return;
    tyx::Window* window = tyx::windowFromHandle(hwnd);
    // A control without a framework window of its own is looked up by its ID among this window's
    // children. If that finds nothing either, the message ends here without an event.
    if (!window) window = static_cast<tyx::Window*>(lookupChildControl(window_, GetDlgCtrlID(hwnd)));
    if (!window) return;
    // A cross-cast from the window part to a sibling base of the same object. The record carries
    // the Scrollable pointer, not the window handle.
    if (auto* scrollable = dynamic_cast<Scrollable*>(window)) {
        // Codes beyond SB_ENDSCROLL (8) are reported as 0.
        hssdk::ScrollEventRecord record{code <= SB_ENDSCROLL ? code : 0u, scrollable};
        CallPlugIn(hssdk::kEventScroll, reinterpret_cast<intptr_t>(&record), false);
    } else {
        window_->DefaultHandler();
    }
}

// No device context is passed. The plug-in has to validate the update region, with a paint DC or
// by requesting the default, or Windows keeps sending WM_PAINT.
LRESULT DefaultWindowProxy::OnPaint(WPARAM, LPARAM) { return CallPlugIn(hssdk::kEventPaint, 0, false); }

void DefaultWindowProxy::OnShowWindow(BOOL shown, UINT) {
    int32_t value = shown;
    CallPlugIn(hssdk::kEventShow, reinterpret_cast<intptr_t>(&value), false);
}

void DefaultWindowProxy::OnChar(UINT key, UINT) {
    // The 1 marks a character and 0 a virtual key, as both arrive under the same event code. The
    // letter "p" and VK_F1 are both 0x70 and differ only in this field.
    hssdk::KeyEventRecord record{key, 1};
    CallPlugIn(hssdk::kEventKeyDown, reinterpret_cast<intptr_t>(&record), false);
}

// The ranges rely on the numeric order of the VK_ codes: VK_PRIOR to VK_PRINT is 0x21 to 0x2A and
// so includes the arrow keys (0x25 to 0x28). VK_RETURN is not listed and arrives as character 13.
bool DefaultWindowProxy::IsDeliveredKey(UINT key) {
    return key == VK_TAB || key == VK_CLEAR || (key >= VK_SHIFT && key <= VK_CAPITAL) || key == VK_ESCAPE ||
           (key >= VK_PRIOR && key <= VK_PRINT) || (key >= VK_INSERT && key <= VK_HELP) ||
           (key >= VK_F1 && key <= VK_F24) || key == VK_NUMLOCK || key == VK_SCROLL ||
           (key >= VK_LSHIFT && key <= VK_RCONTROL);
}

void DefaultWindowProxy::OnKeyDown(UINT key, UINT) {
    if (!IsDeliveredKey(key)) {
        window_->DefaultHandler();
        return;
    }
    hssdk::KeyEventRecord record{key, 0};
    CallPlugIn(hssdk::kEventKeyDown, reinterpret_cast<intptr_t>(&record), false);
}

void DefaultWindowProxy::OnKeyUp(UINT key, UINT) {
    // Key releases are not filtered. Typing "a" gives the character 0x61 on the way down and the
    // virtual key 0x41 on the way up.
    hssdk::KeyEventRecord record{key, 0};
    CallPlugIn(hssdk::kEventKeyUp, reinterpret_cast<intptr_t>(&record), false);
}

hssdk::MouseEventRecord DefaultWindowProxy::MouseRecord(int32_t kind, UINT flags, POINT point) {
    uint64_t sdkFlags = 0;
    if (flags & MK_LBUTTON) sdkFlags |= hssdk::kMouseFlagLeft;
    if (flags & MK_MBUTTON) sdkFlags |= hssdk::kMouseFlagMiddle;
    if (flags & MK_RBUTTON) sdkFlags |= hssdk::kMouseFlagRight;
    if (flags & MK_SHIFT) sdkFlags |= hssdk::kMouseFlagShift;
    if (flags & MK_CONTROL) sdkFlags |= hssdk::kMouseFlagControl;
    // The MK_ flags have no bit for Alt, so its state is read separately; a negative value means
    // the key is down.
    if (tyx::keyState(VK_MENU) < 0) sdkFlags |= hssdk::kMouseFlagAlt;
    return {kind, sdkFlags, point.x, point.y};
}

void DefaultWindowProxy::OnMouse(UINT flags, POINT point) {
    UINT message = window_->GetCurrentMessage().message;
    if (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK) {
        // The kind is the distance from WM_LBUTTONDOWN: 0 for left down, 2 for left double-click,
        // 3 for right down, 8 for middle double-click.
        hssdk::MouseEventRecord record = MouseRecord(int32_t(message - WM_LBUTTONDOWN), flags, point);
        CallPlugIn(hssdk::kEventMouse, reinterpret_cast<intptr_t>(&record), false);
        return;
    }
    hssdk::MouseEventRecord record = MouseRecord(hssdk::kMouseMove, flags, point);
    if (message == WM_MOUSEMOVE) {
        HWND hwnd = window_->GetHandle();
        RECT client = tyx::Window::GetClientRect(hwnd);
        bool inside = PtInRect(&client, point) != 0;
        // Windows drops a TME_LEAVE request once it has been served, so it is renewed on moves.
        // With the mouse captured, moves outside the client area still arrive, and the point test
        // below notices the exit.
        if (inside && GetCapture() != hwnd) {
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&track);
        }
        // Enter and leave are extra events made from one WM_MOUSEMOVE. Their flag is true so that
        // a default request in them does nothing; the move delivered at the end is the one that
        // may run it. inside_ changes after the callback, so IsInside still gives the old state
        // during it.
        if (inside_ != 1 && inside) {
            hssdk::MouseEventRecord enter = record;
            enter.kind = hssdk::kMouseEnter;
            CallPlugIn(hssdk::kEventMouse, reinterpret_cast<intptr_t>(&enter), true);
            inside_ = 1;
        } else if (inside_ == 1 && !inside) {
            hssdk::MouseEventRecord leave = record;
            leave.kind = hssdk::kMouseLeave;
            CallPlugIn(hssdk::kEventMouse, reinterpret_cast<intptr_t>(&leave), true);
            inside_ = 0;
        }
    }
    CallPlugIn(hssdk::kEventMouse, reinterpret_cast<intptr_t>(&record), false);
}

void DefaultWindowProxy::OnMouseLeave() {
    POINT cursor{};
    tyx::Window::GetCursorPos(&cursor);
    // WM_MOUSELEAVE carries neither a point nor button flags, so the cursor is queried and Alt is
    // the only flag that can be set.
    hssdk::MouseEventRecord record = MouseRecord(hssdk::kMouseMove, 0, cursor);
    CallPlugIn(hssdk::kEventMouse, reinterpret_cast<intptr_t>(&record), false);
    // Lets the next move inside the client area raise an enter event again.
    inside_ = 0;
}

void DefaultWindowProxy::OnCancelMode() { CallPlugIn(hssdk::kEventCancelMode, 0, false); }

// The default ran before the plug-in hears of the focus, so a plug-in's
// request for it does nothing: run twice, a check box's focus frame, drawn
// inverted, would be drawn and wiped out again.
void DefaultWindowProxy::OnSetFocus(HWND losing) {
    window_->DefaultHandler();
    CallPlugIn(hssdk::kEventFocusGained, reinterpret_cast<intptr_t>(losing ? tyx::windowFromHandle(losing) : nullptr),
               true);
}

void DefaultWindowProxy::OnKillFocus(HWND receiving) {
    window_->DefaultHandler();
    CallPlugIn(hssdk::kEventFocusLost,
               reinterpret_cast<intptr_t>(receiving ? tyx::windowFromHandle(receiving) : nullptr), true);
}

// The device context is a counted heap object, so a plug-in that keeps a
// reference beyond the event holds a valid handle; its HDC, lent for the
// message only, is dropped when the event ends.
BOOL DefaultWindowProxy::OnEraseBackground(HDC dc) {
    auto* proxy = new DcProxy(new tyx::Dc(dc, 0));
    // The host's own reference keeps the proxy alive until Lend runs, even if the plug-in takes
    // and releases references during the event.
    proxy->AddRef();
    struct Lend {
        DcProxy* proxy;
        ~Lend() {
            // Detach has to come first, because Release may delete the proxy. Being in a
            // destructor, both also run when the callback throws.
            proxy->Detach();
            proxy->Release();
        }
    } lend{proxy};
    // Only the low 32 bits of the answer count. Non-zero tells Windows that the background has
    // been erased.
    return BOOL(uint32_t(CallPlugIn(hssdk::kEventEraseBackground, reinterpret_cast<intptr_t>(proxy), false)));
}

LRESULT DefaultWindowProxy::OnNotify(WPARAM, LPARAM lParam) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header) return window_->DefaultHandler();
    tyx::Window* control = tyx::windowFromHandle(header->hwndFrom);
    const char* className = sdkClassNameOf(header->hwndFrom);
    tyx::trace("control id : %d  hint : %d  class : %s\n", int(header->idFrom), int(header->code), className);
    // The code is widened without a sign: NM_CLICK (-2) reaches the plug-in as 0xFFFFFFFE.
    uint64_t code = uint32_t(header->code);
    std::string_view name(className);
    if (name == "hssdk::TabControl") {
        // Tab controls get small codes of their own, 0 before the selection changes and 1 after
        // it; their other notifications raise no event.
        if (header->code == UINT(TCN_SELCHANGING))
            code = 0;
        else if (header->code == UINT(TCN_SELCHANGE))
            code = 1;
        else
            return window_->DefaultHandler();
    } else if (name == "hssdk::Button") {
        if (header->code != 0) return window_->DefaultHandler();
    } else if (name == "hssdk::GridControl") {
        return window_->DefaultHandler();
    }
    hssdk::NotifyEventRecord record{code, uint64_t(header->idFrom), control};
    // The plug-in's answer becomes the result of WM_NOTIFY. For TCN_SELCHANGING, TRUE keeps the
    // current tab selected.
    return CallPlugIn(hssdk::kEventNotify, reinterpret_cast<intptr_t>(&record), false);
}

bool DefaultWindowProxy::DeliverDialogCommand(UINT id, HWND control, UINT code) {
    // Checked here so that CallPlugIn does not run the default handler; the caller goes on with
    // the command.
    if (!callback_) return false;
    if (!control) return CallPlugIn(hssdk::kEventCommand, intptr_t(id), false) != 0;
    // Codes 0 and 1 (BN_CLICKED and CBN_SELCHANGE, for instance) both go out as code 0, while
    // EN_CHANGE (0x300) is left to the caller.
    if (code > 1) return false;
    hssdk::NotifyEventRecord record{0, id, tyx::windowFromHandle(control)};
    return CallPlugIn(hssdk::kEventNotify, reinterpret_cast<intptr_t>(&record), false) != 0;
}

// The default processing of WM_CLOSE destroys the window, so with a callback set it stays open
// unless the plug-in requests that default.
void DefaultWindowProxy::OnClose() { CallPlugIn(hssdk::kEventClose, 0, false); }

void DefaultWindowProxy::OnDestroy(WPARAM, LPARAM) {
    // The plug-in hears of the destruction before the default processing that follows, and the
    // true flag keeps it from starting that itself.
    CallPlugIn(hssdk::kEventDestroy, 0, true);
    window_->DefaultHandler();
}

// The control's own class hears its last message too: a drop-down combo box
// destroys its list window there, which is a window of its own that would
// otherwise outlive the box.
void DefaultWindowProxy::OnNcDestroy() {
    // Without this test CallPlugIn would run the default handler itself, and the next line would
    // run it a second time.
    if (callback_) CallPlugIn(hssdk::kEventFinal, 0, true);
    window_->DefaultHandler();
}
