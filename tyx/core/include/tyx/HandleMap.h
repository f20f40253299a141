#pragma once
// Process-wide associations that several threads touch: HWND to its Window,
// thread id to its message-hook record, thread id to the object the thread
// is creating right now. Each map holds its own critical section for the
// whole of every operation; no operation holds two maps' sections. Entries
// own nothing they point to.

#include "tyx/CriticalSection.h"

#include <cstdint>
#include <map>

namespace tyx {

class TYX_API HandleMap {
public:
    HandleMap();
    ~HandleMap();
    HandleMap(const HandleMap&) = delete;
    HandleMap& operator=(const HandleMap&) = delete;

    // The value of key, or null when absent.
    void* Find(uintptr_t key);
    // Inserts and returns true; a present key keeps its value (false).
    bool Insert(uintptr_t key, void* value);
    // Replaces a present key's value and returns the previous one; otherwise
    // inserts and returns the new value.
    void* Set(uintptr_t key, void* value);
    // Erases key; an absent key is no error.
    void Remove(uintptr_t key);

    CriticalSection& Lock() { return lock_; }

private:
    CriticalSection lock_;
    std::map<uintptr_t, void*> map_;
};

// The object under construction on each thread: the creating code sets it
// before the Win32 call that creates the HWND, the first window procedure or
// hook on that thread takes it, the creating code removes it afterwards.
class TYX_API ThreadDataMap : public HandleMap {
public:
    static ThreadDataMap& Instance();
    // The calling thread's value, or null.
    void* Get();
    // HandleMap::Set for the calling thread.
    void* Set(void* value);
    // Removes the calling thread's entry.
    void Remove();
};

} // namespace tyx
