#pragma once
// Action queues and pipelines of the core for plug-ins. Both clients hold
// one counted reference: copies share the core object, the last release
// destroys it (a queue finishes its running actions and drops the pending
// ones; a pipeline cancels its run, whose finished still reaches the
// listener). Bound with the image group; members throw ServiceException
// when the table is not bound.
//
// Threads: the core objects do their own locking. Actions run on the
// queue's workers; listener calls on the pipeline's coordinator.

#include <cstdint>
#include <vector>

#include "hssdk/Action.h"
#include "hssdk/ActionServices.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/PlugIn.h"

namespace hssdk {

extern const ActionQueueServices* actionQueueServices;
extern const ActionPipelineServices* actionPipelineServices;

// Entry 0 runs the action's execute; entry 1 deletes it (null is skipped).
extern const ActionCallbacks actionCallbacks;

class ActionQueue : public Object {
public:
    // A queue of threadCount workers (0: one per processor). The core's
    // ThreadException passes; std::bad_alloc when the core is out of memory.
    explicit ActionQueue(uint64_t threadCount = 0);
    ActionQueue(const ActionQueue& other);
    ActionQueue& operator=(const ActionQueue& other);
    ~ActionQueue() override;

    // Queues the action. owned: the queue deletes it after it ran or when it
    // is dropped; otherwise it stays the caller's and must outlive its run.
    // False when the queue could not take it (an owned action is deleted).
    bool add(Action* action, bool owned = true);
    // Drops the pending actions unrun.
    void clear();
    void wait();
    bool isBusy();
    uint64_t threadCount();
};

class ActionPipelineListener {
public:
    virtual ~ActionPipelineListener() = default;
    // runFlag reads 1 while the run may go on.
    virtual void started(int32_t* runFlag) = 0;
    virtual void finished() = 0;
};

// Entry 0 calls the listener's started, entry 1 its finished.
extern const ActionPipelineListenerCallbacks actionPipelineListenerCallbacks;

class ActionPipeline : public Object {
public:
    // A pipeline with a pool of threadCount workers; the listener (or null)
    // stays the caller's and must outlive the pipeline. std::bad_alloc when
    // the core cannot make it.
    ActionPipeline(uint64_t threadCount, ActionPipelineListener* listener = nullptr);
    // Takes a reference to the handle (null gives an empty client).
    explicit ActionPipeline(void* pipelineHandle);
    ActionPipeline(const ActionPipeline& other);
    ActionPipeline& operator=(const ActionPipeline& other);
    ~ActionPipeline() override;

    void clear();
    // A stage of one action calling function(context); false when memory
    // ran out.
    bool addStage(void (*function)(void*), void* context, const char* name);
    // Adds the stages of an image region run over the buffers (see the
    // image operations for the function and the further arguments, passed
    // on unchanged). False with no buffers (nothing is called) or when the
    // stages could not be added.
    bool processImages(const std::vector<ImageBuffer>& buffers, RegionFunction function, void* context,
                       const char* stageName, uint32_t flags, void* p1, void* p2, void* p3, void* p4);
    void enableStage(const char* name);
    void disableStage(const char* name);
    // Cancels a run in progress and starts a new one.
    void start();
    void cancel();
    void wait();
    bool isRunning();
};

} // namespace hssdk
