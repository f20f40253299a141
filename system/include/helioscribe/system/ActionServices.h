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

#include "hssdk/ActionServices.h"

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
