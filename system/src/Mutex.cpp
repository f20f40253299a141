/*
 * Builds two mutexes, a scoped lock and a condition variable from atomic words and Win32
 * semaphores and events. A mutex has an owner id, a lock word (0 free, 1 held, 3 held while a
 * waiter registers) and a waiter count; taking it polls first and blocks on the semaphore only
 * later. The condition variable queues the event of each waiting thread under a spin word, gives
 * up the caller's Lock for the wait and takes it again before it reports the outcome.
 */
#include "helioscribe/system/Mutex.h"

#include <windows.h>

#include <algorithm>
#include <new>

namespace helioscribe::system {
namespace {

NativeHandle makeSemaphore() {
    HANDLE s = CreateSemaphoreW(nullptr, 0, 2147483647, nullptr);
    if (!s) throw MutexException(GetLastError());
    return s;
}

uint32_t read(std::atomic<uint32_t>& word) {
    uint32_t expected = 0;
    word.compare_exchange_strong(expected, 0);
    return expected;
}

bool exchange(std::atomic<uint32_t>& word, uint32_t from, uint32_t to) {
    return word.compare_exchange_strong(from, to);
}

// The shared acquisition of Mutex and RecursiveMutex: true when the caller
// already held it, false when it has just been taken.
bool acquire(std::atomic<uint32_t>& owner, std::atomic<uint32_t>& lockWord,
             std::atomic<uint32_t>& waiters, NativeHandle semaphore) {
    const uint32_t self = GetCurrentThreadId();
    if (read(owner) == self) return true;
    // Tries 8 to 15 give up the time slice, 16 to 127 sleep a millisecond, and from 128 on the
    // thread blocks on the semaphore between tries.
    for (int attempt = 8;; ++attempt) {
        if (exchange(lockWord, 0, 1)) {
            exchange(owner, 0, self);
            return false;
        }
        if (attempt < 16) {
            Sleep(0);
        } else if (attempt < 128) {
            Sleep(1);
        } else if (exchange(lockWord, 1, 3)) {
            // While the word is 3 the holder's exchange of 1 for 0 fails, so it cannot finish
            // releasing until this waiter is counted, and then it sees the count and signals.
            // Without the 3 a release could miss this waiter, which would then sleep on a free
            // mutex.
            waiters.fetch_add(1);
            exchange(lockWord, 3, 1);
            WaitForSingleObject(semaphore, INFINITE);
            waiters.fetch_sub(1);
            Sleep(1);
        }
        if (read(owner) == self) return true;
    }
}

void releaseHeld(std::atomic<uint32_t>& lockWord, std::atomic<uint32_t>& waiters,
                 NativeHandle semaphore) {
    while (!exchange(lockWord, 1, 0)) Sleep(1);
    if (read(waiters) != 0) ReleaseSemaphore(semaphore, 1, nullptr);
}

} // namespace

Mutex::Mutex() : semaphore_(makeSemaphore()) {}
Mutex::~Mutex() { CloseHandle(semaphore_); }

// A repeated lock by the owner is not counted, so a single unlock frees the mutex.
void Mutex::lock() { acquire(owner_, lockWord_, waiters_, semaphore_); }

void Mutex::unlock() {
    // The owner is cleared before the word is freed, because the next taker writes its id only
    // over a 0. A caller that is not the owner changes nothing.
    if (!exchange(owner_, GetCurrentThreadId(), 0)) return;
    releaseHeld(lockWord_, waiters_, semaphore_);
}

bool Mutex::tryLock(uint32_t threadId) {
    if (read(owner_) == threadId) return true;
    if (!exchange(lockWord_, 0, 1)) return false;
    exchange(owner_, 0, threadId);
    return true;
}

RecursiveMutex::RecursiveMutex() : semaphore_(makeSemaphore()) {}
RecursiveMutex::~RecursiveMutex() { CloseHandle(semaphore_); }

void RecursiveMutex::lock() {
    // Only the owner gets here, so depth_ needs no atomics: locking twice makes it 2, and the
    // first of the two unlocks returns at 1.
    if (acquire(owner_, lockWord_, waiters_, semaphore_)) ++depth_;
    else depth_ = 1;
}

void RecursiveMutex::unlock() {
    const uint32_t self = GetCurrentThreadId();
    if (read(owner_) != self) return;
    if (--depth_ > 0) return;
    depth_ = 0;
    exchange(owner_, self, 0);
    releaseHeld(lockWord_, waiters_, semaphore_);
}

bool RecursiveMutex::tryLock(uint32_t threadId) {
    if (read(owner_) == threadId) {
        ++depth_;
        return true;
    }
    if (!exchange(lockWord_, 0, 1)) return false;
    exchange(owner_, 0, threadId);
    depth_ = 1;
    return true;
}

Lock::Lock(Mutex& mutex) : mutex(&mutex), locked(false), releaseOnDestruction(true) { lock(); }
// Takes over a mutex the caller already holds and leaves it held on destruction.
Lock::Lock(Mutex& mutex, Adopt) : mutex(&mutex), locked(true), releaseOnDestruction(false) {}

Lock::~Lock() {
    if (locked && releaseOnDestruction) {
        mutex->unlock();
        locked = false;
    }
}

void Lock::lock() {
    if (locked) throw LockException(0);
    mutex->lock();
    locked = true;
}

void Lock::unlock() {
    if (!locked) throw LockException(0);
    mutex->unlock();
    locked = false;
}

void acquireSpinWord(std::atomic<uint32_t>& word) {
    for (int attempt = 0; word.exchange(1) != 0; ++attempt) {
        if (attempt < 8) YieldProcessor();
        else if (attempt < 16) Sleep(0);
        else Sleep(1);
    }
}

namespace {

// Holds a condition variable's spin word for one scope, so that a failing
// list operation cannot leave it taken.
struct SpinGuard {
    explicit SpinGuard(std::atomic<uint32_t>& word) : word(word) { acquireSpinWord(word); }
    ~SpinGuard() { releaseSpinWord(word); }
    std::atomic<uint32_t>& word;
};

} // namespace

ConditionVariable::ConditionVariable() {
    // Rounds up to a multiple of 64, so 0x1010 becomes 0x1040; spinArea_ must hold the up to 63
    // bytes skipped plus the word.
    auto base = reinterpret_cast<uintptr_t>(spinArea_);
    auto aligned = (base + 63) & ~uintptr_t(63);
    spinWord_ = new (reinterpret_cast<void*>(aligned)) std::atomic<uint32_t>(0);
}

bool ConditionVariable::wait(Lock& lock, int ms) {
    ThreadData* record = ThreadData::current();
    if (!record) throw ConditionVariableException(ERROR_INVALID_HANDLE);
    if (!record->waitEvent) {
        record->waitEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!record->waitEvent) throw ConditionVariableException(GetLastError());
    }
    NativeHandle event = record->waitEvent;
    {
        SpinGuard guard(*spinWord_);
        // Queued before the mutex is given up, so a notification sent right after the unlock finds
        // this event.
        waiting_.push_back(event);
    }
    try {
        lock.unlock();
    } catch (...) {
        SpinGuard guard(*spinWord_);
        waiting_.erase(std::find(waiting_.begin(), waiting_.end(), event));
        throw;
    }
    int r = ThreadData::waitInterruptible(record, event, ms);
    lock.lock();
    // A notifier may still pick this event after the wait timed out or was interrupted and before
    // the spin word is taken here; its absence from the list shows that. A signal left set would
    // end this thread's next wait at once.
    if (r != 1) {
        bool picked;
        {
            SpinGuard guard(*spinWord_);
            auto it = std::find(waiting_.begin(), waiting_.end(), event);
            picked = it == waiting_.end();
            if (!picked) waiting_.erase(it);
            // A notifier that took the event out has signalled it already
            // (both happen under the spin word): drain it either way.
            WaitForSingleObject(event, 0);
        }
        if (picked) {
            // The notification was meant for this wait; report it rather than
            // lose it. An interrupt that came with it stays pending for the
            // thread's next interruptible wait.
            if (r == 2) record->interrupt();
            return true;
        }
    }
    if (r == 2) throw InterruptException(0);
    return r == 1;
}

void ConditionVariable::notifyOne() {
    SpinGuard guard(*spinWord_);
    if (!waiting_.empty()) {
        SetEvent(waiting_.front());
        waiting_.erase(waiting_.begin());
    }
}

void ConditionVariable::notifyAll() {
    SpinGuard guard(*spinWord_);
    for (NativeHandle e : waiting_) SetEvent(e);
    waiting_.clear();
}

} // namespace helioscribe::system
