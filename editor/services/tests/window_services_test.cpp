// The plug-in window services on real windows under one application: the
// proxies' event protocol (what each message delivers, default processing
// on request, nesting), the window table's slots, the proxy factory
// registry and class names, labels and control colours, dialogs and forms
// from the test plug-in's templates, and the two ways in from worker
// threads through a main frame that answers WM_USER+29 and WM_USER+30.

#include "TestPlugIn.h"

#include "ApplicationFixture.h"

#include "services/DefaultWindowProxy.h"
#include "services/GdiObjectProxy.h"
#include "services/PlugInDialogs.h"
#include "services/PlugInServices.h"
#include "services/ProxyFactoryRegistry.h"
#include "services/StaticProxy.h"
#include "services/WindowProxy.h"

#include "helioscribe/system/NamingService.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/gui/WindowServices.h"
#include "tyx/Control.h"
#include "tyx/ControlRegistry.h"
#include "tyx/Links.h"
#include "tyx/Seams.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using tyx::testing::ApplicationTest;

template <typename Table>
const Table& table(const char* name) {
    static const bool linked = linkPlugInWindowServices();
    EXPECT_TRUE(linked);
    return *static_cast<const Table*>(helioscribe::system::NamingService::instance()->lookup(name));
}
const hssdk::WindowServices& windows() { return table<hssdk::WindowServices>("hssdk::Window"); }

// --- What the plug-in sees ------------------------------------------------------

struct Event {
    void* handle;
    uint32_t code;
    intptr_t param;
};

std::vector<std::string> eventLog;
std::function<intptr_t(const Event&)> onEvent;

std::string describe(const Event& e) {
    std::string text = std::to_string(e.code);
    switch (e.code) {
    case hssdk::kEventKeyDown:
    case hssdk::kEventKeyUp: {
        auto* key = reinterpret_cast<const hssdk::KeyEventRecord*>(e.param);
        return text + ":" + std::to_string(key->key) + "/" + std::to_string(key->isChar);
    }
    case hssdk::kEventMouse: {
        auto* mouse = reinterpret_cast<const hssdk::MouseEventRecord*>(e.param);
        return text + ":" + std::to_string(mouse->kind) + "@" + std::to_string(mouse->x) + "," +
               std::to_string(mouse->y) + "/" + std::to_string(mouse->flags);
    }
    case hssdk::kEventNotify: {
        auto* notify = reinterpret_cast<const hssdk::NotifyEventRecord*>(e.param);
        return text + ":" + std::to_string(notify->code) + "/" + std::to_string(notify->id);
    }
    case hssdk::kEventScroll: {
        auto* scroll = reinterpret_cast<const hssdk::ScrollEventRecord*>(e.param);
        return text + ":" + std::to_string(scroll->code);
    }
    case hssdk::kEventFocusGained:
    case hssdk::kEventFocusLost:
        return text + (e.param ? ":window" : ":null");
    default:
        return text;
    }
}

// Shown and hidden (16) comes with every visible window's creation and
// destruction, painting (3, 4) whenever the queue is handled: they are
// counted, not logged. A window the plug-in does not paint stays invalid,
// so painting gets the default unless the test answers it.
bool logShown = false;
int paints = 0;

intptr_t logEvent(void* handle, uint64_t code, intptr_t param) {
    Event e{handle, uint32_t(code), param};
    const bool painting = e.code == hssdk::kEventPaint || e.code == hssdk::kEventEraseBackground;
    if (painting) ++paints;
    if (!painting && (e.code != hssdk::kEventShow || logShown)) eventLog.push_back(describe(e));
    if (e.code == hssdk::kEventPaint) return windows().defaultEvent(handle, code, param);
    if (onEvent) return onEvent(e);
    return painting ? windows().defaultEvent(handle, code, param) : 0;
}

intptr_t otherCallback(void*, uint64_t, intptr_t) { return 0; }

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
    return text;
}

// Handles every queued message, sent ones included.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The main frame's two ways in, as the editor's main frame answers them.
class CallbackFrame : public tyx::Window {
    TYX_DISPATCH_CLASS(CallbackFrame)
public:
    CallbackFrame() : tyx::Window(nullptr, "frame", WS_OVERLAPPEDWINDOW, 0, 40, 40, 500, 400) {}
    LRESULT OnCall(WPARAM, LPARAM lParam) {
        auto* record = reinterpret_cast<hssdk::WindowCallbackRecord*>(lParam);
        return record->callback(record->window, record->event, record->parameter);
    }
    LRESULT OnPost(WPARAM, LPARAM lParam) {
        auto* record = reinterpret_cast<hssdk::WindowCallbackRecord*>(lParam);
        LRESULT result = record->callback(record->window, record->event, record->parameter);
        std::free(record);
        ++posted;
        return result;
    }
    int posted = 0;
};

TYX_DISPATCH_TOKEN(CallbackFrame)
void* CallbackFrame::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : tyx::Window::CastTo(token);
}
void CallbackFrame::RegisterEvents() {
    static tyx::LinkParamL<CallbackFrame> call(&CallbackFrame::OnCall);
    static tyx::LinkParamL<CallbackFrame> post(&CallbackFrame::OnPost);
    AddLink(WM_USER + 29, &call);
    AddLink(WM_USER + 30, &post);
    tyx::Window::RegisterEvents();
}

// A scrollable control of a class of its own, wrapped on the spot.
class TestScrollable : public DefaultWindowProxy, public tyx::Window, public Scrollable {
    TYX_DISPATCH_CLASS(TestScrollable)
public:
    TestScrollable(HWND hwnd, tyx::Application* application) : tyx::Window(hwnd, application) { SetWindow(this); }
    void* GetWindow() override { return this; }
    double GetValue() override { return 0; }
    void SetValue(double) override {}
    double GetMin() override { return 0; }
    double GetMax() override { return 0; }
    void SetRange(double, double) override {}
    int32_t GetPageSize() override { return 0; }
    void SetPageSize(int32_t) override {}
    int32_t GetPosition() override { return 0; }
    void* GetReserved() override { return nullptr; }
    bool TestFlag(uint32_t) override { return false; }
    int32_t GetId() override { return 0; }
    int32_t Update() override { return 0; }
    int32_t Show() override { return 0; }
    int32_t Hide() override { return 0; }
    int32_t Enable() override { return 0; }
    int32_t Disable() override { return 0; }
};
TYX_DISPATCH_TOKEN(TestScrollable)
void* TestScrollable::CastTo(tyx::ClassToken token) {
    if (token == ClassToken()) return this;
    if (void* proxy = CastProxy(token)) return proxy;
    return tyx::Window::CastTo(token);
}
void TestScrollable::RegisterEvents() {
    RegisterProxyEvents();
    tyx::Window::RegisterEvents();
}
const ProxyRegistration scrollableAlias(L"HelioTestScroller", new tyx::AliasCreatorT<TestScrollable>, nullptr,
                                        nullptr);

// A parent that is no proxy and answers the colour message with the brush
// the test chose.
class BrushParent : public tyx::Window {
    TYX_DISPATCH_CLASS(BrushParent)
public:
    explicit BrushParent(tyx::Window* parent) : tyx::Window(parent, "parent", WS_CHILD | WS_VISIBLE, 0, 0, 0, 50, 50) {}
    HBRUSH OnColour(HDC, HWND, UINT) { return brush; }
    HBRUSH brush = nullptr;
};
TYX_DISPATCH_TOKEN(BrushParent)
void* BrushParent::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : tyx::Window::CastTo(token); }
void BrushParent::RegisterEvents() {
    static tyx::LinkCtlColor<BrushParent> colour(&BrushParent::OnColour);
    AddLink(WM_CTLCOLOR, &colour);
    tyx::Window::RegisterEvents();
}

const int kToken = 0;

class PlugInWindows : public ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        eventLog.clear();
        onEvent = nullptr;
        logShown = false;
        frame = new CallbackFrame;
        app().SetMainWindow(frame);
        try {
            ASSERT_TRUE(frame->Create());
        } catch (const tyx::XBase& e) {
            FAIL() << e.Text();
        }
        ShowWindow(frame->GetHandle(), SW_SHOWNORMAL);
    }
    void TearDown() override {
        onEvent = nullptr;
        ApplicationTest::TearDown();
    }

    // A new plug-in window of the class, made at once.
    void* Make(const char* className, uint32_t style, int32_t id = 7, void* parent = nullptr,
               hssdk::WindowEventCallback callback = &logEvent) {
        void* handle = windows().create(parent ? parent : static_cast<tyx::Window*>(frame), id, "plug-in", 10, 10,
                                        200, 150, style, callback, className, &kToken);
        EXPECT_NE(handle, nullptr);
        if (handle) {
            EXPECT_TRUE(windows().createWindow(handle));
        }
        return handle;
    }
    static HWND Hwnd(void* handle) { return static_cast<HWND>(windows().getHwnd(handle)); }

    CallbackFrame* frame = nullptr;
};

// --- Creation, classes and styles -------------------------------------------------

TEST_F(PlugInWindows, CreateMakesTheClassProxyCutsTheIdAndNeedsAToken) {
    EXPECT_EQ(windows().create(nullptr, 1, "", 0, 0, 10, 10, 0, &logEvent, "hssdk::Window", nullptr), nullptr);

    struct Case {
        const char* className;
        bool label;
        const char* reported;
    };
    // A plain window takes a Win32 style, a label the SDK style word.
    const Case cases[] = {
        {"hssdk::Window", false, "hssdk::Window"},
        {"hssdk::NoSuchClass", false, "hssdk::Window"},
        {"hssdk::label", false, "hssdk::Window"},  // names are case-sensitive
        {"hssdk::Label", true, "hssdk::Label"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        void* handle = windows().create(frame, 0x12345, "", 0, 0, 10, 10, c.label ? hssdk::kStyleChild : WS_CHILD,
                                        &logEvent, c.className, &kToken);
        auto* window = static_cast<tyx::Window*>(handle);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetParent(), frame);
        EXPECT_EQ(tyx::DispatchCast::To<StaticProxy>(window) != nullptr, c.label);
        EXPECT_NE(tyx::DispatchCast::To<WindowProxy>(window) != nullptr, c.label);
        EXPECT_STREQ(windows().getClassName(handle), "hssdk::Window");  // no Win32 window yet
        ASSERT_TRUE(windows().createWindow(handle));
        EXPECT_STREQ(windows().getClassName(handle), c.reported);
        EXPECT_EQ(windows().getId(handle), 0x2345);
    }
    // A parent of null is the main window.
    void* orphan = windows().create(nullptr, 1, "", 0, 0, 10, 10, 0, &logEvent, "hssdk::Window", &kToken);
    EXPECT_EQ(static_cast<tyx::Window*>(orphan)->GetParent(), frame);
}

TEST_F(PlugInWindows, APlainWindowTakesItsStyleUnconvertedAndReportsTheStyleWord) {
    void* plain = Make("hssdk::Window", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_BORDER);
    EXPECT_EQ(GetWindowLongPtrW(Hwnd(plain), GWL_STYLE) & (WS_CHILD | WS_HSCROLL | WS_BORDER),
              LONG_PTR(WS_CHILD | WS_HSCROLL | WS_BORDER));
    EXPECT_EQ(windows().getStyle(plain), uint32_t(hssdk::kStyleChild | hssdk::kStyleVisible | hssdk::kStyleHScroll |
                                                  hssdk::kStyleBorder | hssdk::kStyleCaption));
    EXPECT_EQ(windows().getStyle(nullptr), 0u);
}

TEST_F(PlugInWindows, LabelBitsSetTheStaticTypeFieldAsAWhole) {
    struct Case {
        uint32_t bits;
        DWORD win32;
        uint32_t readBack;
    };
    // Right and centre together centre: SS_RIGHT | SS_CENTER would be SS_ICON.
    const Case cases[] = {
        {0, SS_LEFT, 0},
        {0x1, SS_RIGHT, 0x1},
        {0x2, SS_CENTER, 0x2},
        {0x1 | 0x2, SS_CENTER, 0x2},
        {0x1 | 0x4, SS_RIGHT | SS_CENTERIMAGE, 0x1 | 0x4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        void* label = Make("hssdk::Label", hssdk::kStyleChild | hssdk::kStyleVisible | hssdk::kStyleBorder | c.bits);
        const DWORD style = DWORD(GetWindowLongPtrW(Hwnd(label), GWL_STYLE));
        EXPECT_EQ(style & (SS_TYPEMASK | SS_CENTERIMAGE), c.win32);
        EXPECT_EQ(windows().getStyle(label), hssdk::kStyleChild | hssdk::kStyleVisible | hssdk::kStyleBorder |
                                                 hssdk::kStyleCaption | c.readBack);
    }
}

TEST_F(PlugInWindows, RegistryNamesAreExactTheFirstCreatorStaysAndAliasesRepeat) {
    ProxyFactoryRegistry registry;
    auto* first = new WindowProxyCreatorT<WindowProxy>;
    EXPECT_TRUE(registry.AddCreator("hssdk::Button", first));
    EXPECT_FALSE(registry.AddCreator("hssdk::Button", new WindowProxyCreatorT<WindowProxy>));
    EXPECT_EQ(registry.FindCreator("hssdk::Button"), first);
    EXPECT_EQ(registry.FindCreator(L"hssdk::Button"), first);
    EXPECT_EQ(registry.FindCreator("HSSDK::BUTTON"), nullptr);
    registry.AddAlias(L"Button", new tyx::AliasCreatorT<WindowProxy>);
    registry.AddAlias(L"Button", new tyx::AliasCreatorT<WindowProxy>);
    ASSERT_EQ(registry.AliasCount(), 2u);
    EXPECT_STREQ(registry.AliasName(1), L"Button");

    struct Case {
        const wchar_t* win32;
        const char* sdk;
    };
    const Case cases[] = {{L"Edit", "hssdk::Edit"},          {L"Button", "hssdk::Button"},
                          {L"Static", "hssdk::Label"},      {L"ScrollBar", "hssdk::ScrollBar"},
                          {L"ComboBox", "hssdk::ComboBox"}, {L"SysListView32", "hssdk::GridControl"},
                          {L"msctls_progress32", "hssdk::Progress"},
                          {L"SysTabControl32", "hssdk::TabControl"},
                          {L"msctls_trackbar32", "hssdk::Slider"},
                          {L"TYX:Form", "hssdk::Form"},     {L"TYX:Window", "hssdk::Window"}};
    for (const Case& c : cases) {
        HWND hwnd = CreateWindowExW(0, c.win32, L"", WS_CHILD, 0, 0, 10, 10, frame->GetHandle(), nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        EXPECT_STREQ(sdkClassNameOf(c.win32), c.sdk);
        if (hwnd) {
            EXPECT_STREQ(sdkClassNameOf(hwnd), c.sdk);
            DestroyWindow(hwnd);
        }
    }
    EXPECT_STREQ(sdkClassNameOf(L"button"), "hssdk::Window");
    EXPECT_STREQ(sdkClassNameOf(HWND(nullptr)), "hssdk::Window");
}

// --- Delivery and default processing ------------------------------------------------

TEST_F(PlugInWindows, CloseStaysUnlessTheDefaultIsAskedAndThenDestroyEndsWithFinal) {
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    eventLog.clear();
    SendMessageW(Hwnd(window), WM_CLOSE, 0, 0);
    EXPECT_EQ(joined(eventLog), "2");
    EXPECT_TRUE(IsWindow(Hwnd(window)));

    HWND hwnd = Hwnd(window);
    onEvent = [](const Event& e) -> intptr_t {
        return e.code == hssdk::kEventClose ? windows().defaultEvent(e.handle, e.code, e.param) : 0;
    };
    eventLog.clear();
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(joined(eventLog), "2 5 15");
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(PlugInWindows, DefaultRequestsAnswerForTheInnermostDeliveryOnly) {
    // During the created event (host default) a cancel mode is sent to the
    // same window: its default runs; the outer request then does nothing.
    std::vector<intptr_t> answers;
    onEvent = [&](const Event& e) -> intptr_t {
        if (e.code == hssdk::kEventCreated) {
            SendMessageW(Hwnd(e.handle), WM_CANCELMODE, 0, 0);
            answers.push_back(windows().defaultEvent(e.handle, 0, 0));
        } else if (e.code == hssdk::kEventCancelMode) {
            SetCapture(Hwnd(e.handle));
            answers.push_back(windows().defaultEvent(e.handle, 0, 0));
            answers.push_back(GetCapture() == nullptr);  // the default released the capture
        }
        return 0;
    };
    Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(joined(eventLog), "1 12");
    EXPECT_EQ(answers, (std::vector<intptr_t>{0, 1, 1}));
    // A window that is no proxy answers 1.
    EXPECT_EQ(windows().defaultEvent(frame, 0, 0), 1);
}

TEST_F(PlugInWindows, MouseMovesEnterAndLeaveWithTheAltKeyAndCapture) {
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    HWND hwnd = Hwnd(window);
    // Above the other test programs' windows on the shared display.
    SetWindowPos(frame->GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    POINT centre{100, 75};
    ClientToScreen(hwnd, &centre);
    // The pointer rests inside, so tracking the leave reports nothing of
    // its own; the real move it makes is taken and forgotten.
    SetCursorPos(centre.x, centre.y);
    pump();
    PostMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
    pump();
    static bool altDown = false;
    tyx::KeyStateFunction keys = tyx::setKeyStateFunction([](int key) -> SHORT {
        return key == VK_MENU && altDown ? SHORT(0x8000) : SHORT(0);
    });
    tyx::CursorPosFunction cursor = tyx::setCursorPosFunction([](POINT* point) -> BOOL {
        *point = {500, 400};
        return TRUE;
    });
    std::vector<intptr_t> answers;
    onEvent = [&](const Event& e) -> intptr_t {
        if (e.code == hssdk::kEventMouse) answers.push_back(windows().defaultEvent(e.handle, 0, 0));
        return 0;
    };
    eventLog.clear();
    PostMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
    PostMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(11, 21));
    pump();
    PostMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
    pump();
    altDown = true;
    PostMessageW(hwnd, WM_MOUSEMOVE, MK_CONTROL, MAKELPARAM(12, 22));
    PostMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(13, 23));
    pump();
    EXPECT_EQ(joined(eventLog), "11:10@10,20/0 11:9@10,20/0 11:9@11,21/9 11:9@500,400/0 "
                                "11:10@12,22/48 11:9@12,22/48 11:3@13,23/36");
    // A request during an enter does nothing; during a move or a button
    // it runs the default (0).
    EXPECT_EQ(answers, (std::vector<intptr_t>{1, 0, 0, 0, 1, 0, 0}));

    // Captured: a move outside after an enter leaves first.
    altDown = false;
    onEvent = nullptr;
    SetCapture(hwnd);
    eventLog.clear();
    PostMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(-5, -5));
    pump();
    ReleaseCapture();
    EXPECT_EQ(joined(eventLog), "11:11@-5,-5/0 11:9@-5,-5/0");
    tyx::setKeyStateFunction(keys);
    tyx::setCursorPosFunction(cursor);
}

TEST_F(PlugInWindows, KeysArriveAsCharactersExceptTheListedKeyPresses) {
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    eventLog.clear();
    for (auto [message, key] : {std::pair<UINT, WPARAM>{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_CHAR, 9},
                                {WM_KEYDOWN, VK_F5}, {WM_KEYUP, VK_F5}, {WM_KEYDOWN, VK_SPACE},
                                {WM_KEYDOWN, VK_TAB}, {WM_KEYDOWN, VK_RCONTROL}})
        SendMessageW(Hwnd(window), message, key, 0);
    EXPECT_EQ(joined(eventLog), "9:97/1 9:9/1 9:116/0 10:116/0 9:9/0 9:163/0");
}

TEST_F(PlugInWindows, NotificationsAreFilteredByTheSendersClass) {
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    auto control = [&](const wchar_t* className) {
        return CreateWindowExW(0, className, L"", WS_CHILD, 0, 0, 20, 20, Hwnd(window), HMENU(40), nullptr, nullptr);
    };
    HWND tab = control(L"SysTabControl32"), button = control(L"Button"), grid = control(L"SysListView32"),
         edit = control(L"Edit");
    struct Case {
        HWND from;
        UINT code;
        const char* delivered;
    };
    const Case cases[] = {
        {tab, TCN_SELCHANGE, "8:1/40"}, {tab, TCN_SELCHANGING, "8:0/40"}, {tab, NM_CLICK, ""},
        {button, 0, "8:0/40"},          {button, NM_CLICK, ""},           {grid, 0, ""},
        {grid, LVN_ITEMCHANGED, ""},    {edit, NM_CLICK, "8:4294967294/40"},
    };
    onEvent = [](const Event&) -> intptr_t { return 55; };
    for (const Case& c : cases) {
        eventLog.clear();
        NMHDR header{c.from, 40, c.code};
        LRESULT result = SendMessageW(Hwnd(window), WM_NOTIFY, 40, reinterpret_cast<LPARAM>(&header));
        EXPECT_EQ(joined(eventLog), c.delivered) << c.code;
        if (*c.delivered) {
            EXPECT_EQ(result, 55);
        }
    }
}

TEST_F(PlugInWindows, ScrollControlsAreWrappedOnTheSpotAndOwnBarsGiveNothing) {
    static const ATOM scroller = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"HelioTestScroller";
        return RegisterClassW(&windowClass);
    }();
    ASSERT_NE(scroller, 0);
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE | WS_VSCROLL);
    HWND bar = CreateWindowExW(0, L"HelioTestScroller", L"", WS_CHILD, 0, 0, 20, 20, Hwnd(window), HMENU(41),
                               nullptr, nullptr);
    HWND plain = CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 20, 20, Hwnd(window), HMENU(42), nullptr, nullptr);
    ASSERT_EQ(tyx::windowFromHandle(bar), nullptr);
    const Scrollable* carried = nullptr;
    onEvent = [&](const Event& e) -> intptr_t {
        if (e.code == hssdk::kEventScroll)
            carried = static_cast<Scrollable*>(reinterpret_cast<hssdk::ScrollEventRecord*>(e.param)->scrollable);
        return 0;
    };
    eventLog.clear();
    SendMessageW(Hwnd(window), WM_HSCROLL, SB_THUMBTRACK, reinterpret_cast<LPARAM>(bar));
    SendMessageW(Hwnd(window), WM_HSCROLL, 9, reinterpret_cast<LPARAM>(bar));
    SendMessageW(Hwnd(window), WM_VSCROLL, SB_LINEDOWN, 0);
    SendMessageW(Hwnd(window), WM_HSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(plain));
    EXPECT_EQ(joined(eventLog), "7:5 7:0");
    auto* wrapped = dynamic_cast<TestScrollable*>(tyx::windowFromHandle(bar));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(carried, static_cast<Scrollable*>(wrapped));
    EXPECT_EQ(wrapped->GetCallback(), &logEvent);
}

TEST_F(PlugInWindows, FocusFromAWindowWithoutObjectIsNull) {
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    void* other = Make("hssdk::Window", WS_CHILD | WS_VISIBLE, 8);
    HWND plain = CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 20, 20, frame->GetHandle(), nullptr, nullptr, nullptr);
    eventLog.clear();
    SendMessageW(Hwnd(window), WM_SETFOCUS, reinterpret_cast<WPARAM>(plain), 0);
    SendMessageW(Hwnd(window), WM_SETFOCUS, reinterpret_cast<WPARAM>(Hwnd(other)), 0);
    SendMessageW(Hwnd(window), WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(joined(eventLog), "13:null 13:window 14:null");
}

// --- Slots ------------------------------------------------------------------------------

TEST_F(PlugInWindows, ChildLookupWrapsOnceAndPutsTheRegistryBack) {
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    HWND child = CreateWindowExW(0, L"Static", L"x", WS_CHILD, 0, 0, 20, 20, Hwnd(window), HMENU(50), nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    tyx::ControlRegistry* before = tyx::getControlRegistry();
    void* first = windows().getControl(window, 50, nullptr);
    EXPECT_EQ(tyx::getControlRegistry(), before);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(tyx::DispatchCast::To<StaticProxy>(static_cast<tyx::Window*>(first)), nullptr);
    EXPECT_EQ(DefaultWindowProxy::FromHandle(first)->GetCallback(), &logEvent);

    DefaultWindowProxy::FromHandle(window)->SetCallback(&otherCallback);
    EXPECT_EQ(windows().getControl(window, 50, nullptr), first);
    EXPECT_EQ(DefaultWindowProxy::FromHandle(first)->GetCallback(), &otherCallback);
    EXPECT_EQ(windows().getControl(window, 51, nullptr), nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());

    EXPECT_EQ(windows().getControl(frame, 50, nullptr), nullptr);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"get control: no default proxy");
    EXPECT_EQ(tyx::getControlRegistry(), before);
}

TEST_F(PlugInWindows, AParentWithoutProxyTellsTheChildsCallbackWhenItGoes) {
    auto* parent = new tyx::Window(frame, "parent", WS_CHILD | WS_VISIBLE, 0, 0, 0, 100, 100);
    ASSERT_TRUE(parent->Create());
    void* child = Make("hssdk::Window", WS_CHILD | WS_VISIBLE, 7, parent);
    EXPECT_EQ(windows().getParent(child), parent);
    EXPECT_EQ(windows().getParent(child), parent);
    EXPECT_EQ(windows().getParent(nullptr), nullptr);
    std::vector<void*> finals;
    onEvent = [&](const Event& e) -> intptr_t {
        if (e.code == hssdk::kEventFinal) finals.push_back(e.handle);
        return 0;
    };
    DestroyWindow(parent->GetHandle());
    // The parent's own WM_DESTROY first (once), then the child's final.
    ASSERT_EQ(finals.size(), 2u);
    EXPECT_EQ(finals[0], static_cast<void*>(parent));
    EXPECT_EQ(finals[1], child);
}

TEST_F(PlugInWindows, SlotsOnGeometryColoursFontsAndPoints) {
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    HWND hwnd = Hwnd(window);

    // A font the window has is wrapped once and then handed out as it is.
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    void* font = windows().getFont(window);
    EXPECT_EQ(windows().getFont(window), font);
    EXPECT_EQ(windows().getFont(nullptr), nullptr);

    UpdateWindow(hwnd);
    EXPECT_TRUE(windows().invalidate(window, 5, 5, 0, 10));
    RECT update{};
    GetUpdateRect(hwnd, &update, FALSE);
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_TRUE(EqualRect(&update, &client));

    EXPECT_EQ(windows().getSysColor(0), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(windows().getSysColor(16), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(windows().getSysColor(3), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(windows().getSysColor(15), GetSysColor(COLOR_MENUTEXT));

    hssdk::Point point{3, 4};
    POINT expected{3, 4};
    MapWindowPoints(hwnd, frame->GetHandle(), &expected, 1);
    windows().mapPoints(window, reinterpret_cast<void*>(1), &point, 1);
    EXPECT_EQ(point.x, expected.x);
    EXPECT_EQ(point.y, expected.y);
    windows().mapPoints(window, window, &point, 1);
    EXPECT_EQ(point.x, expected.x);
    EXPECT_STREQ(windows().getText(nullptr), "");
}

TEST_F(PlugInWindows, TheControlColourBrushCarriesTheSdkHatchCode) {
    auto* parent = new BrushParent(frame);
    ASSERT_TRUE(parent->Create());
    void* control = Make("hssdk::Label", hssdk::kStyleChild | hssdk::kStyleVisible, 9, parent);
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, nullptr);
    struct Case {
        HBRUSH brush;
        int32_t hatch;
    };
    const Case cases[] = {
        {CreateSolidBrush(RGB(1, 2, 3)), 0},          {CreateHatchBrush(HS_HORIZONTAL, 0), 6},
        {CreateHatchBrush(HS_VERTICAL, 0), 7},        {CreateHatchBrush(HS_FDIAGONAL, 0), 4},
        {CreateHatchBrush(HS_BDIAGONAL, 0), 2},       {CreateHatchBrush(HS_CROSS, 0), 5},
        {CreateHatchBrush(HS_DIAGCROSS, 0), 3},       {CreatePatternBrush(pattern), 8},
        {static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), 1},
    };
    for (const Case& c : cases) {
        parent->brush = c.brush;
        auto* made = static_cast<BrushProxy*>(windows().getCtlColorBrush(parent, control));
        ASSERT_NE(made, nullptr) << c.hatch;
        EXPECT_EQ(made->GetHatch(), c.hatch);
        if (c.hatch != 1) {
            EXPECT_NE(made->GetHandle(), c.brush) << "a brush of its own";
        }
        EXPECT_EQ(made->GetPattern() != nullptr, c.hatch == 8);
        if (c.hatch == 0) {
            EXPECT_EQ(made->GetColour(), RGB(1, 2, 3));
        }
        made->AddRef();
        made->Release();
        DeleteObject(c.brush);
    }
    parent->brush = nullptr;
    EXPECT_EQ(windows().getCtlColorBrush(parent, control), nullptr);
    DeleteObject(pattern);
}

// --- Labels and control colours ----------------------------------------------------------

TEST_F(PlugInWindows, ALabelPaintsItselfButDeliversMouseAndKeys) {
    void* label = Make("hssdk::Label", hssdk::kStyleChild | hssdk::kStyleVisible);
    HWND hwnd = Hwnd(label);
    eventLog.clear();
    paints = 0;
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 3));
    PostMessageW(hwnd, WM_CHAR, 'q', 0);
    pump();
    EXPECT_EQ(joined(eventLog), "11:0@2,3/1 9:113/1");
    EXPECT_EQ(paints, 0);

    const auto& controls = table<hssdk::ControlServices>("hssdk::Control");
    EXPECT_EQ(controls.setColor(label, "background", RGB(200, 0, 0)), 1);
    EXPECT_EQ(controls.getColor(label, "BACKGROUND"), uint32_t(RGB(200, 0, 0)));
    EXPECT_EQ(controls.setColor(label, "default", 0), 0);
    EXPECT_EQ(controls.setColor(label, "nonsense", 0), 0);
    void* plain = Make("hssdk::Window", WS_CHILD | WS_VISIBLE, 8);
    EXPECT_EQ(controls.setColor(plain, "background", RGB(200, 0, 0)), 0);
    EXPECT_EQ(controls.getColor(plain, "background"), 0u);
    controls.setText(label, "caf\xC3\xA9");
    EXPECT_STREQ(controls.getText(label), "caf\xC3\xA9");
    EXPECT_STREQ(controls.getText(nullptr), "");
}

TEST_F(PlugInWindows, AnEraseBackgroundDeviceContextKeptByThePlugInOutlivesTheEvent) {
    GdiObjectProxy* kept = nullptr;
    void* seenHdc = nullptr;
    onEvent = [&](const Event& e) -> intptr_t {
        if (e.code != hssdk::kEventEraseBackground || kept) return 0;
        kept = GdiObjectProxy::FromHandle(reinterpret_cast<void*>(e.param));
        kept->AddRef();
        seenHdc = kept->GetHandle();
        return 1;
    };
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    InvalidateRect(Hwnd(window), nullptr, TRUE);
    UpdateWindow(Hwnd(window));
    HDC dc = GetDC(Hwnd(window));
    EXPECT_EQ(SendMessageW(Hwnd(window), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), kept ? 0 : 1);
    ReleaseDC(Hwnd(window), dc);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(seenHdc, nullptr);
    EXPECT_EQ(kept->Count(), 1);
    EXPECT_EQ(kept->GetHandle(), nullptr) << "the HDC was lent for the event only";
    kept->Release();
}

// --- Threads --------------------------------------------------------------------------------

TEST_F(PlugInWindows, WorkersReachTheCallbackOnTheGuiThread) {
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    const DWORD gui = GetCurrentThreadId();
    std::vector<DWORD> threads;
    onEvent = [&](const Event& e) -> intptr_t {
        if (e.code == hssdk::kEventNotify || e.code == hssdk::kEventCommand) threads.push_back(GetCurrentThreadId());
        return e.param + 1;
    };
    eventLog.clear();
    std::atomic<bool> done{false};
    intptr_t sent = 0;
    hssdk::NotifyEventRecord record{0, 7, window};
    std::thread worker([&] {
        sent = windows().sendEvent(window, hssdk::kEventNotify, reinterpret_cast<intptr_t>(&record));
        windows().postEvent(window, hssdk::kEventCommand, 41);
        done = true;
    });
    while (!done) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        pump();
    }
    worker.join();
    pump();
    EXPECT_EQ(sent, reinterpret_cast<intptr_t>(&record) + 1);
    std::vector<std::string> crossed;
    for (const std::string& line : eventLog)
        if (line.rfind("11:", 0) != 0) crossed.push_back(line);  // the real pointer may move in
    EXPECT_EQ(joined(crossed), "8:0/7 6");
    EXPECT_EQ(threads, (std::vector<DWORD>{gui, gui}));
    EXPECT_EQ(frame->posted, 1);

    // No proxy: nothing is sent or posted.
    EXPECT_EQ(windows().sendEvent(frame, hssdk::kEventNotify, 0), 0);
    windows().postEvent(frame, hssdk::kEventNotify, 0);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, frame->GetHandle(), WM_USER + 30, WM_USER + 30, PM_NOREMOVE));
}

TEST_F(PlugInWindows, WithoutAMainWindowNothingCrosses) {
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    app().SetMainWindow(nullptr);
    eventLog.clear();
    EXPECT_EQ(windows().sendEvent(window, hssdk::kEventNotify, 0), 0);
    windows().postEvent(window, hssdk::kEventNotify, 0);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, frame->GetHandle(), WM_USER + 30, WM_USER + 30, PM_NOREMOVE));
    EXPECT_TRUE(eventLog.empty());
    app().SetMainWindow(frame);
}

// --- Dialogs and forms from the plug-in's templates -----------------------------------------

class PlugInDialogs : public PlugInWindows {
protected:
    static TestPlugIn& PlugIn() {
        static TestPlugIn plugIn(helioscribe::testing::executableDirectory());
        return plugIn;
    }
    const hssdk::DialogServices& Dialogs() { return table<hssdk::DialogServices>("hssdk::Dialog"); }
    const hssdk::FormServices& Forms() { return table<hssdk::FormServices>("hssdk::Form"); }

    // Runs the dialog, the test's handler posting what drives it.
    intptr_t RunDialog() {
        void* dialog = Dialogs().create(nullptr, MAKEINTRESOURCEA(100), &logEvent, PlugIn().Token());
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return -1;
        EXPECT_EQ(static_cast<tyx::Window*>(dialog)->GetParent(), frame);
        tyx::testing::Watchdog watchdog(10000);
        return Dialogs().doModal(dialog);
    }
    static HWND Item(const Event& e, int id) { return GetDlgItem(Hwnd(e.handle), id); }
    // The log without the focus moving as a dialog comes and goes.
    static std::string WithoutFocus() {
        std::vector<std::string> kept;
        for (const std::string& line : eventLog)
            if (line.rfind("13:", 0) != 0 && line.rfind("14:", 0) != 0) kept.push_back(line);
        return joined(kept);
    }
    static void Post(const Event& e, UINT message, WPARAM w, LPARAM l = 0) { PostMessageW(Hwnd(e.handle), message, w, l); }
};

TEST_F(PlugInDialogs, TheModuleTokenNamesThePlugInsModule) {
    ASSERT_NE(PlugIn().Token(), nullptr);
    EXPECT_NE(PlugIn().ModuleOf(), static_cast<tyx::Module*>(&app()));
    EXPECT_EQ(moduleOfToken(&kToken), static_cast<tyx::Module*>(&app()));
}

TEST_F(PlugInDialogs, OkAnsweredKeepsTheDialogOpenUntilItAnswersZero) {
    int oks = 0;
    std::vector<std::string> seen;
    onEvent = [&](const Event& e) -> intptr_t {
        if (e.code == hssdk::kEventCreated) {
            seen.push_back(Item(e, IDOK) ? "children" : "none");
            seen.push_back(SendMessageW(Hwnd(e.handle), WM_GETICON, ICON_SMALL, 0) ? "icon" : "no icon");
            seen.push_back(windows().defaultEvent(e.handle, 0, 0) == 1 ? "host default" : "ran");
            Post(e, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(Item(e, IDOK)));
        }
        if (e.code == hssdk::kEventNotify && ++oks == 1) {
            Post(e, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(Item(e, IDOK)));
            return 1;
        }
        return 0;
    };
    EXPECT_EQ(RunDialog(), IDOK);
    EXPECT_EQ(WithoutFocus(), "1 8:0/1 8:0/1 5 15");
    EXPECT_EQ(seen, (std::vector<std::string>{"children", "icon", "host default"}));
}

TEST_F(PlugInDialogs, TheCloseButtonEndsWithTwoWhateverThePlugInAnswers) {
    onEvent = [&](const Event& e) -> intptr_t {
        if (e.code == hssdk::kEventCreated) Post(e, WM_SYSCOMMAND, SC_CLOSE);
        return e.code == hssdk::kEventClose ? 1 : 0;
    };
    EXPECT_EQ(RunDialog(), IDCANCEL);
    EXPECT_EQ(WithoutFocus(), "1 2 5 15");
}

TEST_F(PlugInDialogs, AComboSelectionChangeIsNotifyWithCodeZero) {
    onEvent = [&](const Event& e) -> intptr_t {
        if (e.code == hssdk::kEventCreated) {
            HWND combo = Item(e, 1001);
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"one"));
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"two"));
            SendMessageW(combo, CB_SETCURSEL, 1, 0);
            Post(e, WM_COMMAND, MAKEWPARAM(1001, CBN_SELCHANGE), LPARAM(combo));
            Post(e, WM_COMMAND, MAKEWPARAM(1001, CBN_DROPDOWN), LPARAM(combo));
            Post(e, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(Item(e, IDCANCEL)));
        }
        return 0;
    };
    EXPECT_EQ(RunDialog(), IDCANCEL);
    EXPECT_EQ(WithoutFocus(), "1 8:0/1001 8:0/2 5 15");
}

TEST_F(PlugInDialogs, AFormIsMadeWithItsChildrenAndIsNoModalDialog) {
    void* holder = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    bool children = false;
    onEvent = [&](const Event& e) -> intptr_t {
        if (e.code == hssdk::kEventCreated && e.handle != holder) children = Item(e, 2001) && Item(e, 2003);
        return 0;
    };
    void* form = Forms().create(holder, 200, &logEvent, PlugIn().Token());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Dialogs().doModal(form), 0);
    EXPECT_EQ(Dialogs().doModal(nullptr), 0);
    eventLog.clear();
    ASSERT_TRUE(windows().createWindow(form));
    EXPECT_TRUE(children);
    EXPECT_EQ(windows().getId(form), 200);
    EXPECT_STREQ(windows().getClassName(form), "hssdk::Form");
    EXPECT_EQ(GetWindowLongPtrW(Hwnd(form), GWL_STYLE) & WS_CLIPCHILDREN, 0);

    // A control's notification sent from a worker reaches the form.
    void* button = windows().getControl(form, 2002, nullptr);
    ASSERT_NE(button, nullptr);
    std::vector<void*> targets;
    onEvent = [&](const Event& e) -> intptr_t {
        if (e.code == hssdk::kEventNotify) targets.push_back(e.handle);
        return 3;
    };
    hssdk::NotifyEventRecord record{0, 2002, button};
    intptr_t answer = 0;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = windows().sendEvent(button, hssdk::kEventNotify, reinterpret_cast<intptr_t>(&record));
        done = true;
    });
    while (!done) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        pump();
    }
    worker.join();
    EXPECT_EQ(answer, 3);
    EXPECT_EQ(targets, (std::vector<void*>{form}));
    // A button of the form notifies the form.
    eventLog.clear();
    SendMessageW(Hwnd(form), WM_COMMAND, MAKEWPARAM(2002, BN_CLICKED), LPARAM(Hwnd(button)));
    EXPECT_EQ(joined(eventLog), "8:0/2002");
}

} // namespace
