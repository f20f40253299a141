#pragma once
// Freed memory made recognisable: while a FreedMemoryTrap lives, every
// block that the given modules hand to the C runtime's free is filled with
// kFreedByte and held back from the heap until the trap goes. Code that
// reads an object after its deletion then finds pointers of that pattern,
// which fault when they are followed, instead of whatever the heap left
// there (often the very values the destructor wrote, or a later
// allocation's, which let the use pass unseen). A fault while the trap
// lives ends the process at once with the fault's code, also one that the
// system would swallow (a window procedure that it called back).
//
// It replaces the modules' import of free for its own lifetime: only one
// may live at a time; other threads may free meanwhile. Meant for a test
// that runs in a child process of its own (runTestInChild), so that the
// fault ends that child and names its test.

#include <windows.h>

#include <initializer_list>
#include <vector>

namespace helioscribe::testing {

constexpr unsigned char kFreedByte = 0xDD;

class FreedMemoryTrap {
public:
    // Hooks the modules' imports of free; a module that imports no free is
    // left as it is. Fails the running test when none of them imports it.
    explicit FreedMemoryTrap(std::initializer_list<HMODULE> modules);
    // Puts the imports back, frees the blocks held back and lets faults
    // take their usual course again.
    ~FreedMemoryTrap();
    FreedMemoryTrap(const FreedMemoryTrap&) = delete;
    FreedMemoryTrap& operator=(const FreedMemoryTrap&) = delete;

private:
    std::vector<void**> slots_;
    void* faultHandler_ = nullptr;
};

} // namespace helioscribe::testing
