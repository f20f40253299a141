#pragma once
// Freed memory made recognisable: while a PoisonFreedBlocks lives, every
// block that the given modules hand back to the C runtime's free is filled
// with kFreedByte first. Code that reads an object after its deletion then
// finds pointers of that pattern, which fault when they are followed,
// instead of whatever the heap happened to leave there (often the very
// values the destructor wrote, which let the use pass unseen).
//
// It replaces the modules' import of free for its own lifetime: only one
// may live at a time, and only where no other thread frees meanwhile. Meant
// for a test that runs in a child process of its own (runTestInChild), so
// that the fault ends that child and names its test.

#include <windows.h>

#include <initializer_list>
#include <vector>

namespace helioscribe::testing {

constexpr unsigned char kFreedByte = 0xDD;

class PoisonFreedBlocks {
public:
    // Hooks the modules' imports of free; a module that imports no free is
    // left as it is. Fails the running test when none of them imports it.
    explicit PoisonFreedBlocks(std::initializer_list<HMODULE> modules);
    ~PoisonFreedBlocks();
    PoisonFreedBlocks(const PoisonFreedBlocks&) = delete;
    PoisonFreedBlocks& operator=(const PoisonFreedBlocks&) = delete;

private:
    std::vector<void**> slots_;
};

} // namespace helioscribe::testing
