#pragma once
// Link kinds: each unpacks WPARAM and LPARAM of one kind of message and calls
// one member function of the handler class C. Handlers that are virtual in C
// reach the override of the target's class.

#include "tyx/CommandEnabler.h"
#include "tyx/Dispatch.h"
#include "tyx/String.h"
#include "tyx/Trace.h"
#include "tyx/Window.h"

#include <string>

namespace tyx {

// Defines a Link kind Name<C> over a handler of type Signature; Body is the
// call, with h the target (a C*), f the member pointer, w and l the
// parameters, and yields the LRESULT.
#define TYX_LINK_KIND(Name, Signature, Body)                                    \
    template <typename C>                                                       \
    class Name : public LinkT<C> {                                              \
    public:                                                                     \
        using Handler = Signature;                                              \
        explicit Name(Handler handler) : handler_(handler) {}                   \
        LRESULT Call(Dispatch* target, WPARAM w, LPARAM l) override {           \
            C* h = LinkT<C>::Target(target);                                    \
            [[maybe_unused]] Handler f = handler_;                              \
            (void)w;                                                            \
            (void)l;                                                            \
            Body                                                                \
        }                                                                       \
                                                                                \
    private:                                                                    \
        Handler handler_;                                                       \
    };

TYX_LINK_KIND(LinkVoid, void (C::*)(), (h->*f)(); return 0;)
TYX_LINK_KIND(LinkBool, bool (C::*)(), return LRESULT(UINT((h->*f)()));)
TYX_LINK_KIND(LinkLResult, LRESULT (C::*)(), return (h->*f)();)
TYX_LINK_KIND(LinkParam, void (C::*)(WPARAM, LPARAM), (h->*f)(w, l); return 0;)
TYX_LINK_KIND(LinkParamL, LRESULT (C::*)(WPARAM, LPARAM), return (h->*f)(w, l);)
// WM_CREATE: a signed result, so -1 stays -1.
TYX_LINK_KIND(LinkCreate, int (C::*)(CREATESTRUCTW*),
              return LRESULT((h->*f)(reinterpret_cast<CREATESTRUCTW*>(l)));)
// WM_NCCREATE: an unsigned result, so -1 becomes 4294967295.
TYX_LINK_KIND(LinkNCCreate, int (C::*)(CREATESTRUCTW*),
              return LRESULT(UINT((h->*f)(reinterpret_cast<CREATESTRUCTW*>(l))));)
TYX_LINK_KIND(LinkMove, void (C::*)(POINT),
              (h->*f)(POINT{short(LOWORD(l)), short(HIWORD(l))}); return 0;)
TYX_LINK_KIND(LinkSize, void (C::*)(UINT, SIZE),
              (h->*f)(UINT(w), SIZE{short(LOWORD(l)), short(HIWORD(l))}); return 0;)
TYX_LINK_KIND(LinkEraseBkgnd, BOOL (C::*)(HDC),
              return LRESULT(UINT((h->*f)(reinterpret_cast<HDC>(w))));)
TYX_LINK_KIND(LinkSetCursor, BOOL (C::*)(HWND, UINT, UINT),
              return LRESULT(UINT((h->*f)(reinterpret_cast<HWND>(w), LOWORD(l), HIWORD(l))));)
TYX_LINK_KIND(LinkVoid_WHWND, void (C::*)(HWND), (h->*f)(reinterpret_cast<HWND>(w)); return 0;)
TYX_LINK_KIND(LinkInitMenuPopup, void (C::*)(HMENU, UINT, BOOL),
              (h->*f)(reinterpret_cast<HMENU>(w), LOWORD(l), HIWORD(l)); return 0;)
// Keyed WM_NOTIFY bindings: a signed result.
TYX_LINK_KIND(LinkNotify, int (C::*)(UINT, NMHDR*),
              return LRESULT((h->*f)(UINT(w), reinterpret_cast<NMHDR*>(l)));)

// WM_CTLCOLOR (25), the framework's one colour message: the brush.
TYX_LINK_KIND(LinkCtlColor, HBRUSH (C::*)(HDC, HWND, UINT),
              auto* info = reinterpret_cast<CtlColorInfo*>(l);
              return reinterpret_cast<LRESULT>((h->*f)(info->dc, info->control, info->kind));)

// Keyed 0x7FFF bindings, one per command id.
TYX_LINK_KIND(LinkCommandEnable, void (C::*)(CommandEnabler*),
              (h->*f)(reinterpret_cast<CommandEnabler*>(l)); return 0;)

// Results: "as is" passes the handler's pointer-sized value through,
// "signed" widens a 32-bit result with its sign (-1 stays -1), "unsigned"
// without (-1 becomes 4294967295). Points and sizes are the signed 16-bit
// halves of LPARAM, x (cx) low.

// WM_QUERYDRAGICON: the icon, as is.
TYX_LINK_KIND(LinkQueryDragIcon, HICON (C::*)(), return reinterpret_cast<LRESULT>((h->*f)());)
// WM_GETTEXTLENGTH: as is.
TYX_LINK_KIND(LinkGetTextLength, LRESULT (C::*)(), return (h->*f)();)
// WM_MDICREATE: the new child's HWND, as is.
TYX_LINK_KIND(LinkMDICreate, LRESULT (C::*)(MDICREATESTRUCTW*),
              return (h->*f)(reinterpret_cast<MDICREATESTRUCTW*>(l));)

// Mouse buttons and moves (client or screen coordinates as the message has
// them): the key state and the point.
TYX_LINK_KIND(LinkButton, void (C::*)(UINT, POINT),
              (h->*f)(UINT(w), POINT{short(LOWORD(l)), short(HIWORD(l))}); return 0;)
// WM_NCHITTEST: the screen point; the hit-test code, unsigned.
TYX_LINK_KIND(LinkNCHitTest, UINT (C::*)(POINT),
              return LRESULT((h->*f)(POINT{short(LOWORD(l)), short(HIWORD(l))}));)
// WM_MOUSEWHEEL: the key state, the signed wheel delta and the screen
// point; unsigned.
TYX_LINK_KIND(LinkMouseWheel, UINT (C::*)(UINT, short, POINT),
              return LRESULT((h->*f)(LOWORD(w), short(HIWORD(w)), POINT{short(LOWORD(l)), short(HIWORD(l))}));)
// WM_MOUSEACTIVATE: the top-level window, the hit-test code and the mouse
// message; the MA_ code, signed.
TYX_LINK_KIND(LinkMouseActivate, int (C::*)(HWND, UINT, UINT),
              return LRESULT((h->*f)(reinterpret_cast<HWND>(w), LOWORD(l), HIWORD(l)));)

// Keys: the key code and the key flags, 32 bits each.
TYX_LINK_KIND(LinkKey, void (C::*)(UINT, UINT), (h->*f)(UINT(w), UINT(l)); return 0;)
// WM_TIMER: the timer id.
TYX_LINK_KIND(LinkTimer, void (C::*)(UINT_PTR), (h->*f)(UINT_PTR(w)); return 0;)

// Activation and showing.
// WM_ACTIVATE: the state, the minimised flag and the other window.
TYX_LINK_KIND(LinkActivate, void (C::*)(UINT, BOOL, HWND),
              (h->*f)(LOWORD(w), BOOL(HIWORD(w)), reinterpret_cast<HWND>(l)); return 0;)
// WM_NCACTIVATE: the active flag; unsigned.
TYX_LINK_KIND(LinkNCActivate, BOOL (C::*)(BOOL), return LRESULT(UINT((h->*f)(BOOL(UINT(w)))));)
// WM_ENABLE: the flag.
TYX_LINK_KIND(LinkVoid_Bool, void (C::*)(BOOL), (h->*f)(BOOL(UINT(w))); return 0;)
// WM_SHOWWINDOW: the shown flag and the status.
TYX_LINK_KIND(LinkShowWindow, void (C::*)(BOOL, UINT), (h->*f)(BOOL(UINT(w)), UINT(l)); return 0;)
// WM_MDIACTIVATE: the child being activated (LPARAM), then the one being
// deactivated (WPARAM).
TYX_LINK_KIND(LinkMDIActivate, void (C::*)(HWND, HWND),
              (h->*f)(reinterpret_cast<HWND>(l), reinterpret_cast<HWND>(w)); return 0;)

// The non-client area, without default processing.
// WM_NCCALCSIZE: the flag and the rectangle (the first of the
// NCCALCSIZE_PARAMS when the flag is set).
TYX_LINK_KIND(LinkNCCalcSize, void (C::*)(BOOL, RECT*),
              (h->*f)(BOOL(UINT(w)), reinterpret_cast<RECT*>(l)); return 0;)
// WM_NCPAINT: the update region.
TYX_LINK_KIND(LinkNCPaint, void (C::*)(HRGN), (h->*f)(reinterpret_cast<HRGN>(w)); return 0;)

// A window in LPARAM (WM_CAPTURECHANGED).
TYX_LINK_KIND(LinkVoid_LHWND, void (C::*)(HWND), (h->*f)(reinterpret_cast<HWND>(l)); return 0;)
// WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED: the handler may change the
// structure.
TYX_LINK_KIND(LinkWindowPosChanging, void (C::*)(WINDOWPOS*),
              (h->*f)(reinterpret_cast<WINDOWPOS*>(l)); return 0;)
// WM_PARENTNOTIFY: the event, LPARAM, then the child's id.
TYX_LINK_KIND(LinkParentNotify, void (C::*)(UINT, LPARAM, UINT), (h->*f)(LOWORD(w), l, HIWORD(w)); return 0;)
// WM_ENTERIDLE: the reason and the window.
TYX_LINK_KIND(LinkEnterIdle, void (C::*)(UINT, HWND), (h->*f)(UINT(w), reinterpret_cast<HWND>(l)); return 0;)
// WM_MENUSELECT: the item, its flags and the menu.
TYX_LINK_KIND(LinkMenuSelect, void (C::*)(UINT, UINT, HMENU),
              (h->*f)(LOWORD(w), HIWORD(w), reinterpret_cast<HMENU>(l)); return 0;)

// Owner-drawn items: the control id and the item's structure.
TYX_LINK_KIND(LinkDrawItem, void (C::*)(UINT, DRAWITEMSTRUCT*),
              (h->*f)(UINT(w), reinterpret_cast<DRAWITEMSTRUCT*>(l)); return 0;)
TYX_LINK_KIND(LinkMeasureItem, void (C::*)(UINT, MEASUREITEMSTRUCT*),
              (h->*f)(UINT(w), reinterpret_cast<MEASUREITEMSTRUCT*>(l)); return 0;)
TYX_LINK_KIND(LinkDeleteItem, void (C::*)(UINT, DELETEITEMSTRUCT*),
              (h->*f)(UINT(w), reinterpret_cast<DELETEITEMSTRUCT*>(l)); return 0;)
// WM_COMPAREITEM: -1, 0 or 1, signed.
TYX_LINK_KIND(LinkcompareItem, int (C::*)(UINT, COMPAREITEMSTRUCT*),
              return LRESULT((h->*f)(UINT(w), reinterpret_cast<COMPAREITEMSTRUCT*>(l)));)

// The framework's own messages.
// Keyed 0x7E02 and 0x7E03 bindings (view notifications, keyed by code):
// the code and the hint; unsigned.
TYX_LINK_KIND(LinkTyxNotifyView, UINT (C::*)(UINT, LPARAM), return LRESULT((h->*f)(UINT(w), l));)
// 0x7E6C, the window state: as is.
TYX_LINK_KIND(LinkTYXWindowState, LRESULT (C::*)(UINT, LPARAM), return (h->*f)(UINT(w), l);)

#undef TYX_LINK_KIND

// WM_GETTEXT: the handler's UTF-8 text into the caller's UTF-16 buffer of
// WPARAM characters, cut to fit and terminated; the characters copied.
template <typename C>
class LinkGetText : public LinkT<C> {
public:
    using Handler = String (C::*)();
    explicit LinkGetText(Handler handler) : handler_(handler) {}
    LRESULT Call(Dispatch* target, WPARAM w, LPARAM l) override {
        if (w == 0)
            return 0;
        String text = (LinkT<C>::Target(target)->*handler_)();
        std::wstring wide = utf8ToWide(text.CStr());
        size_t count = wide.size() < w - 1 ? wide.size() : w - 1;
        auto* buffer = reinterpret_cast<wchar_t*>(l);
        wide.copy(buffer, count);
        buffer[count] = L'\0';
        return LRESULT(count);
    }

private:
    Handler handler_;
};

// WM_SETTEXT: the text as UTF-8 ("" for none); an unsigned 32-bit result.
template <typename C>
class LinkSetText : public LinkT<C> {
public:
    using Handler = int (C::*)(const char*);
    explicit LinkSetText(Handler handler) : handler_(handler) {}
    LRESULT Call(Dispatch* target, WPARAM, LPARAM l) override {
        std::string text = l ? wideToUtf8(reinterpret_cast<const wchar_t*>(l)) : std::string();
        return LRESULT(UINT((LinkT<C>::Target(target)->*handler_)(text.c_str())));
    }

private:
    Handler handler_;
};

// WM_CTLCOLOR reflected to the control's object when it binds 25 itself;
// otherwise the target's default colour binding (0x7E6E). The handler is
// kept but never called.
template <typename C>
class LinkCtlColorReflect : public LinkT<C> {
public:
    using Handler = HBRUSH (C::*)(HDC, HWND, UINT);
    explicit LinkCtlColorReflect(Handler handler) : handler_(handler) {}
    LRESULT Call(Dispatch* target, WPARAM w, LPARAM l) override {
        auto* info = reinterpret_cast<CtlColorInfo*>(l);
        if (Window* control = info ? windowFromHandle(info->control) : nullptr)
            if (Link* link = control->FindLink(WM_CTLCOLOR, w, l))
                return control->InvokeLink(link, w, l);
        Link* fallback = target->FindLink(0x7E6E, w, l);
        if (fallback && fallback != this)
            return target->InvokeLink(fallback, w, l);
        trace("LinkCtlColorReflect : no default link found\n");
        return 0;
    }

private:
    [[maybe_unused]] Handler handler_;
};

// WM_DRAWITEM reflected to the object of the item's control when it binds
// WM_DRAWITEM; always 0. The handler is kept but never called.
template <typename C>
class LinkDrawItemReflect : public LinkT<C> {
public:
    using Handler = void (C::*)(UINT, DRAWITEMSTRUCT*);
    explicit LinkDrawItemReflect(Handler handler) : handler_(handler) {}
    LRESULT Call(Dispatch* target, WPARAM w, LPARAM l) override {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(l);
        C* window = LinkT<C>::Target(target);
        if (!item || !window)
            return 0;
        if (Window* control = windowFromHandle(window->GetDlgItem(int(item->CtlID))))
            if (Link* link = control->FindLink(WM_DRAWITEM, w, l))
                control->InvokeLink(link, w, l);
        return 0;
    }

private:
    [[maybe_unused]] Handler handler_;
};

} // namespace tyx
