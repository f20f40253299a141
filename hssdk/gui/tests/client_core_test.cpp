// The SDK's window client core against a stand-in window table that logs
// what the client asks of the host: the handle map's ownership and errors,
// event dispatch through the class tables, the final event, and the
// wrappers made for host handles.

#include "hssdk/Exceptions.h"
#include "hssdk/gui/Window.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

std::string calls;
void* parentAnswer = nullptr;

void* handleOf(uintptr_t value) { return reinterpret_cast<void*>(value); }

// Creation answers 0x1000 plus the id, so id 5 gives handle 0x1005, and id 0 plays a host that
// refuses. Entries not set here stay null.
hssdk::WindowServices makeTable() {
    hssdk::WindowServices table{};
    table.create = [](void*, int32_t id, const char*, int32_t, int32_t, int32_t, int32_t, uint32_t,
                      hssdk::WindowEventCallback, const char* className, const void*) -> void* {
        calls += std::string("create ") + className + " ";
        return id == 0 ? nullptr : handleOf(0x1000 + id);
    };
    table.defaultEvent = [](void*, uint64_t code, intptr_t) -> intptr_t {
        calls += "default " + std::to_string(code) + " ";
        // Distinct from the 0 that a void handler or an unregistered handle gives, so the result
        // alone shows that the default processing ran.
        return 77;
    };
    table.getParent = [](void*) { return parentAnswer; };
    return table;
}
const hssdk::WindowServices stand_in = makeTable();

struct Bound : ::testing::Test {
    void SetUp() override {
        hssdk::windowServices = &stand_in;
        calls.clear();
        parentAnswer = nullptr;
    }
    void TearDown() override { hssdk::windowServices = nullptr; }
};

// A class binding a few events, one of them twice, and counting its end.
class Probe : public hssdk::Window {
public:
    using hssdk::Window::Window;
    ~Probe() override { ++deleted; }

    // A table of its own keeps these links out of the one that plain windows use.
    hssdk::EventTable& getEventSupport() override {
        static hssdk::EventTable events;
        return events;
    }
    void registerEvents() override {
        // The class table keeps pointers to these links, so they are static and outlast the single
        // Probe whose first event registered them.
        static hssdk::LinkVoid<Probe> created(&Probe::onCreated);
        static hssdk::LinkVoid<Probe> createdAgain(&Probe::onCreatedAgain);
        static hssdk::LinkNotify<Probe> notify(&Probe::onNotify);
        static hssdk::LinkKey<Probe> key(&Probe::onKey);
        static hssdk::LinkFocus<Probe> focus(&Probe::onFocus);
        static hssdk::LinkVoid<Probe> final(&Probe::onFinal);
        static hssdk::LinkVoid<Probe> failing(&Probe::onFail);
        addLink(hssdk::kEventCreated, &created);
        // The second binding for the same code has no effect: the first one stays, and
        // "created-again" never reaches the log.
        addLink(hssdk::kEventCreated, &createdAgain);
        addLink(hssdk::kEventNotify, &notify);
        addLink(hssdk::kEventKeyDown, &key);
        addLink(hssdk::kEventFocusGained, &focus);
        addLink(hssdk::kEventFinal, &final);
        addLink(hssdk::kEventShow, &failing);
        ++registrations;
    }

    void onCreated() { calls += "created "; }
    void onCreatedAgain() { calls += "created-again "; }
    int onNotify(intptr_t) { return -1; }
    void onKey(int key, bool isChar) { calls += "key " + std::to_string(key) + (isChar ? " char " : " down "); }
    void onFocus(hssdk::Window* other) { focusedFrom = other; }
    // Logs whether the map still holds this window while its last handler runs.
    void onFinal() { calls += "final(" + std::string(hssdk::ObjectUtil::find(handle) == this ? "live" : "gone") + ") "; }
    void onFail() { throw std::runtime_error("handler failed"); }

    // Starts as neither null nor a real window, so a handler that was given null can be told from
    // one that did not run. It must not be dereferenced.
    hssdk::Window* focusedFrom = reinterpret_cast<hssdk::Window*>(1);
    static inline int deleted = 0;
    static inline int registrations = 0;
};

intptr_t deliver(void* handle, uint32_t code, intptr_t param = 0) {
    return hssdk::Window::eventCallback(handle, code, param);
}

TEST_F(Bound, TheMapOwnsWhatItTakesAndRefusesBadOrRepeatedHandles) {
    auto expectError = [](void* handle, hssdk::Object* object, const char* text) {
        try {
            hssdk::ObjectUtil::add(handle, object);
            ADD_FAILURE() << "no exception";
        } catch (const hssdk::ObjectUtilException& e) {
            EXPECT_STREQ(e.what(), text);
        }
    };
    Probe::deleted = 0;
    auto* first = new Probe(handleOf(0x10));
    // A refused add leaves the object with the caller, so the same pointer can be registered two
    // lines below.
    expectError(nullptr, first, "object util: invalid parameter");
    expectError(handleOf(0x10), nullptr, "object util: invalid parameter");
    hssdk::ObjectUtil::add(handleOf(0x10), first);
    // On the stack on purpose: if the refused add took ownership, it would delete an object that
    // was not made with new.
    Probe second(handleOf(0x10));
    expectError(handleOf(0x10), &second, "object util: handle already registered");
    EXPECT_EQ(hssdk::ObjectUtil::find(handleOf(0x10)), first);
    EXPECT_EQ(hssdk::ObjectUtil::find(nullptr), nullptr);
    hssdk::ObjectUtil::remove(handleOf(0x10));
    // Counted while the second Probe is still in scope, so the 1 is the registered one, deleted by
    // the removal.
    EXPECT_EQ(Probe::deleted, 1);
    EXPECT_EQ(hssdk::ObjectUtil::find(handleOf(0x10)), nullptr);
}

TEST_F(Bound, EventsReachTheFirstBindingOrTheHostsDefault) {
    auto* probe = new Probe(nullptr, 5, "", 0, 0, 10, 10, 0);
    // Copied out, because the final event deletes the probe and the handle is still needed to
    // check the map afterwards.
    void* handle = probe->getHandle();
    ASSERT_EQ(handle, handleOf(0x1005));
    EXPECT_EQ(calls, "create hssdk::Window ");
    calls.clear();

    // The count of 1 below needs this to be the first test in the process that gets an event
    // through to a Probe. The class table is static, so an earlier delivery would have filled it
    // and left the count at 0.
    Probe::registrations = 0;
    EXPECT_EQ(deliver(handle, hssdk::kEventCreated), 0);
    EXPECT_EQ(deliver(handle, hssdk::kEventPaint), 77);  // no binding: the host's default
    hssdk::KeyEventRecord key{'x', 1};
    // The parameter carries the record's address, so the record must live until the call returns.
    // 'x' is 120 and the flag 1 marks a character, hence "key 120 char".
    deliver(handle, hssdk::kEventKeyDown, reinterpret_cast<intptr_t>(&key));
    EXPECT_EQ(calls, "created default 3 key 120 char ");
    EXPECT_EQ(Probe::registrations, 1) << "the class table is built once";

    hssdk::NotifyEventRecord notify{0, 5, nullptr};
    // The handler's int of -1 comes back as its 32 bits without sign extension: 0xFFFFFFFF, which
    // a 64-bit intptr_t holds as 4294967295.
    EXPECT_EQ(deliver(handle, hssdk::kEventNotify, reinterpret_cast<intptr_t>(&notify)), intptr_t(0xFFFFFFFF));

    // The other window's registered client, or null for an unknown handle.
    deliver(handle, hssdk::kEventFocusGained, reinterpret_cast<intptr_t>(handle));
    EXPECT_EQ(probe->focusedFrom, probe);
    deliver(handle, hssdk::kEventFocusGained, reinterpret_cast<intptr_t>(handleOf(0x999)));
    EXPECT_EQ(probe->focusedFrom, nullptr);

    // A handler's exception ends the event with 0; the window lives on.
    EXPECT_EQ(deliver(handle, hssdk::kEventShow), 0);
    EXPECT_EQ(hssdk::ObjectUtil::find(handle), probe);

    Probe::deleted = 0;
    calls.clear();
    deliver(handle, hssdk::kEventFinal);
    // The handler still finds its window, and the deletion comes after it.
    EXPECT_EQ(calls, "final(live) ");
    EXPECT_EQ(Probe::deleted, 1);
    EXPECT_EQ(hssdk::ObjectUtil::find(handle), nullptr);
}

TEST_F(Bound, UnregisteredHandlesAndRefusedCreationsAnswerZeroAndOwnNothing) {
    Probe wrapped(handleOf(0x20));  // wraps without registering
    Probe::deleted = 0;
    // With no entry in the map the callback answers 0 before it looks for a link, so neither a
    // handler nor the host's default runs. For the final event this also means nothing is deleted,
    // which the stack object relies on.
    EXPECT_EQ(deliver(handleOf(0x20), hssdk::kEventCreated), 0);
    EXPECT_EQ(deliver(handleOf(0x20), hssdk::kEventFinal), 0);
    EXPECT_EQ(Probe::deleted, 0);
    EXPECT_EQ(calls, "");

    // A refused creation leaves the handle null and registers nothing, so this object too may live
    // on the stack.
    Probe refused(nullptr, 0, "", 0, 0, 1, 1, 0);  // the stand-in refuses id 0
    EXPECT_EQ(refused.getHandle(), nullptr);
    EXPECT_EQ(hssdk::ObjectUtil::find(nullptr), nullptr);
}

TEST_F(Bound, AParentGetsOneWrapperAndANonWindowRegistrationIsReported) {
    hssdk::Window child(handleOf(0x30));
    // A null answer from the host gives a null parent, and no wrapper is made for it.
    EXPECT_EQ(child.getParent(), nullptr);
    parentAnswer = handleOf(0x31);
    hssdk::Window* parent = child.getParent();
    ASSERT_NE(parent, nullptr);
    // The first call registered the wrapper under 0x31, so the second finds that one.
    EXPECT_EQ(child.getParent(), parent);
    EXPECT_EQ(parent->getHandle(), handleOf(0x31));
    // No final event is delivered for this handle, so the test releases the wrapper itself.
    hssdk::ObjectUtil::remove(handleOf(0x31));

    parentAnswer = handleOf(0x32);
    // A plain Object holds the handle, so the lookup finds something that is not a Window.
    // Wrapping then tries to register a second object, and the map's refusal comes out through
    // getParent.
    hssdk::ObjectUtil::add(handleOf(0x32), new hssdk::Object);
    EXPECT_THROW(child.getParent(), hssdk::ObjectUtilException);
    hssdk::ObjectUtil::remove(handleOf(0x32));
}

TEST_F(Bound, WithoutTheTableAClientCallRaisesTheServiceError) {
    hssdk::windowServices = nullptr;
    // Wrapping a handle does not touch the table, so the error first appears at the call to show.
    hssdk::Window window(handleOf(0x40));
    EXPECT_THROW(window.show(), hssdk::ServiceException);
}

// The expected common part takes the larger of the first two coordinates and the smaller of the
// last two. For {0, 0, 10, 10} and {20, 20, 30, 30} that is {20, 20, 10, 10}, whose end lies
// before its start and which counts as empty.
TEST(Rect, EmptinessAndIntersection) {
    struct Case {
        hssdk::Rect a, b;
        bool intersects;
        hssdk::Rect common;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {10, 0, 10, 10}},  // a shared edge
        {{0, 0, 10, 10}, {20, 20, 30, 30}, false, {20, 20, 10, 10}},  // not normalised
        {{0, 0, 10, 10}, {2, 2, 4, 4}, true, {2, 2, 4, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.intersects(c.b), c.intersects);
        // Asked both ways round, since the answer must not depend on which rectangle comes first.
        EXPECT_EQ(c.b.intersects(c.a), c.intersects);
        hssdk::Rect common = hssdk::Rect::intersect(c.a, c.b);
        EXPECT_EQ(common, c.common);
        // Ties the two answers together: the common part is empty exactly when the rectangles do
        // not intersect, and a shared edge counts as no intersection.
        EXPECT_EQ(common.isEmpty(), !c.intersects);
    }
}

} // namespace
