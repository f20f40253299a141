#pragma once
// The function tables through which plug-ins and the editor use action
// queues and pipelines: "hssdk::ActionQueue" and "hssdk::ActionPipeline".
// Their unit registers them in the deliverable's naming service from its
// static initialiser; a deliverable that publishes them calls one of the
// accessors below, which also makes the linker keep the unit.
//
// Queues and pipelines cross the tables as counted handles (create gives
// count 0; every holder takes addRef and gives back release). Work and
// notifications cross them as the caller's callback table and context,
// wrapped in proxies: ActionProxy (an Action the queue owns; its deletion
// calls destroy when the entry was added as owned) and
// ActionPipelineListenerProxy (owned by the pipeline's handle, deleted after
// the pipeline). Callback tables must outlive every entry and pipeline that
// uses them.
//
// Threads: every entry may be called from any thread. execute and destroy
// run on the queue's workers (destroy also on the thread that clears or
// releases the queue); started and finished on the pipeline's coordinator.
// Exceptions pass only where noted at the table.

#include <cstdint>
#include <vector>

#include "helioscribe/system/Action.h"
#include "helioscribe/system/ActionPipeline.h"

namespace hssdk {

struct ActionCallbacks {
    void (*execute)(void* context);
    void (*destroy)(void* context);
};

struct ActionPipelineListenerCallbacks {
    // runFlag reads 1 while the run may go on.
    void (*started)(void* context, int32_t* runFlag);
    void (*finished)(void* context);
};

// A region function of the image operations; its own signature is theirs.
using RegionFunction = void (*)();

// "hssdk::ActionQueue". create lets ThreadException pass (null only when
// memory is exhausted); wait and the last release let InterruptException
// pass when the calling thread is interrupted.
struct ActionQueueServices {
    void* (*create)(uint64_t threadCount);  // 0: one worker per processor
    // Flag 1 queued; 0 when the queue cannot store it (the proxy is deleted,
    // so destroy runs when owned) or the proxy cannot be made (nothing runs).
    int32_t (*add)(void* queue, void* context, const ActionCallbacks* callbacks, uint64_t owned);
    // Deletes every pending entry unrun.
    void (*clear)(void* queue);
    void (*wait)(void* queue);
    int32_t (*isBusy)(void* queue);
    uint64_t (*threadCount)(void* queue);
    void* (*addRef)(void* queue);
    void (*release)(void* queue);
};

// "hssdk::ActionPipeline". create turns every failure into null; clear,
// start, wait and the last release let InterruptException pass; processImages
// lets pass what the image operations let through.
struct ActionPipelineServices {
    // A listener only when both callbacks and context are given.
    void* (*create)(uint64_t threadCount, const ActionPipelineListenerCallbacks* callbacks, void* context);
    void (*clear)(void* pipeline);
    int32_t (*addStage)(void* pipeline, void (*function)(void*), void* context, const char* name);
    int32_t (*processImages)(void* pipeline, uint64_t count, void* const* buffers, RegionFunction function,
                             void* context, const char* stageName, uint32_t flags, void* p1, void* p2, void* p3,
                             void* p4);
    void (*enableStage)(void* pipeline, const char* name);
    void (*disableStage)(void* pipeline, const char* name);
    void (*start)(void* pipeline);
    void (*cancel)(void* pipeline);
    void (*wait)(void* pipeline);
    int32_t (*isRunning)(void* pipeline);
    void* (*addRef)(void* pipeline);
    void (*release)(void* pipeline);
};

} // namespace hssdk

namespace helioscribe::system {

const hssdk::ActionQueueServices& actionQueueServices();
const hssdk::ActionPipelineServices& actionPipelineServices();

// The image operations' builder of region stages, which processImages hands
// its work to: pipeline, the buffers' objects (null elements kept), the
// function, the context, the stage name and the remaining five arguments
// unchanged; true when it added the stages. The image operations install it
// when they are loaded; until then processImages adds nothing and gives 0.
using AddRegionStagesFunction = bool (*)(ActionPipeline* pipeline, const std::vector<void*>& buffers,
                                         hssdk::RegionFunction function, void* context, const char* stageName,
                                         uint32_t flags, void* p1, void* p2, void* p3, void* p4);
void setAddRegionStages(AddRegionStagesFunction function);

} // namespace helioscribe::system

namespace helioscribe::core::queue {

class ActionProxy : public system::Action {
public:
    ActionProxy(void* context, const hssdk::ActionCallbacks* callbacks, uint64_t owned)
        : context(context), callbacks(callbacks), owned(owned) {}
    ~ActionProxy() override {
        if (owned && callbacks->destroy) callbacks->destroy(context);
    }
    void run() override { callbacks->execute(context); }

    void* context;
    const hssdk::ActionCallbacks* callbacks;
    uint64_t owned;

    ActionProxy(const ActionProxy&) = delete;
    ActionProxy& operator=(const ActionProxy&) = delete;
};

} // namespace helioscribe::core::queue

namespace helioscribe::core {

class ActionPipelineListenerProxy : public system::ActionPipelineListener {
public:
    ActionPipelineListenerProxy(const hssdk::ActionPipelineListenerCallbacks* callbacks, void* context)
        : callbacks(callbacks), context(context) {}
    void started(int32_t* runFlag) override { callbacks->started(context, runFlag); }
    void finished() override { callbacks->finished(context); }

    const hssdk::ActionPipelineListenerCallbacks* callbacks;
    void* context;

    ActionPipelineListenerProxy(const ActionPipelineListenerProxy&) = delete;
    ActionPipelineListenerProxy& operator=(const ActionPipelineListenerProxy&) = delete;
};

} // namespace helioscribe::core
