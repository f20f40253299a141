#pragma once
// The host's naming service as plug-ins see it: six plain functions in a
// fixed slot order. The host fills one static table at start-up, registers it
// under "hssdk::NamingService" and hands its address to every plug-in
// object's init; the table lives as long as the host program.
//
// Threads: the host changes its registry only on the thread that loads
// plug-ins; other threads may only look names up once binding is done.

#include <cstdint>

namespace hssdk {

struct NamingServices {
    // 1 when registered, 0 when the name already has a table.
    int32_t (*add)(const char* name, void* table, void* object);
    // 1 when removed, 0 when the name was not registered.
    int32_t (*remove)(const char* name);
    // The table registered under the name, or null.
    void* (*lookup)(const char* name);
    // The object registered with the name, or null.
    void* (*lookupObject)(const char* name);
    // A null-terminated array of the registered names containing the
    // fragment (all names for null); null when out of memory. Free it with
    // freeList only: it comes from the host's allocator. The names stay the
    // host's and are valid while they stay registered.
    char** (*list)(const char* fragment);
    // Frees an array from list; null is ignored.
    void (*freeList)(char** list);
};

} // namespace hssdk
