#pragma once
// The core's thread, mutex and condition-variable tables: "hssdk::ThreadBase",
// "hssdk::Mutex" and "hssdk::ConditionVariable". Handles are plain pointers
// to the core's objects; whoever creates one owns it and gives it back
// through destroy. Creation and priority failures leave the entries as the
// core's exceptions; interrupted waits and joins return -1. Every entry may
// be called from any thread.

#include <cstdint>

namespace hssdk {

struct MutexServices {
    void* (*create)();
    void (*destroy)(void* mutex);
    void (*lock)(void* mutex);
    void (*unlock)(void* mutex);
};

struct ConditionVariableServices {
    void* (*create)();
    void (*destroy)(void* condition);
    // ms -1: no limit, returns 0. Otherwise 0 notified, 1 time-out.
    // -1 when interrupted. The mutex is held again in every case.
    int (*wait)(void* condition, void* mutex, int64_t ms);
    void (*notifyOne)(void* condition);
    void (*notifyAll)(void* condition);
};

// The caller's thread body and the release of its argument; the release
// runs once the thread has ended and its handle has been let go.
struct ThreadCallbacks {
    void (*run)(void* argument);
    void (*release)(void* argument);
};

struct ThreadBaseServices {
    void* (*handle)(void* thread);
    uint32_t (*id)(void* thread);
    void (*detach)(void* thread);
    // 0 ended (or nothing to join), -1 the calling thread was interrupted.
    int (*join)(void* thread);
    // 0 ended, 1 not in time (or nothing to join), -1 interrupted.
    int (*joinFor)(void* thread, int ms);
    bool (*isStarted)(void* thread);
    void (*interrupt)(void* thread);
    bool (*isInterrupted)(void* thread);
    void* (*create)(void* argument, const ThreadCallbacks* callbacks);
    void (*destroy)(void* thread);
    void (*setPriority)(void* thread, int priority);
    int (*priority)(void* thread);
};

} // namespace hssdk
