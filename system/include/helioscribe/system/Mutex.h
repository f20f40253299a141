#pragma once
// The library's own locks. Mutex spins with back-off and only then blocks on
// a semaphore, so an uncontended lock or unlock is a few atomic operations and
// no kernel call. The holder is the Win32 thread id: a mutex must be unlocked
// by the thread that locked it (an unlock from another thread does nothing).
// Mutex does not count: the holder's second lock returns at once and one
// unlock frees it. RecursiveMutex counts.
//
// Lock is the scoped lock (one thread's object). ConditionVariable parks each
// waiter on that thread's own auto-reset event (kept in its ThreadData) and
// wakes waiters oldest first; a notify that finds no waiter is lost. A wait
// is interruptible (InterruptException, with the mutex held again).
//
// All of these are owned by whoever constructs them; none is copyable.

#include <atomic>
#include <cstdint>
#include <vector>

#include "helioscribe/system/Exceptions.h"
#include "helioscribe/system/Thread.h"

namespace helioscribe::system {

class Mutex {
public:
    // MutexException when the semaphore cannot be created.
    Mutex();
    ~Mutex();

    void lock();
    void unlock();
    // Never waits: true when that thread holds the mutex or it was free and
    // has been taken for that thread.
    bool tryLock(uint32_t threadId);

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

private:
    std::atomic<uint32_t> owner_{0};
    std::atomic<uint32_t> lockWord_{0};   // 0 free, 1 held, 3 held while a waiter registers
    std::atomic<uint32_t> waiters_{0};
    NativeHandle semaphore_;
};

class RecursiveMutex {
public:
    RecursiveMutex();
    ~RecursiveMutex();

    void lock();
    void unlock();
    bool tryLock(uint32_t threadId);

    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

private:
    std::atomic<uint32_t> owner_{0};
    std::atomic<uint32_t> lockWord_{0};
    std::atomic<uint32_t> waiters_{0};
    int32_t depth_ = 0;                   // touched only by the holder
    NativeHandle semaphore_;
};

class Lock {
public:
    // Locks at once; unlocks in the destructor when still locked.
    explicit Lock(Mutex& mutex);
    // Adopts a mutex the caller already holds; never unlocks in the destructor.
    struct Adopt {};
    Lock(Mutex& mutex, Adopt);
    ~Lock();

    // LockException when this object already holds the mutex.
    void lock();
    // LockException when this object does not hold the mutex.
    void unlock();

    Mutex* mutex;
    bool locked;
    bool releaseOnDestruction;

    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

// A 32-bit word taken with pause / Sleep(0) / Sleep(1) back-off; guards a few
// instructions at a time.
void acquireSpinWord(std::atomic<uint32_t>& word);
inline void releaseSpinWord(std::atomic<uint32_t>& word) { word.store(0); }

class ConditionVariable {
public:
    ConditionVariable();
    ~ConditionVariable() = default;

    // The lock must hold its mutex. True when notified, false on time-out
    // (ms -1 = no limit). InterruptException when the calling thread is
    // interrupted, ConditionVariableException when its wait event cannot be
    // made; the mutex is held again whenever this returns or throws (except
    // for LockException on a lock that does not hold it).
    bool wait(Lock& lock, int ms);
    void notifyOne();
    void notifyAll();

    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

private:
    alignas(8) unsigned char spinArea_[128];
    std::atomic<uint32_t>* spinWord_;     // first 64-byte boundary in spinArea_
    std::vector<NativeHandle> waiting_;   // oldest first
};

} // namespace helioscribe::system
