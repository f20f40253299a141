// Windows: the framework class, creation and attachment of system controls,
// handler exceptions raised again on the caller's side, child creation,
// the window-pointer query, notification reflection, the end of the link
// to the HWND, children deleted by their parent, link kinds and command
// routing with default processing.

#include "ApplicationFixture.h"
#include "GdiFixture.h"
#include "TraceFixture.h"

#include "tyx/MenuItemEnabler.h"
#include "tyx/ControlRegistry.h"
#include "tyx/Links.h"
#include "tyx/Utility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;

namespace {

// Shared log of creations, destructions and handler calls. Destructors of windows from earlier
// tests also write here, so a test that compares the log clears it first.
std::vector<std::string>& events() {
    static std::vector<std::string> log;
    return log;
}

// A top-level or child framework window that counts SetupWindow and can
// refuse to close or to be created.
class Probe : public Window {
    TYX_DISPATCH_CLASS(Probe)
public:
    // The styles passed from tests are cast to DWORD because WS_CHILD and its kin are of type
    // long: with three arguments a long converts equally well to DWORD here and to bool in the
    // constructor below, and the call would be ambiguous.
    explicit Probe(Window* parent = nullptr, const char* text = "probe", DWORD style = WS_OVERLAPPEDWINDOW,
                   DWORD exStyle = 0)
        : Window(parent, text, style, exStyle, 0, 0, 200, 100) {}
    // A create-on-demand child.
    Probe(Window* parent, const char* text, bool refuseCreate) : Window(parent, text), refuseCreate(refuseCreate) {}
    // Runs before the base destructor, so it tells whether the HWND outlived the start of the
    // deletion. A window deleted while open logs "live"; one whose HWND was destroyed earlier, by
    // a close or with its parent, logs "gone".
    ~Probe() override { events().push_back(std::string("~") + GetText() + (GetHandle() ? " live" : " gone")); }

    void SetupWindow() override {
        ++setups;
        Window::SetupWindow();
    }
    // With allowClose false the base is not asked at all, because the && stops at its left side.
    bool CanClose() override { return allowClose && Window::CanClose(); }
    // The entry is written before the refusal, so a window that refuses still appears in the log.
    // An answer of -1 to WM_CREATE makes Windows destroy the new window and the creation call
    // return null.
    int OnCreateProbe(CREATESTRUCTW* create) {
        events().push_back(std::string("create ") + GetText());
        if (refuseCreate)
            return -1;
        return OnCreate(create);
    }
    // Keeps the raw parameters so that a test can compare both the message number in wParam and
    // the child's handle in lParam.
    void OnParentNotify(WPARAM wParam, LPARAM lParam) {
        parentNotify.push_back({wParam, lParam});
    }

    int setups = 0;
    bool allowClose = true;
    bool refuseCreate = false;
    std::vector<std::pair<WPARAM, LPARAM>> parentNotify;
};

TYX_DISPATCH_TOKEN(Probe)

void Probe::RegisterEvents() {
    // The links are static because AddLink is given their addresses: they must outlive this call,
    // and one set serves every Probe since a link holds a member function and no object.
    static LinkCreate<Probe> create(&Probe::OnCreateProbe);
    static LinkParam<Probe> parentNotify(&Probe::OnParentNotify);
    AddLink(WM_CREATE, &create);
    AddLink(WM_PARENTNOTIFY, &parentNotify);
    Window::RegisterEvents();
}

// Compares tokens by identity and goes up one base class at a time. The void pointer returned is a
// Probe's for this token and whatever the base chain yields for others, so a caller must convert
// it back to the class whose token it passed.
void* Probe::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

// A system control made through the framework.
class SystemControl : public Window {
public:
    // The class name is kept as a pointer, not copied, so it must outlive the control; the tests
    // pass literals. The id goes into the creation attributes, which has to happen before Create.
    SystemControl(Window* parent, const wchar_t* className, int id)
        : Window(parent, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 80, 20), className_(className) {
        Attributes().id = id;
    }
    const wchar_t* GetClassName() const override { return className_; }
    void SetupWindow() override {
        ++setups;
        Window::SetupWindow();
    }
    int setups = 0;

private:
    const wchar_t* className_;
};

// WM_CREATE fails with a framework exception or with another kind.
class Thrower : public Window {
    TYX_DISPATCH_CLASS(Thrower)
public:
    explicit Thrower(bool framework) : Window(nullptr, "thrower", WS_OVERLAPPEDWINDOW, 0, 0, 0, 50, 50), framework(framework) {}
    // The throw happens while Windows is still inside its creation call, so the exception cannot
    // simply unwind to the caller of Create. The flag picks the framework's own type or a standard
    // one.
    int OnCreateThrow(CREATESTRUCTW*) {
        if (framework)
            throw XTyx("create refused");
        throw std::runtime_error("out of sorts");
    }
    bool framework;
};

TYX_DISPATCH_TOKEN(Thrower)

void Thrower::RegisterEvents() {
    static LinkCreate<Thrower> create(&Thrower::OnCreateThrow);
    AddLink(WM_CREATE, &create);
    Window::RegisterEvents();
}

void* Thrower::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

TEST_F(ApplicationTest, FrameworkClassAndSubclassedSystemControl) {
    Probe window;
    ASSERT_TRUE(window.Create());
    WNDCLASSW found{};
    ASSERT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), L"TYX:Window", &found));
    EXPECT_EQ(found.style, UINT(CS_DBLCLKS));
    EXPECT_EQ(found.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    EXPECT_EQ(window.setups, 1);
    // The mask looks at two flag bits. A window of the framework's class has 0x20 alone, while the
    // EDIT control below has both, 0xA0.
    EXPECT_EQ(window.GetFlags() & 0xA0, 0x20u);
    EXPECT_EQ(windowFromHandle(window.GetHandle()), &window);

    SystemControl edit(&window, L"EDIT", 7);
    ASSERT_TRUE(edit.Create());
    EXPECT_EQ(edit.GetFlags() & 0xA0, 0xA0u);
    EXPECT_EQ(edit.setups, 1);
    EXPECT_EQ(windowFromHandle(edit.GetHandle()), &edit);
    // The id set in the constructor is still in the attributes once the control exists.
    EXPECT_EQ(edit.Attributes().id, 7);
    SetWindowTextW(edit.GetHandle(), L"typed");  // the edit's own procedure still runs
    wchar_t text[16]{};
    GetWindowTextW(edit.GetHandle(), text, 16);
    EXPECT_STREQ(text, L"typed");
}

TEST_F(ApplicationTest, HandlerExceptionsSurfaceFromCreate) {
    Thrower framework(true);
    try {
        framework.Create();
        ADD_FAILURE() << "no exception";
    } catch (const XTyx& exception) {
        EXPECT_STREQ(exception.Text(), "create refused");
        EXPECT_EQ(exception.Code(), 0);  // its own, not 32747
    }
    EXPECT_EQ(framework.GetHandle(), nullptr);

    // Anything else is parked too and raised as a plain XBase with its
    // what() text, also when the creation's later messages raise it again.
    Thrower other(false);
    try {
        other.Create();
        ADD_FAILURE() << "no exception";
    } catch (const XTyx&) {
        ADD_FAILURE() << "raised as a framework exception";
    } catch (const XBase& exception) {
        EXPECT_STREQ(exception.Text(), "out of sorts");
    }
    EXPECT_NO_THROW(app().RethrowPending());  // nothing left parked
}

// Throws a framework exception from WM_DESTROY and from WM_APP.
class DestroyThrower : public Window {
public:
    // The style follows the parent, because Windows refuses to create a WS_CHILD window that has
    // none.
    explicit DestroyThrower(Window* parent)
        : Window(parent, "destroy thrower", parent ? WS_CHILD : WS_OVERLAPPEDWINDOW, 0, 0, 0, 50, 50) {}
    // Overrides the window procedure itself, so no link is needed and the exception leaves before
    // the base has seen the message. The messages that do not throw go on to Window unchanged.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DESTROY)
            throw XTyx("destroy refused");
        if (message == WM_APP)
            throw XTyx("parked before");
        return Window::WindowProc(message, wParam, lParam);
    }
};

// A destructor cannot raise what a handler threw: the exception stays
// parked for the loop or send that owns it, also when the destruction
// raised it once.
TEST_F(ApplicationTest, DeletedWindowsLeaveHandlerExceptionsParked) {
    // Raises the parked exception and compares its text. If nothing is raised the failure is
    // recorded; an exception of another type passes through the lambda and fails the test. Each
    // call uses up what was parked, as the last check of this test confirms.
    auto expectParked = [this](const char* text) {
        try {
            app().RethrowPending();
            ADD_FAILURE() << "nothing parked";
        } catch (const XTyx& exception) {
            EXPECT_STREQ(exception.Text(), text);
        }
    };
    // A child's handler throws while its parent deletes it.
    auto* parent = new Window(nullptr, "parent", WS_OVERLAPPEDWINDOW, 0, 0, 0, 80, 80);
    ASSERT_TRUE(parent->Create());
    // On the heap, since the parent deletes it. The child is still a complete DestroyThrower while
    // the parent's HWND goes down, so its override does receive WM_DESTROY and throws.
    auto* child = new DestroyThrower(parent);
    ASSERT_TRUE(child->Create());
    delete parent;
    expectParked("destroy refused");

    // Parked by a send outside the framework, before a window is deleted.
    auto* thrower = new DestroyThrower(nullptr);
    ASSERT_TRUE(thrower->Create());
    auto* bystander = new Window(nullptr, "bystander", WS_OVERLAPPEDWINDOW, 0, 0, 0, 80, 80);
    ASSERT_TRUE(bystander->Create());
    // The plain API call returns normally although the handler threw, which leaves "parked before"
    // pending. Deleting the bystander must neither raise nor drop it.
    SendMessageW(thrower->GetHandle(), WM_APP, 0, 0);
    delete bystander;
    expectParked("parked before");
    // The class has no destructor body, so the HWND is destroyed in the base destructor. Virtual
    // calls no longer reach the override there, and WM_DESTROY runs through Window::WindowProc.
    delete thrower;  // as a plain window by then: nothing thrown
    EXPECT_NO_THROW(app().RethrowPending());
}

TEST_F(ApplicationTest, FailingChildStopsTheParentsCreation) {
    events().clear();
    {
        Probe parent(nullptr, "parent");
        // The children are locals declared after the parent, so they are destroyed before it. This
        // matters because a parent deletes the children it still has, which must not happen to
        // objects on the stack.
        Probe first(&parent, "first", false);
        Probe second(&parent, "second", true);
        Probe third(&parent, "third", false);
        try {
            // The children are created on demand, in the order of their construction, as part of
            // this call. The second answers -1, so the third is not tried and the parent's own
            // creation is undone.
            parent.Create();
            ADD_FAILURE() << "no exception";
        } catch (const XTyx& exception) {
            EXPECT_EQ(exception.Code(), 32745);
            EXPECT_STREQ(exception.Text(), "Creation of child window  fails.");
        }
        EXPECT_EQ(parent.GetHandle(), nullptr);
        EXPECT_EQ(third.GetHandle(), nullptr);
        // The third was not reached, so it keeps its request to be created with the parent.
        EXPECT_TRUE(third.GetFlags() & Window::kCreateOnDemand);
    }
    std::vector<std::string> creates;
    // The windows have been destroyed by now and have added their "~" entries, so the creations
    // are picked out first. A search with rfind from position 0 can match at the start alone,
    // which makes it a prefix test.
    for (const std::string& event : events())
        if (event.rfind("create", 0) == 0)
            creates.push_back(event);
    EXPECT_EQ(creates, (std::vector<std::string>{"create parent", "create first", "create second"}));
}

TEST_F(ApplicationTest, WindowPointerQuery) {
    Probe window;
    window.Create();
    // The lParam of this query names the asking application. Zero and the address of this
    // application both yield the Window pointer; 1 is neither, and default processing answers 0.
    UINT query = Module::WindowPtrMessage();
    ASSERT_NE(query, 0u);
    EXPECT_EQ(SendMessageW(window.GetHandle(), query, 0, 0), reinterpret_cast<LRESULT>(&window));
    EXPECT_EQ(SendMessageW(window.GetHandle(), query, 0, reinterpret_cast<LPARAM>(&app())),
              reinterpret_cast<LRESULT>(&window));
    // Another application's query is an ordinary message.
    EXPECT_EQ(SendMessageW(window.GetHandle(), query, 0, 1), 0);
}

// Notification handlers of a control and of its parent.
class NotifyControl : public Window {
    TYX_DISPATCH_CLASS(NotifyControl)
public:
    explicit NotifyControl(Window* parent) : Window(parent, "", WS_CHILD, 0, 0, 0, 10, 10) { Attributes().id = 5; }
    // The result 7 differs from the parent's 9, so the value returned shows which handler
    // answered, as well as the log.
    int OnNotified(UINT id, NMHDR*) {
        events().push_back("control " + std::to_string(id));
        return 7;
    }
};

TYX_DISPATCH_TOKEN(NotifyControl)

void NotifyControl::RegisterEvents() {
    static LinkNotify<NotifyControl> notified(&NotifyControl::OnNotified);
    // The key holds the message, the first and last id of a range, and the notification code. This
    // one takes code -700 from ids 0 to 0xFFFF, which includes the control's own id 5.
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, -700), &notified);
    Window::RegisterEvents();
}

void* NotifyControl::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : Window::CastTo(token);
}

class NotifyParent : public Window {
    TYX_DISPATCH_CLASS(NotifyParent)
public:
    NotifyParent() : Window(nullptr, "parent", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 100) {}
    int OnNotified(UINT, NMHDR*) {
        events().push_back("parent");
        return 9;
    }
};

TYX_DISPATCH_TOKEN(NotifyParent)

void NotifyParent::RegisterEvents() {
    static LinkNotify<NotifyParent> notified(&NotifyParent::OnNotified);
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, -700), &notified);
    // One link may serve several keys. The parent binds -700 as the control does, to show that the
    // control is preferred, and -701, which the control leaves unbound.
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, -701), &notified);
    Window::RegisterEvents();
}

void* NotifyParent::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : Window::CastTo(token);
}

TEST_F(ApplicationTest, NotificationsAreReflectedToTheControlThatBindsThem) {
    NotifyParent parent;
    parent.Create();
    auto* control = new NotifyControl(&parent);  // deleted by the parent
    control->Create();
    struct Case {
        int code;
        LRESULT result;
        const char* handler;
    };
    // For -700 both sides have a binding and the control answers 7, logging "control 5". For -701
    // the control has none, so the parent's handler runs and gives 9.
    for (const Case& c : {Case{-700, 7, "control 5"}, Case{-701, 9, "parent"}}) {
        events().clear();
        // The code field is unsigned, so -700 is stored as 4294966596 and has to match the
        // negative code in the key again. The cast is required because braces do not allow the
        // narrowing.
        NMHDR header{control->GetHandle(), 5, UINT(c.code)};
        EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&header)), c.result);
        EXPECT_EQ(events(), std::vector<std::string>{c.handler}) << c.code;
    }
}

// Reports through pointers to the test's own variables, because the listener itself is gone by the
// time the test looks. Both variables must live until it is deleted.
class CountingListener : public MessageListener {
public:
    CountingListener(int* deleted, std::vector<UINT>* seen) : deleted_(deleted), seen_(seen) {}
    ~CountingListener() override { ++*deleted_; }
    void OnMessage(UINT message, WPARAM, LPARAM) override { seen_->push_back(message); }

private:
    int* deleted_;
    std::vector<UINT>* seen_;
};

TEST_F(ApplicationTest, DestroyedHwndEndsTheLink) {
    Probe window;
    window.Create();
    int deleted = 0;
    std::vector<UINT> seen;
    // The window takes the listener over: the test does not delete it, and the counter shows one
    // deletion once the HWND has ended.
    window.SetListener(new CountingListener(&deleted, &seen));
    // Saved beforehand, because the window forgets its handle on destruction and the lookup by the
    // old handle is checked too.
    HWND hwnd = window.GetHandle();
    DestroyWindow(hwnd);  // from outside the framework
    EXPECT_EQ(deleted, 1);
    EXPECT_NE(std::find(seen.begin(), seen.end(), UINT(WM_DESTROY)), seen.end());
    EXPECT_EQ(window.GetHandle(), nullptr);
    EXPECT_EQ(windowFromHandle(hwnd), nullptr);
    EXPECT_EQ(window.GetFlags() & Window::kCreated, 0u);
    // It may be created again.
    EXPECT_TRUE(window.Create());
    EXPECT_EQ(windowFromHandle(window.GetHandle()), &window);
}

TEST_F(ApplicationTest, ParentDeletesItsChildrenAfterDestroyingThem) {
    auto* parent = new Probe(nullptr, "parent");
    auto* one = new Probe(parent, "one", DWORD(WS_CHILD));
    auto* two = new Probe(parent, "two", DWORD(WS_CHILD));
    parent->Create();
    one->Create();
    two->Create();
    events().clear();
    // The parent logs first, since its destructor body runs before the base's. The base then
    // destroys the HWND, which takes the child windows with it, and deletes the child objects in
    // the order they were made; they find their handles already gone.
    delete parent;
    EXPECT_EQ(events(), (std::vector<std::string>{"~parent live", "~one gone", "~two gone"}));
}

// Link kinds unpack their parameters.
class Kinds : public Window {
    TYX_DISPATCH_CLASS(Kinds)
public:
    void OnMoveKind(POINT point) { moved = point; }
    void OnSizeKind(UINT type, SIZE size) {
        sizeType = type;
        sized = size;
    }
    // Bound to both WM_CREATE and WM_NCCREATE, so that one result, -1, shows how each link kind
    // widens it.
    int OnCreateKind(CREATESTRUCTW*) { return -1; }
    String OnGetTextKind() { return String("abcdef"); }
    // The member starts as "unset", so a null text that arrives as an empty string can be told
    // from a handler that was not called. Assigning a null pointer to the std::string would be
    // undefined, so the link has to supply the empty text.
    int OnSetTextKind(const char* text) {
        setText = text;
        return -2;
    }
    LRESULT OnDefaultColour() { return 0x7E6E; }
    HBRUSH OnColour(HDC, HWND, UINT) { return nullptr; }
    void OnDrawItemKind(UINT, DRAWITEMSTRUCT*) {}
    std::string setText = "unset";
    POINT moved{};
    UINT sizeType = 0;
    SIZE sized{};
};

TYX_DISPATCH_TOKEN(Kinds)

void Kinds::RegisterEvents() {
    static LinkMove<Kinds> move(&Kinds::OnMoveKind);
    static LinkSize<Kinds> size(&Kinds::OnSizeKind);
    static LinkCreate<Kinds> create(&Kinds::OnCreateKind);
    static LinkNCCreate<Kinds> ncCreate(&Kinds::OnCreateKind);
    AddLink(WM_MOVE, &move);
    AddLink(WM_SIZE, &size);
    AddLink(WM_CREATE, &create);
    AddLink(WM_NCCREATE, &ncCreate);
    static LinkGetText<Kinds> getText(&Kinds::OnGetTextKind);
    static LinkSetText<Kinds> setText(&Kinds::OnSetTextKind);
    // OnColour returns a null brush, so the value 0x7E6E in the test can only come from the
    // default colour binding.
    static LinkCtlColorReflect<Kinds> reflect(&Kinds::OnColour);
    static LinkLResult<Kinds> defaultColour(&Kinds::OnDefaultColour);
    static LinkDrawItemReflect<Kinds> drawItem(&Kinds::OnDrawItemKind);
    AddLink(WM_GETTEXT, &getText);
    AddLink(WM_SETTEXT, &setText);
    AddLink(WM_CTLCOLOR, &reflect);
    AddLink(0x7E6E, &defaultColour);
    AddLink(WM_DRAWITEM, &drawItem);
    Window::RegisterEvents();
}

void* Kinds::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

TEST_F(ApplicationTest, LinkKindsUnpackTheirParameters) {
    Kinds kinds;
    // No HWND is created; the messages go straight into the dispatch. The words of lParam are read
    // as signed: -5 travels as 0xFFFB and comes back as -5.
    EXPECT_EQ(kinds.DispatchEvent(WM_MOVE, 0, MAKELPARAM(-5, 20)).result, 0);
    EXPECT_EQ(kinds.moved.x, -5);
    EXPECT_EQ(kinds.moved.y, 20);
    // The size words are sign-extended as well, so a width of 65535 arrives as -1, while 30 stays
    // 30.
    kinds.DispatchEvent(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(65535, 30));
    EXPECT_EQ(kinds.sizeType, UINT(SIZE_MAXIMIZED));
    EXPECT_EQ(kinds.sized.cx, -1);
    EXPECT_EQ(kinds.sized.cy, 30);
    EXPECT_EQ(kinds.DispatchEvent(WM_CREATE, 0, 0).result, -1);
    // The same int -1 is zero-extended here to 4294967295, whereas WM_CREATE above sign-extends it
    // to -1.
    EXPECT_EQ(kinds.DispatchEvent(WM_NCCREATE, 0, 0).result, 4294967295);

    wchar_t buffer[8] = L"zzzzzzz";
    // The count includes the terminator: with room for 4, "abcdef" is cut to "abc" and 3 is
    // returned. A count of 0 has no room even for the terminator, and the result is 0.
    EXPECT_EQ(kinds.DispatchEvent(WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buffer)).result, 3);
    EXPECT_STREQ(buffer, L"abc");
    EXPECT_EQ(kinds.DispatchEvent(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)).result, 0);
    // A null lParam reaches the handler as an empty string, and its -2 is zero-extended to
    // 4294967294.
    EXPECT_EQ(kinds.DispatchEvent(WM_SETTEXT, 0, 0).result, 4294967294);
    EXPECT_EQ(kinds.setText, "");

    // A control without object: the default colour binding answers.
    CtlColorInfo info{nullptr, nullptr, CTLCOLOR_EDIT};
    EXPECT_EQ(kinds.DispatchEvent(WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&info)).result, 0x7E6E);
    DRAWITEMSTRUCT item{};
    item.CtlID = 3;
    DispatchResult drawn = kinds.DispatchEvent(WM_DRAWITEM, 3, reinterpret_cast<LPARAM>(&item));
    // Handled and result are separate: the handler returns nothing and the result is 0, yet the
    // message counts as handled.
    EXPECT_EQ(drawn.handled, 1);
    EXPECT_EQ(drawn.result, 0);
}

// The reflecting Link is the class's only default colour binding too.
class ReflectOnly : public Window {
    TYX_DISPATCH_CLASS(ReflectOnly)
public:
    HBRUSH OnColour(HDC, HWND, UINT) { return nullptr; }
};

TYX_DISPATCH_TOKEN(ReflectOnly)

void ReflectOnly::RegisterEvents() {
    static LinkCtlColorReflect<ReflectOnly> reflect(&ReflectOnly::OnColour);
    AddLink(WM_CTLCOLOR, &reflect);
    // The search for a default colour binding therefore finds the reflecting link itself. It must
    // not call itself again and again: the test expects one trace and a result of 0.
    AddLink(0x7E6E, &reflect);
    Window::RegisterEvents();
}

void* ReflectOnly::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

TEST_F(ApplicationTest, ColourReflectionWithoutDefaultTracesOnce) {
    ReflectOnly window;
    CtlColorInfo info{nullptr, nullptr, CTLCOLOR_BTN};
    DispatchResult result{};
    // The lambda does the dispatch while the traces are collected, and stores the result in the
    // variable captured by reference, since tracesOf returns the traces.
    std::vector<std::string> traces = tyx::testing::tracesOf(
        [&] { result = window.DispatchEvent(WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&info)); });
    EXPECT_EQ(result.result, 0);
    EXPECT_EQ(traces, std::vector<std::string>{"LinkCtlColorReflect : no default link found\n"});
}

// --- Command routing ------------------------------------------------------------

class OwnButton : public SystemControl {
    TYX_DISPATCH_CLASS(OwnButton)
public:
    explicit OwnButton(Window* parent) : SystemControl(parent, L"BUTTON", 42) {}
    void OnClicked() { events().push_back("button -1"); }
};

TYX_DISPATCH_TOKEN(OwnButton)

void OwnButton::RegisterEvents() {
    static LinkVoid<OwnButton> clicked(&OwnButton::OnClicked);
    // The range with both ends at 0xFFFFFFFF, that is -1, stands for a notification bound without
    // naming an id. A control uses it for its own clicks; BothParent uses it for a child's.
    AddLink(EventKey(WM_COMMAND, 0xFFFFFFFF, 0xFFFFFFFF, BN_CLICKED), &clicked);
    // SystemControl adds no links and no token of its own, so both this call and CastTo go
    // directly to Window.
    Window::RegisterEvents();
}

void* OwnButton::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

// Binds the button's notification as {-1, BN_CLICKED} and {42, BN_CLICKED}.
class BothParent : public Window {
    TYX_DISPATCH_CLASS(BothParent)
public:
    BothParent() : Window(nullptr, "both", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 100) {}
    void OnMinusOne() { events().push_back("parent -1"); }
    void OnById() { events().push_back("parent 42"); }
};

TYX_DISPATCH_TOKEN(BothParent)

void BothParent::RegisterEvents() {
    static LinkVoid<BothParent> minusOne(&BothParent::OnMinusOne);
    static LinkVoid<BothParent> byId(&BothParent::OnById);
    AddLink(EventKey(WM_COMMAND, 0xFFFFFFFF, 0xFFFFFFFF, BN_CLICKED), &minusOne);
    AddLink(EventKey(WM_COMMAND, 42, 42, BN_CLICKED), &byId);
    Window::RegisterEvents();
}

void* BothParent::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

class IdParent : public Window {
    TYX_DISPATCH_CLASS(IdParent)
public:
    IdParent() : Window(nullptr, "id", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 100) {}
    void OnById() { events().push_back("parent 42"); }
};

TYX_DISPATCH_TOKEN(IdParent)

void IdParent::RegisterEvents() {
    static LinkVoid<IdParent> byId(&IdParent::OnById);
    AddLink(EventKey(WM_COMMAND, 42, 42, BN_CLICKED), &byId);
    Window::RegisterEvents();
}

void* IdParent::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

// BM_CLICK makes the button act as if pressed and notify its parent with WM_COMMAND and
// BN_CLICKED. The log is cleared first, so it then holds what this one click caused.
void click(Window& button) {
    events().clear();
    SendMessageW(button.GetHandle(), BM_CLICK, 0, 0);
}

// The order of preference is the button's own -1 binding, then the parent's -1 binding, then the
// parent's binding for id 42. Each block takes away the winner of the one before; the buttons are
// on the heap because the parent deletes them.
TEST_F(ApplicationTest, ButtonNotificationFindsTheNearestBinding) {
    {
        BothParent parent;
        parent.Create();
        auto* button = new OwnButton(&parent);
        button->Create();
        click(*button);
        EXPECT_EQ(events(), std::vector<std::string>{"button -1"});
    }
    {
        BothParent parent;
        parent.Create();
        auto* button = new SystemControl(&parent, L"BUTTON", 42);
        button->Create();
        click(*button);
        EXPECT_EQ(events(), std::vector<std::string>{"parent -1"});
    }
    {
        IdParent parent;
        parent.Create();
        auto* button = new SystemControl(&parent, L"BUTTON", 42);
        button->Create();
        click(*button);
        EXPECT_EQ(events(), std::vector<std::string>{"parent 42"});
    }
}

TEST_F(ApplicationTest, MenuCommandIsOfferedToTheApplicationFirst) {
    Probe window;
    window.Create();
    std::vector<UINT> offered;
    // The first member of the result says whether the command was taken, the second is the answer.
    // For 500 the sender gets 77; for 501 the 77 is ignored and default processing answers 0.
    app().onCommand = [&](UINT id, UINT code) {
        offered.push_back(id);
        offered.push_back(code);
        return DispatchResult{id == 500, 77};
    };
    // The low word is the command id and the high word the code. With lParam 0 no control is
    // involved, so this counts as a menu or accelerator command.
    EXPECT_EQ(window.SendMessage(WM_COMMAND, MAKEWPARAM(500, 1), 0), 77);
    EXPECT_EQ(window.SendMessage(WM_COMMAND, MAKEWPARAM(501, 0), 0), 0);
    EXPECT_EQ(offered, (std::vector<UINT>{500, 1, 501, 0}));
}

TEST_F(ApplicationTest, CloseAskedAndTheClosedWindowDeletedLater) {
    events().clear();
    auto* window = new Probe(nullptr, "closing");
    window->Create();
    // Creating the window logged "create closing", which would spoil the check for an empty log
    // below.
    events().clear();
    window->allowClose = false;
    window->SendMessage(WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window->GetHandle()));
    // The refused close must not have queued the window, so this call deletes nothing.
    app().DeletePendingWindows();
    EXPECT_TRUE(events().empty());

    window->allowClose = true;
    window->SendMessage(WM_CLOSE, 0, 0);
    // The closed window has lost its HWND, but the object is still there to be asked. It is
    // deleted by the next call, and the pointer must not be used after that.
    EXPECT_EQ(window->GetHandle(), nullptr);
    app().DeletePendingWindows();
    EXPECT_EQ(events(), std::vector<std::string>{"~closing gone"});
}

TEST_F(ApplicationTest, EraseBackgroundByColour) {
    Probe window;
    window.Create();
    struct Case {
        COLORREF colour;
        COLORREF pixel;
    };
    // The canvas starts filled with RGB(1, 2, 3). kNoErase leaves that colour in place, a real
    // colour covers it, and in both cases the message answers TRUE, so Windows regards the
    // background as erased.
    for (const Case& c : {Case{Window::kNoErase, RGB(1, 2, 3)}, Case{RGB(200, 10, 20), RGB(200, 10, 20)}}) {
        tyx::testing::Canvas canvas(8, 8, RGB(1, 2, 3));
        window.SetBackgroundColor(c.colour);
        EXPECT_EQ(window.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc.GetDc()), 0), TRUE);
        EXPECT_EQ(canvas.Pixel(3, 3), c.pixel) << std::hex << c.colour;
    }
}

TEST_F(ApplicationTest, SizeKeepsTheRestoredSizeAndNotifiesTheParent) {
    Probe parent(nullptr, "parent");
    parent.Create();
    Probe child(&parent, "child", DWORD(WS_CHILD));
    Probe quiet(&parent, "quiet", DWORD(WS_CHILD), WS_EX_NOPARENTNOTIFY);
    child.Create();
    quiet.Create();
    // Creating a child makes Windows send WM_PARENTNOTIFY too, so those entries are dropped before
    // the sizes are tested.
    parent.parentNotify.clear();

    // A value no message here carries, so that a width left alone by the minimized size can be
    // recognised.
    child.Attributes().width = 1234;
    child.SendMessage(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(1, 1));
    EXPECT_EQ(child.Attributes().width, 1234);
    child.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(200, 100));
    EXPECT_EQ(child.Attributes().width, 200);
    quiet.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(200, 100));

    // The child's minimized and restored sizes each notify the parent, hence two equal entries
    // with 5, the number of WM_SIZE, in wParam. The quiet child adds none because of
    // WS_EX_NOPARENTNOTIFY.
    std::vector<std::pair<WPARAM, LPARAM>> expected(2, {5, reinterpret_cast<LPARAM>(child.GetHandle())});
    EXPECT_EQ(parent.parentNotify, expected);
}

TEST_F(ApplicationTest, ExitCommandClosesOnlyTheMainWindow) {
    Probe other;
    other.Create();
    // The same command id closes the application's main window below, but this window is not the
    // main one and stays open.
    other.SendMessage(WM_COMMAND, 24310, 0);
    EXPECT_NE(other.GetHandle(), nullptr);

    auto* main = new Probe(nullptr, "main");
    app().SetMainWindow(main);
    main->Create();
    main->SendMessage(WM_COMMAND, 24310, 0);
    EXPECT_EQ(main->GetHandle(), nullptr);
}

} // namespace

namespace {

TEST_F(ApplicationTest, CursorAcceleratorsAndScrollPosition) {
    Probe window(nullptr, "ops", DWORD(WS_OVERLAPPEDWINDOW | WS_VSCROLL));
    window.Create();
    EXPECT_TRUE(window.SetCursor(nullptr, reinterpret_cast<const wchar_t*>(IDC_CROSS)));
    // Setting the cursor that is already set reports no change with FALSE; going back to none is a
    // change again.
    EXPECT_FALSE(window.SetCursor(nullptr, reinterpret_cast<const wchar_t*>(IDC_CROSS)));
    EXPECT_TRUE(window.SetCursor(nullptr, nullptr));

    ACCEL accel{FVIRTKEY, 'A', 100};
    HACCEL table = CreateAcceleratorTableW(&accel, 1);
    window.SetAccelerators(table);
    // Null is accepted with TRUE but does not replace the table, so the getter still returns the
    // first one.
    EXPECT_TRUE(window.SetAccelerators(nullptr));
    EXPECT_EQ(window.GetAccelerators(), table);

    SCROLLINFO range{sizeof range, SIF_RANGE, 0, 100};
    SetScrollInfo(window.GetHandle(), SB_VERT, &range, FALSE);
    // The result is the position before the call: 0 at the start, then 40. The last value set, 10,
    // is read back by the getter.
    EXPECT_EQ(window.SetScrollPos(SB_VERT, 40, false), 0);
    EXPECT_EQ(window.SetScrollPos(SB_VERT, 10, false), 40);
    EXPECT_EQ(window.GetScrollPos(SB_VERT), 10);
}

// Removes itself from the thread's listeners when it is told.
class SelfRemoving : public Window {
public:
    // The listener leaves the list while the list is being walked, and the second listener must
    // still be told in that same round. The message pointer is tested first because it may be
    // null.
    LRESULT OnThreadMessage(int, WPARAM, MSG* msg) override {
        if (msg && msg->message == WM_APP + 7) {
            ++told;
            RemoveMessageListener(this);
        }
        return 0;
    }
    int told = 0;
};

TEST_F(ApplicationTest, ListenersMayRemoveThemselvesWhileTold) {
    SelfRemoving first;
    SelfRemoving second;
    Window::AddMessageListener(&first);
    Window::AddMessageListener(&second);
    // The first round tells both listeners, which then remove themselves. The second shows that
    // nobody is told again, so both counts stay at 1.
    for (int round = 0; round < 2; ++round) {
        PostThreadMessageW(GetCurrentThreadId(), WM_APP + 7, 0, 0);
        MSG msg;
        // Taking the message from the queue is what triggers the listeners. No window is created
        // for them; the filter restricts the call to this one message.
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP + 7, WM_APP + 7, PM_REMOVE));
    }
    EXPECT_EQ(first.told, 1);  // the hook went with the last listener
    EXPECT_EQ(second.told, 1);
}

} // namespace

namespace {

// Records the ids offered to EnableCommand.
class Offered : public Window {
public:
    Offered() : Window(nullptr, "offered", WS_OVERLAPPEDWINDOW, 0, 0, 0, 50, 50) {}
    LRESULT EnableCommand(CommandEnabler* enabler) override {
        ids.push_back(enabler->id);
        return 0;
    }
    std::vector<UINT> ids;
};

TEST_F(ApplicationTest, MenuItemsOfferedUpToTheSystemCommands) {
    Offered window;
    window.Create();
    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(popup, MF_STRING, 100, L"a");
    AppendMenuW(popup, MF_STRING, 101, L"b");
    AppendMenuW(popup, MF_STRING, 0xF060, L"close");
    AppendMenuW(popup, MF_STRING, 102, L"c");
    // The separator is passed over, 100 and 101 are offered, and the walk ends at 0xF060, the
    // system's close command. So 102 is not offered, although its id is lower.
    window.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    // The high word marks the window menu, whose items are not offered; otherwise 100 and 101
    // would appear twice.
    window.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(0, TRUE));  // system menu
    EXPECT_EQ(window.ids, (std::vector<UINT>{100, 101}));
    // The popup was not attached to a window's menu, so no window destroys it.
    DestroyMenu(popup);
}

// A child whose command-enable binding for 200 leaves the request unmarked.
class BindsTwoHundred : public Window {
    TYX_DISPATCH_CLASS(BindsTwoHundred)
public:
    explicit BindsTwoHundred(Window* parent) : Window(parent, "child", WS_CHILD, 0, 0, 0, 10, 10) {}
    void OnEnableTwoHundred(CommandEnabler*) {}
};

TYX_DISPATCH_TOKEN(BindsTwoHundred)

void BindsTwoHundred::RegisterEvents() {
    static LinkCommandEnable<BindsTwoHundred> twoHundred(&BindsTwoHundred::OnEnableTwoHundred);
    AddLink(EventKey(0x7FFF, 200, 200, 0), &twoHundred);
    Window::RegisterEvents();
}

void* BindsTwoHundred::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : Window::CastTo(token);
}

TEST_F(ApplicationTest, RoutedCommandStatesGreyOnlyWhatNobodyKnows) {
    Probe frame(nullptr, "frame");
    frame.Create();
    BindsTwoHundred child(&frame);
    child.Create();
    HMENU popup = CreatePopupMenu();
    // Each item starts in the state opposite to the expected one, so both checks need a real
    // change: 200 from grey to enabled, 300 from enabled to grey.
    AppendMenuW(popup, MF_STRING | MF_GRAYED, 200, L"bound");
    AppendMenuW(popup, MF_STRING, 300, L"unknown");
    struct Case {
        UINT id;
        int position;
        UINT grayed;
    };
    for (const Case& c : {Case{200, 0, 0}, Case{300, 1, MF_GRAYED}}) {
        MenuItemEnabler enabler(c.id, frame.GetHandle(), popup, c.position);
        // Routing starts at the child. It binds 200, and although its handler sets nothing, the
        // binding alone is enough to enable the item. Nobody binds 300, so that item is greyed.
        // Both requests end up marked as handled.
        frame.RouteEnableCommand(child.GetHandle(), &enabler);
        EXPECT_EQ(GetMenuState(popup, c.position, MF_BYPOSITION) & MF_GRAYED, c.grayed) << c.id;
        EXPECT_EQ(enabler.handled, 1);
    }
    DestroyMenu(popup);
}

} // namespace

namespace {

// An object made for an item by a creator, tagged with the creator's name.
class Made : public Window {
public:
    Made(HWND hwnd, const char* tag) : Window(hwnd, nullptr), tag(tag) {}
    const char* tag;
};

class TaggingCreator : public AliasCreator {
public:
    explicit TaggingCreator(const char* tag, const wchar_t* refused = nullptr) : tag(tag), refused(refused) {}
    // Returning null declines the window, which leaves the choice to the registry's caller. The
    // comparison ignores case, as Windows does for class names.
    Window* Create(HWND hwnd) override {
        if (refused && _wcsicmp(getWindowClassName(hwnd).CStr(), refused) == 0)
            return nullptr;
        return new Made(hwnd, tag);
    }
    const char* tag;
    const wchar_t* refused;
};

// Creates a control through the API alone, so it starts with no framework object. For a child
// window the menu argument carries the id, widened to pointer size before the cast.
HWND makeItem(Window& parent, const wchar_t* className, int id) {
    return CreateWindowExW(0, className, L"", WS_CHILD, 0, 0, 10, 10, parent.GetHandle(),
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), GetModuleHandleW(nullptr), nullptr);
}

// Names the kind of object: "none" for null, the creator's tag for a Made, "plain" for exactly
// Window and "other" for another derived class. The null test comes first because typeid on a
// dereferenced null pointer throws.
const char* tagOf(Window* object) {
    if (!object)
        return "none";
    if (auto* made = dynamic_cast<Made*>(object))
        return made->tag;
    return typeid(*object) == typeid(Window) ? "plain" : "other";
}

TEST_F(ApplicationTest, ItemObjectsComeFromTheControlRegistry) {
    Probe parent(nullptr, "items");
    ASSERT_TRUE(parent.Create());
    SystemControl own(&parent, L"EDIT", 4);
    ASSERT_TRUE(own.Create());
    HWND listBox = makeItem(parent, L"LISTBOX", 5);
    makeItem(parent, L"BUTTON", 1);
    makeItem(parent, L"STATIC", 2);
    makeItem(parent, L"EDIT", 3);
    makeItem(parent, L"LISTBOX", 6);
    EXPECT_EQ(parent.GetItemObject(99), nullptr);
    // The control already has an object, so that one is returned and no creator is asked.
    EXPECT_EQ(parent.GetItemObject(4), &own);

    // The library's registry is current from the start: an edit gets its
    // wrapper, a class it has no creator for a plain Window that the
    // parent keeps.
    ControlRegistry* library = getControlRegistry();
    ASSERT_NE(library, nullptr);
    EXPECT_STREQ(tagOf(parent.GetItemObject(3)), "other");
    Window* plain = parent.GetItemObject(5);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(tagOf(plain), "plain");
    EXPECT_EQ(plain->GetHandle(), listBox);
    EXPECT_EQ(plain->GetParent(), &parent);
    EXPECT_EQ(parent.GetItemObject(5), plain);  // it has an object now

    // A registry made while one is current does not become current; once
    // installed it serves, and null installs nothing.
    ControlRegistry registry;
    EXPECT_EQ(getControlRegistry(), library);
    EXPECT_EQ(setControlRegistry(&registry), library);
    // Both calls return the registry that was current before. Null changes nothing, so this one
    // reads the current registry without replacing it.
    EXPECT_EQ(setControlRegistry(nullptr), &registry);
    EXPECT_EQ(getControlRegistry(), &registry);
    // With true the registry takes the creator over and deletes it. The fallback below is a static
    // object and is therefore registered with false.
    EXPECT_TRUE(registry.RegisterCreator(L"STATIC", new TaggingCreator("static"), true));
    auto* duplicate = new TaggingCreator("again");
    EXPECT_FALSE(registry.RegisterCreator(L"static", duplicate, true));  // names are compared lower-cased
    delete duplicate;  // not taken over
    static TaggingCreator fallback("default", L"ListBox");
    // This name is not a window class: its creator is asked for classes that have none registered.
    EXPECT_TRUE(registry.RegisterCreator(L"item.default.factory", &fallback, false));

    struct Case {
        int id;
        const char* made;
    };
    // Item 2 is a STATIC and gets the registered creator. Item 1, a BUTTON, has none and goes to
    // the fallback. Item 6 is a LISTBOX, which the fallback declines, so a plain Window is made.
    // Item 5 would not do here, as it has its object already.
    for (const Case& c : {Case{2, "static"}, Case{1, "default"}, Case{6, "plain"}}) {
        Window* object = parent.GetItemObject(c.id);
        EXPECT_STREQ(tagOf(object), c.made) << c.id;
        EXPECT_EQ(object ? object->GetParent() : nullptr, &parent) << c.id;
    }
    EXPECT_TRUE(registry.UnregisterCreator(L"Static"));
    // The name was removed by the line above in another spelling, so there is nothing left to
    // remove.
    EXPECT_FALSE(registry.UnregisterCreator(L"static"));
    EXPECT_TRUE(registry.UnregisterCreator(L"item.default.factory"));
    // Restored while the local registry still exists, so that later lookups use the library's
    // again.
    setControlRegistry(library);
}

TEST(ControlRegistryTest, ADestroyedCurrentRegistryHandsOverToTheLibrarys) {
    ControlRegistry* library = getControlRegistry();
    ASSERT_NE(library, nullptr);
    {
        ControlRegistry local;
        setControlRegistry(&local);
        // The local registry is destroyed at the end of this block while it is current; the
        // library's has to take its place, or the pointer would refer to a dead object.
        ASSERT_EQ(getControlRegistry(), &local);
    }
    EXPECT_EQ(getControlRegistry(), library);
}

} // namespace

namespace {

// Binds the command-state request for 300 and records who was asked.
class EnablesThreeHundred : public Window {
    TYX_DISPATCH_CLASS(EnablesThreeHundred)
public:
    EnablesThreeHundred() : Window(nullptr, "owner", WS_OVERLAPPEDWINDOW, 0, 0, 0, 50, 50) {}
    void OnEnable(CommandEnabler* enabler) {
        events().push_back("owner " + std::to_string(enabler->id));
        // Enabling also marks the request as handled, which is how the sender can tell that
        // somebody answered.
        enabler->Enable(true);
    }
};

TYX_DISPATCH_TOKEN(EnablesThreeHundred)

void EnablesThreeHundred::RegisterEvents() {
    static LinkCommandEnable<EnablesThreeHundred> enable(&EnablesThreeHundred::OnEnable);
    AddLink(EventKey(0x7FFF, 300, 300, 0), &enable);
    Window::RegisterEvents();
}

void* EnablesThreeHundred::CastTo(tyx::ClassToken token) {
    return token == ClassToken() ? this : Window::CastTo(token);
}

// Receives the request and hands it to its own and to another object's
// default processing, as a control's object does for what it does not bind.
class PassesOn : public Window {
    TYX_DISPATCH_CLASS(PassesOn)
public:
    explicit PassesOn(Window* other) : Window(nullptr, "passes", WS_OVERLAPPEDWINDOW, 0, 0, 0, 50, 50), other(other) {}
    void OnEnable(CommandEnabler* enabler) {
        // DefaultHandler takes no arguments and works on the message now being processed. The call
        // runs before its entry is added, so whatever it triggers is logged first.
        events().push_back("own " + std::to_string(DefaultHandler()));
        // The other object is not the receiver of the message, yet its default processing works on
        // the same request and asks that object's own parent.
        events().push_back("other " + std::to_string(other->DefaultHandler()));
    }
    Window* other;
};

TYX_DISPATCH_TOKEN(PassesOn)

void PassesOn::RegisterEvents() {
    static LinkCommandEnable<PassesOn> enable(&PassesOn::OnEnable);
    AddLink(EventKey(0x7FFF, 300, 300, 0), &enable);
    AddLink(EventKey(0x7FFF, 301, 301, 0), &enable);
    Window::RegisterEvents();
}

void* PassesOn::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

TEST_F(ApplicationTest, CommandStateRequestInDefaultProcessingAsksTheParent) {
    EnablesThreeHundred owner;
    Window child(&owner, "child");
    // The receiver has no parent, so its own default processing has nobody to ask. The child
    // passed to it has the owner as parent; neither of those two needs an HWND for this.
    PassesOn receiver(&child);
    ASSERT_TRUE(receiver.Create());
    struct Case {
        UINT id;
        std::vector<std::string> asked;
        int handled;
    };
    // For 300 the log reads "own 0", then "owner 300" from inside the child's default processing,
    // then "other 0", and the request is handled. The owner does not bind 301, so there it stays
    // out of the log and the request remains unhandled.
    for (const Case& c : {Case{300, {"own 0", "owner 300", "other 0"}, 1}, Case{301, {"own 0", "other 0"}, 0}}) {
        events().clear();
        CommandEnabler enabler(c.id, receiver.GetHandle());
        EXPECT_EQ(receiver.SendMessage(0x7FFF, 0, reinterpret_cast<LPARAM>(&enabler)), 0);
        EXPECT_EQ(events(), c.asked) << c.id;
        EXPECT_EQ(enabler.handled, c.handled) << c.id;
    }
}

} // namespace
