#pragma once
// "hssdk::Properties": property stores for every deliverable through
// counted handles. A handle is a CountedRefBlock whose object is the
// PropertyStore; create returns it with count 0 and the creator takes the
// first reference with addRef; the release that takes the count to 0
// deletes the store. Counts change atomically, so clients on several
// threads may share a handle; the store itself has no lock.
//
// No exception leaves an entry: failures come back as 0 or null.

#include "helioscribe/core/PropertyStore.h"

#include <cstdint>

namespace helioscribe::core {

struct PropertiesServices {
    // A store of file pairs (user properties, plug-in stores); null when out of memory.
    static void* create();
    // 1 when the file was read or does not exist; 0 when it exists but
    // cannot be opened or read (pairs read before a read error stay).
    static int32_t load(void* handle, const char* path);
    // Writes a temporary file beside the target and replaces the target only
    // after the whole file was written; 0 when anything fails, leaving the
    // old file as it was.
    static int32_t save(void* handle, const char* path);
    static int64_t getLength(void* handle, const char* key);
    static const char* getString(void* handle, const char* key);
    static int32_t getInt(void* handle, const char* key);
    static double getDouble(void* handle, const char* key);
    static float getFloat(void* handle, const char* key);
    // 1 when stored; 0 when the store refuses the pair.
    static int32_t setString(void* handle, const char* key, const char* value);
    static void setInt(void* handle, const char* key, int32_t value);
    static void setDouble(void* handle, const char* key, double value);
    static void setFloat(void* handle, const char* key, float value);
    static int32_t contains(void* handle, const char* key);
    static void* addRef(void* handle);
    static void release(void* handle);
};

// The registered table in slot order (15 entries).
extern void* propertiesServiceTable[15];

// A handle (count 0) of a new store with the given rule; the core's init
// makes the system properties with KeyRule::anyPair. Null when out of memory.
void* createPropertyHandle(KeyRule rule);
// The store behind a handle; null for null.
PropertyStore* propertyStore(void* handle);

} // namespace helioscribe::core
