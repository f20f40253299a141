/*
 * Publishes action queues and action pipelines as two tables of plain functions whose handles are
 * counted blocks around the library objects. A create entry builds the object and wraps it
 * together with its deleter; the other entries unwrap the handle, pass the call on and answer a
 * null handle with 0 or do nothing. Callbacks from the caller reach the library through proxy
 * objects, which the queue or the pipeline's deleter frees. Both tables register themselves during
 * static initialisation, while image processing also needs a builder installed through
 * setAddRegionStages.
 */
#include "helioscribe/system/ActionServices.h"

#include <atomic>
#include <exception>
#include <new>

#include "helioscribe/system/ActionQueue.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/NamingService.h"

namespace helioscribe::system {
namespace {

// Null until setAddRegionStages is called; pipelineProcessImages returns 0 as long as it is.
std::atomic<AddRegionStagesFunction> addRegionStages{nullptr};

template <typename T>
T* objectOf(void* handle) {
    // A cast from void* adjusts no address. Pipeline handles store a ServicePipeline but are read
    // as ActionPipeline, so that base must stay at the start of the object.
    return static_cast<T*>(static_cast<CountedRefBlock*>(handle)->object);
}

void* addRef(void* handle) { return addRefCountedHandle(handle); }
void release(void* handle) { releaseCountedHandle(handle); }

// ---- "hssdk::ActionQueue"

void* queueCreate(uint64_t threadCount) {
    ActionQueue* queue = nullptr;
    try {
        // A threadCount of 0 gives one worker per processor. Only running out of memory becomes a
        // null handle; a thread that cannot be started passes its exception to the caller.
        queue = new ActionQueue(threadCount);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    CountedRefBlock* block = createCountedHandle(queue, deleteObject<ActionQueue>);
    if (!block) delete queue;
    return block;
}

int32_t queueAdd(void* handle, void* context, const hssdk::ActionCallbacks* callbacks, uint64_t owned) {
    if (!handle || !callbacks) return 0;
    core::queue::ActionProxy* proxy = nullptr;
    try {
        proxy = new core::queue::ActionProxy(context, callbacks, owned);
        // The queue gets the proxy as its own whatever the caller's owned says, which goes to the
        // proxy alone. When add answers false the queue holds nothing, and the proxy is deleted
        // below.
        if (objectOf<ActionQueue>(handle)->add(proxy, true)) return 1;
    } catch (const std::exception&) {
        return 0;
    }
    delete proxy;
    return 0;
}

void queueClear(void* handle) {
    if (handle) objectOf<ActionQueue>(handle)->clear();
}

void queueWait(void* handle) {
    if (handle) objectOf<ActionQueue>(handle)->wait();
}

int32_t queueIsBusy(void* handle) { return handle && objectOf<ActionQueue>(handle)->isBusy() ? 1 : 0; }

uint64_t queueThreadCount(void* handle) { return handle ? objectOf<ActionQueue>(handle)->threadCount() : 0; }

// ---- "hssdk::ActionPipeline"

// The pipeline's handle owns the listener proxy the service made for it.
class ServicePipeline : public ActionPipeline {
public:
    ServicePipeline(int threadCount, core::ActionPipelineListenerProxy* proxy)
        : ActionPipeline(threadCount, proxy), proxy(proxy) {}
    core::ActionPipelineListenerProxy* proxy;
};

int32_t deletePipeline(void* object) {
    auto pipeline = static_cast<ServicePipeline*>(object);
    // Read before the delete, since the pipeline's member is gone afterwards.
    core::ActionPipelineListenerProxy* proxy = pipeline->proxy;
    try {
        delete pipeline;  // its last run's finished still reaches the proxy
    } catch (...) {
        delete proxy;
        // The pipeline's destructor reports an interrupt only after its coordinator has ended, so
        // the proxy has no user left and can be freed on this path too.
        throw;
    }
    delete proxy;
    return 0;
}

void* pipelineCreate(uint64_t threadCount, const hssdk::ActionPipelineListenerCallbacks* callbacks, void* context) {
    core::ActionPipelineListenerProxy* proxy = nullptr;
    ServicePipeline* pipeline = nullptr;
    try {
        // Without both callbacks and context the pipeline runs with no listener.
        if (callbacks && context) proxy = new core::ActionPipelineListenerProxy(callbacks, context);
        pipeline = new ServicePipeline(static_cast<int>(threadCount), proxy);
    } catch (const std::exception&) {
        delete proxy;
        return nullptr;
    }
    CountedRefBlock* block = createCountedHandle(pipeline, deletePipeline);
    // Through the deleter, not a plain delete, so that the proxy goes as well.
    if (!block) deletePipeline(pipeline);
    return block;
}

void pipelineClear(void* handle) {
    // Cancels a run in progress and blocks until it has ended before the stages are dropped.
    if (handle) objectOf<ActionPipeline>(handle)->clear();
}

int32_t pipelineAddStage(void* handle, void (*function)(void*), void* context, const char* name) {
    if (!handle) return 0;
    try {
        return objectOf<ActionPipeline>(handle)->addStage(function, context, name);
    } catch (const std::exception&) {
        return 0;
    }
}

int32_t pipelineProcessImages(void* handle, uint64_t count, void* const* buffers, hssdk::RegionFunction function,
                              void* context, const char* stageName, uint32_t flags, void* p1, void* p2, void* p3,
                              void* p4) {
    // Loaded once, so the pointer tested is the one called even if another thread replaces it
    // meanwhile.
    AddRegionStagesFunction builder = addRegionStages.load();
    if (!handle || !builder) return 0;
    // Only the builder's own exceptions pass: a count the list cannot hold
    // is this table's failure.
    std::vector<void*> objects;
    try {
        objects.reserve(count);
    } catch (const std::exception&) {
        return 0;
    }
    // Null buffers keep their place: {A, null, B} gives A's object, null, B's object, and a null
    // array with count 2 gives two nulls.
    for (uint64_t i = 0; i < count; ++i)
        objects.push_back(buffers && buffers[i] ? static_cast<CountedRefBlock*>(buffers[i])->object : nullptr);
    return builder(objectOf<ActionPipeline>(handle), objects, function, context, stageName, flags, p1, p2, p3, p4)
               ? 1
               : 0;
}

void pipelineEnableStage(void* handle, const char* name) {
    if (handle) objectOf<ActionPipeline>(handle)->enableStage(name);
}

void pipelineDisableStage(void* handle, const char* name) {
    if (handle) objectOf<ActionPipeline>(handle)->disableStage(name);
}

void pipelineStart(void* handle) {
    // A run still going is cancelled and waited for first, so this call can block.
    if (handle) objectOf<ActionPipeline>(handle)->start();
}

void pipelineCancel(void* handle) {
    // Returns without waiting; pipelineWait tells when the run has really ended.
    if (handle) objectOf<ActionPipeline>(handle)->cancel();
}

void pipelineWait(void* handle) {
    if (handle) objectOf<ActionPipeline>(handle)->wait();
}

int32_t pipelineIsRunning(void* handle) { return handle && objectOf<ActionPipeline>(handle)->isRunning() ? 1 : 0; }

const hssdk::ActionQueueServices queueTable = {queueCreate, queueAdd,         queueClear, queueWait,
                                               queueIsBusy, queueThreadCount, addRef,     release};

const hssdk::ActionPipelineServices pipelineTable = {
    pipelineCreate, pipelineClear,  pipelineAddStage, pipelineProcessImages, pipelineEnableStage, pipelineDisableStage,
    pipelineStart,  pipelineCancel, pipelineWait,     pipelineIsRunning,     addRef,              release};

ServiceRegistration registerQueue("hssdk::ActionQueue", const_cast<hssdk::ActionQueueServices*>(&queueTable));
ServiceRegistration registerPipeline("hssdk::ActionPipeline",
                                     const_cast<hssdk::ActionPipelineServices*>(&pipelineTable));

} // namespace

const hssdk::ActionQueueServices& actionQueueServices() { return queueTable; }
const hssdk::ActionPipelineServices& actionPipelineServices() { return pipelineTable; }

void setAddRegionStages(AddRegionStagesFunction function) { addRegionStages.store(function); }

} // namespace helioscribe::system
