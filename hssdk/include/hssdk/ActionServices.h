#pragma once
// The core's action queue and pipeline tables: "hssdk::ActionQueue" and
// "hssdk::ActionPipeline". Queues and pipelines cross them as counted
// handles (create gives count 0; every holder takes addRef and gives back
// release); work and notifications as the caller's callback table and
// context, which must outlive every entry and pipeline that uses them.

#include <cstdint>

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

// A region function of the image operations (see ImageUtil.h).
struct RegionJob;
using RegionFunction = void (*)(RegionJob* job);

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
