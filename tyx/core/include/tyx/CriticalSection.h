#pragma once
// A Win32 critical section owned by one object, and its scoped lock. The
// framework guards each of its shared tables (message-table builds, the
// window-handle map, the per-thread maps, the GDI object tracker) with a
// section of its own, and no code holds two of them at once. Sections are
// re-entrant on the thread that holds them.

#include "tyx/Tyx.h"

namespace tyx {

class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&section_); }
    ~CriticalSection() { DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { EnterCriticalSection(&section_); }
    void Leave() { LeaveCriticalSection(&section_); }
    CRITICAL_SECTION* Native() { return &section_; }

private:
    CRITICAL_SECTION section_;
};

// Holds a section from construction to the end of the scope, also when an
// exception leaves it.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.Enter(); }
    ~CriticalSectionLock() { section_.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& section_;
};

} // namespace tyx
