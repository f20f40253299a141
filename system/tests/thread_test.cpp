/*
 * Exercises threads through their records: interruption, values stored per thread under an address
 * as key, and how long a record outlives its owners. Bodies report through captured locals and
 * events, and a test joins the thread before it reads such locals. Threads made with std::thread
 * stand for those the library did not start. The keys and the cleanup counter are shared, so a
 * test that counts cleanups zeroes the counter first.
 */
#include "helioscribe/system/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ThreadTestSupport.h"

using namespace helioscribe::system;
using helioscribe::testing::Event;
using helioscribe::testing::joinFor;
using helioscribe::testing::startThread;

namespace {

int keyA, keyB;
std::atomic<int> cleanups{0};
// Ignores the value it is given, so tests can store addresses of locals or keys without anything
// being freed.
void countCleanup(void*) { ++cleanups; }

} // namespace

TEST(ThreadTest, BodyThrowingInterruptEndsNormallyAndReleasesLocals) {
    cleanups = 0;
    Event destroyed;
    auto thread = startThread([] {
        setThreadLocal(&keyA, &keyA, countCleanup, true);
        setThreadLocal(&keyB, &keyB, countCleanup, true);
        throw InterruptException(0);
    }, &destroyed);
    ASSERT_TRUE(joinFor(*thread));
    // Starts at a value other than the expected one, so that a failed GetExitCodeThread cannot
    // pass for exit code 0.
    DWORD exitCode = 1;
    GetExitCodeThread(thread->data()->handle, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(cleanups.load(), 2);
    EXPECT_EQ(thread->data()->refCount.load(), 1);  // only the thread object's
    EXPECT_FALSE(destroyed.isSet());
    // The count was 1, so this drops the last reference; destroyed must be set before reset
    // returns, hence no wait below.
    thread.reset();
    EXPECT_TRUE(destroyed.isSet());
}

TEST(ThreadTest, InterruptBeforeWaitIsPendingForTheNextWaitOnly) {
    Event go, never;
    int first = -1, second = -1, plain = -1;
    auto thread = startThread([&] {
        // Holds the body until interrupt() has run. The ordinary API call must leave that
        // interrupt pending.
        plain = WaitForSingleObject(go.h, helioscribe::testing::generousMs) == WAIT_OBJECT_0;
        first = waitInterruptible(never.h, helioscribe::testing::generousMs);
        // The wait before used the interrupt up, so this one times out at once with 0; a leftover
        // interrupt would give 2.
        second = waitInterruptible(never.h, 0);
    });
    thread->data()->interrupt();
    go.set();
    ASSERT_TRUE(joinFor(*thread));
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
}

TEST(ThreadTest, InterruptWakesABlockedWaitAndSignalledHandleWins) {
    Event never, waiting, signalled;
    int interrupted = -1, both = -1;
    auto thread = startThread([&] {
        // The interrupt may still arrive just before the wait below; it then stays pending and
        // gives the same 2.
        waiting.set();
        interrupted = waitInterruptible(never.h, -1);
        signalled.set();
        ThreadData::current()->interrupt();
        both = waitInterruptible(signalled.h, 0);  // handle reported, interrupt stays
    });
    ASSERT_TRUE(waiting.waitFor());
    thread->data()->interrupt();
    ASSERT_TRUE(joinFor(*thread));
    EXPECT_EQ(interrupted, 2);
    EXPECT_EQ(both, 1);
    EXPECT_EQ(WaitForSingleObject(thread->data()->interruptEvent, 0), WAIT_OBJECT_0);
}

TEST(ThreadTest, ForeignThreadGetsOneExternalRecordAndPlainWaits) {
    std::thread foreign([] {
        EXPECT_FALSE(ThreadData::hasCurrent());
        releaseThreadLocal(&keyA);  // creates nothing
        EXPECT_FALSE(ThreadData::hasCurrent());
        EXPECT_EQ(getThreadLocal(&keyA), nullptr);
        ThreadData* first = ThreadData::current();
        // A failed ASSERT returns from the lambda only, so the thread is still joined.
        ASSERT_NE(first, nullptr);
        getThreadLocal(&keyB);
        EXPECT_EQ(ThreadData::current(), first);
        EXPECT_EQ(first->interruptEvent, nullptr);
        EXPECT_EQ(first->handle, INVALID_HANDLE_VALUE);
        EXPECT_EQ(waitInterruptible(nullptr, 0), 0);  // a plain pause
        Event set;
        set.set();
        EXPECT_EQ(waitInterruptible(set.h, 0), 1);
        releaseCallingThread();
        EXPECT_FALSE(ThreadData::hasCurrent());
    });
    foreign.join();
}

namespace {

// A handle closed just before use, so that nothing can have reused it.
HANDLE closedHandle() {
    // Manual-reset and already set: were the handle still valid, a wait on it would succeed at
    // once, so a result of 0 can only come from the failure.
    HANDLE h = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(h);
    return h;
}

} // namespace

TEST(ThreadTest, AFailedWaitIsNeitherSignalledNorInterrupted) {
    // Each case leaves one of the two wait entries out.
    EXPECT_EQ(ThreadData::waitInterruptible(nullptr, closedHandle(), 0), 0);
    helioscribe::testing::LambdaThreadData record([] {});
    HANDLE own = record.interruptEvent;
    record.interruptEvent = closedHandle();
    EXPECT_EQ(ThreadData::waitInterruptible(&record, nullptr, 0), 0);
    record.interruptEvent = own;
}

// The last argument decides what happens to the old value: true runs its cleanup and returns null,
// false returns it to the caller without cleanup.
TEST(ThreadTest, SetThreadLocalReplacesOrHandsBackTheOldValue) {
    std::thread foreign([] {
        cleanups = 0;
        int one = 1, two = 2, three = 3;
        EXPECT_EQ(setThreadLocal(&keyA, &one, countCleanup, true), nullptr);
        EXPECT_EQ(getThreadLocal(&keyA), &one);
        EXPECT_EQ(setThreadLocal(&keyA, &two, countCleanup, true), nullptr);
        EXPECT_EQ(cleanups.load(), 1);  // the old value's cleanup, once
        EXPECT_EQ(setThreadLocal(&keyA, &three, countCleanup, false), &two);
        EXPECT_EQ(cleanups.load(), 1);
        EXPECT_EQ(getThreadLocal(&keyA), &three);
        releaseThreadLocal(&keyA);
        EXPECT_EQ(cleanups.load(), 2);
        EXPECT_EQ(getThreadLocal(&keyA), nullptr);
        // getThreadLocal gives null for a missing entry as well as for a null value; only
        // findThreadLocal tells them apart.
        ASSERT_NE(findThreadLocal(&keyA), nullptr);  // the entry stays
        releaseCallingThread();
        EXPECT_EQ(cleanups.load(), 2);  // a null value is not cleaned up
    });
    foreign.join();
}

TEST(ThreadTest, DeletingTheThreadObjectLeavesTheThreadRunning) {
    Event go, destroyed, finished;
    auto thread = startThread([&] {
        go.waitFor();
        finished.set();
    }, &destroyed);
    // The body is still blocked on go, so an unset destroyed shows that the running thread keeps
    // its record alive by itself.
    thread.reset();
    EXPECT_FALSE(destroyed.isSet());
    go.set();
    EXPECT_TRUE(finished.waitFor());
    EXPECT_TRUE(destroyed.waitFor());
}

TEST(ThreadTest, PriorityIsSetAndReadBack) {
    Event go;
    auto thread = startThread([&] { go.waitFor(); });
    thread->setPriority(THREAD_PRIORITY_IDLE);
    EXPECT_EQ(thread->priority(), THREAD_PRIORITY_IDLE);
    go.set();
    thread->join();
    ThreadBase unstarted;
    EXPECT_THROW(unstarted.setPriority(0), ThreadException);
}
