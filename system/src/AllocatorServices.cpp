/*
 * Puts an allocate and free pair into a pointer table registered as "hssdk::Allocator"; free
 * accepts null.
 */
#include "helioscribe/system/AllocatorServices.h"

#include "helioscribe/system/Memory.h"
#include "helioscribe/system/NamingService.h"

namespace helioscribe::system {

void* AllocatorServices::allocate(uint64_t size) {
    return alignedAllocArray(1, size);
}

void AllocatorServices::free(void* block) {
    if (block) alignedFree(block);
}

// Slots are untyped, so a caller depends on their order and signatures: allocate first, then free.
void* allocatorServiceTable[2] = {
    reinterpret_cast<void*>(&AllocatorServices::allocate),
    reinterpret_cast<void*>(&AllocatorServices::free),
};

namespace {
ServiceRegistration allocatorRegistration("hssdk::Allocator", allocatorServiceTable);
} // namespace

} // namespace helioscribe::system
