#pragma once
// A first-in first-out queue of actions run in the background by worker
// threads of its own at idle priority. Actions start strictly in the order
// added; with several workers later ones may finish first. The queue owns
// an action only when it was added with owned set (it deletes it after
// running or discarding it); otherwise the caller keeps it alive until it
// has run or been cleared.
//
// An action that throws does not end its worker: the failure is counted and
// its text kept (failedActions(), lastFailure()), and the queue runs on.
//
// Threads: add, clear, wait, isBusy and the readers from any thread, also
// from an action of the same queue (except wait, which would never return).

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "helioscribe/system/Action.h"
#include "helioscribe/system/Mutex.h"
#include "helioscribe/system/RingBuffer.h"
#include "helioscribe/system/Thread.h"

namespace helioscribe::system {

class ActionQueue {
public:
    struct Entry {
        Action* action;
        uint32_t owned;
    };

    // threadCount 0 means one worker per processor. ThreadException passes on.
    explicit ActionQueue(uint64_t threadCount);
    // Discards what is pending (owned actions are deleted unrun), lets running
    // actions finish and joins the workers. InterruptException when the
    // destroying thread is interrupted while it joins (thrown once every
    // worker has ended).
    ~ActionQueue() noexcept(false);

    // False when the ring could not grow; the caller keeps the action then.
    bool add(Action* action, bool owned);
    // Discards every pending entry; running actions are not affected.
    void clear();
    // Returns when nothing is pending and nothing runs.
    void wait();
    bool isBusy();
    uint64_t threadCount() const { return threads_.size(); }
    uint64_t failedActions() const { return failures_.load(); }
    std::string lastFailure();

    ActionQueue(const ActionQueue&) = delete;
    ActionQueue& operator=(const ActionQueue&) = delete;

private:
    void run();
    void discardPending();
    void stopWorkers();

    int64_t runningActions_ = 0;
    int64_t stopFlag_ = 0;
    std::vector<Thread<ActionQueue>*> threads_;
    RingBuffer<Entry> pending_;
    ConditionVariable condition_;
    Mutex mutex_;
    std::atomic<uint64_t> failures_{0};
    std::string lastFailure_;             // guarded by mutex_
};

} // namespace helioscribe::system
