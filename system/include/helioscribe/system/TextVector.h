#pragma once
// Text lists handed across a boundary as one block, the way argv is laid
// out: the pointers, a null pointer, then the texts with their NULs, each
// pointer at its own text. One free of the block releases the whole list.
//
// Stateless; any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace helioscribe::system {

// The list in one block from allocate (given the block's size in bytes);
// null when allocate answers null.
char** packTextVector(const std::vector<std::string>& texts, void* (*allocate)(uint64_t size));

} // namespace helioscribe::system
