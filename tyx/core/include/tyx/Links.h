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
// WM_NCACTIVATE: the active flag; unsigned.
TYX_LINK_KIND(LinkNCActivate, BOOL (C::*)(BOOL), return LRESULT(UINT((h->*f)(BOOL(UINT(w)))));)
// 0x7E6C, the window state: as is.
TYX_LINK_KIND(LinkTYXWindowState, LRESULT (C::*)(UINT, LPARAM), return (h->*f)(UINT(w), l);)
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
