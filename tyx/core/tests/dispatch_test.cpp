// Message tables: precedence of subclass bindings, keyed and range lookups,
// the fallback to the message map, class tokens, and a table built once
// when two threads look up at the same time.

#include "tyx/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tyx;

namespace {

// A Link kind for the tests: calls a member LRESULT (C::*)(WPARAM, LPARAM).
template <typename C>
class TestLink : public LinkT<C> {
public:
    using Handler = LRESULT (C::*)(WPARAM, LPARAM);
    explicit TestLink(Handler handler) : handler_(handler) {}
    // The link stores a member pointer and no object: LinkT<C>::Target turns the Dispatch pointer
    // into a C, and both parameters go on unchanged. So one static link can serve all objects of a
    // class.
    LRESULT Call(Dispatch* target, WPARAM wParam, LPARAM lParam) override {
        return (LinkT<C>::Target(target)->*handler_)(wParam, lParam);
    }

private:
    Handler handler_;
};

class Base : public Dispatch {
    TYX_DISPATCH_CLASS(Base)
public:
    LRESULT OnPaintBase(WPARAM, LPARAM) { return 1; }
    LRESULT OnCommandAny(WPARAM, LPARAM) { return 2; }
    LRESULT OnExitBase(WPARAM, LPARAM) { return 3; }
};

TYX_DISPATCH_TOKEN(Base)

void Base::RegisterEvents() {
    // AddLink gets addresses, so the links are static: they have to outlive this call for as long
    // as a lookup may reach them.
    static TestLink<Base> paint(&Base::OnPaintBase);
    static TestLink<Base> command(&Base::OnCommandAny);
    static TestLink<Base> exit(&Base::OnExitBase);
    AddLink(WM_PAINT, &paint);
    AddLink(WM_COMMAND, &command);
    // First and last id are both 24310 and the code is 0, so this key covers one command with one
    // code. The same id with code 1 ends at the plain WM_COMMAND link above.
    AddLink(EventKey(WM_COMMAND, 24310, 24310, 0), &exit);
}

void* Base::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : nullptr; }

class Derived : public Base {
    TYX_DISPATCH_CLASS(Derived)
public:
    LRESULT OnPaintDerived(WPARAM, LPARAM) { return 10; }
    LRESULT OnGridClick(WPARAM, LPARAM) { return 11; }
    LRESULT OnGridEdit(WPARAM, LPARAM) { return 12; }
    LRESULT OnNotifySeven(WPARAM, LPARAM) { return 13; }
};

TYX_DISPATCH_TOKEN(Derived)

void Derived::RegisterEvents() {
    static TestLink<Derived> paint(&Derived::OnPaintDerived);
    static TestLink<Derived> click(&Derived::OnGridClick);
    static TestLink<Derived> edit(&Derived::OnGridEdit);
    static TestLink<Derived> seven(&Derived::OnNotifySeven);
    // The own links go in before Base adds its links: both classes bind WM_PAINT, and LookupCases
    // expects 10 from this class, not 1 from Base.
    AddLink(WM_PAINT, &paint);
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, -101), &click);
    AddLink(EventKey(WM_NOTIFY, 0, 0xFFFF, -108), &edit);
    AddLink(EventKey(WM_NOTIFY, 7, 7, -102), &seven);
    // The results 2 and 3 that LookupCases expects for commands to a Derived object come from the
    // links added here.
    Base::RegisterEvents();
}

// Compares the own token first and then asks Base, so a Derived object answers to both tokens, and
// an unknown token ends as null in Base::CastTo.
void* Derived::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : Base::CastTo(token); }

// The header can live on the stack because DispatchEvent is called while it is in scope. A
// negative code is stored as unsigned: -101 becomes 4294967195.
DispatchResult notify(Dispatch& target, UINT_PTR id, int code) {
    NMHDR header{nullptr, id, UINT(code)};
    return target.DispatchEvent(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&header));
}

} // namespace

TEST(Dispatch, LookupCases) {
    Derived derived;
    Base base;
    struct Case {
        const char* what;
        Dispatch* target;
        UINT message;
        WPARAM wParam;
        int notifyCode;  // WM_NOTIFY only
        DispatchResult expected;
    };
    // MAKEWPARAM puts the id in the low word and the code in the high word, so the two command
    // rows differ in the code alone. An expected {0, 0} means that no link was called.
    const Case cases[] = {
        {"subclass binding hides the base's", &derived, WM_PAINT, 0, 0, {1, 10}},
        {"a base object uses the base's own table", &base, WM_PAINT, 0, 0, {1, 1}},
        {"command 24310 code 0 finds the keyed binding", &derived, WM_COMMAND, MAKEWPARAM(24310, 0), 0, {1, 3}},
        {"command 24310 code 1 falls back to the message map", &derived, WM_COMMAND, MAKEWPARAM(24310, 1), 0, {1, 2}},
        {"notify id 7 code -101 hits the range", &derived, WM_NOTIFY, 7, -101, {1, 11}},
        {"notify id 0xFFFF code -108 hits the range", &derived, WM_NOTIFY, 0xFFFF, -108, {1, 12}},
        {"notify id 7 code -102 misses the ranges, finds the key", &derived, WM_NOTIFY, 7, -102, {1, 13}},
        {"notify id 8 code -102: no key, no message entry", &derived, WM_NOTIFY, 8, -102, {0, 0}},
        {"no key form and no entry", &derived, WM_SIZE, 0, 0, {0, 0}},
        {"keyed system command without entry", &derived, WM_SYSCOMMAND, SC_CLOSE, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DispatchResult result = c.message == WM_NOTIFY ? notify(*c.target, c.wParam, c.notifyCode)
                                                       : c.target->DispatchEvent(c.message, c.wParam, 0);
        EXPECT_EQ(result.handled, c.expected.handled);
        EXPECT_EQ(result.result, c.expected.result);
    }
}

TEST(Dispatch, KeysStoreNegativeCodesAsUnsigned32) {
    // 4294967296 - 108 = 4294967188: the signed and the unsigned spelling have to give the same
    // stored code, or a key made from one would miss a binding made from the other.
    EXPECT_EQ(EventKey(WM_NOTIFY, 0, 0xFFFF, -108).code, 4294967188u);
    EXPECT_EQ(EventKey(WM_NOTIFY, 0, 0xFFFF, 4294967188u).code, 4294967188u);
    Derived derived;
    // The Find calls below are made directly, with no DispatchEvent before them, so the table is
    // built here first.
    derived.EnsureEvents();
    // The key asks for id 3 alone while the binding covers 0 to 0xFFFF: a lookup succeeds when the
    // bound range contains the id, not just on equal keys.
    EXPECT_NE(derived.FindLink(EventKey(WM_NOTIFY, 3, 3, 4294967188u)), nullptr);
    EXPECT_EQ(derived.FindCommandLink(24310, 0), derived.FindLink(WM_COMMAND, MAKEWPARAM(24310, 0), 0));
    // Derived does have a plain WM_COMMAND link, but FindCommandLink does not fall back to it:
    // null means that no key fits.
    EXPECT_EQ(derived.FindCommandLink(24311, 0), nullptr);
}

TEST(Dispatch, TokensAreGivenBeforeAnyTableIsBuilt) {
    EXPECT_NE(Base::ClassToken(), 0u);
    EXPECT_NE(Derived::ClassToken(), 0u);
    EXPECT_NE(Base::ClassToken(), Derived::ClassToken());
    Derived derived;
    Base base;
    // 0 equals no class's token, as the checks above show, so it passes through the whole CastTo
    // chain and gives null.
    EXPECT_EQ(derived.CastTo(0), nullptr);
    EXPECT_EQ(base.CastTo(0), nullptr);
    EXPECT_EQ(derived.CastTo(Base::ClassToken()), static_cast<Base*>(&derived));
    EXPECT_EQ(base.CastTo(Derived::ClassToken()), nullptr);
    EXPECT_EQ(Link::Cast(nullptr, Base::ClassToken()), nullptr);
}

namespace {

// A class whose table build waits for a second thread to be looking up too.
std::atomic<int> slowBuilds{0};
// Set by the test before its threads start, and signalled from Slow::RegisterEvents once a build
// is under way.
HANDLE buildEntered = nullptr;

class Slow : public Dispatch {
    TYX_DISPATCH_CLASS(Slow)
public:
    LRESULT OnTimer(WPARAM, LPARAM) { return 5; }
};

TYX_DISPATCH_TOKEN(Slow)

void Slow::RegisterEvents() {
    // Count, signal, then sleep: the signal lets the test start the second thread, and the sleep
    // keeps the table without its link while that thread looks up.
    slowBuilds.fetch_add(1);
    SetEvent(buildEntered);
    Sleep(100);  // the other thread reaches the lookup meanwhile
    static TestLink<Slow> timer(&Slow::OnTimer);
    AddLink(WM_TIMER, &timer);
}

void* Slow::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : nullptr; }

} // namespace

// This has to be the first use of Slow in the process: with a table already built, RegisterEvents
// would not run again and buildEntered would not be signalled.
TEST(Dispatch, TwoThreadsOnAnUnbuiltClassBuildItOnce) {
    buildEntered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Slow first, second;
    DispatchResult a{}, b{};
    std::thread builder([&] { a = first.DispatchEvent(WM_TIMER, 0, 0); });
    ASSERT_EQ(WaitForSingleObject(buildEntered, 60000), WAIT_OBJECT_0);
    std::thread reader([&] { b = second.DispatchEvent(WM_TIMER, 0, 0); });
    // Both joins come before the event is closed and before a and b are read, as each thread
    // writes one of them.
    builder.join();
    reader.join();
    CloseHandle(buildEntered);
    // A count of 2 would mean that the reader started a build of its own. The two results of 5
    // show that it also waited for the finished table instead of searching an empty one.
    EXPECT_EQ(slowBuilds.load(), 1);
    EXPECT_EQ(a.result, 5);
    EXPECT_EQ(b.result, 5);
}
