/*
 * Wraps the mutex, condition variable and thread tables in objects that destroy their handle when
 * they go. MutexLock records in its locked flag whether it holds the mutex, and
 * ConditionVariable::wait relies on that flag. A negative result from a wait or join becomes an
 * InterruptException, which runThreadData absorbs when it leaves a thread's body. The mutex table
 * is bound by bindWindowServices, the other two by bindThreadServices, which bindServices does not
 * call.
 */
#include "hssdk/Threads.h"

#include "hssdk/Exceptions.h"

namespace hssdk {

const MutexServices* mutexServices = nullptr;
const ConditionVariableServices* conditionVariableServices = nullptr;
const ThreadBaseServices* threadBaseServices = nullptr;

namespace {

const MutexServices& mutexTable() { return requireService(mutexServices, "hssdk::Mutex"); }
const ConditionVariableServices& conditionTable() {
    return requireService(conditionVariableServices, "hssdk::ConditionVariable");
}
const ThreadBaseServices& threadTable() { return requireService(threadBaseServices, "hssdk::ThreadBase"); }

// A body that gives up because its wait was interrupted ends normally.
void runThreadData(void* data) {
    try {
        static_cast<ThreadData*>(data)->run();
    } catch (const InterruptException&) {
    }
}

void deleteThreadData(void* data) { delete static_cast<ThreadData*>(data); }

} // namespace

// Handed to the table with each ThreadData, so that running and deleting it both happen in this
// code.
const ThreadCallbacks threadDataCallbacks = {runThreadData, deleteThreadData};

Mutex::Mutex() { handle = mutexTable().create(); }
Mutex::~Mutex() {
    if (handle && mutexServices) mutexServices->destroy(handle);
}
void Mutex::lock() { mutexTable().lock(handle); }
void Mutex::unlock() { mutexTable().unlock(handle); }

// The flag must start false, since lock() throws LockException when it is already set.
MutexLock::MutexLock(Mutex& mutex) : mutex(&mutex), locked(false) { lock(); }
MutexLock::~MutexLock() {
    if (locked) mutex->unlock();
}
void MutexLock::lock() {
    if (locked) throw LockException();
    mutex->lock();
    // Set only after the mutex is taken: if that call throws, the destructor will not unlock a
    // mutex it never got.
    locked = true;
}
void MutexLock::unlock() {
    if (!locked) throw LockException();
    mutex->unlock();
    locked = false;
}

ConditionVariable::ConditionVariable() { handle = conditionTable().create(); }
ConditionVariable::~ConditionVariable() {
    if (handle && conditionVariableServices) conditionVariableServices->destroy(handle);
}
bool ConditionVariable::wait(MutexLock& lock, int64_t ms) {
    if (!lock.locked) throw LockException();
    // The locked flag stays true throughout, so the MutexLock still unlocks at its end, even after
    // an interrupted wait. A result of 0 returns true, 1 returns false and -1 throws.
    const int result = conditionTable().wait(handle, lock.mutex->handle, ms);
    if (result < 0) throw InterruptException();
    return result == 0;
}
void ConditionVariable::notifyOne() { conditionTable().notifyOne(handle); }
void ConditionVariable::notifyAll() { conditionTable().notifyAll(handle); }

ThreadBase::~ThreadBase() {
    if (handle && threadBaseServices) threadBaseServices->destroy(handle);
}

void* ThreadBase::start(ThreadData* data) {
    const ThreadBaseServices* table = threadBaseServices;
    if (!table) {
        // start owns data from the call on, so it is deleted before the throw.
        delete data;
        throw ServiceException("hssdk::ThreadBase");
    }
    if (handle) table->destroy(handle);
    // Cleared before create, so that if create throws, the destructor does not destroy the old
    // handle a second time.
    handle = nullptr;
    handle = table->create(data, &threadDataCallbacks);
    return handle;
}

void ThreadBase::join() {
    if (handle && threadTable().join(handle) < 0) throw InterruptException();
}
bool ThreadBase::joinFor(int ms) {
    // With no thread there is nothing to wait for, which counts as joined.
    if (!handle) return true;
    const int result = threadTable().joinFor(handle, ms);
    if (result < 0) throw InterruptException();
    return result == 0;
}
void ThreadBase::interrupt() {
    if (handle) threadTable().interrupt(handle);
}
// Without a handle these calls answer false or 0, or do nothing, and need no bound table.
bool ThreadBase::isInterrupted() { return handle && threadTable().isInterrupted(handle); }
bool ThreadBase::isStarted() { return handle && threadTable().isStarted(handle); }
uint32_t ThreadBase::id() { return handle ? threadTable().id(handle) : 0; }
void ThreadBase::detach() {
    if (handle) threadTable().detach(handle);
}
void ThreadBase::setPriority(int priority) {
    if (handle) threadTable().setPriority(handle, priority);
}
int ThreadBase::priority() { return handle ? threadTable().priority(handle) : 0; }

} // namespace hssdk
