#pragma once
// Actions and the worker pool.
//
// An Action is one unit of work run by a pool, a queue or a pipeline.
// ActionVector is a pool of worker threads created once and reused: execute()
// hands it a batch (a vector of actions the caller keeps alive and owns), the
// workers share the batch out through one atomic index, and execute() returns
// when every action has been taken and every worker has left the batch.
//
// An action that throws does not end its worker: the exception is caught, the
// batch runs on, and the failure is counted and its text kept
// (failedActions(), lastFailure()).
//
// Threads: any number of submitters; the pool serves one batch at a time, so
// execute waits for its turn and tryExecute declines when the pool is taken
// (the test and the hand-over are one step). cancel, resetCancel, isBusy and
// the failure readers from any thread. Never submit from an action of the
// same pool.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "helioscribe/system/Mutex.h"
#include "helioscribe/system/Thread.h"

namespace helioscribe::system {

class Action {
public:
    virtual ~Action() = default;
    virtual void run() = 0;
};

// An action made of a plain function and its context; cleanup (may be null)
// receives the context when the action is destroyed.
class FunctionAction : public Action {
public:
    FunctionAction(void (*function)(void*), void* context, void (*cleanup)(void*) = nullptr)
        : function(function), context(context), cleanup(cleanup) {}
    ~FunctionAction() override {
        if (cleanup) cleanup(context);
    }
    void run() override { function(context); }

    void (*function)(void*);
    void* context;
    void (*cleanup)(void*);

    FunctionAction(const FunctionAction&) = delete;
    FunctionAction& operator=(const FunctionAction&) = delete;
};

class ActionVector {
public:
    // Starts threadCount workers at the priority (Win32, e.g. -15 idle, 0
    // normal); ThreadException passes on. A pool of 0 workers runs each batch
    // on the calling thread.
    ActionVector(int threadCount, int priority);
    // Cancels, stops and joins the workers; an action running meanwhile
    // finishes first. InterruptException when the destroying thread is
    // interrupted while it joins (thrown once every worker has ended).
    ~ActionVector() noexcept(false);

    // Runs the batch to completion (or until cancelled). InterruptException
    // when the calling thread is interrupted meanwhile: the actions not yet
    // started are dropped, and the exception comes once no worker uses the
    // batch. The pool itself stays usable (it may be shared).
    // Waits while another submitter's batch runs.
    void execute(const std::vector<Action*>& actions);
    // As execute, but returns false at once, having run nothing, while another
    // submitter holds the pool (the caller then does the work itself). A
    // pool without workers always runs the batch on the caller.
    bool tryExecute(const std::vector<Action*>& actions);
    // True while a submitter holds the pool or a batch is not finished.
    bool isBusy();
    // Drops the actions not yet started; while cancelled, execute hands
    // nothing over.
    void cancel();
    void resetCancel();

    int threadCount() const { return static_cast<int>(threads_.size()); }
    // Number of actions whose run() threw since the pool was made, and the
    // what() text of the latest one.
    uint64_t failedActions() const { return failures_.load(); }
    std::string lastFailure();

    ActionVector(const ActionVector&) = delete;
    ActionVector& operator=(const ActionVector&) = delete;

private:
    void run();
    bool submit(const std::vector<Action*>& actions, bool waitForTurn);
    void runGuarded(Action* action);
    void stopWorkers();

    int64_t activeWorkers_ = 0;
    bool submitting_ = false;             // a submitter holds the pool; guarded by mutex_
    int64_t stopFlag_ = 0;
    alignas(8) unsigned char indexRoom_[128];
    std::atomic<int32_t>* nextIndex_;     // alone on its own 64-byte line
    int32_t count_ = 0;
    std::atomic<int32_t> cancelFlag_{0};
    std::vector<Thread<ActionVector>*> threads_;
    Action* const* actions_ = nullptr;
    ConditionVariable condition_;
    Mutex mutex_;
    std::atomic<uint64_t> failures_{0};
    std::string lastFailure_;             // guarded by mutex_
};

// Records the failure of an action that threw, for pools and queues.
std::string describeCurrentException();

} // namespace helioscribe::system
