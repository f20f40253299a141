#pragma once
// Link kinds: each unpacks WPARAM and LPARAM of one kind of message and calls
// one member function of the handler class C. Handlers that are virtual in C
// reach the override of the target's class.

#include "tyx/Dispatch.h"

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

#undef TYX_LINK_KIND

} // namespace tyx
