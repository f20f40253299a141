#include "helioscribe/system/Action.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ThreadTestSupport.h"

using namespace helioscribe::system;
using helioscribe::testing::Event;

namespace {

class LambdaAction : public Action {
public:
    explicit LambdaAction(std::function<void()> body) : body(std::move(body)) {}
    void run() override { body(); }
    std::function<void()> body;
};

// A batch of n actions; each counts its own runs.
struct Batch {
    explicit Batch(int n, std::function<void(int)> extra = {}) : runs(n) {
        for (int i = 0; i < n; ++i) {
            owned.push_back(std::make_unique<LambdaAction>([this, i, extra] {
                ++runs[i];
                ++total;
                if (extra) extra(i);
            }));
            actions.push_back(owned.back().get());
        }
    }
    bool eachRanOnce() const {
        for (auto& r : runs)
            if (r.load() != 1) return false;
        return true;
    }
    std::vector<std::atomic<int>> runs;
    std::atomic<int> total{0};
    std::vector<std::unique_ptr<LambdaAction>> owned;
    std::vector<Action*> actions;
};

// Ids of this process's threads.
std::vector<DWORD> processThreadIds() {
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.push_back(entry.th32ThreadID);
    CloseHandle(snapshot);
    return ids;
}

// Suspends the threads started since `before` was taken (a new pool's
// workers) and resumes them on request or at the end.
struct FrozenThreads {
    explicit FrozenThreads(const std::vector<DWORD>& before) {
        for (DWORD id : processThreadIds()) {
            if (std::find(before.begin(), before.end(), id) != before.end()) continue;
            if (HANDLE h = OpenThread(THREAD_SUSPEND_RESUME, FALSE, id)) {
                SuspendThread(h);
                handles.push_back(h);
            }
        }
    }
    ~FrozenThreads() { thaw(); }
    void thaw() {
        for (HANDLE h : handles) {
            ResumeThread(h);
            CloseHandle(h);
        }
        handles.clear();
    }
    std::vector<HANDLE> handles;
};

} // namespace

TEST(ActionVectorTest, RunsEveryActionOnceForAnyBatchSize) {
    ActionVector pool(8, THREAD_PRIORITY_NORMAL);
    for (int n : {0, 1, 7, 10000}) {
        Batch batch(n);
        pool.execute(batch.actions);
        EXPECT_TRUE(batch.eachRanOnce()) << n;
        EXPECT_FALSE(pool.isBusy());
    }
    EXPECT_EQ(pool.threadCount(), 8);
}

TEST(ActionVectorTest, CancelStopsStartingActionsUntilReset) {
    ActionVector pool(4, THREAD_PRIORITY_NORMAL);
    Batch batch(10000);
    std::atomic<int> seen{0};
    Batch first(10000, [&](int) {
        if (++seen == 100) pool.cancel();
    });
    pool.execute(first.actions);
    EXPECT_GE(first.total.load(), 100);
    EXPECT_LT(first.total.load(), 10000);
    int afterCancel = first.total.load();

    Batch refused(50);
    pool.execute(refused.actions);  // cancelled: nothing handed over
    EXPECT_EQ(refused.total.load(), 0);
    EXPECT_EQ(first.total.load(), afterCancel);

    pool.resetCancel();
    pool.execute(batch.actions);
    EXPECT_TRUE(batch.eachRanOnce());
}

TEST(ActionVectorTest, ThrowingActionIsRecordedAndTheWorkerLivesOn) {
    ActionVector pool(1, THREAD_PRIORITY_NORMAL);
    Batch batch(10, [](int i) {
        if (i == 3) throw std::runtime_error("bad region");
    });
    pool.execute(batch.actions);  // returns although an action threw
    EXPECT_TRUE(batch.eachRanOnce());
    EXPECT_EQ(pool.failedActions(), 1u);
    EXPECT_EQ(pool.lastFailure(), "bad region");
    EXPECT_FALSE(pool.isBusy());

    Batch next(100, [](int i) {
        if (i % 10 == 0) throw 42;  // not a standard exception either
    });
    pool.execute(next.actions);  // the one worker is still there
    EXPECT_TRUE(next.eachRanOnce());
    EXPECT_EQ(pool.failedActions(), 11u);
    EXPECT_EQ(pool.lastFailure(), "unknown exception");
}

TEST(ActionVectorTest, PoolWithoutWorkersRunsOnTheCaller) {
    ActionVector pool(0, THREAD_PRIORITY_NORMAL);
    DWORD caller = GetCurrentThreadId();
    bool onCaller = true;
    Batch batch(5, [&](int) { onCaller = onCaller && GetCurrentThreadId() == caller; });
    pool.execute(batch.actions);
    EXPECT_TRUE(batch.eachRanOnce());
    EXPECT_TRUE(onCaller);
}

TEST(ActionVectorTest, DestroyingAnIdlePoolEndsItsWorkers) {
    auto pool = std::make_unique<ActionVector>(4, THREAD_PRIORITY_IDLE);
    Batch batch(4);
    pool->execute(batch.actions);
    pool.reset();  // returns only once every worker has been joined
    EXPECT_TRUE(batch.eachRanOnce());
}

TEST(FunctionActionTest, RunsItsFunctionAndCleansUpTheContext) {
    struct Context {
        int runs = 0, cleanups = 0;
    } context;
    {
        FunctionAction action([](void* c) { ++static_cast<Context*>(c)->runs; }, &context,
                              [](void* c) { ++static_cast<Context*>(c)->cleanups; });
        action.run();
        action.run();
    }
    EXPECT_EQ(context.runs, 2);
    EXPECT_EQ(context.cleanups, 1);
}

TEST(ActionVectorTest, InterruptedExecuteReturnsOnlyOnceNoWorkerUsesTheBatch) {
    ActionVector pool(1, THREAD_PRIORITY_NORMAL);
    Event started, go;
    std::atomic<bool> finished{false};
    Batch batch(100, [&](int i) {
        if (i != 0) return;
        started.set();
        go.waitFor();
        finished = true;
    });
    bool threw = false, finishedFirst = false;
    auto submitter = helioscribe::testing::startThread([&] {
        try {
            pool.execute(batch.actions);
        } catch (const InterruptException&) {
            threw = true;
            finishedFirst = finished;
        }
    });
    ASSERT_TRUE(started.waitFor());
    // The submitter drops the rest of the batch when it wakes to the
    // interrupt, at a moment of its own. A second interrupt is taken only by
    // the wait that follows the drop: once that one is taken too, nothing
    // more of the batch starts, however late the submitter ran.
    helioscribe::system::ThreadData* record = submitter->data();
    record->interrupt();
    ASSERT_TRUE(helioscribe::testing::interruptConsumed(record)) << "the submitter to wake to the interrupt";
    record->interrupt();
    ASSERT_TRUE(helioscribe::testing::interruptConsumed(record)) << "the submitter to wait on after the drop";
    EXPECT_FALSE(helioscribe::testing::joinFor(*submitter, 100));  // the worker is still inside the batch
    go.set();
    ASSERT_TRUE(helioscribe::testing::joinFor(*submitter));
    EXPECT_TRUE(threw);
    EXPECT_TRUE(finishedFirst);
    EXPECT_FALSE(pool.isBusy());

    EXPECT_EQ(batch.total.load(), 1);  // the rest of the interrupted batch was dropped
    Batch next(10);  // and the pool runs the next batch as it is, not cancelled
    pool.execute(next.actions);
    EXPECT_TRUE(next.eachRanOnce());
}

TEST(ActionVectorTest, SecondSubmitterWaitsForTheBatchNoWorkerHasEnteredYet) {
    // The workers are frozen while idle, so the first batch is installed
    // with no worker inside it when the second submitter arrives.
    std::vector<DWORD> before = processThreadIds();
    ActionVector pool(2, THREAD_PRIORITY_NORMAL);
    Sleep(50);  // let the workers reach their wait
    FrozenThreads workers(before);
    ASSERT_EQ(workers.handles.size(), 2u);

    Batch first(20), second(20);
    auto a = helioscribe::testing::startThread([&] { pool.execute(first.actions); });
    for (DWORD start = GetTickCount(); !pool.isBusy() && GetTickCount() - start < helioscribe::testing::generousMs;) Sleep(1);
    ASSERT_TRUE(pool.isBusy());
    auto b = helioscribe::testing::startThread([&] { pool.execute(second.actions); });
    Sleep(100);  // time enough for the second submitter to reach the pool
    workers.thaw();
    ASSERT_TRUE(helioscribe::testing::joinFor(*a));
    ASSERT_TRUE(helioscribe::testing::joinFor(*b));
    EXPECT_TRUE(first.eachRanOnce());
    EXPECT_TRUE(second.eachRanOnce());
}

TEST(ActionVectorTest, TryExecuteDeclinesWhileAnotherBatchHoldsThePool) {
    ActionVector pool(2, THREAD_PRIORITY_NORMAL);
    Event inside, go;
    Batch running(1, [&](int) {
        inside.set();
        go.waitFor();
    });
    auto owner = helioscribe::testing::startThread([&] { EXPECT_TRUE(pool.tryExecute(running.actions)); });
    ASSERT_TRUE(inside.waitFor());

    Batch declined(5);
    EXPECT_FALSE(pool.tryExecute(declined.actions));
    EXPECT_EQ(declined.total.load(), 0);
    go.set();
    ASSERT_TRUE(helioscribe::testing::joinFor(*owner));

    EXPECT_TRUE(pool.tryExecute(declined.actions));
    EXPECT_TRUE(declined.eachRanOnce());
}
