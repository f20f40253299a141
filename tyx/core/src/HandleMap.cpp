/*
 * Keeps a map from integer keys to untyped pointers behind one lock, and builds on it a
 * process-wide table with one slot per thread, keyed by the current thread id. The pointers are
 * stored and handed back but never deleted here, so whoever puts them in keeps ownership.
 */
#include "tyx/HandleMap.h"

namespace tyx {

HandleMap::HandleMap() = default;

HandleMap::~HandleMap() {
    CriticalSectionLock lock(lock_);
    map_.clear();
}

void* HandleMap::Find(uintptr_t key) {
    CriticalSectionLock lock(lock_);
    auto found = map_.find(key);
    return found != map_.end() ? found->second : nullptr;
}

bool HandleMap::Insert(uintptr_t key, void* value) {
    CriticalSectionLock lock(lock_);
    return map_.emplace(key, value).second;
}

// Returns the replaced pointer, or value itself when the key was new. Insert takes lock_ again
// while this call still holds it, so the lock has to be re-entrant for its owning thread.
void* HandleMap::Set(uintptr_t key, void* value) {
    CriticalSectionLock lock(lock_);
    auto found = map_.find(key);
    if (found == map_.end()) return Insert(key, value) ? value : nullptr;
    void* previous = found->second;
    found->second = value;
    return previous;
}

void HandleMap::Remove(uintptr_t key) {
    CriticalSectionLock lock(lock_);
    map_.erase(key);
}

ThreadDataMap& ThreadDataMap::Instance() {
    static ThreadDataMap instance;
    return instance;
}

void* ThreadDataMap::Get() { return Find(GetCurrentThreadId()); }

void* ThreadDataMap::Set(void* value) { return HandleMap::Set(GetCurrentThreadId(), value); }

void ThreadDataMap::Remove() { HandleMap::Remove(GetCurrentThreadId()); }

} // namespace tyx
