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
#include "services/GdiServices.h"
#include "services/ImageDocServices.h"
#include "services/ToolFrameProxy.h"

#include "app/AppServices.h"
#include "document/ImageDoc.h"

#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Utf.h"
#include "helioscribe/testing/TempFolder.h"
#include "hssdk/gui/Dc.h"
#include "hssdk/gui/WindowServices.h"
#include "tyx/Control.h"
#include "tyx/ControlRegistry.h"
#include "tyx/Links.h"
#include "tyx/Seams.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using tyx::testing::ApplicationTest;

// Looks up a service table by its registered name and hands out a typed reference. Nothing checks
// the type or a missing name: the result of the lookup is cast and dereferenced at once, so Table
// and name must belong together.
template <typename Table>
const Table& table(const char* name) {
    // A static in a function template exists once per Table type, so the link function runs at the
    // first use of each table type and not once for the program. It must be able to be called
    // again.
    static const bool linked = linkPlugInWindowServices();
    EXPECT_TRUE(linked);
    return *static_cast<const Table*>(helioscribe::system::NamingService::instance()->lookup(name));
}
// The table that most tests go through. It is also fetched inside event handlers, where
// defaultEvent refers to the delivery then in progress.
const hssdk::WindowServices& windows() { return table<hssdk::WindowServices>("hssdk::Window"); }

// --- What the plug-in sees ------------------------------------------------------

struct Event {
    void* handle;
    uint32_t code;
    // For key, mouse, notify and scroll events this is the address of a record. describe turns it
    // into text during the delivery, so the log itself holds no pointer.
    intptr_t param;
};

// Filled by logEvent in the order of delivery. Creating a window already adds entries, which is
// why tests clear the log after Make and before the step they examine.
std::vector<std::string> eventLog;
// The running test's answer to an event, or empty for the standard answers. Handlers capture the
// test's locals by reference, so one must not stay set after the test body has ended.
std::function<intptr_t(const Event&)> onEvent;

// Turns an event into the short form the expectations are written in: the event code, then what
// its record holds. A character 'a' (code 9, key 97, isChar 1) gives "9:97/1"; a mouse event of
// kind 10 at (10, 20) without flags gives "11:10@10,20/0".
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
    // The notification code prints as an unsigned number, so the negative Win32 codes show up
    // large: NM_CLICK, which is -2, reads 4294967294 in the filter test.
    case hssdk::kEventNotify: {
        auto* notify = reinterpret_cast<const hssdk::NotifyEventRecord*>(e.param);
        return text + ":" + std::to_string(notify->code) + "/" + std::to_string(notify->id);
    }
    case hssdk::kEventScroll: {
        auto* scroll = reinterpret_cast<const hssdk::ScrollEventRecord*>(e.param);
        return text + ":" + std::to_string(scroll->code);
    }
    // Only whether a window came with the event is written, because the pointer's value differs
    // from run to run and could not be compared.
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
// Counts paint and erase deliveries together. A test sets it to zero itself before it counts, as
// the fixture leaves it alone.
int paints = 0;

// The callback given to nearly every window here. It logs first and answers afterwards, so an
// event stands in the log before those that its handler causes: a cancel mode sent while the
// created event is handled gives "1 12", not "12 1".
intptr_t logEvent(void* handle, uint64_t code, intptr_t param) {
    Event e{handle, uint32_t(code), param};
    const bool painting = e.code == hssdk::kEventPaint || e.code == hssdk::kEventEraseBackground;
    if (painting) ++paints;
    if (!painting && (e.code != hssdk::kEventShow || logShown)) eventLog.push_back(describe(e));
    // Painting is answered before the test's handler is asked. Windows keeps producing WM_PAINT
    // while a window has an invalid area, so a handler that returned 0 here would keep the loop in
    // pump from running dry.
    if (e.code == hssdk::kEventPaint) return windows().defaultEvent(handle, code, param);
    // A handler that is set answers all remaining events, erasing the background included.
    // Returning 0 for everything therefore also switches off the default erase.
    if (onEvent) return onEvent(e);
    return painting ? windows().defaultEvent(handle, code, param) : 0;
}

// A second callback whose address is what counts: the child lookup test sets it on a parent and
// expects to find it on the child.
intptr_t otherCallback(void*, uint64_t, intptr_t) { return 0; }

// Puts one space between entries and none at the ends. An empty list gives an empty string, which
// the tests use to say that nothing was delivered.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
    return text;
}

// Handles every queued message, sent ones included.
void pump() {
    // Returns as soon as the queue is empty and does not wait for messages to come.
    // TranslateMessage adds a WM_CHAR for a posted key press, which is why the key test sends its
    // messages past this loop.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The main frame's two ways in, as the editor's main frame answers them.
class CallbackFrame : public tyx::Window {
    // Stands in for the main frame when events cross threads: each of the two messages carries the
    // address of a record that names callback, window, event and parameter, and the frame's thread
    // makes the call.
    TYX_DISPATCH_CLASS(CallbackFrame)
public:
    CallbackFrame() : tyx::Window(nullptr, "frame", WS_OVERLAPPEDWINDOW, 0, 40, 40, 500, 400) {}
    // Answers the sent message. The callback's result becomes the result of the message, which is
    // how sendEvent's caller gets it. The record is left alone, unlike in OnPost.
    LRESULT OnCall(WPARAM, LPARAM lParam) {
        auto* record = reinterpret_cast<hssdk::WindowCallbackRecord*>(lParam);
        return record->callback(record->window, record->event, record->parameter);
    }
    // Answers the posted message, whose sender has gone on and can neither take a result nor clean
    // up. The record is therefore released here, after the callback has used it. It has to come
    // from malloc, since std::free ends it.
    LRESULT OnPost(WPARAM, LPARAM lParam) {
        auto* record = reinterpret_cast<hssdk::WindowCallbackRecord*>(lParam);
        LRESULT result = record->callback(record->window, record->event, record->parameter);
        std::free(record);
        ++posted;
        return result;
    }
    // Counts posted records only. The worker test makes one call of each kind and expects 1, which
    // shows that the sent one took the other way.
    int posted = 0;
};

// Lets the framework's checked cast find this class. Its own token gives this object, and any
// other is passed to the base class, so casts to the bases go on working.
TYX_DISPATCH_TOKEN(CallbackFrame)
void* CallbackFrame::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : tyx::Window::CastTo(token);
}
// Ties the two messages to their handlers. The link objects are static because AddLink is given
// their addresses: as plain locals they would be gone by the time a message arrives. One pair
// serves all frames of the class.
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
    // Takes over a window that exists already instead of creating one. SetWindow tells the proxy
    // part which framework window it belongs to, as the two are separate base classes.
    TestScrollable(HWND hwnd, tyx::Application* application) : tyx::Window(hwnd, application) { SetWindow(this); }
    void* GetWindow() override { return this; }
    // The scroll values are fixed answers. The test looks at the address of the Scrollable part
    // and at the callback, and asks for no range or position.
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
// Three sources are asked in turn: the class itself, its proxy part, then the window part. The
// proxy is a base beside tyx::Window, so a cast to it would fail if the window's CastTo were the
// only one asked.
TYX_DISPATCH_TOKEN(TestScrollable)
void* TestScrollable::CastTo(tyx::ClassToken token) {
    if (token == ClassToken()) return this;
    if (void* proxy = CastProxy(token)) return proxy;
    return tyx::Window::CastTo(token);
}
// Both halves add their own handlers. Without the proxy's call the window would work as a
// framework window but its messages would not become plug-in events.
void TestScrollable::RegisterEvents() {
    RegisterProxyEvents();
    tyx::Window::RegisterEvents();
}
// Runs during static initialisation, before any test, and ties the Win32 class name to
// TestScrollable. The name has to match the one the scroll test registers with Windows, or the
// control would not be recognised there.
const ProxyRegistration scrollableAlias(L"HelioTestScroller", new tyx::AliasCreatorT<TestScrollable>, nullptr,
                                        nullptr);

// A parent that is no proxy and answers the colour message with the brush
// the test chose.
class BrushParent : public tyx::Window {
    TYX_DISPATCH_CLASS(BrushParent)
public:
    explicit BrushParent(tyx::Window* parent) : tyx::Window(parent, "parent", WS_CHILD | WS_VISIBLE, 0, 0, 0, 50, 50) {}
    // Hands out the brush as it stands, null included, whatever control asks. The test changes the
    // brush field between two requests to go through its cases.
    HBRUSH OnColour(HDC, HWND, UINT) { return brush; }
    // Borrowed: the test creates each brush, puts it here for one request and deletes it itself.
    HBRUSH brush = nullptr;
};
TYX_DISPATCH_TOKEN(BrushParent)
void* BrushParent::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : tyx::Window::CastTo(token); }
void BrushParent::RegisterEvents() {
    static tyx::LinkCtlColor<BrushParent> colour(&BrushParent::OnColour);
    AddLink(WM_CTLCOLOR, &colour);
    tyx::Window::RegisterEvents();
}

// Only the address matters, not the value. It lies in this executable, so as a module token it
// leads to the application's own module, as the token test among the dialogs confirms.
const int kToken = 0;

// Gives each test a fresh main window that answers the cross-thread messages, an empty event log
// and no handler. Windows are made through the service table, as a plug-in would make them.
class PlugInWindows : public ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        eventLog.clear();
        // The log and the handler are globals that outlive a test, so they are reset before the
        // new frame exists.
        onEvent = nullptr;
        logShown = false;
        frame = new CallbackFrame;
        app().SetMainWindow(frame);
        try {
            // The framework can report a failed creation by an exception as well as by false.
            // Catching it here turns it into a failure that shows the exception's text.
            ASSERT_TRUE(frame->Create());
        } catch (const tyx::XBase& e) {
            FAIL() << e.Text();
        }
        // Children are visible on the screen only if their parent is. With the frame hidden, the
        // tests on painting and on the pointer would get no events from their windows.
        ShowWindow(frame->GetHandle(), SW_SHOWNORMAL);
    }
    void TearDown() override {
        // Dropped before the base class takes things down. An event arriving then would otherwise
        // run a lambda whose captured locals no longer exist.
        onEvent = nullptr;
        ApplicationTest::TearDown();
    }

    // A new plug-in window of the class, made at once.
    void* Make(const char* className, uint32_t style, int32_t id = 7, void* parent = nullptr,
               hssdk::WindowEventCallback callback = &logEvent) {
        // A plug-in window comes into being in two steps: create makes the object, createWindow
        // the Win32 window, which delivers the created event. A null parent means the frame. The
        // style word is read differently for each class: Win32 bits for a plain window, SDK bits
        // for a label.
        void* handle = windows().create(parent ? parent : static_cast<tyx::Window*>(frame), id, "plug-in", 10, 10,
                                        200, 150, style, callback, className, &kToken);
        EXPECT_NE(handle, nullptr);
        if (handle) {
            EXPECT_TRUE(windows().createWindow(handle));
        }
        return handle;
    }
    // Asks the service and not the framework object. For a tool frame the service gives the
    // client's window, so those tests use FrameHwnd instead.
    static HWND Hwnd(void* handle) { return static_cast<HWND>(windows().getHwnd(handle)); }

    CallbackFrame* frame = nullptr;
};

// --- Creation, classes and styles -------------------------------------------------

TEST_F(PlugInWindows, CreateMakesTheClassProxyCutsTheIdAndNeedsAToken) {
    // The last argument is the module token. With null there the call gives no object, although
    // everything else is in order.
    EXPECT_EQ(windows().create(nullptr, 1, "", 0, 0, 10, 10, 0, &logEvent, "hssdk::Window", nullptr), nullptr);

    struct Case {
        const char* className;
        bool label;
        // The SDK name expected once the Win32 window exists. An unknown or wrongly spelled class
        // falls back to the plain window and reports that name, not the one asked for.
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
        // The id is too wide on purpose: only its low 16 bits survive, so 0x12345 reads back as
        // 0x2345 below.
        void* handle = windows().create(frame, 0x12345, "", 0, 0, 10, 10, c.label ? hssdk::kStyleChild : WS_CHILD,
                                        &logEvent, c.className, &kToken);
        auto* window = static_cast<tyx::Window*>(handle);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetParent(), frame);
        // The two checks exclude each other: a label must be a StaticProxy and no WindowProxy,
        // every other case the reverse.
        EXPECT_EQ(tyx::DispatchCast::To<StaticProxy>(window) != nullptr, c.label);
        EXPECT_NE(tyx::DispatchCast::To<WindowProxy>(window) != nullptr, c.label);
        EXPECT_STREQ(windows().getClassName(handle), "hssdk::Window");  // no Win32 window yet
        ASSERT_TRUE(windows().createWindow(handle));
        EXPECT_STREQ(windows().getClassName(handle), c.reported);
        EXPECT_EQ(windows().getId(handle), 0x2345);
    }
    // A parent of null is the main window.
    void* orphan = windows().create(nullptr, 1, "", 0, 0, 10, 10, 0, &logEvent, "hssdk::Window", &kToken);
    // The parent is known from create alone, so no Win32 window is made for this one.
    EXPECT_EQ(static_cast<tyx::Window*>(orphan)->GetParent(), frame);
}

TEST_F(PlugInWindows, APlainWindowTakesItsStyleUnconvertedAndReportsTheStyleWord) {
    // WS_HSCROLL and WS_BORDER are passed as Win32 bits and must arrive in the window unchanged,
    // which the next check reads straight from Windows.
    void* plain = Make("hssdk::Window", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_BORDER);
    EXPECT_EQ(GetWindowLongPtrW(Hwnd(plain), GWL_STYLE) & (WS_CHILD | WS_HSCROLL | WS_BORDER),
              LONG_PTR(WS_CHILD | WS_HSCROLL | WS_BORDER));
    // The caption bit is expected though only WS_BORDER was given. WS_CAPTION consists of
    // WS_BORDER and WS_DLGFRAME, and the reported word names both styles for a window with a
    // border. The label test below expects the same.
    EXPECT_EQ(windows().getStyle(plain), uint32_t(hssdk::kStyleChild | hssdk::kStyleVisible | hssdk::kStyleHScroll |
                                                  hssdk::kStyleBorder | hssdk::kStyleCaption));
    EXPECT_EQ(windows().getStyle(nullptr), 0u);
}

TEST_F(PlugInWindows, LabelBitsSetTheStaticTypeFieldAsAWhole) {
    struct Case {
        uint32_t bits;
        DWORD win32;
        // What getStyle gives back. It can hold less than was asked for: right and centre together
        // (0x1 | 0x2) read back as centre alone (0x2), as that is what the window has.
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
        // SS_TYPEMASK covers the alignment, which is one number and not a set of bits.
        // SS_CENTERIMAGE lies outside that field and is added to the mask so that the last case
        // can be checked with the others.
        EXPECT_EQ(style & (SS_TYPEMASK | SS_CENTERIMAGE), c.win32);
        EXPECT_EQ(windows().getStyle(label), hssdk::kStyleChild | hssdk::kStyleVisible | hssdk::kStyleBorder |
                                                 hssdk::kStyleCaption | c.readBack);
    }
}

// Works on a registry of its own for the first half, so the names added there do not reach the
// registry the windows use. The second half asks the shared functions.
TEST_F(PlugInWindows, RegistryNamesAreExactTheFirstCreatorStaysAndAliasesRepeat) {
    ProxyFactoryRegistry registry;
    auto* first = new WindowProxyCreatorT<WindowProxy>;
    EXPECT_TRUE(registry.AddCreator("hssdk::Button", first));
    // A second creator under the same name is refused, and the lookups below still find the first
    // one, by narrow and by wide name alike.
    EXPECT_FALSE(registry.AddCreator("hssdk::Button", new WindowProxyCreatorT<WindowProxy>));
    EXPECT_EQ(registry.FindCreator("hssdk::Button"), first);
    EXPECT_EQ(registry.FindCreator(L"hssdk::Button"), first);
    EXPECT_EQ(registry.FindCreator("HSSDK::BUTTON"), nullptr);
    registry.AddAlias(L"Button", new tyx::AliasCreatorT<WindowProxy>);
    // Aliases, unlike names, are not checked for repeats: the same one added twice counts as two
    // and can be read at index 1.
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
    // Each class is checked by its name and, where possible, through a live window. The common
    // control and framework classes may not be registered in this process, in which case
    // CreateWindowExW gives null and the name check stands alone.
    for (const Case& c : cases) {
        HWND hwnd = CreateWindowExW(0, c.win32, L"", WS_CHILD, 0, 0, 10, 10, frame->GetHandle(), nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        EXPECT_STREQ(sdkClassNameOf(c.win32), c.sdk);
        if (hwnd) {
            EXPECT_STREQ(sdkClassNameOf(hwnd), c.sdk);
            DestroyWindow(hwnd);
        }
    }
    // Windows would take "button" for "Button", but this table compares the case, so the name
    // falls back to the plain window. A null window does the same.
    EXPECT_STREQ(sdkClassNameOf(L"button"), "hssdk::Window");
    EXPECT_STREQ(sdkClassNameOf(HWND(nullptr)), "hssdk::Window");
}

// --- Delivery and default processing ------------------------------------------------

TEST_F(PlugInWindows, CloseStaysUnlessTheDefaultIsAskedAndThenDestroyEndsWithFinal) {
    // With no handler set the close is answered with 0. The plug-in is told (event 2) and the
    // window stays, since closing is left to whoever asks for the default.
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    eventLog.clear();
    SendMessageW(Hwnd(window), WM_CLOSE, 0, 0);
    EXPECT_EQ(joined(eventLog), "2");
    EXPECT_TRUE(IsWindow(Hwnd(window)));

    // Read before the close, because the object should not be asked for its window once that has
    // been destroyed.
    HWND hwnd = Hwnd(window);
    onEvent = [](const Event& e) -> intptr_t {
        return e.code == hssdk::kEventClose ? windows().defaultEvent(e.handle, e.code, e.param) : 0;
    };
    eventLog.clear();
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    // Close, destroy, final: the default destroys the window while the close event is still being
    // handled, so both later events are there when SendMessageW returns.
    EXPECT_EQ(joined(eventLog), "2 5 15");
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(PlugInWindows, DefaultRequestsAnswerForTheInnermostDeliveryOnly) {
    // During the created event (host default) a cancel mode is sent to the
    // same window: its default runs; the outer request then does nothing.
    std::vector<intptr_t> answers;
    // The order of the answers follows the nesting. The inner cancel mode is pushed first: 0 for
    // the default that ran, then 1 for the released capture. The outer created event comes last
    // with 1, meaning that no default was run for it.
    onEvent = [&](const Event& e) -> intptr_t {
        if (e.code == hssdk::kEventCreated) {
            // Sending to a window of the same thread calls its procedure directly, so this
            // delivery begins and ends inside the created event.
            SendMessageW(Hwnd(e.handle), WM_CANCELMODE, 0, 0);
            answers.push_back(windows().defaultEvent(e.handle, 0, 0));
        } else if (e.code == hssdk::kEventCancelMode) {
            // Gives the default something visible to undo: its effect shows in GetCapture, not
            // just in the return value.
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
    // The middle of the 200 by 150 window that Make creates.
    POINT centre{100, 75};
    ClientToScreen(hwnd, &centre);
    // The pointer rests inside, so tracking the leave reports nothing of
    // its own; the real move it makes is taken and forgotten.
    SetCursorPos(centre.x, centre.y);
    pump();
    // Makes the window believe the pointer has left, so that the first move below counts as an
    // entry again. The log is cleared only after this has been handled.
    PostMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
    pump();
    // Static so that the lambda below needs no capture: only a lambda without captures converts to
    // the plain function pointer taken here.
    static bool altDown = false;
    // Replaces how the framework reads the keyboard, so that the Alt key follows altDown and no
    // real key press disturbs the flags. The former function is kept and put back at the end.
    tyx::KeyStateFunction keys = tyx::setKeyStateFunction([](int key) -> SHORT {
        return key == VK_MENU && altDown ? SHORT(0x8000) : SHORT(0);
    });
    // WM_MOUSELEAVE carries no position, so the event it causes shows this fixed one, (500, 400),
    // in the expected log.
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
    // The flags are the SDK's own and not the MK_ values. Left button and Shift give 9, which is 1
    // + 8, as a left press alone gives 1 in the label test. With Alt held, Control gives 48 (16 +
    // 32) and the right button 36 (4 + 32).
    EXPECT_EQ(joined(eventLog), "11:10@10,20/0 11:9@10,20/0 11:9@11,21/9 11:9@500,400/0 "
                                "11:10@12,22/48 11:9@12,22/48 11:3@13,23/36");
    // A request during an enter does nothing; during a move or a button
    // it runs the default (0).
    EXPECT_EQ(answers, (std::vector<intptr_t>{1, 0, 0, 0, 1, 0, 0}));

    // Captured: a move outside after an enter leaves first.
    altDown = false;
    onEvent = nullptr;
    // Capture sends moves from outside the window here too, which is the only way a position such
    // as (-5, -5) can come from the mouse. The coordinates have to be read as signed numbers for
    // this to work.
    SetCapture(hwnd);
    eventLog.clear();
    PostMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(-5, -5));
    pump();
    ReleaseCapture();
    EXPECT_EQ(joined(eventLog), "11:11@-5,-5/0 11:9@-5,-5/0");
    // Both functions are global to the framework and would change the tests that run later. EXPECT
    // does not leave the test, so this point is reached even when a check above has failed.
    tyx::setKeyStateFunction(keys);
    tyx::setCursorPosFunction(cursor);
}

TEST_F(PlugInWindows, KeysArriveAsCharactersExceptTheListedKeyPresses) {
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    eventLog.clear();
    // Sent and not posted, so TranslateMessage adds no characters of its own. The letter and space
    // presses leave no trace, while the characters 'a' and 9 arrive with isChar 1. F5 arrives down
    // and up (116), and Tab (9) and right Control (163) come as key presses with isChar 0.
    for (auto [message, key] : {std::pair<UINT, WPARAM>{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_CHAR, 9},
                                {WM_KEYDOWN, VK_F5}, {WM_KEYUP, VK_F5}, {WM_KEYDOWN, VK_SPACE},
                                {WM_KEYDOWN, VK_TAB}, {WM_KEYDOWN, VK_RCONTROL}})
        SendMessageW(Hwnd(window), message, key, 0);
    EXPECT_EQ(joined(eventLog), "9:97/1 9:9/1 9:116/0 10:116/0 9:9/0 9:163/0");
}

TEST_F(PlugInWindows, NotificationsAreFilteredByTheSendersClass) {
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    auto control = [&](const wchar_t* className) {
        // All four controls share the id 40, so the cases can differ only by the sender's class
        // and the code.
        return CreateWindowExW(0, className, L"", WS_CHILD, 0, 0, 20, 20, Hwnd(window), HMENU(40), nullptr, nullptr);
    };
    HWND tab = control(L"SysTabControl32"), button = control(L"Button"), grid = control(L"SysListView32"),
         edit = control(L"Edit");
    struct Case {
        HWND from;
        UINT code;
        const char* delivered;
    };
    // What each class lets through: a tab control its selection change as 1 and the change about
    // to happen as 0, a button its code 0, the grid neither of the two tried. The edit field has
    // no filter, so its click arrives with the raw Win32 code.
    const Case cases[] = {
        {tab, TCN_SELCHANGE, "8:1/40"}, {tab, TCN_SELCHANGING, "8:0/40"}, {tab, NM_CLICK, ""},
        {button, 0, "8:0/40"},          {button, NM_CLICK, ""},           {grid, 0, ""},
        {grid, LVN_ITEMCHANGED, ""},    {edit, NM_CLICK, "8:4294967294/40"},
    };
    // An unusual value, so that finding it in the result of WM_NOTIFY proves that the plug-in's
    // answer travels back to the control.
    onEvent = [](const Event&) -> intptr_t { return 55; };
    for (const Case& c : cases) {
        eventLog.clear();
        NMHDR header{c.from, 40, c.code};
        LRESULT result = SendMessageW(Hwnd(window), WM_NOTIFY, 40, reinterpret_cast<LPARAM>(&header));
        EXPECT_EQ(joined(eventLog), c.delivered) << c.code;
        // Undelivered notifications are not checked for a result, since nobody in the plug-in
        // answered them.
        if (*c.delivered) {
            EXPECT_EQ(result, 55);
        }
    }
}

TEST_F(PlugInWindows, ScrollControlsAreWrappedOnTheSpotAndOwnBarsGiveNothing) {
    // Registered once per process: Windows refuses a second registration under the same name, and
    // a repeated run of the test would then fail.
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
    // The control must start without a framework object, or the test would not show that the
    // scroll message is what wraps it.
    ASSERT_EQ(tyx::windowFromHandle(bar), nullptr);
    const Scrollable* carried = nullptr;
    onEvent = [&](const Event& e) -> intptr_t {
        if (e.code == hssdk::kEventScroll)
            carried = static_cast<Scrollable*>(reinterpret_cast<hssdk::ScrollEventRecord*>(e.param)->scrollable);
        return 0;
    };
    eventLog.clear();
    // Of four messages two arrive. SB_THUMBTRACK passes as 5, and the code 9, one beyond the last
    // Win32 scroll code, becomes 0. A message without a control comes from the window's own bar,
    // and the Static control is no Scrollable, so both of these are dropped.
    SendMessageW(Hwnd(window), WM_HSCROLL, SB_THUMBTRACK, reinterpret_cast<LPARAM>(bar));
    SendMessageW(Hwnd(window), WM_HSCROLL, 9, reinterpret_cast<LPARAM>(bar));
    SendMessageW(Hwnd(window), WM_VSCROLL, SB_LINEDOWN, 0);
    SendMessageW(Hwnd(window), WM_HSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(plain));
    EXPECT_EQ(joined(eventLog), "7:5 7:0");
    auto* wrapped = dynamic_cast<TestScrollable*>(tyx::windowFromHandle(bar));
    ASSERT_NE(wrapped, nullptr);
    // Compared as Scrollable pointers because the object has several bases at different addresses.
    // The event record holds an untyped pointer, so it must have been made from exactly this part
    // for the cast in the handler to be valid.
    EXPECT_EQ(carried, static_cast<Scrollable*>(wrapped));
    // A control wrapped in passing has no callback given to it and takes over the one of the
    // window that received the message.
    EXPECT_EQ(wrapped->GetCallback(), &logEvent);
}

TEST_F(PlugInWindows, FocusFromAWindowWithoutObjectIsNull) {
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    void* other = Make("hssdk::Window", WS_CHILD | WS_VISIBLE, 8);
    HWND plain = CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 20, 20, frame->GetHandle(), nullptr, nullptr, nullptr);
    eventLog.clear();
    // The wParam of a focus message names the other window involved. The first is a bare Win32
    // control with no framework object, the second a plug-in window, and the last message names
    // none, so only the second arrives with a window.
    SendMessageW(Hwnd(window), WM_SETFOCUS, reinterpret_cast<WPARAM>(plain), 0);
    SendMessageW(Hwnd(window), WM_SETFOCUS, reinterpret_cast<WPARAM>(Hwnd(other)), 0);
    SendMessageW(Hwnd(window), WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(joined(eventLog), "13:null 13:window 14:null");
}

TEST_F(PlugInWindows, TheFocusDefaultRunsOnceWhateverThePlugInAsks) {
    // As the SDK's clients answer an event they have no handler for: a
    // check box would draw its inverted focus frame a second time, which
    // wipes it out.
    std::vector<intptr_t> answers;
    onEvent = [&](const Event& e) -> intptr_t {
        if (e.code == hssdk::kEventFocusGained || e.code == hssdk::kEventFocusLost)
            answers.push_back(windows().defaultEvent(e.handle, e.code, e.param));
        return 0;
    };
    void* box = Make("hssdk::Button", 0x200000 | 0x400000 | 0x40 | 0x100);  // a shown check box
    SendMessageW(Hwnd(box), WM_SETFOCUS, 0, 0);
    SendMessageW(Hwnd(box), WM_KILLFOCUS, 0, 0);
    // The answer 1 means that the request ran nothing, the same as for the created event. The
    // control's own focus handling has its single run outside the request.
    EXPECT_EQ(answers, (std::vector<intptr_t>{1, 1}));
}

// --- Slots ------------------------------------------------------------------------------

TEST_F(PlugInWindows, ChildLookupWrapsOnceAndPutsTheRegistryBack) {
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    HWND child = CreateWindowExW(0, L"Static", L"x", WS_CHILD, 0, 0, 20, 20, Hwnd(window), HMENU(50), nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    // Remembered because wrapping a control involves the framework's global registry. The same one
    // must be in place after each lookup, the failing ones included.
    tyx::ControlRegistry* before = tyx::getControlRegistry();
    void* first = windows().getControl(window, 50, nullptr);
    EXPECT_EQ(tyx::getControlRegistry(), before);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(tyx::DispatchCast::To<StaticProxy>(static_cast<tyx::Window*>(first)), nullptr);
    // The child gets the callback of the window it was looked up through, as the call itself has
    // no argument for one.
    EXPECT_EQ(DefaultWindowProxy::FromHandle(first)->GetCallback(), &logEvent);

    // A second lookup gives the same object but refreshes its callback from the parent. The child
    // must therefore not be expected to keep the first one.
    DefaultWindowProxy::FromHandle(window)->SetCallback(&otherCallback);
    EXPECT_EQ(windows().getControl(window, 50, nullptr), first);
    EXPECT_EQ(DefaultWindowProxy::FromHandle(first)->GetCallback(), &otherCallback);
    // A missing child is an ordinary answer: null and no message box.
    EXPECT_EQ(windows().getControl(window, 51, nullptr), nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());

    // The frame is no plug-in window, and that counts as a mistake in the call: null again, but
    // with a message box that the recorder catches instead of showing.
    EXPECT_EQ(windows().getControl(frame, 50, nullptr), nullptr);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"get control: no default proxy");
    EXPECT_EQ(tyx::getControlRegistry(), before);
}

TEST_F(PlugInWindows, AParentWithoutProxyTellsTheChildsCallbackWhenItGoes) {
    // A plain framework window between the frame and the plug-in's window. It has no callback of
    // its own through which its end could be reported.
    auto* parent = new tyx::Window(frame, "parent", WS_CHILD | WS_VISIBLE, 0, 0, 0, 100, 100);
    ASSERT_TRUE(parent->Create());
    void* child = Make("hssdk::Window", WS_CHILD | WS_VISIBLE, 7, parent);
    EXPECT_EQ(windows().getParent(child), parent);
    // Asked twice on purpose: however often the parent is looked up, its end may be reported only
    // once, which the count of two finals below checks.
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

    // Empties the update area first, so that the rectangle read afterwards comes from the
    // invalidate call alone.
    UpdateWindow(hwnd);
    // A zero extent stands for the whole window: the position (5, 5) and the 10 are ignored and
    // the update area equals the client area.
    EXPECT_TRUE(windows().invalidate(window, 5, 5, 0, 10));
    RECT update{};
    GetUpdateRect(hwnd, &update, FALSE);
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_TRUE(EqualRect(&update, &client));

    // Indices 0 and 16 lead to the same system colour, and the numbers differ from the COLOR_
    // constants, so an SDK index must not be handed to GetSysColor directly.
    EXPECT_EQ(windows().getSysColor(0), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(windows().getSysColor(16), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(windows().getSysColor(3), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(windows().getSysColor(15), GetSysColor(COLOR_MENUTEXT));

    hssdk::Point point{3, 4};
    POINT expected{3, 4};
    MapWindowPoints(hwnd, frame->GetHandle(), &expected, 1);
    // The value 1 is no object and must not be treated as one. The expected points are those of
    // the frame, which is both the parent and the main window here.
    windows().mapPoints(window, reinterpret_cast<void*>(1), &point, 1);
    EXPECT_EQ(point.x, expected.x);
    EXPECT_EQ(point.y, expected.y);
    // Mapping a window onto itself leaves the point as the call before made it.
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
        // The code the SDK uses for this kind of brush. Its numbers do not follow the HS_
        // constants: HS_HORIZONTAL is 0 in Win32 and 6 here, while 0 means a solid brush.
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
        // Asks the parent for the control's brush and describes it in a new object. The parent's
        // brush itself is not handed on.
        auto* made = static_cast<BrushProxy*>(windows().getCtlColorBrush(parent, control));
        ASSERT_NE(made, nullptr) << c.hatch;
        EXPECT_EQ(made->GetHatch(), c.hatch);
        // The empty brush is a stock object, so for it the test does not insist on a separate
        // handle.
        if (c.hatch != 1) {
            EXPECT_NE(made->GetHandle(), c.brush) << "a brush of its own";
        }
        EXPECT_EQ(made->GetPattern() != nullptr, c.hatch == 8);
        if (c.hatch == 0) {
            EXPECT_EQ(made->GetColour(), RGB(1, 2, 3));
        }
        // The object starts without a reference. Taking one and giving it back brings the count to
        // zero again, which is what disposes of it.
        made->AddRef();
        made->Release();
        // Possible right away because the object has a brush of its own. For the stock brush the
        // call has no effect.
        DeleteObject(c.brush);
    }
    parent->brush = nullptr;
    EXPECT_EQ(windows().getCtlColorBrush(parent, control), nullptr);
    // Deleted after the loop, as the pattern brush among the cases was made from it.
    DeleteObject(pattern);
}

// --- Labels and control colours ----------------------------------------------------------

TEST_F(PlugInWindows, ALabelPaintsItselfButDeliversMouseAndKeys) {
    void* label = Make("hssdk::Label", hssdk::kStyleChild | hssdk::kStyleVisible);
    HWND hwnd = Hwnd(label);
    eventLog.clear();
    // Set to zero after the creation, so that the check for 0 speaks only of the repaint forced
    // below.
    paints = 0;
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 3));
    PostMessageW(hwnd, WM_CHAR, 'q', 0);
    pump();
    // Mouse and key arrive, the painting does not: neither event is in the log, where painting
    // would be missing anyway, nor in the counter, which is the real proof.
    EXPECT_EQ(joined(eventLog), "11:0@2,3/1 9:113/1");
    EXPECT_EQ(paints, 0);

    const auto& controls = table<hssdk::ControlServices>("hssdk::Control");
    EXPECT_EQ(controls.setColor(label, "background", RGB(200, 0, 0)), 1);
    // Set in small letters and read in capitals: the names of the colours are compared without
    // regard to case.
    EXPECT_EQ(controls.getColor(label, "BACKGROUND"), uint32_t(RGB(200, 0, 0)));
    // A 0 says that nothing was set. The name "default" cannot be given a colour, nor can an
    // unknown name, nor any colour of a window that is no control.
    EXPECT_EQ(controls.setColor(label, "default", 0), 0);
    EXPECT_EQ(controls.setColor(label, "nonsense", 0), 0);
    void* plain = Make("hssdk::Window", WS_CHILD | WS_VISIBLE, 8);
    EXPECT_EQ(controls.setColor(plain, "background", RGB(200, 0, 0)), 0);
    EXPECT_EQ(controls.getColor(plain, "background"), 0u);
    // Two UTF-8 bytes make the last letter. They come back unchanged only if the text is converted
    // properly on the way into the Win32 window and out again.
    controls.setText(label, "caf\xC3\xA9");
    EXPECT_STREQ(controls.getText(label), "caf\xC3\xA9");
    EXPECT_STREQ(controls.getText(nullptr), "");
}

TEST_F(PlugInWindows, AnEraseBackgroundDeviceContextKeptByThePlugInOutlivesTheEvent) {
    GdiObjectProxy* kept = nullptr;
    void* seenHdc = nullptr;
    onEvent = [&](const Event& e) -> intptr_t {
        // Only the first erase is kept. Later ones get 0, so that the count examined at the end
        // has one holder to account for.
        if (e.code != hssdk::kEventEraseBackground || kept) return 0;
        kept = GdiObjectProxy::FromHandle(reinterpret_cast<void*>(e.param));
        // The reference is what makes it possible to touch the object after the event. Without it
        // the pointer would be valid only during the delivery.
        kept->AddRef();
        seenHdc = kept->GetHandle();
        return 1;
    };
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    InvalidateRect(Hwnd(window), nullptr, TRUE);
    UpdateWindow(Hwnd(window));
    HDC dc = GetDC(Hwnd(window));
    // The device context has been kept by now, so the handler answers 0 and that has to be the
    // result of the message. If no erase had come earlier, this one would be the first and give 1.
    EXPECT_EQ(SendMessageW(Hwnd(window), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), kept ? 0 : 1);
    ReleaseDC(Hwnd(window), dc);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(seenHdc, nullptr);
    // The one reference left is the test's own. The object lives on but has lost its device
    // context, so the two have separate lifetimes.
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
        // Depends on the parameter, so that the value seen by the worker shows that both the
        // parameter and the answer crossed the threads intact.
        return e.param + 1;
    };
    eventLog.clear();
    std::atomic<bool> done{false};
    intptr_t sent = 0;
    // Lives on this thread's stack while the worker passes its address. That holds because the
    // worker is joined before the test ends.
    hssdk::NotifyEventRecord record{0, 7, window};
    std::thread worker([&] {
        // Blocks the worker until the GUI thread has run the callback. The post after it returns
        // at once, and its event is handled later.
        sent = windows().sendEvent(window, hssdk::kEventNotify, reinterpret_cast<intptr_t>(&record));
        windows().postEvent(window, hssdk::kEventCommand, 41);
        done = true;
    });
    // The GUI thread has to handle messages while it waits: joining right away would lock both
    // threads, as the worker waits for this one to answer. The limit of 50 ms makes sure that done
    // is looked at even when no message comes.
    while (!done) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        pump();
    }
    worker.join();
    // The posted event may still be in the queue when the loop ends, since done is set right after
    // posting.
    pump();
    EXPECT_EQ(sent, reinterpret_cast<intptr_t>(&record) + 1);
    std::vector<std::string> crossed;
    for (const std::string& line : eventLog)
        if (line.rfind("11:", 0) != 0) crossed.push_back(line);  // the real pointer may move in
    EXPECT_EQ(joined(crossed), "8:0/7 6");
    // Both callbacks ran on the thread that owns the window, although another thread asked for
    // them.
    EXPECT_EQ(threads, (std::vector<DWORD>{gui, gui}));
    EXPECT_EQ(frame->posted, 1);

    // No proxy: nothing is sent or posted.
    EXPECT_EQ(windows().sendEvent(frame, hssdk::kEventNotify, 0), 0);
    windows().postEvent(frame, hssdk::kEventNotify, 0);
    MSG msg;
    // Looks without removing and only for the posted message at the frame, so other messages in
    // the queue do not matter.
    EXPECT_FALSE(PeekMessageW(&msg, frame->GetHandle(), WM_USER + 30, WM_USER + 30, PM_NOREMOVE));
}

TEST_F(PlugInWindows, WithoutAMainWindowNothingCrosses) {
    void* window = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    // The main window is the only way across, so without it a sent event gives 0 and a posted one
    // is dropped, even though the plug-in window itself is still there.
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
    // Loaded at the first use and kept until the process ends, so all dialog, frame and drawing
    // tests share one loaded module and one token.
    static TestPlugIn& PlugIn() {
        static TestPlugIn plugIn(helioscribe::testing::executableDirectory());
        return plugIn;
    }
    const hssdk::DialogServices& Dialogs() { return table<hssdk::DialogServices>("hssdk::Dialog"); }
    const hssdk::FormServices& Forms() { return table<hssdk::FormServices>("hssdk::Form"); }

    // Runs the dialog, the test's handler posting what drives it.
    intptr_t RunDialog() {
        // No parent is given, and the check below expects the main frame in its place. The number
        // is that of the template in the plug-in's resources.
        void* dialog = Dialogs().create(nullptr, MAKEINTRESOURCEA(100), &logEvent, PlugIn().Token());
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return -1;
        EXPECT_EQ(static_cast<tyx::Window*>(dialog)->GetParent(), frame);
        // Lives only around the modal loop. doModal returns when the dialog ends, so a test whose
        // handler posts nothing to end it would otherwise hang.
        tyx::testing::Watchdog watchdog;
        return Dialogs().doModal(dialog);
    }
    static HWND Item(const Event& e, int id) { return GetDlgItem(Hwnd(e.handle), id); }
    // The log without the focus moving as a dialog comes and goes.
    static std::string WithoutFocus() {
        // Focus events depend on which window was active on the desktop before the dialog, so they
        // are no part of the expected order.
        std::vector<std::string> kept;
        for (const std::string& line : eventLog)
            if (line.rfind("13:", 0) != 0 && line.rfind("14:", 0) != 0) kept.push_back(line);
        return joined(kept);
    }
    // Posted, not sent, so that the message waits until the created handler has returned and the
    // modal loop is running.
    static void Post(const Event& e, UINT message, WPARAM w, LPARAM l = 0) { PostMessageW(Hwnd(e.handle), message, w, l); }
};

TEST_F(PlugInDialogs, TheModuleTokenNamesThePlugInsModule) {
    ASSERT_NE(PlugIn().Token(), nullptr);
    EXPECT_NE(PlugIn().ModuleOf(), static_cast<tyx::Module*>(&app()));
    // The other way round: an address inside the test program is not the plug-in's, and the token
    // leads to the application.
    EXPECT_EQ(moduleOfToken(&kToken), static_cast<tyx::Module*>(&app()));
}

TEST_F(PlugInDialogs, OkAnsweredKeepsTheDialogOpenUntilItAnswersZero) {
    int oks = 0;
    std::vector<std::string> seen;
    onEvent = [&](const Event& e) -> intptr_t {
        if (e.code == hssdk::kEventCreated) {
            // The created event has to come after the children are made and the icon is set, since
            // a plug-in fills its controls there. The answers are collected and compared after the
            // dialog has ended.
            seen.push_back(Item(e, IDOK) ? "children" : "none");
            seen.push_back(SendMessageW(Hwnd(e.handle), WM_GETICON, ICON_SMALL, 0) ? "icon" : "no icon");
            seen.push_back(windows().defaultEvent(e.handle, 0, 0) == 1 ? "host default" : "ran");
            Post(e, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(Item(e, IDOK)));
        }
        // Only notifications are counted, as the counter sits behind the test for the event. The
        // first OK is answered with 1, which keeps the dialog open, and posts a second one. That
        // is answered with 0 and ends the dialog with IDOK.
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
        // The way the close box in the title bar works. It gives a close event (2) and no
        // notification, and the 1 answered below does not hold the dialog open.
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
            // Setting the selection from code sends no CBN_SELCHANGE, so the notification is
            // posted by hand below.
            SendMessageW(combo, CB_SETCURSEL, 1, 0);
            Post(e, WM_COMMAND, MAKEWPARAM(1001, CBN_SELCHANGE), LPARAM(combo));
            Post(e, WM_COMMAND, MAKEWPARAM(1001, CBN_DROPDOWN), LPARAM(combo));
            Post(e, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(Item(e, IDCANCEL)));
        }
        return 0;
    };
    EXPECT_EQ(RunDialog(), IDCANCEL);
    // Three commands were posted and two arrive: the selection change as code 0 from control 1001,
    // then Cancel, whose id is 2. The opening of the list is not passed on.
    EXPECT_EQ(WithoutFocus(), "1 8:0/1001 8:0/2 5 15");
}

TEST_F(PlugInDialogs, AFormIsMadeWithItsChildrenAndIsNoModalDialog) {
    void* holder = Make("hssdk::Window", WS_CHILD | WS_VISIBLE);
    bool children = false;
    onEvent = [&](const Event& e) -> intptr_t {
        // The holder uses the same callback, so its events have to be told apart from the form's
        // by the handle.
        if (e.code == hssdk::kEventCreated && e.handle != holder) children = Item(e, 2001) && Item(e, 2003);
        return 0;
    };
    void* form = Forms().create(holder, 200, &logEvent, PlugIn().Token());
    ASSERT_NE(form, nullptr);
    // A form is turned away with 0 at once, just like null. No loop is started, so no watchdog is
    // needed here.
    EXPECT_EQ(Dialogs().doModal(form), 0);
    EXPECT_EQ(Dialogs().doModal(nullptr), 0);
    eventLog.clear();
    ASSERT_TRUE(windows().createWindow(form));
    EXPECT_TRUE(children);
    // The template number serves as the window's id.
    EXPECT_EQ(windows().getId(form), 200);
    EXPECT_STREQ(windows().getClassName(form), "hssdk::Form");
    EXPECT_EQ(GetWindowLongPtrW(Hwnd(form), GWL_STYLE) & WS_CLIPCHILDREN, 0);

    // A control's notification sent from a worker reaches the form.
    void* button = windows().getControl(form, 2002, nullptr);
    ASSERT_NE(button, nullptr);
    // Records for which window the callback was run. The worker addresses the button, but the form
    // is expected here, since a control's notifications belong to the window that holds it.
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
    // The same waiting as in the worker test: the worker's call cannot return unless messages are
    // handled here.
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

// --- Tool frames ----------------------------------------------------------------------------

std::vector<std::string> frameLog;

// Records the frame events that matter here, by the frame's caption.
intptr_t frameEvent(void* handle, uint64_t code, intptr_t param) {
    // Writes entries such as "T:2": the first letter of the caption, or "?" without one, and the
    // event code. Only creation, close, destroy and final are kept, so events that depend on the
    // desktop do not disturb the expected order.
    const uint32_t c = uint32_t(code);
    if (c == hssdk::kEventCreated || c == hssdk::kEventClose || c == hssdk::kEventDestroy || c == hssdk::kEventFinal) {
        const char* text = static_cast<tyx::Window*>(handle)->GetText();
        frameLog.push_back(std::string(text && *text ? text : "?") .substr(0, 1) + ":" + std::to_string(c));
    }
    return c == hssdk::kEventPaint || c == hssdk::kEventEraseBackground ? windows().defaultEvent(handle, code, param)
                                                                        : 0;
}

// Adds an open document to the dialog fixture, together with the view that tells tool frames when
// the document closes. Frames get frameEvent as their callback and clients logEvent, so the two
// logs do not mix.
class ToolFrames : public PlugInDialogs {
protected:
    void SetUp() override {
        PlugInDialogs::SetUp();
        frameLog.clear();
        document = new ImageDoc;
        document->OnNewDocument();
        // The document's close view, made ahead: the frames' listeners go
        // to it, and it keeps the document while frames come and go.
        keeper = new DocCloseView(document);
        document->AddView(keeper);
    }
    void TearDown() override {
        // Done before the base class takes down the application. The document must not be deleted
        // separately, and both pointers are dead from here on.
        delete keeper;  // the document goes with its last view
        PlugInWindows::TearDown();
    }
    // A tool frame captioned text around a new client window with the id,
    // made at once; the handle.
    void* Frame(const char* text, int32_t clientId, ImageDoc* over) {
        // Only the object is made here and no Win32 window yet. Its id also matters to the frame,
        // which looks for an icon of that number in the plug-in's module.
        void* client = windows().create(frame, clientId, "client", 0, 0, 120, 80, WS_CHILD | WS_VISIBLE, &logEvent,
                                        "hssdk::Window", PlugIn().Token());
        void* made = editorAppServices.createToolFrame(frame, client, over, 60, 60, 200, 150, &frameEvent,
                                                       PlugIn().Token());
        EXPECT_NE(made, nullptr);
        if (!made) return nullptr;
        // Set before the window is made, so that the created event already finds the caption from
        // which frameEvent takes its letter.
        windows().setText(made, text);
        EXPECT_TRUE(windows().createWindow(made));
        return made;
    }
    // The frame's own window (a frame's plug-in HWND is its client's).
    static HWND FrameHwnd(void* frame) { return static_cast<tyx::Window*>(frame)->tyx::Window::GetHandle(); }
    // A document without a close view has no listeners, so 0 covers that case too.
    size_t Listeners() {
        DocCloseView* view = DocCloseView::Of(document);
        return view ? view->ListenerCount() : 0;
    }

    ImageDoc* document = nullptr;
    DocCloseView* keeper = nullptr;
};

TEST_F(ToolFrames, AFrameFollowsItsDocumentsTitleStylesAndIcon) {
    EXPECT_EQ(editorAppServices.createToolFrame(frame, nullptr, document, 0, 0, 10, 10, &frameEvent, nullptr), nullptr);

    void* tied = Frame("Tone", 100, document);
    HWND hwnd = FrameHwnd(tied);
    ASSERT_TRUE(IsWindow(hwnd));
    wchar_t caption[128] = {};
    GetWindowTextW(hwnd, caption, 128);
    // A frame tied to a document shows the document's title in brackets after its own text. The
    // untied one further down shows its text alone.
    EXPECT_EQ(helioscribe::system::wideToUtf8(caption), "Tone (" + document->GetTitle() + ")");
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    for (LONG_PTR bit : {LONG_PTR(WS_POPUP), LONG_PTR(WS_CAPTION), LONG_PTR(WS_SYSMENU), LONG_PTR(WS_CLIPCHILDREN)})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    // The frame is a popup, so the main frame is its owner and not its parent: it floats above the
    // main frame without being clipped to it.
    EXPECT_EQ(GetWindow(hwnd, GW_OWNER), frame->GetHandle());
    // Icon 100 of the plug-in's module; the default icon for id 0.
    auto* proxy = tyx::DispatchCast::To<ToolFrameProxy>(static_cast<tyx::Window*>(tied));
    ASSERT_NE(proxy, nullptr);
    EXPECT_NE(proxy->GetLargeIcon(), tyx::FrameWindow::GetDefaultIcon());
    EXPECT_NE(proxy->GetLargeIcon(), nullptr);
    void* plain = Frame("Plain", 0, nullptr);
    auto* plainProxy = tyx::DispatchCast::To<ToolFrameProxy>(static_cast<tyx::Window*>(plain));
    ASSERT_NE(plainProxy, nullptr);
    // With id 0 the object holds no icon of its own, and the default appears only when the window
    // is asked for one.
    EXPECT_EQ(plainProxy->GetLargeIcon(), nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(FrameHwnd(plain), WM_GETICON, ICON_BIG, 0)),
              tyx::FrameWindow::GetDefaultIcon());
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0)), proxy->GetLargeIcon());
    wchar_t plainCaption[64] = {};
    GetWindowTextW(FrameHwnd(plain), plainCaption, 64);
    EXPECT_EQ(std::wstring(plainCaption), L"Plain");
    EXPECT_EQ(frameLog, (std::vector<std::string>{"T:1", "P:1"}));

    // The document's closing closes the frame tied to it, once.
    EXPECT_EQ(Listeners(), 1u);
    // Reaches the frame through its listener. The untied frame has none and stays, so it is
    // destroyed by hand at the end.
    document->OnCloseDocument();
    // The check comes after the queue has been handled, so the frame may close during the call or
    // shortly after it.
    pump();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(IsWindow(FrameHwnd(plain)));
    EXPECT_EQ(frameLog, (std::vector<std::string>{"T:1", "P:1", "T:2", "T:5", "T:15"}));
    EXPECT_EQ(Listeners(), 0u);
    DestroyWindow(FrameHwnd(plain));
}

TEST_F(ToolFrames, AFrameClosedFirstTakesOnlyItsOwnListener) {
    void* first = Frame("A", 0, document);
    void* second = Frame("B", 0, document);
    void* third = Frame("C", 0, document);
    // One listener per frame on the same document, all kept by the one close view.
    EXPECT_EQ(Listeners(), 3u);
    // Closed by the user: its own listener goes, the others stay.
    SendMessageW(FrameHwnd(second), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(FrameHwnd(second)));
    EXPECT_EQ(Listeners(), 2u);
    // Destroyed without WM_CLOSE: its listener goes too.
    DestroyWindow(FrameHwnd(first));
    EXPECT_EQ(Listeners(), 1u);
    frameLog.clear();
    // Read while the frame still exists, since the object cannot be relied on after the document
    // has closed it.
    HWND thirdHwnd = FrameHwnd(third);
    document->OnCloseDocument();
    pump();
    EXPECT_FALSE(IsWindow(thirdHwnd));
    // Only the third frame hears of the closing. A listener left behind by one of the other two
    // would have called a frame that is gone.
    EXPECT_EQ(frameLog, (std::vector<std::string>{"C:2", "C:5", "C:15"}));
}

// --- GDI objects and device contexts --------------------------------------------------------

class GdiServices : public PlugInDialogs {
protected:
    const hssdk::GdiObjectServices& Objects() { return table<hssdk::GdiObjectServices>("hssdk::GdiObject"); }
    const hssdk::BitmapServices& Bitmaps() { return table<hssdk::BitmapServices>("hssdk::Bitmap"); }
    const hssdk::BrushServices& Brushes() { return table<hssdk::BrushServices>("hssdk::Brush"); }
    const hssdk::PenServices& Pens() { return table<hssdk::PenServices>("hssdk::Pen"); }
    const hssdk::FontServices& Fonts() { return table<hssdk::FontServices>("hssdk::Font"); }
    const hssdk::DcServices& Dcs() { return table<hssdk::DcServices>("hssdk::Dc"); }
    const hssdk::MemoryDcServices& MemoryDcs() { return table<hssdk::MemoryDcServices>("hssdk::MemoryDc"); }

    // A held reference, as an SDK client takes one.
    void* Held(void* handle) {
        // Objects come from their creators with a count of zero, so they need this before they can
        // be released. Null passes through, which lets a test check the result after holding it.
        if (handle) Objects().addRef(handle);
        return handle;
    }
    // Reads the count past the service table. It tells who holds an object: the test itself, a
    // device context it is selected into, or a brush or pen made from it.
    static int32_t Count(void* handle) { return GdiObjectProxy::FromHandle(handle)->Count(); }

    // A memory DC with a white 24-bit bitmap of the size selected; both held.
    void* Canvas(int width, int height) {
        void* dc = Held(MemoryDcs().create(nullptr));
        // Rows of a bitmap are filled up to a multiple of four bytes. A width of 2 needs 6 bytes
        // and takes (6 + 3) & ~3 = 8, a width of 8 needs exactly 24. The value 0xFF everywhere
        // gives white.
        std::vector<uint8_t> white(size_t(((width * 3 + 3) & ~3) * height), 0xFF);
        void* bitmap = Held(Bitmaps().create(width, height, 24, 1, white.data()));
        MemoryDcs().selectBitmap(dc, bitmap);
        // Gives up the reference taken above. From here on the device context alone holds the
        // bitmap, so releasing the context is enough to clean up.
        Objects().release(bitmap);
        return dc;
    }
    static HDC Hdc(void* dc) { return static_cast<HDC>(GdiObjectProxy::FromHandle(dc)->GetHandle()); }
    // Read through GDI and not through the services, so what is checked is what was really drawn.
    static COLORREF Pixel(void* dc, int x, int y) { return GetPixel(Hdc(dc), x, y); }
};

TEST_F(GdiServices, CreatorsGiveCountZeroAndTheLastReleaseDeletes) {
    void* brush = Brushes().create(RGB(1, 2, 3), 0);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(Count(brush), 0);
    // Raises the count from zero, so that the release near the end is the last one and deletes the
    // Win32 brush with the object.
    Objects().addRef(brush);
    EXPECT_EQ(Count(brush), 1);
    HGDIOBJ win32 = Objects().getHandle(brush);
    EXPECT_EQ(GetObjectType(win32), DWORD(OBJ_BRUSH));
    // Getters lend: a bitmap's pattern brush holds the bitmap, no more.
    void* bitmap = Held(Bitmaps().create(8, 8, 24, 1, nullptr));
    ASSERT_NE(bitmap, nullptr);
    void* pattern = Held(Brushes().createPattern(bitmap));
    ASSERT_NE(pattern, nullptr);
    // One reference is the test's and one the brush's. Asking for the pattern below must not add a
    // third.
    EXPECT_EQ(Count(bitmap), 2);
    EXPECT_EQ(Brushes().getPatternBitmap(pattern), bitmap);
    EXPECT_EQ(Count(bitmap), 2);
    EXPECT_EQ(Brushes().getHatch(pattern), 8);
    EXPECT_EQ(Brushes().getColor(pattern), 0u);
    // Kept as a bare handle, because the object may be gone when GetObjectType is asked whether
    // the bitmap still exists.
    HGDIOBJ bitmapHandle = Objects().getHandle(bitmap);
    Objects().release(bitmap);
    EXPECT_EQ(GetObjectType(bitmapHandle), DWORD(OBJ_BITMAP)) << "the brush keeps its pattern";
    Objects().release(pattern);
    EXPECT_EQ(GetObjectType(bitmapHandle), 0u) << "gone with the brush";
    Objects().release(brush);
    EXPECT_EQ(GetObjectType(win32), 0u);
    // Null is accepted by all three calls and changes nothing.
    Objects().addRef(nullptr);
    Objects().release(nullptr);
    EXPECT_EQ(Objects().getHandle(nullptr), nullptr);

    // The no-line pen is the stock NULL_PEN, which outlives its proxy.
    void* none = Held(Pens().create(RGB(9, 9, 9), 3, 1));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(Objects().getHandle(none), GetStockObject(NULL_PEN));
    // Style and width come from the object, since the stock pen knows nothing of the 3 that was
    // asked for.
    EXPECT_EQ(Pens().getStyle(none), 1);
    EXPECT_EQ(Pens().getWidth(none), 3);
    Objects().release(none);
    EXPECT_EQ(GetObjectType(GetStockObject(NULL_PEN)), DWORD(OBJ_PEN));
}

TEST_F(GdiServices, HatchCodesAndPenStylesBothWays) {
    const struct {
        int32_t code;
        UINT style;
        // The codes 1, 7, 8 and 9 all lead to vertical lines in Win32, yet each must read back as
        // given. The code is therefore kept beside the brush and cannot be worked out from it.
        ULONG_PTR hatch;
    } hatches[] = {{0, BS_SOLID, 0},           {1, BS_HATCHED, HS_VERTICAL}, {2, BS_HATCHED, HS_BDIAGONAL},
                   {3, BS_HATCHED, HS_DIAGCROSS}, {4, BS_HATCHED, HS_FDIAGONAL}, {5, BS_HATCHED, HS_CROSS},
                   {6, BS_HATCHED, HS_HORIZONTAL}, {7, BS_HATCHED, HS_VERTICAL}, {8, BS_HATCHED, HS_VERTICAL},
                   {9, BS_HATCHED, HS_VERTICAL}};
    for (const auto& h : hatches) {
        void* brush = Held(Brushes().create(RGB(10, 20, 30), h.code));
        ASSERT_NE(brush, nullptr) << h.code;
        LOGBRUSH description{};
        GetObjectW(Objects().getHandle(brush), sizeof description, &description);
        EXPECT_EQ(description.lbStyle, h.style) << h.code;
        // The hatch field has a meaning only for hatched brushes, so for a solid one it is not
        // compared.
        if (h.style == BS_HATCHED) EXPECT_EQ(description.lbHatch, h.hatch) << h.code;
        EXPECT_EQ(Brushes().getHatch(brush), h.code);
        EXPECT_EQ(Brushes().getColor(brush), uint32_t(RGB(10, 20, 30)));
        EXPECT_EQ(Brushes().getPatternBitmap(brush), nullptr);
        Objects().release(brush);
    }
    const struct {
        int32_t style;
        UINT win32;
    } styles[] = {{0, PS_SOLID}, {2, PS_DOT}, {3, PS_DASHDOT}, {6, PS_INSIDEFRAME}};
    for (const auto& s : styles) {
        void* pen = Held(Pens().create(RGB(200, 0, 0), 1, s.style));
        ASSERT_NE(pen, nullptr) << s.style;
        LOGPEN description{};
        GetObjectW(Objects().getHandle(pen), sizeof description, &description);
        EXPECT_EQ(description.lopnStyle & PS_STYLE_MASK, s.win32) << s.style;
        EXPECT_EQ(Pens().getStyle(pen), s.style);
        EXPECT_EQ(Pens().getColor(pen), uint32_t(RGB(200, 0, 0)));
        Objects().release(pen);
    }

    void* bitmap = Held(Bitmaps().create(8, 8, 24, 1, nullptr));
    void* pattern = Pens().createPattern(bitmap);
    if (!pattern) {
        // Released first because GTEST_SKIP leaves the test at this point.
        Objects().release(bitmap);
        GTEST_SKIP() << "this system makes no pen of a BS_PATTERN brush";
    }
    Held(pattern);
    EXPECT_EQ(Pens().getStyle(pattern), 7);
    EXPECT_EQ(Pens().getWidth(pattern), 1);
    EXPECT_EQ(Pens().getColor(pattern), 0u);
    EXPECT_EQ(Pens().getPatternBitmap(pattern), bitmap);
    // The pattern pen holds its bitmap as the pattern brush does, and lets go of it with its own
    // last release.
    EXPECT_EQ(Count(bitmap), 2);
    Objects().release(pattern);
    EXPECT_EQ(Count(bitmap), 1);
    Objects().release(bitmap);
}

TEST_F(GdiServices, FontCodesReadBackAndFaceNamesAreCut) {
    struct Case {
        const char* face;
        int32_t family, italic, weight, quality, charSet, underline;
        // What getInfo is expected to give. Codes outside the known range read back as 0: weight 5
        // and quality 3 in the third case, family 9 and character set 99 in the fourth.
        int32_t readFamily, readWeight, readQuality, readCharSet;
        std::string readFace;
    };
    // A Win32 font record has room for 31 characters and the end mark, so a name of 40 comes back
    // cut to 31.
    const std::string forty(40, 'F');
    // 31 characters, 30 of them of three UTF-8 bytes: the 63 bytes of the
    // record end inside the 22nd, which is left out whole.
    std::string wide = "a";
    for (int k = 0; k < 30; ++k) wide += "\xe6\x97\xa5";
    const Case cases[] = {
        {"Arial", 4, 1, 1, 1, 9, 1, 4, 1, 1, 1, "Arial"},
        {"Courier", 5, 0, 2, 0, 4, 0, 5, 2, 0, 4, "Courier"},
        {"Times", 2, 0, 5, 3, 12, 0, 2, 0, 0, 12, "Times"},
        {"X", 9, 0, 0, 0, 99, 0, 0, 0, 0, 0, "X"},
        {forty.c_str(), 1, 0, 0, 0, 2, 0, 1, 0, 0, 2, forty.substr(0, 31)},
        {wide.c_str(), 3, 0, 0, 0, 6, 0, 3, 0, 0, 6, wide.substr(0, 61)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readFace);
        void* font = Held(Fonts().create(c.face, 7, 12, c.family, c.italic, c.weight, c.quality, c.charSet, c.underline));
        ASSERT_NE(font, nullptr);
        hssdk::FontInfo info{};
        // Fills the record with a pattern first. A field that getInfo forgot would then show
        // 0x55555555 and not a zero that happens to fit.
        std::memset(&info, 0x55, sizeof info);
        Fonts().getInfo(font, &info);
        EXPECT_EQ(info.width, 7);
        EXPECT_EQ(info.size, 12);
        EXPECT_EQ(info.family, c.readFamily);
        EXPECT_EQ(info.italic, c.italic);
        EXPECT_EQ(info.weight, c.readWeight);
        EXPECT_EQ(info.quality, c.readQuality);
        EXPECT_EQ(info.charSet, c.readCharSet);
        EXPECT_EQ(info.underline, c.underline);
        EXPECT_EQ(std::string(info.faceName), c.readFace);
        Fonts().getInfo(font, nullptr);
        Objects().release(font);
    }
    // A name that does not fit is cut before the character that would split.
    char field[8];
    fontcodes::copyFaceName("abcde\xc3\xa9x", field, sizeof field);
    EXPECT_STREQ(field, "abcde\xc3\xa9");
    fontcodes::copyFaceName("abcdef\xc3\xa9", field, sizeof field);
    EXPECT_STREQ(field, "abcdef");
}

TEST_F(GdiServices, BitmapsOfTheScreensFormatOfBitsAndOfResources) {
    HDC screen = GetDC(nullptr);
    // Read at run time, because the screen's format depends on the machine the test runs on.
    const int depth = GetDeviceCaps(screen, BITSPIXEL), planes = GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    void* compatible = Held(Bitmaps().create(5, 4, uint32_t(depth), uint32_t(planes), nullptr));
    ASSERT_NE(compatible, nullptr);
    EXPECT_EQ(Bitmaps().getWidth(compatible), 5);
    EXPECT_EQ(Bitmaps().getHeight(compatible), 4);
    EXPECT_EQ(Bitmaps().getBitsPerPixel(compatible), depth);
    Objects().release(compatible);
    // These depths need not match the screen's, so each must be kept as asked and not turned into
    // the screen's format.
    for (uint32_t bits : {1u, 8u, 24u, 32u}) {
        void* made = Held(Bitmaps().create(5, 4, bits, 1, nullptr));
        ASSERT_NE(made, nullptr) << bits;
        EXPECT_EQ(Bitmaps().getBitsPerPixel(made), bits);
        Objects().release(made);
    }
    // A zero width and a depth of 7 bits, which no bitmap has, both give null.
    EXPECT_EQ(Bitmaps().create(0, 4, 24, 1, nullptr), nullptr);
    EXPECT_EQ(Bitmaps().create(4, 4, 7, 1, nullptr), nullptr);

    EXPECT_EQ(Bitmaps().loadResource("12", 1, PlugIn().Token()), nullptr) << "flag 1";
    // The text is read as a number up to the first other character, so "12abc" finds resource 12,
    // the same as the numeric call. "abc" holds no number and becomes 0, which finds nothing.
    for (void* loaded : {Bitmaps().loadResource("12abc", 0, PlugIn().Token()),
                         Bitmaps().loadResourceId(12, PlugIn().Token())}) {
        ASSERT_NE(loaded, nullptr);
        Held(loaded);
        EXPECT_EQ(Bitmaps().getWidth(loaded), 16);
        EXPECT_EQ(Bitmaps().getHeight(loaded), 16);
        Objects().release(loaded);
    }
    EXPECT_EQ(Bitmaps().loadResource("abc", 0, PlugIn().Token()), nullptr) << "resource 0";
    EXPECT_EQ(Bitmaps().loadResourceId(999, PlugIn().Token()), nullptr);
}

TEST_F(GdiServices, RectanglesFillWithTheBrushAndOutlineWithThePen) {
    void* dc = Canvas(8, 8);
    const COLORREF white = RGB(255, 255, 255), red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    // Neither brush nor pen: nothing.
    Dcs().drawRectangle(dc, 0, 0, 8, 8);
    EXPECT_EQ(Pixel(dc, 3, 3), white);
    // No-fill brush, no-line pen: nothing either.
    void* noFill = Held(Brushes().create(red, 1));
    void* noLine = Held(Pens().create(blue, 1, 1));
    Dcs().selectBrush(dc, noFill);
    Dcs().selectPen(dc, noLine);
    Dcs().drawRectangle(dc, 0, 0, 8, 8);
    EXPECT_EQ(Pixel(dc, 0, 0), white);
    EXPECT_EQ(Pixel(dc, 3, 3), white);

    void* solid = Held(Brushes().create(red, 0));
    void* pen = Held(Pens().create(blue, 1, 0));
    Dcs().selectBrush(dc, solid);
    Dcs().selectPen(dc, pen);
    // One reference was the test's and one the context's. Selecting another brush gives back the
    // second.
    EXPECT_EQ(Count(noFill), 1) << "a deselected brush is released";
    // The numbers are position and size: from (1, 1) with 5 by 4 pixels the last column is 5 and
    // the last row 4. The pixels checked are the corners, the ones just outside and one in the
    // middle.
    Dcs().drawRectangle(dc, 1, 1, 5, 4);
    EXPECT_EQ(Pixel(dc, 0, 0), white);
    EXPECT_EQ(Pixel(dc, 1, 1), blue);
    EXPECT_EQ(Pixel(dc, 5, 4), blue) << "the outline lies inside";
    EXPECT_EQ(Pixel(dc, 6, 5), white);
    EXPECT_EQ(Pixel(dc, 3, 2), red);
    // One pixel: the fill covers it, the outline's points coincide.
    Dcs().selectPen(dc, nullptr);
    Dcs().drawRectangle(dc, 7, 7, 1, 1);
    EXPECT_EQ(Pixel(dc, 7, 7), red);
    EXPECT_EQ(Pixel(dc, 6, 7), white);

    // Null puts back the DC's own brush and releases the selected one.
    Objects().release(solid);
    // The test has given up its reference and the selection keeps the brush alive. Its count may
    // be read only until it is deselected below.
    EXPECT_EQ(Count(solid), 1) << "held while selected";
    HGDIOBJ own = GetCurrentObject(Hdc(dc), OBJ_BRUSH);
    EXPECT_EQ(own, Objects().getHandle(solid));
    Dcs().selectBrush(dc, nullptr);
    EXPECT_EQ(Dcs().getBrush(dc), nullptr);
    // A device context starts with the stock white brush. Finding it again shows that the first
    // brush was remembered and not replaced by those selected in between.
    EXPECT_EQ(GetCurrentObject(Hdc(dc), OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    for (void* object : {noFill, noLine, pen}) Objects().release(object);
    Objects().release(dc);
}

TEST_F(GdiServices, TextUsesTheStoredModeAndColoursForItsCallOnly) {
    void* dc = Canvas(60, 20);
    HDC hdc = Hdc(dc);
    // State set behind the services' back. Each textOut must leave these values as they were,
    // although it draws with the stored ones.
    SetBkMode(hdc, OPAQUE);
    SetTextColor(hdc, RGB(1, 2, 3));
    SetBkColor(hdc, RGB(4, 5, 6));
    const COLORREF green = RGB(0, 255, 0);
    Dcs().setTextColor(dc, RGB(0, 0, 0));
    Dcs().setBackgroundColor(dc, green);
    // 0 is the transparent mode and what a new context starts with, while the HDC itself was just
    // set to opaque.
    EXPECT_EQ(Dcs().getBackgroundMode(dc), 0);
    // Transparent: the background stays white.
    Dcs().textOut(dc, "Wi", 1, 1);
    EXPECT_EQ(GetBkMode(hdc), OPAQUE);
    EXPECT_EQ(GetTextColor(hdc), RGB(1, 2, 3));
    EXPECT_EQ(GetBkColor(hdc), RGB(4, 5, 6));
    // Counts pixels in the stored background colour over an area larger than the two letters. It
    // is still 0 after the first drawing, so the second count can go on from it.
    int greens = 0;
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 20; ++y) greens += Pixel(dc, x, y) == green;
    EXPECT_EQ(greens, 0);
    // Opaque: the cell's background is the stored colour.
    Dcs().setBackgroundMode(dc, 1);
    Dcs().textOut(dc, "Wi", 1, 1);
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 20; ++y) greens += Pixel(dc, x, y) == green;
    EXPECT_GT(greens, 0);
    EXPECT_EQ(GetBkMode(hdc), OPAQUE);
    EXPECT_EQ(GetBkColor(hdc), RGB(4, 5, 6));

    // The background brush: made once of the HDC's colour; setting one
    // changes the HDC's colour, not the stored one.
    void* background = Dcs().getBackgroundBrush(dc);
    ASSERT_NE(background, nullptr);
    // The second request gives the same object, so it is made at the first one and kept by the
    // context.
    EXPECT_EQ(Dcs().getBackgroundBrush(dc), background);
    EXPECT_EQ(Brushes().getColor(background), uint32_t(RGB(4, 5, 6)));
    void* blue = Held(Brushes().create(RGB(0, 0, 255), 0));
    Dcs().setBackgroundBrush(dc, blue);
    EXPECT_EQ(Dcs().getBackgroundBrush(dc), blue);
    EXPECT_EQ(GetBkColor(hdc), RGB(0, 0, 255));
    // Two separate values: the brush has changed the colour of the HDC, while the colour kept for
    // text is still the green set above.
    EXPECT_EQ(Dcs().getBackgroundColor(dc), uint32_t(green));
    EXPECT_EQ(Count(blue), 2);

    hssdk::TextSize size{};
    // The service writes width and height into two plain numbers, in this order.
    int32_t extent[2] = {0, 0};
    Dcs().getTextExtent(dc, "Wi", extent);
    size = {extent[0], extent[1]};
    EXPECT_GT(size.width, 0);
    int32_t positions[2] = {-1, -1};
    EXPECT_TRUE(Dcs().getCharPositions(dc, "Wi", positions));
    EXPECT_GT(positions[0], 0);
    // The positions add up: each is the right edge of its character, so the last one equals the
    // width of the whole text.
    EXPECT_EQ(positions[1], size.width);
    EXPECT_TRUE(Dcs().getCharPositions(dc, nullptr, positions)) << "a null text measures an empty one";
    Objects().release(dc);
    EXPECT_EQ(Count(blue), 1) << "the DC let its background brush go";
    Objects().release(blue);
}

TEST_F(GdiServices, BitmapsAreBlendedByTheirAlphaOrCopiedAndBlitsApplyTheirOperation) {
    void* dc = Canvas(8, 2);
    // Two pixels per bitmap: opaque blue, then fully transparent blue.
    const uint32_t argb[] = {0xFF0000FFu, 0x000000FFu};
    void* alpha = Held(Bitmaps().create(2, 1, 32, 1, argb));
    // Two pixels of three bytes, blue first, and two more bytes that fill the row up to eight.
    const uint8_t bgr[] = {0xFF, 0, 0, 0xFF, 0, 0, 0, 0};
    void* plain = Held(Bitmaps().create(2, 1, 24, 1, bgr));
    ASSERT_TRUE(alpha && plain);
    EXPECT_TRUE(Dcs().drawBitmap(dc, alpha, 0, 0));
    EXPECT_TRUE(Dcs().drawBitmap(dc, plain, 2, 0));
    // The framework's blend divides by 256: an opaque 255 lands on 254.
    EXPECT_GE(GetBValue(Pixel(dc, 0, 0)), 254);
    EXPECT_LE(GetRValue(Pixel(dc, 0, 0)), 1);
    EXPECT_GT(GetRValue(Pixel(dc, 1, 0)), 250) << "alpha 0 leaves the white";
    EXPECT_EQ(Pixel(dc, 2, 0), RGB(0, 0, 255));
    EXPECT_EQ(Pixel(dc, 3, 0), RGB(0, 0, 255)) << "a 24-bit bitmap is copied whole";

    // Raster operation 1 copies; SRCAND is applied as such.
    void* source = Canvas(2, 1);
    void* red = Held(Brushes().create(RGB(255, 0, 0), 0));
    Dcs().selectBrush(source, red);
    Dcs().drawRectangle(source, 0, 0, 2, 1);
    EXPECT_TRUE(Dcs().bitBlt(dc, 4, 0, 2, 1, source, 0, 0, 1));
    EXPECT_EQ(Pixel(dc, 4, 0), RGB(255, 0, 0));
    // Pixels 2 and 3 are blue from the 24-bit bitmap drawn above. Combined bit by bit with the red
    // source no bit is left, so the result is black. Plain copying would have given red.
    EXPECT_TRUE(Dcs().bitBlt(dc, 2, 0, 2, 1, source, 0, 0, SRCAND));
    EXPECT_EQ(Pixel(dc, 2, 0), RGB(0, 0, 0)) << "blue AND red";
    for (void* object : {alpha, plain, red, source, dc}) Objects().release(object);

    // A window DC of no window is the screen's.
    void* screenDc = Held(table<hssdk::WindowDcServices>("hssdk::WindowDc").create(nullptr));
    ASSERT_NE(screenDc, nullptr);
    EXPECT_EQ(GetDeviceCaps(Hdc(screenDc), TECHNOLOGY), DT_RASDISPLAY);
    Objects().release(screenDc);
}
