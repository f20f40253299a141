/*
 * Exposes mutexes, condition variables and threads as tables of plain functions on void pointers,
 * and registers each table by name during static initialisation. threadCreate pairs an SdkThread
 * with an SdkThreadData carrying the caller's callbacks; the functions that query, join or
 * interrupt a thread reach that record through recordOf. An interrupted wait or join is reported
 * as -1 rather than as an exception.
 */
#include "helioscribe/system/ThreadServices.h"

#include <windows.h>

#include <climits>
#include <memory>
#include <new>

#include "helioscribe/system/Mutex.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Thread.h"

namespace helioscribe::system {
namespace {

class SdkThread : public ThreadBase {};

class SdkThreadData : public ThreadData {
public:
    SdkThreadData(void* argument, const hssdk::ThreadCallbacks* callbacks)
        : argument(argument), callbacks(callbacks) {}
    // Runs when the last reference goes, which may be on the started thread or on the one that
    // detaches it. The callbacks are kept by pointer, so they have to outlive the record.
    ~SdkThreadData() override {
        if (callbacks->release) callbacks->release(argument);
    }
    void run() override { callbacks->run(argument); }

    void* argument;
    const hssdk::ThreadCallbacks* callbacks;
};

// ---- "hssdk::Mutex"

void* mutexCreate() { return new Mutex(); }
void mutexDestroy(void* m) { delete static_cast<Mutex*>(m); }
void mutexLock(void* m) {
    if (m) static_cast<Mutex*>(m)->lock();
}
void mutexUnlock(void* m) {
    if (m) static_cast<Mutex*>(m)->unlock();
}

// ---- "hssdk::ConditionVariable"

void* conditionCreate() { return new ConditionVariable(); }
void conditionDestroy(void* c) { delete static_cast<ConditionVariable*>(c); }

int conditionWait(void* c, void* m, int64_t ms) {
    // Adopt takes over a mutex that the caller must already have locked.
    Lock lock(*static_cast<Mutex*>(m), Lock::Adopt{});
    // Only -1 means no limit; other negative values become 0 and large ones are capped. So -5
    // gives 0, and 5000000000 gives INT_MAX.
    int limit = ms == -1 ? -1 : ms < 0 ? 0 : ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
    try {
        bool notified = static_cast<ConditionVariable*>(c)->wait(lock, limit);
        return ms == -1 || notified ? 0 : 1;
    } catch (const InterruptException&) {
        return -1;
    }
}

void conditionNotifyOne(void* c) { static_cast<ConditionVariable*>(c)->notifyOne(); }
void conditionNotifyAll(void* c) { static_cast<ConditionVariable*>(c)->notifyAll(); }

// ---- "hssdk::ThreadBase"

ThreadData* recordOf(void* t) { return static_cast<SdkThread*>(t)->data(); }

void* threadHandle(void* t) {
    ThreadData* r = recordOf(t);
    return r ? r->handle : nullptr;
}

uint32_t threadId(void* t) {
    ThreadData* r = recordOf(t);
    return r ? r->threadId : 0;
}

void threadDetach(void* t) { static_cast<SdkThread*>(t)->detach(); }

bool joinable(ThreadData* r) {
    return r && r->handle && r->handle != INVALID_HANDLE_VALUE;
}

int threadJoin(void* t) {
    ThreadData* r = recordOf(t);
    if (!joinable(r)) return 0;
    return waitInterruptible(r->handle, -1) == 2 ? -1 : 0;
}

// Returns 0 once the thread has ended, -1 if the caller was interrupted and 1 on timeout. With
// nothing to join it also gives 1, whereas threadJoin gives 0.
int threadJoinFor(void* t, int ms) {
    ThreadData* r = recordOf(t);
    if (!joinable(r)) return 1;
    switch (waitInterruptible(r->handle, ms)) {
    case 1: return 0;
    case 2: return -1;
    default: return 1;
    }
}

bool threadIsStarted(void* t) {
    ThreadData* r = recordOf(t);
    return r && r->handle != nullptr;
}

void threadInterrupt(void* t) {
    if (ThreadData* r = recordOf(t)) r->interrupt();
}

bool threadIsInterrupted(void* t) {
    ThreadData* r = recordOf(t);
    // The zero timeout only looks at the event. As it is manual-reset, the interrupt stays pending
    // for the thread's next wait.
    return r && r->interruptEvent && WaitForSingleObject(r->interruptEvent, 0) == WAIT_OBJECT_0;
}

void* threadCreate(void* argument, const hssdk::ThreadCallbacks* callbacks) {
    if (!callbacks || !callbacks->run) return nullptr;
    // Once this is called the argument is the core's: every way out that
    // starts no thread gives it back through its release.
    std::unique_ptr<SdkThread> thread(new (std::nothrow) SdkThread());
    SdkThreadData* record = thread ? new (std::nothrow) SdkThreadData(argument, callbacks) : nullptr;
    if (!record) {
        if (callbacks->release) callbacks->release(argument);
        return nullptr;
    }
    // This is the started thread's reference, and start adds the SdkThread's, making 2. Detaching
    // or destroying the SdkThread leaves 1, and the end of the thread brings it to 0, which calls
    // the release callback. Without this line the first of the two releases would delete a record
    // still in use.
    record->addRef();
    thread->start(record);  // on failure the record, and so the argument, is released
    return thread.release();
}

// Destroying the object only detaches it: the thread is neither stopped nor waited for.
void threadDestroy(void* t) { delete static_cast<SdkThread*>(t); }
void threadSetPriority(void* t, int p) { static_cast<SdkThread*>(t)->setPriority(p); }
int threadPriority(void* t) { return static_cast<SdkThread*>(t)->priority(); }

const hssdk::MutexServices mutexTable = {mutexCreate, mutexDestroy, mutexLock, mutexUnlock};

const hssdk::ConditionVariableServices conditionTable = {
    conditionCreate, conditionDestroy, conditionWait, conditionNotifyOne, conditionNotifyAll};

// Entries are matched to the table's members by position, so their order has to follow the
// declaration of the struct.
const hssdk::ThreadBaseServices threadTable = {
    threadHandle, threadId,      threadDetach, threadJoin,   threadJoinFor,     threadIsStarted,
    threadInterrupt, threadIsInterrupted, threadCreate, threadDestroy, threadSetPriority, threadPriority};

// The tables hold only function addresses and are constant-initialised, so they are filled in
// before these registrations run.
ServiceRegistration registerThreadBase("hssdk::ThreadBase", const_cast<hssdk::ThreadBaseServices*>(&threadTable));
ServiceRegistration registerMutex("hssdk::Mutex", const_cast<hssdk::MutexServices*>(&mutexTable));
ServiceRegistration registerCondition("hssdk::ConditionVariable",
                                      const_cast<hssdk::ConditionVariableServices*>(&conditionTable));

} // namespace

const hssdk::MutexServices& mutexServices() { return mutexTable; }
const hssdk::ConditionVariableServices& conditionVariableServices() { return conditionTable; }
const hssdk::ThreadBaseServices& threadBaseServices() { return threadTable; }

} // namespace helioscribe::system
