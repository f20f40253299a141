#pragma once
// A pipeline runs a fixed sequence of named stages again and again on
// demand, for work restarted whenever its inputs change. Each run executes
// the enabled stages in the order they were added, each stage's actions in
// parallel on the pipeline's own worker pool; start() cancels the run in
// progress first. A coordinator thread of the pipeline drives the runs and
// tells an optional listener when each run starts and finishes.
//
// Ownership: stages are held by counted references; a stage that owns its
// actions deletes them (and its prologue and completion) when released. The
// listener belongs to whoever made the pipeline and must outlive it.
//
// Threads: every operation may be called from any thread. The coordinator
// holds the pipeline's mutex for a whole run, so addStage, enableStage,
// disableStage, clear and wait wait for the run in progress to end; cancel
// and isRunning never wait. The listener is called on the coordinator with
// that mutex held: it must not call the pipeline's waiting operations. Lock
// order: pipeline mutex, then the pool's mutex.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "helioscribe/system/Action.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/Mutex.h"
#include "helioscribe/system/RingBuffer.h"
#include "helioscribe/system/Thread.h"

namespace helioscribe::system {

class ActionPipelineListener {
public:
    virtual ~ActionPipelineListener() = default;
    // runFlag reads 1 (atomically) while the run may go on, 0 once it is
    // cancelled or over; it stays valid for the pipeline's lifetime.
    virtual void started(int32_t* runFlag) = 0;
    virtual void finished() = 0;
};

class ActionPipeline {
public:
    struct Stage {
        std::string name;
        int32_t enabled;
        // 1: releasing the stage deletes the vector, its actions, the
        // prologue and the completion; 0: their maker keeps them.
        int32_t ownsActions;
        Action* prologue;             // run by the coordinator before the actions
        Action* completion;           // ... and after them, also when cancelled
        std::vector<Action*>* actions;
    };

    // Starts the pool (threadCount workers at idle priority) and the
    // coordinator. With 0 workers each stage runs on the coordinator.
    // ThreadException or MutexException pass on.
    ActionPipeline(int threadCount, ActionPipelineListener* listener);
    // Cancels and waits for the run in progress (its finished still reaches
    // the listener), releases the stages and joins every thread.
    // InterruptException when the destroying thread is interrupted meanwhile
    // (thrown once every thread has ended).
    ~ActionPipeline() noexcept(false);

    // Appends a stage of one action calling function(context); a null name
    // is the empty text. 1 added, 0 when memory ran out.
    int32_t addStage(void (*function)(void*), void* context, const char* name);
    // Appends ready-made stages, all or none, under one lock (for work that
    // builds stages of its own). Takes the caller's references: the vector
    // is empty afterwards. False when the list cannot grow.
    bool appendStages(std::vector<CountedRef<Stage>>&& stages);
    // Every stage of that name (byte for byte) takes part in (resp. is left
    // out of) the runs from the next one on; null does nothing.
    void enableStage(const char* name);
    void disableStage(const char* name);
    // Cancels a run in progress, waits until it has ended and starts a new
    // run. Does nothing once the coordinator has ended after a failure.
    void start();
    // Asks the run to stop after the current stage, whose actions not yet
    // started are dropped; does not wait.
    void cancel();
    // Returns when no run is in progress (after its finished has returned).
    void wait();
    bool isRunning();
    // cancel, wait, then release every stage. The pool stays cancelled
    // until the next start.
    void clear();

    uint64_t stageCount();
    int threadCount() const { return workers_->threadCount(); }

    ActionPipeline(const ActionPipeline&) = delete;
    ActionPipeline& operator=(const ActionPipeline&) = delete;

private:
    void run();
    void waitIdle(Lock& lock);

    RingBuffer<CountedRef<Stage>> stages_;
    Thread<ActionPipeline>* coordinator_ = nullptr;
    ActionPipelineListener* listener_;
    ActionVector* workers_ = nullptr;
    int32_t runFlag_ = 0;             // used through std::atomic_ref only
    int32_t running_ = 0;             // used through std::atomic_ref only
    int64_t stopFlag_ = 0;
    bool coordinatorEnded_ = false;   // guarded by mutex_
    ConditionVariable condition_;
    Mutex mutex_;
};

// The deleter of stage references.
int32_t deleteStage(void* stage);

} // namespace helioscribe::system
