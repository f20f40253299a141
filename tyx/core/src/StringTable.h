#pragma once
// Reads one entry of a Win32 string table: block id / 16 + 1 of type
// RT_STRING holds 16 entries, each a 16-bit count and that many UTF-16
// units. A missing block or entry, or a block too short for its counts,
// gives the empty text.

#include "tyx/Tyx.h"

#include <cstdint>
#include <string>

namespace tyx::detail {

std::wstring loadStringTableEntry(HINSTANCE instance, uint64_t id);
// The entry id % 16 of an RT_STRING block already found.
std::wstring readStringBlockEntry(HINSTANCE instance, HRSRC block, uint64_t id);

} // namespace tyx::detail
