#pragma once
// Threads, mutexes and condition variables of the core for plug-ins. Each
// client owns the core object behind its handle outright and destroys it;
// none is copyable. The host objects do their own locking, so clients are
// shared between threads by reference; a MutexLock belongs to the thread
// that made it.
//
// Mutex is bound with the window group, ConditionVariable and ThreadBase by
// bindThreadServices. Members throw ServiceException when their table is not
// bound; the core's MutexException and ThreadException pass through the
// creating members.

#include <cstdint>

#include "hssdk/PlugIn.h"
#include "hssdk/ThreadServices.h"

namespace hssdk {

extern const MutexServices* mutexServices;
extern const ConditionVariableServices* conditionVariableServices;
extern const ThreadBaseServices* threadBaseServices;

class Mutex : public Object {
public:
    Mutex();
    ~Mutex() override;
    void lock();
    void unlock();

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
};

// Locks at construction, unlocks at destruction unless already unlocked.
class MutexLock {
public:
    explicit MutexLock(Mutex& mutex);
    ~MutexLock();
    // LockException when already locked; the mutex is not touched.
    void lock();
    // LockException when not locked; the mutex is not touched.
    void unlock();

    Mutex* mutex;
    bool locked;

    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
};

class ConditionVariable : public Object {
public:
    ConditionVariable();
    ~ConditionVariable() override;
    // The lock must hold its mutex, and holds it again on return. True when
    // notified, false on time-out (ms -1 waits without limit).
    // InterruptException when the calling thread was interrupted.
    bool wait(MutexLock& lock, int64_t ms = -1);
    void notifyOne();
    void notifyAll();

    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;
};

// A thread body. The core deletes it once the thread has ended and its
// ThreadBase has let it go.
class ThreadData {
public:
    virtual ~ThreadData() = default;
    virtual void run() = 0;
};

// This deliverable's table over ThreadData objects: run, then delete.
extern const ThreadCallbacks threadDataCallbacks;

class ThreadBase : public Object {
public:
    ThreadBase() = default;
    // Destroys the host thread object; that never stops the thread.
    ~ThreadBase() override;

    // Starts a thread running data->run() and takes data over (also when
    // the start fails). Returns the handle.
    void* start(ThreadData* data);
    // Waits for the thread to end; InterruptException when the calling
    // thread is interrupted meanwhile.
    void join();
    // False when the thread did not end in time; InterruptException as join.
    bool joinFor(int ms);
    void interrupt();
    bool isInterrupted();
    bool isStarted();
    uint32_t id();
    // Gives up the thread object's hold on the thread, which runs on.
    void detach();
    void setPriority(int priority);
    int priority();

    ThreadBase(const ThreadBase&) = delete;
    ThreadBase& operator=(const ThreadBase&) = delete;
};

// A thread body that calls a member function (no arguments, no result) of
// an object.
template <typename T>
class MethodThreadData : public ThreadData {
public:
    MethodThreadData(T* object, void (T::*member)()) : object(object), member(member) {}
    void run() override { (object->*member)(); }

    T* object;
    void (T::*member)();
};

// A host thread running a member function of an object, started at
// construction; the thread object goes with this client (which never stops
// the thread: join first).
template <typename T>
class Thread : public ThreadBase {
public:
    Thread(T* object, void (T::*member)()) { start(new MethodThreadData<T>(object, member)); }
};

} // namespace hssdk
