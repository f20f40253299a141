#include "helioscribe/system/Mutex.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "ThreadTestSupport.h"

using namespace helioscribe::system;
using helioscribe::testing::Event;
using helioscribe::testing::joinFor;
using helioscribe::testing::startThread;

namespace {

// Any id no live thread has; tryLock with it tells whether the mutex is free.
constexpr uint32_t strangerId = 0x7ffffff1;

} // namespace

TEST(MutexTest, HolderRelocksWithoutCountingAndOthersCannotUnlock) {
    Mutex mutex;
    mutex.lock();
    mutex.lock();
    std::thread([&] { mutex.unlock(); }).join();  // not the holder: ignored
    EXPECT_FALSE(mutex.tryLock(strangerId));
    EXPECT_TRUE(mutex.tryLock(GetCurrentThreadId()));
    mutex.unlock();  // one unlock frees it
    EXPECT_TRUE(mutex.tryLock(strangerId));
}

TEST(MutexTest, RecursiveMutexCountsItsLocks) {
    RecursiveMutex mutex;
    mutex.lock();
    mutex.lock();
    EXPECT_TRUE(mutex.tryLock(GetCurrentThreadId()));
    mutex.unlock();
    mutex.unlock();
    EXPECT_FALSE(mutex.tryLock(strangerId));
    mutex.unlock();
    EXPECT_TRUE(mutex.tryLock(strangerId));
}

TEST(MutexTest, BlockedThreadAcquiresAfterTheHolderUnlocks) {
    Mutex mutex;
    mutex.lock();
    Event acquired;
    auto waiter = startThread([&] {
        mutex.lock();
        acquired.set();
        mutex.unlock();
    });
    // Long enough for the waiter to pass its back-off and block on the
    // semaphore; the test holds whichever phase it is in.
    EXPECT_FALSE(acquired.waitFor(400));
    mutex.unlock();
    EXPECT_TRUE(acquired.waitFor());
    ASSERT_TRUE(joinFor(*waiter));
}

TEST(MutexTest, ExcludesConcurrentWriters) {
    Mutex mutex;
    long counter = 0;
    std::vector<std::unique_ptr<ThreadBase>> threads;
    for (int t = 0; t < 4; ++t)
        threads.push_back(startThread([&] {
            for (int i = 0; i < 500; ++i) {
                Lock lock(mutex);
                long seen = counter;
                if (i % 50 == 0) Sleep(0);
                counter = seen + 1;
            }
        }));
    for (auto& t : threads) ASSERT_TRUE(joinFor(*t));
    EXPECT_EQ(counter, 2000);
}

TEST(LockTest, MisuseThrowsAndAdoptingLockNeverUnlocks) {
    Mutex mutex;
    {
        Lock lock(mutex);
        EXPECT_THROW(lock.lock(), LockException);
        lock.unlock();
        EXPECT_THROW(lock.unlock(), LockException);
        EXPECT_TRUE(mutex.tryLock(strangerId));  // free after the explicit unlock
    }
    Mutex held;
    held.lock();
    { Lock adopted(held, Lock::Adopt{}); }
    EXPECT_FALSE(held.tryLock(strangerId));
    held.unlock();
}

class ConditionTest : public ::testing::Test {
protected:
    // Starts a library thread that queues on the condition and records its
    // result; returns once its event is in the waiting list, still holding
    // the mutex when keepMutex is set.
    void startWaiter(int index, int ms, bool keepMutex = false) {
        waiters.push_back(startThread([this, index, ms] {
            Lock lock(mutex);
            queued.push_back(index);
            queuedChanged.set();
            try {
                results[index] = condition.wait(lock, ms) ? 1 : 0;
                // A stranger cannot take the mutex: the waiter holds it again.
                heldAfterWait[index] = !mutex.tryLock(strangerId);
                // Nobody notifies again: a zero-time wait must time out.
                followUp[index] = condition.wait(lock, 0) ? 1 : 0;
            } catch (const InterruptException&) {
                results[index] = 2;
                heldAfterInterrupt = !mutex.tryLock(strangerId);
            }
            done[index].set();
        }));
        for (;;) {
            ASSERT_TRUE(queuedChanged.waitFor());
            mutex.lock();  // taken only once the waiter has released it inside wait
            bool waiting = queued.size() == size_t(index + 1);
            if (!waiting || !keepMutex) mutex.unlock();
            if (waiting) break;
        }
    }
    void TearDown() override {
        condition.notifyAll();
        for (auto& w : waiters) EXPECT_TRUE(joinFor(*w));
    }

    Mutex mutex;
    ConditionVariable condition;
    std::vector<int> queued;
    Event queuedChanged{false};
    int results[3] = {-1, -1, -1};
    int followUp[3] = {-1, -1, -1};
    bool heldAfterWait[3] = {false, false, false};
    Event done[3];
    bool heldAfterInterrupt = false;
    std::vector<std::unique_ptr<ThreadBase>> waiters;
};

TEST_F(ConditionTest, NotifyOneWakesTheOldestAndNotifyAllTheRest) {
    for (int i = 0; i < 3; ++i) startWaiter(i, -1);
    condition.notifyOne();
    ASSERT_TRUE(done[0].waitFor());
    EXPECT_FALSE(done[1].isSet());
    EXPECT_FALSE(done[2].isSet());
    condition.notifyAll();
    ASSERT_TRUE(done[1].waitFor());
    ASSERT_TRUE(done[2].waitFor());
    EXPECT_EQ(results[0] + results[1] + results[2], 3);
    for (bool held : heldAfterWait) EXPECT_TRUE(held);
    EXPECT_EQ(followUp[0] + followUp[1] + followUp[2], 0);
}

TEST_F(ConditionTest, TimeOutsAndLostNotifications) {
    Lock lock(mutex);
    EXPECT_FALSE(condition.wait(lock, 0));
    condition.notifyOne();  // nobody waits: lost
    EXPECT_FALSE(condition.wait(lock, 0));
    EXPECT_TRUE(lock.locked);
}

TEST_F(ConditionTest, InterruptedWaitThrowsWithTheMutexHeld) {
    startWaiter(0, -1);
    waiters[0]->data()->interrupt();
    ASSERT_TRUE(done[0].waitFor());
    EXPECT_EQ(results[0], 2);
    EXPECT_TRUE(heldAfterInterrupt);
    // The interrupted waiter left the list: a notify now reaches the next one.
    startWaiter(1, -1);
    condition.notifyOne();
    ASSERT_TRUE(done[1].waitFor());
    EXPECT_EQ(results[1], 1);
}

TEST_F(ConditionTest, TimedOutWaitPickedByANotifierCountsAsNotified) {
    // The waiter times out while this thread holds the mutex (from the moment
    // it saw the waiter queued), so it cannot leave the wait before the
    // notify below picks its event, however late this thread runs.
    startWaiter(0, 20, true);
    Event never;
    never.waitFor(200);
    condition.notifyOne();
    mutex.unlock();
    ASSERT_TRUE(done[0].waitFor());
    EXPECT_EQ(results[0], 1);
    // No stale signal is left behind for the same thread's next wait.
    EXPECT_EQ(followUp[0], 0);
}
