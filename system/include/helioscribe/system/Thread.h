#pragma once
// Threads of the system library and their per-thread data.
//
// Every thread the library starts runs one ThreadData record: its handle and
// id, the interrupt event other threads set to ask it to stop waiting, the
// event its condition-variable waits park on, and its thread-local values.
// The record is counted: the thread object (ThreadBase) holds one reference,
// the running thread another; whoever drops the last deletes it. A
// thread-local slot maps the running thread to its record, so waits and
// thread-local values find it without being handed it. Threads the library
// did not start get an ExternalThreadData on first use; they cannot be
// interrupted.
//
// Threads stop cooperatively: set the interrupt event (interrupt()) and join.
// An interruptible wait returns 2 when interrupted and consumes the
// interrupt; library code turns that into InterruptException. A thread body
// that lets InterruptException escape ends normally.
//
// Threads: the reference count is atomic; the interrupt event may be set from
// any thread; the thread-local list and the wait event belong to the owning
// thread alone.

#include <atomic>
#include <cstdint>
#include <vector>

#include "helioscribe/system/Exceptions.h"

namespace helioscribe::system {

using NativeHandle = void*;

// One thread-local value; the key is the address of the owning unit's key object.
struct ThreadLocalEntry {
    const void* key;
    void* value;
    void (*cleanup)(void*);
    ThreadLocalEntry* next;
};

class ThreadData {
public:
    ThreadData();
    // Closes the events and the handle; thread-local values are released by
    // releaseCurrentThread, not here.
    virtual ~ThreadData();
    // The thread body.
    virtual void run() = 0;

    // The calling thread's record; attaches an ExternalThreadData when it has
    // none. Null only when the process has no thread slot.
    static ThreadData* current();
    // True when the calling thread has a record; never creates one.
    static bool hasCurrent();
    // Waits for the handle and the record's interrupt event together:
    // 1 handle signalled, 2 interrupted (the interrupt is consumed),
    // 0 time-out or failure. ms -1 waits without limit.
    static int waitInterruptible(ThreadData* record, NativeHandle handle, int ms);

    void addRef() { refCount.fetch_add(1); }
    // Drops one reference; deletes the record when it was the last.
    void release();
    // Sets the interrupt event; nothing for a record without one.
    void interrupt();

    NativeHandle handle;          // INVALID_HANDLE_VALUE until started
    NativeHandle interruptEvent;  // manual-reset; null when none
    NativeHandle waitEvent;       // auto-reset; made by the first condition wait
    ThreadLocalEntry* locals;     // newest first
    uint32_t threadId;
    std::atomic<int32_t> refCount;

    ThreadData(const ThreadData&) = delete;
    ThreadData& operator=(const ThreadData&) = delete;

protected:
    struct NoInterrupt {};
    explicit ThreadData(NoInterrupt);
};

// The record of a thread the library did not start: no handle, no interrupt.
class ExternalThreadData : public ThreadData {
public:
    ExternalThreadData();
    void run() override {}
};

// Runs a member function of an object as the thread body.
template <class T>
class MethodThreadData : public ThreadData {
public:
    MethodThreadData(T* object, void (T::*method)()) : object(object), method(method) {}
    void run() override { (object->*method)(); }
    T* object;
    void (T::*method)();
};

// A thread object: holds one reference to its record. Deleting it never stops
// the thread.
class ThreadBase {
public:
    ThreadBase() = default;
    virtual ~ThreadBase();

    // Starts a native thread running record->run(); the record's count must
    // already be 1 (the caller's, which this object takes over). On failure
    // that reference is dropped and ThreadException is thrown.
    void start(ThreadData* record);
    // Win32 thread priorities (-15 idle ... 15); ThreadException on failure.
    // Not for a thread object that was never started.
    void setPriority(int priority);
    int priority() const;
    // Waits for the thread to end; InterruptException when the calling
    // thread is interrupted meanwhile. Returns at once without a record.
    void join();
    // Waits for the thread to end; cannot be interrupted.
    void joinUninterruptibly();
    // Gives up this object's reference; the thread runs on.
    void detach();

    ThreadData* data() const { return data_; }

    ThreadBase(const ThreadBase&) = delete;
    ThreadBase& operator=(const ThreadBase&) = delete;

private:
    ThreadData* data_ = nullptr;
};

template <class T>
class Thread : public ThreadBase {};

// Joins and deletes the thread objects in order, emptying the list. An
// interrupt of the calling thread is reported as InterruptException only once
// every thread has ended, so that owners never free what their threads still
// use.
template <class T>
void joinAndDelete(std::vector<T*>& threads) {
    bool interrupted = false;
    while (!threads.empty()) {
        T* thread = threads.front();
        try {
            thread->join();
        } catch (const InterruptException&) {
            interrupted = true;
            thread->joinUninterruptibly();
        }
        threads.erase(threads.begin());
        delete thread;
    }
    if (interrupted) throw InterruptException(0);
}

// Starts `count` worker threads that run owner->method(), each at the given
// priority, appending them to `threads`. On a failure the threads started so
// far stay in the list for the owner to stop, and the exception passes on.
template <class T>
void startWorkerThreads(T* owner, void (T::*method)(), uint64_t count, int priority,
                        std::vector<Thread<T>*>& threads) {
    for (uint64_t i = 0; i < count; ++i) {
        auto thread = new Thread<T>();
        try {
            auto record = new MethodThreadData<T>(owner, method);
            record->addRef();
            thread->start(record);
            threads.push_back(thread);
        } catch (...) {
            delete thread;
            throw;
        }
        thread->setPriority(priority);
    }
}

// ThreadData::waitInterruptible with the calling thread's record.
int waitInterruptible(NativeHandle handle, int ms);

// Body of every native thread the library starts.
unsigned threadEntry(ThreadData* record);
// Ends the calling thread's use of its record: runs the cleanups of its
// thread-local values (newest first), drops the thread's reference and
// clears the slot.
void releaseCurrentThread(ThreadData* record);
// releaseCurrentThread on the calling thread's record when it has one; for
// DLL_PROCESS_DETACH and DLL_THREAD_DETACH, and for foreign threads that
// used the library and are about to end.
void releaseCallingThread();

// Stores the calling thread's value for a key. When an entry exists:
// destroyOld runs its old cleanup on the old value and returns null,
// otherwise the old value is handed back. A new entry returns null.
void* setThreadLocal(const void* key, void* value, void (*cleanup)(void*), bool destroyOld);
void* getThreadLocal(const void* key);
// Runs the cleanup on the calling thread's value and clears it; does
// nothing (and creates no record) on a thread without one.
void releaseThreadLocal(const void* key);
ThreadLocalEntry* findThreadLocal(const void* key);

// One text per thread under a key: the per-thread error texts of the service
// tables. Kept in the thread's record, so they are freed with it (at thread
// end, or at DLL thread detach for other threads) and pin no module. set
// keeps the old text when memory runs out; threadText is "" for a thread
// without one and stays valid until that thread's next set or clear.
void setThreadText(const void* key, const char* text);
const char* threadText(const void* key);
void clearThreadText(const void* key);

} // namespace helioscribe::system
