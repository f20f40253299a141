/*
 * Tests RingBuffer on its own and then ActionQueue: order, ownership, discarding, failures and
 * shutdown. Tracked counts live elements, and LambdaAction counts its deletions, so both show when
 * something is released. In most queue tests the first action blocks the only worker on an event,
 * which keeps everything added after it pending until the test lets go. Calls that would block the
 * test thread, such as destroying a busy queue, run on a second thread.
 */
#include "helioscribe/system/ActionQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ThreadTestSupport.h"

using namespace helioscribe::system;
using helioscribe::testing::Event;

namespace {

// Counts the objects alive so that the ring's moves and releases can be checked.
struct Tracked {
    // A plain int is enough because only the test thread handles these objects.
    static inline int alive = 0;
    explicit Tracked(int v) : value(v) { ++alive; }
    Tracked(const Tracked& o) : value(o.value) { ++alive; }
    // A moved-from object still counts until it is destroyed, so an element the ring forgets to
    // destroy after a move shows up in the total.
    Tracked(Tracked&& o) noexcept : value(o.value) { ++alive; }
    ~Tracked() { --alive; }
    int value;
};

class LambdaAction : public Action {
public:
    LambdaAction(std::function<void()> body, std::atomic<int>* deleted = nullptr)
        : body(std::move(body)), deleted(deleted) {}
    // Counting in the destructor tells a deleted action from one that has merely run.
    ~LambdaAction() override {
        if (deleted) ++*deleted;
    }
    void run() override { body(); }
    std::function<void()> body;
    std::atomic<int>* deleted;
};

std::vector<int> contents(RingBuffer<Tracked>& ring) {
    std::vector<int> out;
    for (uint64_t i = 0; i < ring.size(); ++i) out.push_back(ring.at(i).value);
    return out;
}

// True once the thread has parked in a condition wait (its wait event is made
// then, before the wait lets the mutex go).
bool parked(ThreadBase& thread) {
    // The other thread writes this field while it is being polled here, so it is read atomically.
    std::atomic_ref<NativeHandle> event(thread.data()->waitEvent);
    for (DWORD start = GetTickCount(); GetTickCount() - start < helioscribe::testing::generousMs; Sleep(1))
        if (event.load()) return true;
    return false;
}

// The end is exclusive: range(100, 357) holds 257 values.
std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i) out.push_back(i);
    return out;
}

} // namespace

TEST(RingBufferTest, GrowsByDoublingFromAWrappedFullRing) {
    Tracked::alive = 0;
    {
        RingBuffer<Tracked> ring;
        EXPECT_EQ(ring.capacity(), 0u);
        for (int i = 0; i < 256; ++i) ASSERT_TRUE(ring.pushBack(Tracked(i)));
        EXPECT_EQ(ring.capacity(), 256u);
        // Frees places 0 to 99, which the next hundred elements fill by wrapping round.
        for (int i = 0; i < 100; ++i) ring.popFront();
        for (int i = 256; i < 356; ++i) ASSERT_TRUE(ring.pushBack(Tracked(i)));
        // Full, with the oldest element in the middle of the block.
        EXPECT_EQ(ring.capacity(), 256u);
        EXPECT_EQ(ring.head(), 100u);
        // The tail is the place of the newest element, not the one after it.
        EXPECT_EQ(ring.tail(), 99u);
        // Growing lays the elements out again from place 0, so the 257 elements end with the tail
        // at 256.
        ASSERT_TRUE(ring.pushBack(Tracked(356)));
        EXPECT_EQ(ring.capacity(), 512u);
        EXPECT_EQ(ring.head(), 0u);
        EXPECT_EQ(ring.tail(), 256u);
        EXPECT_EQ(contents(ring), range(100, 357));
        EXPECT_EQ(Tracked::alive, 257);

        ring.clear();
        EXPECT_EQ(Tracked::alive, 0);
        // Clearing destroys the elements but keeps the block.
        EXPECT_EQ(ring.capacity(), 512u);
        EXPECT_EQ(ring.head(), 0u);
        ring.pushBack(Tracked(7));
        ring.popFront();
        // Popping the last element leaves head at 0 instead of moving it on to 1.
        EXPECT_EQ(ring.head(), 0u);
        EXPECT_EQ(ring.tail(), 0u);
        // Leaves one element for the ring's destructor to release, which the check after the block
        // confirms.
        ring.pushBack(Tracked(8));
    }
    EXPECT_EQ(Tracked::alive, 0);
}

TEST(ActionQueueTest, OneWorkerRunsActionsInTheOrderAdded) {
    ActionQueue queue(1);
    // Needs no lock: the single worker fills it, and the test reads it only after wait.
    std::vector<int> order;
    Event go;
    queue.add(new LambdaAction([&] { go.waitFor(); }), true);
    std::atomic<int> deleted{0};
    for (int i = 0; i < 600; ++i)  // more than one ring's first 256 places
        ASSERT_TRUE(queue.add(new LambdaAction([&order, i] { order.push_back(i); }, &deleted), true));
    EXPECT_TRUE(queue.isBusy());
    go.set();
    queue.wait();
    EXPECT_FALSE(queue.isBusy());
    EXPECT_EQ(order, range(0, 600));
    EXPECT_EQ(deleted.load(), 600);  // owned actions are deleted after running
}

TEST(ActionQueueTest, ZeroThreadsMeansOnePerProcessor) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    ActionQueue queue(0);
    EXPECT_EQ(queue.threadCount(), info.dwNumberOfProcessors);
    queue.wait();  // idle: returns at once
}

TEST(ActionQueueTest, ClearDiscardsPendingAndLetsTheRunningActionFinish) {
    ActionQueue queue(1);
    Event started, go;
    bool finished = false;
    queue.add(new LambdaAction([&] {
        started.set();
        go.waitFor();
        finished = true;
    }), true);
    std::atomic<int> ran{0}, deleted{0};
    LambdaAction notOwned([&] { ++ran; });
    for (int i = 0; i < 300; ++i) queue.add(new LambdaAction([&] { ++ran; }, &deleted), true);
    queue.add(&notOwned, false);
    // Without this wait the first action might itself still be pending and be discarded by clear.
    ASSERT_TRUE(started.waitFor());
    queue.clear();
    // The deletions are done when clear returns, while the worker is still blocked. The action
    // that is not owned lives on the stack and has no counter, so the count is 300.
    EXPECT_EQ(deleted.load(), 300);
    go.set();
    queue.wait();
    EXPECT_TRUE(finished);
    EXPECT_EQ(ran.load(), 0);
}

TEST(ActionQueueTest, DestructionDeletesPendingActionsUnrun) {
    auto queue = std::make_unique<ActionQueue>(1);
    Event started, go, allDeleted;
    std::atomic<int> ran{0}, deleted{0};
    queue->add(new LambdaAction([&] {
        started.set();
        go.waitFor();
    }), true);
    for (int i = 0; i < 10; ++i)
        queue->add(new LambdaAction([&] { ++ran; }, &deleted), true);
    // Has no counter, so the loop below waits for ten deletions, not eleven.
    queue->add(new LambdaAction([] {}, nullptr), true);
    ASSERT_TRUE(started.waitFor());
    // The destructor waits for the worker, which only the test thread can release, so it runs on a
    // thread of its own.
    std::thread destroyer([&] { queue.reset(); });
    // The destructor discards the pending actions before it joins the
    // worker, which is still inside the first action.
    for (DWORD start = GetTickCount(); deleted.load() < 10 && GetTickCount() - start < helioscribe::testing::generousMs;)
        Sleep(1);
    EXPECT_EQ(deleted.load(), 10);
    go.set();
    destroyer.join();
    EXPECT_EQ(ran.load(), 0);
}

TEST(ActionQueueTest, ThrowingActionIsRecordedAndTheQueueRunsOn) {
    ActionQueue queue(1);
    std::atomic<int> ran{0};
    queue.add(new LambdaAction([] { throw std::runtime_error("document action failed"); }), true);
    for (int i = 0; i < 5; ++i) queue.add(new LambdaAction([&] { ++ran; }), true);
    queue.wait();  // returns although an action threw
    EXPECT_EQ(ran.load(), 5);
    EXPECT_EQ(queue.failedActions(), 1u);
    EXPECT_EQ(queue.lastFailure(), "document action failed");
    // Shows that the worker is still there after the failure, not just that the earlier actions
    // were finished.
    queue.add(new LambdaAction([&] { ++ran; }), true);
    queue.wait();
    EXPECT_EQ(ran.load(), 6);
}

TEST(ActionQueueTest, InterruptedDestructionReportsOnlyAfterTheWorkersEnded) {
    // A raw pointer: unique_ptr's reset is noexcept, and this destructor throws.
    ActionQueue* queue = new ActionQueue(1);
    Event started, go;
    std::atomic<bool> finished{false};
    queue->add(new LambdaAction([&] {
        started.set();
        go.waitFor();
        finished = true;
    }), true);
    ASSERT_TRUE(started.waitFor());
    bool threw = false, finishedFirst = false;
    auto destroyer = helioscribe::testing::startThread([&] {
        try {
            delete queue;
        } catch (const InterruptException&) {
            threw = true;
            // Taken at the moment the exception arrives; read later, the flag would be true in any
            // case.
            finishedFirst = finished;
        }
    });
    destroyer->data()->interrupt();  // pending or waking the join: the same outcome
    // The pending interrupt must not cut the join short, so the thread is expected to be still
    // running after 100 ms.
    EXPECT_FALSE(helioscribe::testing::joinFor(*destroyer, 100));  // still joining the busy worker
    go.set();
    ASSERT_TRUE(helioscribe::testing::joinFor(*destroyer));
    EXPECT_TRUE(threw);
    EXPECT_TRUE(finishedFirst);
}

TEST(ActionQueueTest, ClearWakesWhoWaitsForPendingActions) {
    // An interrupted wait ends a worker; a queue whose workers have all ended
    // keeps what is added pending until it is cleared.
    ActionQueue queue(1);
    // Its address serves as the key; the value is not used.
    static const int key = 0;
    Event workerEnded;
    queue.add(new LambdaAction([&] {
        // The worker has no handle here to wait on, so the cleanup of a thread-local value sets
        // the event when the thread ends.
        setThreadLocal(&key, workerEnded.h, [](void* event) { SetEvent(event); }, false);
        ThreadData::current()->interrupt();
    }), true);
    ASSERT_TRUE(workerEnded.waitFor());
    std::atomic<int> deleted{0};
    queue.add(new LambdaAction([] {}, &deleted), true);
    Event waited;
    auto waiter = helioscribe::testing::startThread([&] {
        queue.wait();
        waited.set();
    });
    // If clear came before the waiter was parked, wait could find the queue already empty and the
    // test would show nothing.
    ASSERT_TRUE(parked(*waiter));
    queue.clear();
    EXPECT_EQ(deleted.load(), 1);
    bool woken = waited.waitFor();
    EXPECT_TRUE(woken) << "wait() still waits for the discarded action";
    // Ends a waiter that clear did not wake, so that the thread can still be joined when the test
    // fails.
    if (!woken) waiter->data()->interrupt();
    ASSERT_TRUE(helioscribe::testing::joinFor(*waiter));
}
