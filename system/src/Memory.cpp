/*
 * Hands out heap blocks aligned to a power of two. Each block is cut from a larger malloc block
 * whose address is stored just before the aligned address, so alignedFree needs no size or
 * alignment. The array form checks the product and uses the process-wide default alignment, which
 * can change without affecting blocks already given out.
 */
#include "helioscribe/system/Memory.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace helioscribe::system {
namespace {

uint64_t defaultAlignment = 64;
constexpr uint64_t headerSize = 8;

bool validAlignment(uint64_t a) { return a >= 8 && (a & (a - 1)) == 0; }

} // namespace

void* alignedAlloc(uint64_t size, uint64_t alignment) {
    if (size == 0 || !validAlignment(alignment)) return nullptr;
    if (size > std::numeric_limits<size_t>::max() - alignment - headerSize) return nullptr;
    auto m = static_cast<unsigned char*>(std::malloc(size_t(size + alignment + headerSize)));
    if (!m) return nullptr;
    // Rounding up past the header leaves room for it: with m at 0x1010 and alignment 64, p is
    // 0x1040 and the header 0x1038.
    auto p = (reinterpret_cast<uintptr_t>(m) + alignment + headerSize - 1) & ~uintptr_t(alignment - 1);
    std::memcpy(reinterpret_cast<void*>(p - headerSize), &m, sizeof m);
    return reinterpret_cast<void*>(p);
}

void alignedFree(void* address) {
    if (!address) return;
    void* m;
    std::memcpy(&m, static_cast<unsigned char*>(address) - headerSize, sizeof m);
    if (m) std::free(m);
}

void* alignedAllocArray(uint64_t count, uint64_t size) {
    if (count == 0 || size == 0) return nullptr;
    if (count > std::numeric_limits<uint64_t>::max() / size) return nullptr;
    uint64_t n = count * size;
    uint64_t a = defaultAlignment;
    if (n > std::numeric_limits<uint64_t>::max() - (a - 1)) return nullptr;
    // Rounded up to whole alignment units: 3 items of 50 bytes take 192 at alignment 64.
    return alignedAlloc((n + a - 1) & ~(a - 1), a);
}

uint64_t getDefaultAlignment() { return defaultAlignment; }

void setDefaultAlignment(uint64_t alignment) {
    if (validAlignment(alignment)) defaultAlignment = alignment;
}

uint64_t physicalMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

} // namespace helioscribe::system
