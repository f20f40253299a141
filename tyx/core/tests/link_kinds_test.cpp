// Every Link kind: one message each through the class's table, the values
// the handler receives and the result the message gets. The two reflecting
// kinds, which pass the message on to another object, are tested with
// windows in window_test.cpp.

#include "ApplicationFixture.h"

#include "tyx/Links.h"
#include "tyx/ScrollBar.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

using namespace tyx;
using tyx::testing::ApplicationTest;

namespace {

// Shows a C string as its characters; without this overload the template below would print its
// address. Both text functions must stand before values, because argument-dependent lookup does
// not reach this namespace for built-in types and handles.
std::string text(const char* value) { return value; }
// Pointers become their address in decimal and numbers keep their sign, so a UINT of 0xFFFFFFFF
// reads 4294967295 while an int of -1 reads -1. A bool reads 0 or 1.
template <typename T>
std::string text(T value) {
    if constexpr (std::is_pointer_v<T>)
        return std::to_string(reinterpret_cast<uintptr_t>(value));
    else
        return std::to_string(value);
}

// The values a handler received, one text joined by '|'.
template <typename... T>
std::string values(T... value) {
    // The comma fold appends from left to right and puts a bar in front of a value once joined has
    // text: values(2u, -1, 30) gives "2|-1|30".
    std::string joined;
    ((joined += (joined.empty() ? "" : "|") + text(value)), ...);
    return joined;
}

// Makes a handle out of a plain number, with no system object behind it. It serves to show that
// the bits arrive unchanged.
template <typename T>
T fake(uintptr_t value) {
    return reinterpret_cast<T>(value);
}

// One handler per kind; each records what it was given and answers with a
// value that shows the kind's result conversion.
class AllKinds : public Window {
    // RegisterEvents and CastTo are defined below without a declaration in this body, so this
    // macro has to supply theirs.
    TYX_DISPATCH_CLASS(AllKinds)
public:
    // Text left by the handler that ran last. The test resets it before each message, so a handler
    // that does not run cannot pass on an earlier value.
    std::string seen;

    void Void() { seen = "void"; }
    // The assignment binds tighter than the comma: the call is recorded first and the value after
    // the comma is returned. The one-line handlers below rely on the same order.
    bool Bool() { return seen = "bool", true; }
    // Needs more than 32 bits. A link that cut the result to an int would give 0x23456789 and fail
    // its case.
    LRESULT LResult() { return seen = "lresult", LRESULT(0x123456789); }
    HICON QueryDragIcon() { return seen = "dragicon", fake<HICON>(0x1234567890); }
    LRESULT GetTextLength() { return seen = "textlength", LRESULT(0x100000005); }
    void Param(WPARAM w, LPARAM l) { seen = values(w, l); }
    LRESULT ParamL(WPARAM w, LPARAM l) { return seen = values(w, l), -7; }
    // Serves two links. The -1 comes back as -1 through LinkCreate but as 4294967295 through
    // LinkNCCreate, which widens the result without its sign.
    int Create(CREATESTRUCTW* create) { return seen = values(create), -1; }
    LRESULT MDICreate(MDICREATESTRUCTW* create) { return seen = values(create), LRESULT(0x1000000001); }
    void Move(POINT p) { seen = values(p.x, p.y); }
    // The coordinates are signed 16-bit halves of lParam: a width word of 65535 arrives here as
    // -1.
    void Size(UINT type, SIZE s) { seen = values(type, s.cx, s.cy); }
    void Button(UINT keys, POINT p) { seen = values(keys, p.x, p.y); }
    // HTERROR is -2, and returned as a UINT it reaches the message result as 4294967294, not as
    // -2.
    UINT HitTest(POINT p) { return seen = values(p.x, p.y), UINT(HTERROR); }
    // The low word of wParam holds the keys and the high word the signed delta, so
    // MAKEWPARAM(MK_CONTROL, -120) arrives as 8 and -120.
    UINT Wheel(UINT keys, short delta, POINT p) { return seen = values(keys, delta, p.x, p.y), 0xFFFFFFFF; }
    // Both parameters are cut to 32 bits: wParam 0x100000041 arrives as code 0x41, and lParam
    // 0xFFFFFFFFC0000001 as flags 0xC0000001.
    void Key(UINT code, UINT flags) { seen = values(code, flags); }
    // The id is pointer-sized and must stay whole; 0x100000007 would become 7 if it were treated
    // like a key code.
    void Timer(UINT_PTR id) { seen = values(id); }
    BOOL Erase(HDC dc) { return seen = values(dc), -1; }
    BOOL SetCursor(HWND hwnd, UINT hit, UINT mouse) { return seen = values(hwnd, hit, mouse), TRUE; }
    // Same parameters as SetCursor: the window from wParam, the hit code from the low word of
    // lParam and the mouse message from its high word. Here the -1 keeps its sign in the result,
    // unlike the -1 of Erase.
    int MouseActivate(HWND hwnd, UINT hit, UINT mouse) { return seen = values(hwnd, hit, mouse), -1; }
    void Activate(UINT state, BOOL minimised, HWND other) { seen = values(state, minimised, other); }
    BOOL NCActivate(BOOL active) { return seen = values(active), -1; }
    // The flag is the low 32 bits of wParam, not a test of the whole value against zero:
    // 0x100000000 arrives as 0.
    void Enable(BOOL enabled) { seen = values(enabled); }
    void ShowWindow(BOOL shown, UINT status) { seen = values(shown, status); }
    void NCCalcSize(BOOL flag, RECT* rect) { seen = values(flag, rect); }
    void NCPaint(HRGN region) { seen = values(region); }
    void WHwnd(HWND hwnd) { seen = values(hwnd); }
    void LHwnd(HWND hwnd) { seen = values(hwnd); }
    void PosChanging(WINDOWPOS* pos) { seen = values(pos); }
    // The arguments come from wParam's low word, the whole of lParam, and wParam's high word, in
    // that order. lParam stays packed because its meaning depends on the event.
    void ParentNotify(UINT event, LPARAM l, UINT child) { seen = values(event, l, child); }
    void EnterIdle(UINT reason, HWND hwnd) { seen = values(reason, hwnd); }
    void MenuSelect(UINT item, UINT flags, HMENU menu) { seen = values(item, flags, menu); }
    void InitMenuPopup(HMENU menu, UINT position, BOOL system) { seen = values(menu, position, system); }
    // The order is the reverse of the message's: activated is taken from lParam and deactivated
    // from wParam.
    void MDIActivate(HWND activated, HWND deactivated) { seen = values(activated, deactivated); }
    void DrawItem(UINT id, DRAWITEMSTRUCT* item) { seen = values(id, item); }
    void MeasureItem(UINT id, MEASUREITEMSTRUCT* item) { seen = values(id, item); }
    void DeleteItem(UINT id, DELETEITEMSTRUCT* item) { seen = values(id, item); }
    // The id loses its upper half, so wParam 0x100000009 arrives as 9, while the result of -1
    // keeps its sign.
    int CompareItem(UINT id, COMPAREITEMSTRUCT* item) { return seen = values(id, item), -1; }
    int Notify(UINT id, NMHDR* header) { return seen = values(id, header), -5; }
    void CommandEnable(CommandEnabler* enabler) { seen = values(enabler); }
    UINT NotifyView(UINT code, LPARAM hint) { return seen = values(code, hint), 0xFFFFFFFF; }
    LRESULT WindowState(UINT state, LPARAM l) { return seen = values(state, l), LRESULT(0x100000002); }
    // The three arguments are the fields of the CtlColorInfo that lParam points to, and the brush
    // goes back as the message result.
    HBRUSH CtlColor(HDC dc, HWND control, UINT kind) { return seen = values(dc, control, kind), fake<HBRUSH>(0x1234); }
    // Reads the bar through its interface, so the case checks what the link built from the
    // message: with a null lParam there is no handle and the bar is not a control.
    void Scroll(UINT code, IScrollBar& bar) { seen = values(code, bar.GetHandle(), bar.IsControl(), bar.IsVertical()); }
    // Six characters, more than the case's buffer of four can take, so the link has to cut the
    // text: three characters and the terminator fit, and the result is 3.
    String GetText() { return seen = "gettext", String("abcdef"); }
    // The message carries UTF-16 and the handler receives UTF-8: the é of the case arrives as the
    // two bytes C3 A9. The -2 becomes 4294967294.
    int SetText(const char* text) { return seen = values(text), -2; }
};

TYX_DISPATCH_TOKEN(AllKinds)

void AllKinds::RegisterEvents() {
    using K = AllKinds;
    // The links are static because AddLink is given their addresses, and messages are dispatched
    // after this function has returned.
    static LinkVoid<K> void_(&K::Void);
    static LinkBool<K> bool_(&K::Bool);
    static LinkLResult<K> lresult(&K::LResult);
    static LinkQueryDragIcon<K> dragIcon(&K::QueryDragIcon);
    static LinkGetTextLength<K> textLength(&K::GetTextLength);
    static LinkParam<K> param(&K::Param);
    static LinkParamL<K> paramL(&K::ParamL);
    static LinkCreate<K> create(&K::Create);
    static LinkNCCreate<K> ncCreate(&K::Create);
    static LinkMDICreate<K> mdiCreate(&K::MDICreate);
    static LinkMove<K> move(&K::Move);
    static LinkSize<K> size(&K::Size);
    static LinkButton<K> button(&K::Button);
    static LinkNCHitTest<K> hitTest(&K::HitTest);
    static LinkMouseWheel<K> wheel(&K::Wheel);
    static LinkKey<K> key(&K::Key);
    static LinkTimer<K> timer(&K::Timer);
    static LinkEraseBkgnd<K> erase(&K::Erase);
    static LinkSetCursor<K> setCursor(&K::SetCursor);
    static LinkMouseActivate<K> mouseActivate(&K::MouseActivate);
    static LinkActivate<K> activate(&K::Activate);
    static LinkNCActivate<K> ncActivate(&K::NCActivate);
    static LinkVoid_Bool<K> enable(&K::Enable);
    static LinkShowWindow<K> show(&K::ShowWindow);
    static LinkNCCalcSize<K> calcSize(&K::NCCalcSize);
    static LinkNCPaint<K> ncPaint(&K::NCPaint);
    static LinkVoid_WHWND<K> wHwnd(&K::WHwnd);
    static LinkVoid_LHWND<K> lHwnd(&K::LHwnd);
    static LinkWindowPosChanging<K> posChanging(&K::PosChanging);
    static LinkParentNotify<K> parentNotify(&K::ParentNotify);
    static LinkEnterIdle<K> enterIdle(&K::EnterIdle);
    static LinkMenuSelect<K> menuSelect(&K::MenuSelect);
    static LinkInitMenuPopup<K> initMenuPopup(&K::InitMenuPopup);
    static LinkMDIActivate<K> mdiActivate(&K::MDIActivate);
    static LinkDrawItem<K> drawItem(&K::DrawItem);
    static LinkMeasureItem<K> measureItem(&K::MeasureItem);
    static LinkDeleteItem<K> deleteItem(&K::DeleteItem);
    static LinkcompareItem<K> compareItem(&K::CompareItem);
    static LinkNotify<K> notify(&K::Notify);
    static LinkCommandEnable<K> commandEnable(&K::CommandEnable);
    static LinkTyxNotifyView<K> notifyView(&K::NotifyView);
    static LinkTYXWindowState<K> windowState(&K::WindowState);
    static LinkCtlColor<K> ctlColor(&K::CtlColor);
    // This link is also told its message, which must agree with the one it is added under below.
    // The case without a control expects a vertical bar.
    static LinkScroll<K> scroll(&K::Scroll, WM_VSCROLL);
    static LinkGetText<K> getText(&K::GetText);
    static LinkSetText<K> setText(&K::SetText);
    AddLink(WM_CANCELMODE, &void_);
    AddLink(WM_QUERYENDSESSION, &bool_);
    AddLink(WM_GETDLGCODE, &lresult);
    AddLink(WM_QUERYDRAGICON, &dragIcon);
    AddLink(WM_GETTEXTLENGTH, &textLength);
    // Plain numbers from the range that starts at WM_USER (1024), where the system gives the
    // parameters no meaning of its own, so the two generic links can be checked with arbitrary
    // values.
    AddLink(1084, &param);
    AddLink(1085, &paramL);
    AddLink(WM_CREATE, &create);
    AddLink(WM_NCCREATE, &ncCreate);
    AddLink(WM_MDICREATE, &mdiCreate);
    AddLink(WM_MOVE, &move);
    AddLink(WM_SIZE, &size);
    AddLink(WM_LBUTTONDOWN, &button);
    AddLink(WM_NCHITTEST, &hitTest);
    AddLink(WM_MOUSEWHEEL, &wheel);
    AddLink(WM_KEYDOWN, &key);
    AddLink(WM_TIMER, &timer);
    AddLink(WM_ERASEBKGND, &erase);
    AddLink(WM_SETCURSOR, &setCursor);
    AddLink(WM_MOUSEACTIVATE, &mouseActivate);
    AddLink(WM_ACTIVATE, &activate);
    AddLink(WM_NCACTIVATE, &ncActivate);
    AddLink(WM_ENABLE, &enable);
    AddLink(WM_SHOWWINDOW, &show);
    AddLink(WM_NCCALCSIZE, &calcSize);
    AddLink(WM_NCPAINT, &ncPaint);
    AddLink(WM_KILLFOCUS, &wHwnd);
    AddLink(WM_CAPTURECHANGED, &lHwnd);
    AddLink(WM_WINDOWPOSCHANGING, &posChanging);
    AddLink(WM_PARENTNOTIFY, &parentNotify);
    AddLink(WM_ENTERIDLE, &enterIdle);
    AddLink(WM_MENUSELECT, &menuSelect);
    AddLink(WM_INITMENUPOPUP, &initMenuPopup);
    AddLink(WM_MDIACTIVATE, &mdiActivate);
    AddLink(WM_DRAWITEM, &drawItem);
    AddLink(WM_MEASUREITEM, &measureItem);
    AddLink(WM_DELETEITEM, &deleteItem);
    AddLink(WM_COMPAREITEM, &compareItem);
    // The key spans ids 0 to 0xFFFF and names code -12. The case sends id 9 with an NMHDR whose
    // code is -12, so it falls inside.
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, -12), &notify);
    // Here the id range is the single value 300, which the case must send as wParam; the next key
    // likewise takes just 1.
    AddLink(EventKey(0x7FFF, 300, 300, 0), &commandEnable);
    AddLink(EventKey(0x7E03, 1, 1, 0), &notifyView);
    AddLink(0x7E6C, &windowState);
    AddLink(WM_CTLCOLOR, &ctlColor);
    AddLink(WM_VSCROLL, &scroll);
    AddLink(WM_GETTEXT, &getText);
    AddLink(WM_SETTEXT, &setText);
    Window::RegisterEvents();
}

// The pointer returned for this class's token is an AllKinds pointer turned into void, so a caller
// must cast it back to that same type. Other tokens go up to the base class.
void* AllKinds::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

TEST_F(ApplicationTest, EveryLinkKindUnpacksItsMessageAndConvertsTheResult) {
    AllKinds kinds;
    // Wider than 32 bits on purpose: cut to an int it would be 0xABCD, and the cases that pass it
    // would fail.
    const auto hwnd = fake<HWND>(0x12340000ABCD);
    const auto other = fake<HWND>(0x5678);
    const WPARAM wide = 0x123456789ABCDEF0;  // only its low 32 bits are a 32-bit value
    // The low word is 0xFFFB, which reads as -5 when signed and as 65531 when not, so the cases
    // using it detect a missing sign extension.
    const LPARAM point = MAKELPARAM(-5, 20);
    RECT rect{};
    WINDOWPOS pos{};
    MDICREATESTRUCTW mdi{};
    CREATESTRUCTW create{};
    DRAWITEMSTRUCT draw{};
    MEASUREITEMSTRUCT measure{};
    DELETEITEMSTRUCT deleted{};
    COMPAREITEMSTRUCT compare{};
    NMHDR header{other, 9, UINT(-12)};
    CommandEnabler enabler(300, nullptr);
    CtlColorInfo colour{fake<HDC>(0x44), other, CTLCOLOR_STATIC};
    // Filled up beforehand so that a missing terminator shows: the text would then run on into the
    // z's.
    wchar_t buffer[8] = L"zzzzzzz";
    auto address = [](const void* p) { return reinterpret_cast<LPARAM>(p); };

    struct Case {
        const char* kind;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::string seen;
        LRESULT result;
    };
    // Each row gives the raw message, the text its handler should record and the result. Expected
    // values are built with the same values function, so their types matter where the sign shows.
    // A result of 4294967295 marks a 32-bit value widened without sign and -1 one widened with it;
    // as LRESULT is 64 bits wide, the two differ.
    const Case cases[] = {
        {"LinkVoid", WM_CANCELMODE, 1, 2, "void", 0},
        {"LinkBool", WM_QUERYENDSESSION, 0, 0, "bool", 1},
        {"LinkLResult", WM_GETDLGCODE, 0, 0, "lresult", LRESULT(0x123456789)},
        {"LinkQueryDragIcon", WM_QUERYDRAGICON, 0, 0, "dragicon", LRESULT(0x1234567890)},
        {"LinkGetTextLength", WM_GETTEXTLENGTH, 0, 0, "textlength", LRESULT(0x100000005)},
        {"LinkParam", 1084, wide, -3, values(wide, LPARAM(-3)), 0},
        {"LinkParamL", 1085, 4, 5, values(WPARAM(4), LPARAM(5)), -7},
        {"LinkCreate", WM_CREATE, 0, address(&create), values(&create), -1},
        {"LinkNCCreate", WM_NCCREATE, 0, address(&create), values(&create), 4294967295},
        {"LinkMDICreate", WM_MDICREATE, 0, address(&mdi), values(&mdi), LRESULT(0x1000000001)},
        {"LinkMove", WM_MOVE, 0, point, values(-5, 20), 0},
        {"LinkSize", WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(65535, 30), values(2u, -1, 30), 0},
        {"LinkButton", WM_LBUTTONDOWN, wide, point, values(0x9ABCDEF0u, -5, 20), 0},
        {"LinkNCHitTest", WM_NCHITTEST, 0, MAKELPARAM(-1, -2), values(-1, -2), 4294967294},
        {"LinkMouseWheel", WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -120), point, values(8u, -120, -5, 20), 4294967295},
        {"LinkKey", WM_KEYDOWN, 0x100000041, LPARAM(0xFFFFFFFFC0000001), values(0x41u, 0xC0000001u), 0},
        {"LinkTimer", WM_TIMER, 0x100000007, 0, values(UINT_PTR(0x100000007)), 0},
        {"LinkEraseBkgnd", WM_ERASEBKGND, 0x44, 0, values(fake<HDC>(0x44)), 4294967295},
        {"LinkSetCursor", WM_SETCURSOR, WPARAM(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE),
         values(hwnd, 1u, 0x200u), 1},
        {"LinkMouseActivate", WM_MOUSEACTIVATE, WPARAM(hwnd), MAKELPARAM(HTCAPTION, WM_LBUTTONDOWN),
         values(hwnd, 2u, 0x201u), -1},
        {"LinkActivate", WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 1), LPARAM(other), values(2u, 1, other), 0},
        {"LinkNCActivate", WM_NCACTIVATE, 0x100000001, 0, values(1), 4294967295},
        {"LinkVoid_Bool", WM_ENABLE, 0x100000000, 0, values(0), 0},
        {"LinkShowWindow", WM_SHOWWINDOW, TRUE, SW_PARENTOPENING, values(1, 3u), 0},
        {"LinkNCCalcSize", WM_NCCALCSIZE, TRUE, address(&rect), values(1, &rect), 0},
        {"LinkNCPaint", WM_NCPAINT, 0x66, 0, values(fake<HRGN>(0x66)), 0},
        {"LinkVoid_WHWND", WM_KILLFOCUS, WPARAM(hwnd), 0, values(hwnd), 0},
        {"LinkVoid_LHWND", WM_CAPTURECHANGED, 0, LPARAM(hwnd), values(hwnd), 0},
        {"LinkWindowPosChanging", WM_WINDOWPOSCHANGING, 0, address(&pos), values(&pos), 0},
        {"LinkParentNotify", WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, 42), point,
         values(0x201u, point, 42u), 0},
        {"LinkEnterIdle", WM_ENTERIDLE, MSGF_MENU, LPARAM(other), values(2u, other), 0},
        {"LinkMenuSelect", WM_MENUSELECT, MAKEWPARAM(300, MF_POPUP), 0x77, values(300u, 0x10u, fake<HMENU>(0x77)), 0},
        {"LinkInitMenuPopup", WM_INITMENUPOPUP, 0x77, MAKELPARAM(2, TRUE), values(fake<HMENU>(0x77), 2u, 1), 0},
        {"LinkMDIActivate", WM_MDIACTIVATE, WPARAM(other), LPARAM(hwnd), values(hwnd, other), 0},
        {"LinkDrawItem", WM_DRAWITEM, 9, address(&draw), values(9u, &draw), 0},
        {"LinkMeasureItem", WM_MEASUREITEM, 9, address(&measure), values(9u, &measure), 0},
        {"LinkDeleteItem", WM_DELETEITEM, 9, address(&deleted), values(9u, &deleted), 0},
        {"LinkcompareItem", WM_COMPAREITEM, 0x100000009, address(&compare), values(9u, &compare), -1},
        {"LinkNotify", WM_NOTIFY, 9, address(&header), values(9u, &header), -5},
        {"LinkCommandEnable", 0x7FFF, 300, address(&enabler), values(&enabler), 0},
        {"LinkTyxNotifyView", 0x7E03, 1, -6, values(1u, LPARAM(-6)), 4294967295},
        {"LinkTYXWindowState", 0x7E6C, 0x40, 7, values(0x40u, LPARAM(7)), LRESULT(0x100000002)},
        {"LinkCtlColor", WM_CTLCOLOR, 0, address(&colour), values(fake<HDC>(0x44), other, 6u), 0x1234},
        {"LinkScroll", WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 77), 0, values(1u, static_cast<HWND>(nullptr), false, true), 0},
        {"LinkScroll control", WM_VSCROLL, SB_PAGEUP, LPARAM(other), values(2u, other, true, false), 0},
        {"LinkGetText", WM_GETTEXT, 4, address(buffer), "gettext", 3},
        {"LinkSetText", WM_SETTEXT, 0, address(L"h\u00E9"), values("h\xC3\xA9"), 4294967294},
    };
    for (const Case& c : cases) {
        // A message that reaches no handler leaves this text behind, which matches none of the
        // rows.
        kinds.seen = "(not called)";
        // Goes straight into the class's table, so no message queue takes part and the fake
        // handles need not exist.
        DispatchResult dispatched = kinds.DispatchEvent(c.message, c.wParam, c.lParam);
        EXPECT_EQ(dispatched.handled, 1) << c.kind;
        EXPECT_EQ(kinds.seen, c.seen) << c.kind;
        EXPECT_EQ(dispatched.result, c.result) << c.kind;
    }
    // Checks what the LinkGetText row wrote: its result of 3 leaves out the terminator, and this
    // comparison proves that one was stored.
    EXPECT_STREQ(buffer, L"abc");
}

} // namespace
