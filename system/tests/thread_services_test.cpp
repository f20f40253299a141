/*
 * Calls the mutex, condition variable and thread tables through untyped pointers and checks their
 * result codes: waits and joins give 0 when done, 1 on a timeout and -1 on an interrupt. A thread
 * is created from a Body and two callbacks, one that runs it and one that tells when its argument
 * is let go. Events put the threads in order in place of sleeps. The bodies and events are locals
 * of the tests, so a thread has to be finished with them before its test returns.
 */
#include "helioscribe/system/ThreadServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "ThreadTestSupport.h"
#include "helioscribe/system/Mutex.h"
#include "helioscribe/system/NamingService.h"

using namespace helioscribe::system;
using helioscribe::testing::Event;
using helioscribe::testing::generousMs;

namespace {

// Stands for a thread other than the caller: tryLock with this id succeeds just when the mutex is
// free, while the holder's own id would not tell the two apart.
constexpr uint32_t strangerId = 0x7ffffff1;

const hssdk::MutexServices& mutexes = mutexServices();
const hssdk::ConditionVariableServices& conditions = conditionVariableServices();
const hssdk::ThreadBaseServices& threads = threadBaseServices();

// A thread body for the table: the argument is a function object.
struct Body {
    std::function<void()> run;
    Event released;
};
const hssdk::ThreadCallbacks bodyCallbacks = {
    [](void* a) { static_cast<Body*>(a)->run(); },
    [](void* a) { static_cast<Body*>(a)->released.set(); },
};

bool ended(void* thread) {
    // Waits on the system handle and not through join, so the table's own join is not involved; a
    // thread that hangs gives false after the time limit.
    return WaitForSingleObject(threads.handle(thread), generousMs) == WAIT_OBJECT_0;
}

} // namespace

TEST(ThreadServicesTest, TablesAreRegisteredFromStaticInitialisation) {
    NamingService* ns = NamingService::instance();
    ASSERT_NE(ns, nullptr);
    EXPECT_EQ(ns->lookup("hssdk::Mutex"), &mutexes);
    EXPECT_EQ(ns->lookup("hssdk::ConditionVariable"), &conditions);
    EXPECT_EQ(ns->lookup("hssdk::ThreadBase"), &threads);
    // Tables and objects are looked up apart: a name registered for a table is not found as an
    // object.
    EXPECT_EQ(ns->lookupObject("hssdk::Mutex"), nullptr);
}

TEST(ThreadServicesTest, MutexKeepsItsSemanticsAndIgnoresNull) {
    void* m = mutexes.create();
    mutexes.lock(m);
    // A second lock by the holder neither blocks nor counts, so the single unlock below frees the
    // mutex.
    mutexes.lock(m);
    mutexes.unlock(m);
    EXPECT_TRUE(static_cast<Mutex*>(m)->tryLock(strangerId));  // free after one unlock
    mutexes.lock(nullptr);
    mutexes.unlock(nullptr);
    mutexes.destroy(nullptr);
    mutexes.destroy(m);
}

TEST(ThreadServicesTest, ConditionWaitResultsAndTheMutexIsHeldAfterEach) {
    void* m = mutexes.create();
    void* c = conditions.create();
    // The waiter holds the mutex when another thread cannot take it; what
    // that thread takes, it gives back. (tryLock with the holder's own id
    // would take a free mutex too.)
    auto holds = [&] {
        bool taken = false;
        std::thread other([&] {
            Mutex* mutex = static_cast<Mutex*>(m);
            taken = mutex->tryLock(GetCurrentThreadId());
            if (taken) mutex->unlock();
        });
        other.join();
        return !taken;
    };
    // -2 is none of the possible results, so a wait that was not reached shows up in the checks.
    int timedOut = -2, notified = -2, interrupted = -2;
    bool held[3] = {};
    // It signals twice, so a wait has to use the signal up; one that stayed set would let the
    // second wait pass too early.
    Event waiting{false};
    Body body;
    body.run = [&] {
        mutexes.lock(m);
        timedOut = conditions.wait(c, m, 0);
        held[0] = holds();
        // Set with the mutex still held: the main thread's lock succeeds once the next wait has
        // given the mutex up, so the notification cannot come too early and be lost.
        waiting.set();
        notified = conditions.wait(c, m, -1);
        held[1] = holds();
        waiting.set();
        interrupted = conditions.wait(c, m, -1);
        held[2] = holds();
        mutexes.unlock(m);
    };
    void* t = threads.create(&body, &bodyCallbacks);
    ASSERT_TRUE(waiting.waitFor());
    mutexes.lock(m);  // the waiter is inside its second wait now
    conditions.notifyOne(c);
    mutexes.unlock(m);
    ASSERT_TRUE(waiting.waitFor());
    mutexes.lock(m);  // ... and inside its third
    threads.interrupt(t);
    // An interrupted wait takes the mutex back before it returns, so joining with the mutex still
    // held here would block for good.
    mutexes.unlock(m);
    EXPECT_EQ(threads.join(t), 0);
    EXPECT_EQ(timedOut, 1);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(interrupted, -1);
    EXPECT_TRUE(held[0] && held[1] && held[2]);
    threads.destroy(t);
    conditions.destroy(c);
    mutexes.destroy(m);
}

TEST(ThreadServicesTest, InterruptIsVisibleUntilAWaitConsumesIt) {
    Event go;
    void* self = nullptr;
    bool first = false, second = false;
    int joined = -2;
    Body body;
    body.run = [&] {
        // self is assigned after create returns, perhaps with the thread already running. The
        // event holds the body back until self is set and the interrupt is pending.
        go.waitFor();
        first = threads.isInterrupted(self);
        // Asked twice to show that the query itself does not clear the interrupt.
        second = threads.isInterrupted(self);
        joined = threads.joinFor(self, 0) ;  // a wait on itself: interrupted at once
    };
    self = threads.create(&body, &bodyCallbacks);
    threads.interrupt(self);
    go.set();
    ASSERT_TRUE(ended(self));
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(joined, -1);
    // The joinFor inside the thread used the interrupt up.
    EXPECT_FALSE(threads.isInterrupted(self));
    threads.destroy(self);
}

TEST(ThreadServicesTest, InterruptedJoinReturnsMinusOne) {
    Event go, joining;
    Body target, joiner;
    // The target stays blocked on go, so the join on it can end through the interrupt alone.
    target.run = [&] { go.waitFor(); };
    void* t = threads.create(&target, &bodyCallbacks);
    int result = -2;
    joiner.run = [&] {
        joining.set();
        result = threads.join(t);
    };
    void* j = threads.create(&joiner, &bodyCallbacks);
    ASSERT_TRUE(joining.waitFor());
    threads.interrupt(j);  // pending if the join has not begun yet: same outcome
    EXPECT_EQ(threads.join(j), 0);
    EXPECT_EQ(result, -1);
    go.set();
    // The interrupted join left the target joinable.
    EXPECT_EQ(threads.join(t), 0);
    threads.destroy(j);
    threads.destroy(t);
}

TEST(ThreadServicesTest, DetachedAndDestroyedHandlesLeaveTheThreadRunning) {
    Event go;
    std::atomic<bool> finished{false};
    Body body;
    body.run = [&] {
        go.waitFor();
        finished = true;
    };
    void* t = threads.create(&body, &bodyCallbacks);
    EXPECT_TRUE(threads.isStarted(t));
    EXPECT_NE(threads.id(t), 0u);
    HANDLE native = nullptr;
    // detach empties the table's handle, so a handle of the test's own is needed to wait for the
    // thread's end.
    DuplicateHandle(GetCurrentProcess(), threads.handle(t), GetCurrentProcess(), &native, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    threads.detach(t);
    EXPECT_EQ(threads.handle(t), nullptr);
    EXPECT_EQ(threads.id(t), 0u);
    EXPECT_FALSE(threads.isStarted(t));
    // On a detached handle joinFor reports a timeout, while join returns 0 at once although the
    // thread still runs.
    EXPECT_EQ(threads.joinFor(t, 0), 1);
    EXPECT_EQ(threads.join(t), 0);
    threads.destroy(t);
    EXPECT_FALSE(body.released.isSet());  // the running thread still holds the argument
    go.set();
    EXPECT_EQ(WaitForSingleObject(native, generousMs), WAIT_OBJECT_0);
    EXPECT_TRUE(finished);
    // The release callback touches body, so the test must not return before it has run.
    EXPECT_TRUE(body.released.waitFor());
    CloseHandle(native);
}

TEST(ThreadServicesTest, PriorityAndJoinForTimeOut) {
    Event go;
    Body body;
    body.run = [&] { go.waitFor(); };
    void* t = threads.create(&body, &bodyCallbacks);
    threads.setPriority(t, THREAD_PRIORITY_IDLE);
    EXPECT_EQ(threads.priority(t), THREAD_PRIORITY_IDLE);
    EXPECT_EQ(threads.joinFor(t, 0), 1);
    go.set();
    EXPECT_EQ(threads.joinFor(t, generousMs), 0);
    EXPECT_FALSE(body.released.isSet());  // the handle still holds the record
    threads.destroy(t);
    // No wait is needed: the thread's hold went before the join returned, so destroy drops the
    // last one and runs the release callback itself.
    EXPECT_TRUE(body.released.isSet());
}
