// Window operations: the child list and its walks, re-parenting, the
// stacking order kept over a re-creation, messages to every child HWND,
// the loss of focus offered to the ancestors, showing, accelerators by
// resource name and scroll ranges.

#include "ApplicationFixture.h"

#include "tyx/Gdi.h"
#include "tyx/Links.h"
#include "helioscribe/testing/TyxMessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tyx;
using tyx::testing::ApplicationTest;

namespace {

using Seen = std::vector<std::pair<UINT, WPARAM>>;

// Writes into a list owned by the test, because the window deletes the listener it holds and the
// record has to be readable afterwards.
class RecordingListener : public MessageListener {
public:
    explicit RecordingListener(Seen* seen) : seen_(seen) {}
    void OnMessage(UINT message, WPARAM wParam, LPARAM) override { seen_->push_back({message, wParam}); }

private:
    // Borrowed: the list must outlive the window that holds the listener.
    Seen* seen_;
};

// One matching entry is enough; order and repetition do not matter, so other messages in between
// do no harm.
bool saw(const Seen& seen, UINT message, WPARAM wParam) {
    for (const auto& [m, w] : seen)
        if (m == message && w == wParam)
            return true;
    return false;
}

// A parent whose members the member-pointer walks call.
class Collector : public Window {
public:
    // Neither style nor size matters, since the list tests never create an HWND for it.
    Collector() : Window(nullptr, "parent", 0, 0, 0, 0, 0, 0) {}
    // The walks hand data on untyped, so caller and member must agree on what it points to: here a
    // vector of strings, in IsNamed a C string.
    void Collect(Window* child, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(child->GetText()); }
    bool IsNamed(Window* child, void* data) { return std::string(child->GetText()) == static_cast<const char*>(data); }
};

TEST_F(ApplicationTest, ChildListOperations) {
    Collector parent;
    Collector empty;
    // Constructing a window with a parent puts it at the end of the parent's list, which gives the
    // order a, b, c without any HWND.
    Window a(&parent, "a");
    Window b(&parent, "b");
    Window c(&parent, "c");
    Window stranger(nullptr, "stranger", 0, 0, 0, 0, 0, 0);
    a.Attributes().id = 1;
    b.Attributes().id = 2;
    c.Attributes().id = 3;
    // A null child is ignored: the count below is still 3.
    parent.AddChild(nullptr);

    struct Case {
        const char* what;
        Window* got;
        Window* expected;
    };
    // An index past the end goes round: with three children 4 lands on 1, which is b, and -3 on 0,
    // which is a, whereas -1 finds nothing. PreviousSibling goes round too, from the first child
    // to the last. The casts to ChildTest hold because the parent really is a Collector.
    const Case windows[] = {
        {"FirstChild", parent.FirstChild(), &a},
        {"ChildAt(0)", parent.ChildAt(0), &a},
        {"ChildAt(2)", parent.ChildAt(2), &c},
        {"ChildAt(4) wraps", parent.ChildAt(4), &b},
        {"ChildAt(-3)", parent.ChildAt(-3), &a},
        {"ChildAt(-1)", parent.ChildAt(-1), nullptr},
        {"ChildAt(0) of none", empty.ChildAt(0), nullptr},
        {"FindChildById(3)", parent.FindChildById(3), &c},
        {"FindChildById(9)", parent.FindChildById(9), nullptr},
        {"FindChild(b)", parent.FindChild(static_cast<Window::ChildTest>(&Collector::IsNamed), const_cast<char*>("b")), &b},
        {"FindChild(z)", parent.FindChild(static_cast<Window::ChildTest>(&Collector::IsNamed), const_cast<char*>("z")), nullptr},
        {"a.PreviousSibling", a.PreviousSibling(), &c},
        {"b.PreviousSibling", b.PreviousSibling(), &a},
        {"stranger.PreviousSibling", stranger.PreviousSibling(), nullptr},
    };
    for (const Case& w : windows)
        EXPECT_EQ(w.got, w.expected) << w.what;

    const std::pair<const char*, std::pair<int, int>> counts[] = {
        {"ChildCount", {parent.ChildCount(), 3}},
        {"ChildCount of none", {empty.ChildCount(), 0}},
        {"IndexOfChild(a)", {parent.IndexOfChild(&a), 0}},
        {"IndexOfChild(c)", {parent.IndexOfChild(&c), 2}},
        {"IndexOfChild(stranger)", {parent.IndexOfChild(&stranger), -1}},
    };
    for (const auto& [what, values] : counts)
        EXPECT_EQ(values.first, values.second) << what;

    std::vector<std::string> names;
    parent.ForEachChild(static_cast<Window::ChildMember>(&Collector::Collect), &names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));

    // Each visited child leaves the list: the walk still ends after the last.
    names.clear();
    parent.ForEachChild(
        [](Window* child, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(child->GetText());
            // This takes the child out of the list being walked, so the walk cannot rely on the
            // visited child's place in the list once the callback has returned.
            child->SetParent(nullptr);
        },
        &names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(parent.ChildCount(), 0);
    EXPECT_EQ(a.GetParent(), nullptr);
}

TEST_F(ApplicationTest, ReparentingMovesTheHwndOnlyToAParentWithOne) {
    Window first(nullptr, "first", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 100);
    Window second(nullptr, "second", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 100);
    ASSERT_TRUE(first.Create());
    ASSERT_TRUE(second.Create());
    Window child(&first, "child", WS_CHILD, 0, 0, 0, 10, 10);
    ASSERT_TRUE(child.Create());

    // Both parents have an HWND here, so the object and its HWND move together.
    child.SetParent(&second);
    EXPECT_EQ(::GetParent(child.GetHandle()), second.GetHandle());
    EXPECT_EQ(first.ChildCount(), 0);
    EXPECT_EQ(second.FirstChild(), &child);

    child.SetParent(nullptr);  // the object leaves; the HWND stays where it is
    EXPECT_EQ(second.ChildCount(), 0);
    EXPECT_EQ(::GetParent(child.GetHandle()), second.GetHandle());

    Window unmade(nullptr, "unmade", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 100);
    // The object joins the new parent, but with no HWND there to move to, the child's HWND stays
    // under second.
    child.SetParent(&unmade);
    EXPECT_EQ(::GetParent(child.GetHandle()), second.GetHandle());
    // This also takes the child away from unmade, which was declared later and is therefore
    // destroyed before it.
    child.SetParent(&first);
    EXPECT_EQ(::GetParent(child.GetHandle()), first.GetHandle());
}

// Lists the children by their place on the screen and not in the object list: GW_CHILD gives the
// topmost one and GW_HWNDNEXT the one beneath. HWNDs without a Window object are passed over.
std::vector<std::string> topToBottom(HWND parent) {
    std::vector<std::string> texts;
    for (HWND hwnd = GetWindow(parent, GW_CHILD); hwnd; hwnd = GetWindow(hwnd, GW_HWNDNEXT))
        if (Window* window = windowFromHandle(hwnd))
            texts.push_back(window->GetText());
    return texts;
}

TEST_F(ApplicationTest, RecordedStackingOrderComesBackWithTheChildren) {
    Window parent(nullptr, "parent", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 100);
    Window a(&parent, "a");
    Window b(&parent, "b");
    Window c(&parent, "c");
    ASSERT_TRUE(parent.Create());
    // The children were not created one by one; creating the parent gave them their HWNDs.
    ASSERT_NE(c.GetHandle(), nullptr);
    // c goes to the top, then b above it, and a to the bottom. The result b, c, a differs from the
    // order of construction, so a re-creation that forgot the record would show.
    SetWindowPos(c.GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(b.GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(a.GetHandle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_EQ(topToBottom(parent.GetHandle()), (std::vector<std::string>{"b", "c", "a"}));

    // The numbers run from the bottom of the stack upwards: a gets 1, c gets 2 and b gets 3.
    parent.RecordChildOrder();
    EXPECT_EQ(a.GetCreationOrder(), 1u);
    EXPECT_EQ(c.GetCreationOrder(), 2u);
    EXPECT_EQ(b.GetCreationOrder(), 3u);

    // Only the HWNDs go. The objects stay with their recorded numbers, from which the next Create
    // restores the stack.
    parent.Destroy();
    EXPECT_EQ(b.GetHandle(), nullptr);
    ASSERT_TRUE(parent.Create());
    EXPECT_EQ(topToBottom(parent.GetHandle()), (std::vector<std::string>{"b", "c", "a"}));
}

// Refuses the colour change with a framework exception.
class ColourRefuser : public Window {
    TYX_DISPATCH_CLASS(ColourRefuser)
public:
    explicit ColourRefuser(Window* parent) : Window(parent, "refuser", WS_CHILD, 0, 0, 0, 10, 10) {}
    void OnColours() { throw XTyx("colours refused"); }
};

TYX_DISPATCH_TOKEN(ColourRefuser)

void ColourRefuser::RegisterEvents() {
    // AddLink receives the address, so the link has to outlive this call. It holds a member
    // pointer and no object, so all instances can share it.
    static LinkVoid<ColourRefuser> colours(&ColourRefuser::OnColours);
    AddLink(WM_SYSCOLORCHANGE, &colours);
    Window::RegisterEvents();
}

// The own token gives this as a ColourRefuser; other tokens are passed up to the base class. The
// result is a void pointer, so each level has to answer with its own type.
void* ColourRefuser::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

TEST_F(ApplicationTest, ColourAndPaletteChangesReachEveryChild) {
    Seen first, second;  // outlive the windows, whose listeners are told to the end
    Window parent(nullptr, "parent", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 100);
    Window one(&parent, "one", WS_CHILD, 0, 0, 0, 10, 10);
    Window two(&parent, "two", WS_CHILD, 0, 0, 0, 10, 10);
    ASSERT_TRUE(parent.Create());
    ASSERT_TRUE(one.Create());
    ASSERT_TRUE(two.Create());
    // The window takes over the listener made with new and deletes it in the end.
    one.SetListener(new RecordingListener(&first));
    two.SetListener(new RecordingListener(&second));
    HWND changer = parent.GetHandle();

    // The message goes to the parent alone, so what the two lists hold was passed on by it. The
    // second message also shows that its wParam arrives unchanged.
    parent.SendMessage(WM_SYSCOLORCHANGE, 0, 0);
    parent.SendMessage(WM_PALETTECHANGED, reinterpret_cast<WPARAM>(changer), 0);
    for (const Seen* seen : {&first, &second}) {
        EXPECT_TRUE(saw(*seen, WM_SYSCOLORCHANGE, 0));
        EXPECT_TRUE(saw(*seen, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(changer)));
    }

    // A child's exception ends the round and surfaces at the sender.
    ColourRefuser refuser(&parent);
    ASSERT_TRUE(refuser.Create());
    // At the top of the stack the refuser is reached first. Further down, the others would already
    // have had the message and the lists checked below would not be empty.
    SetWindowPos(refuser.GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Both lists still hold the messages of the first round, which would spoil the check for
    // emptiness.
    first.clear();
    second.clear();
    try {
        parent.SendMessage(WM_SYSCOLORCHANGE, 0, 0);
        ADD_FAILURE() << "no exception";
    } catch (const XTyx& exception) {
        EXPECT_STREQ(exception.Text(), "colours refused");
    }
    // Nothing was passed on after the exception.
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(second.empty());
}

// Records the loss of focus offered by a descendant and may take it.
class FocusAncestor : public Window {
public:
    // Without a parent it becomes a top-level window, otherwise a child, so one class serves for
    // both ancestors.
    FocusAncestor(Window* parent, const char* text, std::vector<std::string>* log)
        : Window(parent, text, parent ? WS_CHILD : WS_OVERLAPPEDWINDOW, 0, 0, 0, 50, 50), log(log) {}
    // Returning true takes the loss of focus and ends the offering; false lets it go on to the
    // next ancestor. The text logged also shows whether both HWNDs arrived as they were sent.
    bool ChildKillFocus(HWND losing, HWND receiving) override {
        log->push_back(std::string(GetText()) + (windowFromHandle(losing) ? " from child" : " from ?") +
                       (receiving == reinterpret_cast<HWND>(0x1234) ? " to 1234" : " to ?"));
        return takes;
    }
    std::vector<std::string>* log;
    bool takes = false;
};

TEST_F(ApplicationTest, LossOfFocusOfferedToTheAncestorsNearestFirst) {
    std::vector<std::string> log;
    FocusAncestor top(nullptr, "top", &log);
    FocusAncestor middle(&top, "middle", &log);
    Window child(&middle, "child", WS_CHILD, 0, 0, 0, 10, 10);
    // Parents come first, because a child's HWND needs that of its parent.
    ASSERT_TRUE(top.Create());
    ASSERT_TRUE(middle.Create());
    ASSERT_TRUE(child.Create());
    struct Case {
        bool middleTakes;
        std::vector<std::string> offered;
    };
    // When middle declines, top is asked after it; when middle takes it, top hears nothing.
    for (const Case& c : {Case{false, {"middle from child to 1234", "top from child to 1234"}},
                          Case{true, {"middle from child to 1234"}}}) {
        log.clear();
        middle.takes = c.middleTakes;
        // The message is sent by hand, so no real focus has to move. Its wParam is the HWND
        // receiving the focus, here a made-up value that is merely passed through and compared.
        child.SendMessage(WM_KILLFOCUS, 0x1234, 0);
        EXPECT_EQ(log, c.offered) << c.middleTakes;
    }
}

// Keeps itself from being minimised, as a frame may.
class StaysUp : public Window {
    TYX_DISPATCH_CLASS(StaysUp)
public:
    StaysUp() : Window(nullptr, "stays up", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 100) {}
    // Counts the request and does nothing else, so the window keeps its state.
    void OnMinimise() { ++minimiseAsked; }
    int minimiseAsked = 0;
};

TYX_DISPATCH_TOKEN(StaysUp)

void StaysUp::RegisterEvents() {
    static LinkVoid<StaysUp> minimise(&StaysUp::OnMinimise);
    // The key combines the message with the command, so this handler is tied to SC_MINIMIZE and
    // not to system commands in general.
    AddLink(EventKey(WM_SYSCOMMAND, SC_MINIMIZE, SC_MINIMIZE, 0), &minimise);
    Window::RegisterEvents();
}

void* StaysUp::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Window::CastTo(token); }

TEST_F(ApplicationTest, ShowMinimisesThroughTheOwnProcedureAndNotifySends) {
    Seen seen;
    StaysUp window;
    // Without an HWND there is nothing to show, and the answer is false.
    EXPECT_FALSE(window.Show(SW_SHOW));
    ASSERT_TRUE(window.Create());
    // Minimising arrives as a system command at the window's own procedure, where OnMinimise
    // replaces the usual handling. Show still answers true, although the window does not become an
    // icon.
    EXPECT_TRUE(window.Show(SW_MINIMIZE));
    EXPECT_EQ(window.minimiseAsked, 1);
    EXPECT_FALSE(IsIconic(window.GetHandle()));

    window.SetListener(new RecordingListener(&seen));
    EXPECT_TRUE(window.SendNotifyMessage(WM_APP + 3, 17, 0));  // same thread: handled before it returns
    EXPECT_TRUE(saw(seen, WM_APP + 3, 17));
}

TEST_F(ApplicationTest, AcceleratorsByResourceNameAndScrollRanges) {
    // The module is declared outside the loop, so it outlives the windows that take their
    // resources from it.
    Module resources("tyx_test_resources.dll", true);
    struct Case {
        const char* name;
        WORD key;
        WORD command;
    };
    // A resource is named either by text or by a number carried in the pointer, as 101 is here;
    // such a pointer must not be read as a string.
    for (const Case& c : {Case{"EDITKEYS", 'Y', 100}, Case{reinterpret_cast<const char*>(101), 'X', 24310}}) {
        Window window(nullptr, "keys", WS_OVERLAPPEDWINDOW | WS_VSCROLL, 0, 0, 0, 100, 100, nullptr, &resources);
        // The name has to be in place before Create, after which the loaded table is expected.
        window.Attributes().accelerators = c.name;
        ASSERT_TRUE(window.Create());
        ASSERT_NE(window.GetAccelerators(), nullptr);
        ACCEL entry{};
        // There is room for one entry, and the returned count of 1 shows that it was filled.
        ASSERT_EQ(CopyAcceleratorTableW(window.GetAccelerators(), &entry, 1), 1);
        EXPECT_EQ(entry.key, c.key);
        EXPECT_EQ(entry.cmd, c.command);

        // The range belongs to the window's own vertical bar, which exists because WS_VSCROLL is
        // in its style.
        window.SetScrollRange(SB_VERT, 5, 60, false);
        // Starting from -1 shows that both values were really written.
        int min = -1, max = -1;
        window.GetScrollRange(SB_VERT, &min, &max);
        EXPECT_EQ(min, 5);
        EXPECT_EQ(max, 60);
        EXPECT_TRUE(window.EnableScrollBar(SB_VERT, ESB_DISABLE_BOTH));
    }
}

} // namespace

namespace {

// Counts the thread's WM_APP + 8 messages it is told about.
class ThreadCounter : public Window {
public:
    // The message pointer is tested before it is used, and other messages are left uncounted.
    LRESULT OnThreadMessage(int, WPARAM, MSG* msg) override {
        if (msg && msg->message == WM_APP + 8)
            ++told;
        return 0;
    }
    int told = 0;
};

// The listener is told when a message is taken from the queue, so posting alone is not enough. The
// filter fetches just this message and leaves others in the queue where they are.
void postAndFetch() {
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 8, 0, 0);
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_APP + 8, WM_APP + 8, PM_REMOVE);
}

TEST_F(ApplicationTest, ThreadListenerHeldOnceAndUnhookedWithTheLast) {
    ThreadCounter counter;
    EXPECT_TRUE(Window::AddMessageListener(&counter));
    // The second registration succeeds but adds nothing: one message is told once, and one removal
    // is enough.
    EXPECT_TRUE(Window::AddMessageListener(&counter));
    postAndFetch();
    EXPECT_EQ(counter.told, 1);
    EXPECT_TRUE(Window::RemoveMessageListener(&counter));  // the only one: the hook goes
    postAndFetch();
    EXPECT_EQ(counter.told, 1);
}

} // namespace

namespace {

// Refuses every WM_APP + 9 the thread takes from its queue.
class RefusingListener : public Window {
public:
    RefusingListener() : Window(nullptr, "listener", WS_OVERLAPPEDWINDOW, 0, 0, 0, 10, 10) {}
    // Throws in the middle of the system's hook call, which a C++ exception must not unwind
    // through.
    LRESULT OnThreadMessage(int, WPARAM, MSG* msg) override {
        if (msg && msg->message == WM_APP + 9)
            throw XTyx("listener refuses");
        return 0;
    }
};

TEST_F(ApplicationTest, ListenerExceptionIsParkedNotUnwoundThroughTheHook) {
    Window target(nullptr, "target", WS_OVERLAPPEDWINDOW, 0, 0, 0, 50, 50);
    ASSERT_TRUE(target.Create());
    RefusingListener listener;
    Window::AddMessageListener(&listener);
    // The message is posted and not sent, so that the pump takes it from the queue and the
    // listener gets to see it.
    PostMessageW(target.GetHandle(), WM_APP + 9, 0, 0);
    try {
        // The exception is kept until the hook has returned and then leaves PumpMessages, which
        // also ends the pump.
        app().PumpMessages();
        ADD_FAILURE() << "no exception";
    } catch (const XTyx& exception) {
        EXPECT_STREQ(exception.Text(), "listener refuses");
    }
    // The listener is a local object, so it has to be taken off the list before it is destroyed.
    Window::RemoveMessageListener(&listener);
}

} // namespace

namespace {

std::wstring hwndText(HWND hwnd) {
    // Zeroed, so a failed read gives an empty string. Up to 63 characters fit, enough for the
    // texts used here.
    wchar_t text[64]{};
    GetWindowTextW(hwnd, text, 64);
    return text;
}

TEST_F(ApplicationTest, TextCopyAndTheHwndsText) {
    Window unmade(nullptr, "kept", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 100);
    // With no HWND, a null text empties the object's copy, and GetText returns an empty string and
    // not null.
    unmade.SetText(nullptr);
    EXPECT_STREQ(unmade.GetText(), "");

    Window window(nullptr, "first", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 100);
    ASSERT_TRUE(window.Create());
    HWND hwnd = window.GetHandle();
    struct Case {
        const char* what;
        void (Window::*set)(const char*);
        const char* text;
        const wchar_t* hwndText;
    };
    // The cases run in order on one window, so the text can carry over: a null given to SetText
    // leaves the HWND's text from the case before, whereas a null given to SetWindowText empties
    // it.
    for (const Case& c : {Case{"SetText", &Window::SetText, "h\xC3\xA9llo", L"h\u00E9llo"},
                          Case{"SetText null", &Window::SetText, nullptr, L"h\u00E9llo"},
                          Case{"SetText empty", &Window::SetText, "", L""},
                          Case{"SetWindowText", &Window::SetWindowText, "second", L"second"},
                          Case{"SetWindowText null", &Window::SetWindowText, nullptr, L""}}) {
        (window.*c.set)(c.text);
        EXPECT_EQ(hwndText(hwnd), c.hwndText) << c.what;
    }

    // The copy follows the HWND's text, also when something else set it,
    // and stays put while the text does not change.
    SetWindowTextW(hwnd, L"from outside");
    const char* text = window.GetText();
    EXPECT_STREQ(text, "from outside");
    EXPECT_EQ(window.GetTitle(), text);

    // For a child window the menu argument carries the identifier, here 7. The control has no
    // Window object, so GetItemText has to find it by that number; for 8, which does not exist, it
    // gives an empty string.
    HWND item = CreateWindowExW(0, L"STATIC", L"item text", WS_CHILD, 0, 0, 10, 10, hwnd,
                                reinterpret_cast<HMENU>(7), GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(window.GetItemText(7).CStr(), "item text");
    EXPECT_STREQ(window.GetItemText(8).CStr(), "");
}

TEST_F(ApplicationTest, ParentsOwnersAndTheTopLevelWindow) {
    Window top(nullptr, "top", WS_OVERLAPPEDWINDOW, 0, 0, 0, 100, 100);
    Window child(&top, "child", WS_CHILD, 0, 0, 0, 10, 10);
    Window grandchild(&child, "grandchild", WS_CHILD, 0, 0, 0, 5, 5);
    // A pop-up is not a child: the parent passed here becomes its owner.
    Window owned(&top, "owned", WS_POPUP, 0, 0, 0, 10, 10);
    for (Window* window : {&top, &child, &grandchild, &owned})
        ASSERT_TRUE(window->Create());
    HWND t = top.GetHandle(), c = child.GetHandle(), g = grandchild.GetHandle(), o = owned.GetHandle();
    // Destroyed at once, this leaves a handle that no longer names a window.
    HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);

    EXPECT_EQ(Window::GetParentOrOwner(g), c);
    EXPECT_EQ(Window::GetParentOrOwner(o), t);  // a pop-up's owner
    struct Case {
        HWND parent;
        HWND child;
        bool expected;
    };
    // A window counts as its own child, and the search climbs through parents and owners alike: g
    // leads to c and then t, and o leads to its owner t but not to c. The destroyed handle is
    // refused even against itself.
    for (const Case& k : {Case{t, t, true}, Case{t, g, true}, Case{c, g, true}, Case{t, o, true},
                          Case{g, t, false}, Case{c, o, false}, Case{t, gone, false}, Case{gone, gone, false}})
        EXPECT_EQ(Window::IsChildOf(k.parent, k.child), k.expected) << k.parent << " " << k.child;

    for (Window* window : {&top, &child, &grandchild, &owned})
        EXPECT_EQ(window->GetTopLevelWindow(), &top) << window->GetText();
    // The top-level window is looked up through the HWND, so an object without one gets null.
    Window unmade(nullptr, "unmade", WS_OVERLAPPEDWINDOW, 0, 0, 0, 10, 10);
    EXPECT_EQ(unmade.GetTopLevelWindow(), nullptr);
}

TEST_F(ApplicationTest, GeometryRegionsFontIconAndBoxes) {
    Window window(nullptr, "geometry", WS_OVERLAPPEDWINDOW, 0, 3, 4, 200, 100);
    ASSERT_TRUE(window.Create());
    HWND hwnd = window.GetHandle();
    // Replaces the position 3, 4 and keeps the size: on a screen 1024 wide, the left edge would be
    // (1024 - 200) / 2 = 412.
    window.CenterOnScreen();
    RECT placed = Window::GetWindowRect(hwnd);
    EXPECT_EQ(placed.left, (GetSystemMetrics(SM_CXSCREEN) - 200) / 2);
    EXPECT_EQ(placed.top, (GetSystemMetrics(SM_CYSCREEN) - 100) / 2);
    EXPECT_EQ(placed.right - placed.left, 200);
    RECT none = Window::GetClientRect(nullptr);
    EXPECT_EQ((std::vector<LONG>{none.left, none.top, none.right, none.bottom}), (std::vector<LONG>{0, 0, 0, 0}));

    // An invalidated region is the update region until a redraw validates it.
    ShowWindow(hwnd, SW_SHOWNA);
    // Showing the window may leave areas waiting to be painted. They are validated first, so that
    // the update region read below is exactly the rectangle invalidated here.
    window.Redraw(nullptr, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
    Region invalid(RECT{10, 10, 30, 20});
    EXPECT_TRUE(window.InvalidateRegion(invalid.GetRegion(), false));
    Region update;
    // SIMPLEREGION means a single rectangle; the box read next shows that it is the right one.
    EXPECT_EQ(window.GetUpdateRegion(update, false), SIMPLEREGION);
    RECT box{};
    GetRgnBox(update.GetRegion(), &box);
    EXPECT_EQ((std::vector<LONG>{box.left, box.top, box.right, box.bottom}), (std::vector<LONG>{10, 10, 30, 20}));
    EXPECT_TRUE(window.Redraw(nullptr, nullptr, RDW_VALIDATE));
    EXPECT_EQ(window.GetUpdateRegion(update, false), NULLREGION);

    // Font through the window's own procedure (an edit keeps it), icons from
    // the default procedure.
    struct EditClass : Window {
        using Window::Window;
        // The HWND is made from the system's edit class, which remembers the font it is sent.
        const wchar_t* GetClassName() const override { return L"EDIT"; }
    } control(nullptr, "", WS_POPUP, 0, 0, 0, 50, 20);
    ASSERT_TRUE(control.Create());
    auto font = static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
    control.SetFont(font, false);
    EXPECT_EQ(control.GetFont(), font);
    HICON icon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_WARNING));
    // Sets the small icon alone, so asking for the large one must give null and not fall back to
    // this one.
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    EXPECT_EQ(window.GetIcon(true), icon);
    EXPECT_EQ(window.GetIcon(false), nullptr);

    // Has to exist before the call: it stands in for the real box, answers IDNO and records the
    // request, so the test does not wait for a user.
    helioscribe::testing::TyxMessageBoxRecorder answers(IDNO);
    EXPECT_EQ(window.MessageBox("Sure?", "Asking \xE2\x82\xAC", MB_YESNO), IDNO);
    ASSERT_EQ(answers.Boxes().size(), 1u);
    EXPECT_EQ(answers.Boxes()[0].owner, hwnd);
    EXPECT_EQ(answers.Boxes()[0].text, L"Sure?");
    // The caption came in as UTF-8 and reaches the box as UTF-16: three bytes have become one euro
    // sign.
    EXPECT_EQ(answers.Boxes()[0].caption, L"Asking \u20AC");
    EXPECT_EQ(answers.Boxes()[0].type, UINT(MB_YESNO));
}

class DeletionCounter : public MessageListener {
public:
    explicit DeletionCounter(int* deleted) : deleted_(deleted) {}
    // Counts through a pointer to the test's variable, which is still there when the listener is
    // gone.
    ~DeletionCounter() override { ++*deleted_; }
    void OnMessage(UINT, WPARAM, LPARAM) override {}

private:
    int* deleted_;
};

TEST_F(ApplicationTest, OneListenerAtATime) {
    int deleted = 0;
    auto* first = new DeletionCounter(&deleted);
    auto* second = new DeletionCounter(&deleted);
    {
        // The inner block ends the window's life before the count is checked, which shows what its
        // destructor does with the listener.
        Window window(nullptr, "listened", WS_OVERLAPPEDWINDOW, 0, 0, 0, 10, 10);
        EXPECT_TRUE(window.SetListener(first));
        // A refused listener remains the caller's; that is why the same object can be offered
        // again below.
        EXPECT_FALSE(window.SetListener(second));  // not taken
        EXPECT_TRUE(window.ClearListener());
        EXPECT_EQ(deleted, 0);  // forgotten, not deleted
        EXPECT_TRUE(window.SetListener(second));
    }
    EXPECT_EQ(deleted, 1);  // the window deleted the one it held
    // ClearListener handed the first listener back to the test, so it is deleted here; the second
    // went with the window.
    delete first;
}

} // namespace
