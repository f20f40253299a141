#pragma once
// Property stores as the SDK sees them: the table "hssdk::Properties" that
// the core plug-in publishes, and hssdk::Properties, the client that holds
// one counted reference to a store. A store dies with its last reference,
// wherever that is held; the system and user stores are published by the
// core plug-in as the objects "hssdk::SystemProperties" and
// "hssdk::UserProperties" and reached through hssdk::App.
//
// Threads: references may be taken and dropped on any thread; a store has no
// lock of its own, so concurrent writes to one store are the callers' affair.

#include "hssdk/PlugIn.h"

#include <cstdint>
#include <string>

namespace hssdk {

struct PropertiesServices {
    void* (*create)();
    int32_t (*load)(void* handle, const char* path);
    int32_t (*save)(void* handle, const char* path);
    int64_t (*getLength)(void* handle, const char* key);
    const char* (*getString)(void* handle, const char* key);
    int32_t (*getInt)(void* handle, const char* key);
    double (*getDouble)(void* handle, const char* key);
    float (*getFloat)(void* handle, const char* key);
    int32_t (*setString)(void* handle, const char* key, const char* value);
    void (*setInt)(void* handle, const char* key, int32_t value);
    void (*setDouble)(void* handle, const char* key, double value);
    void (*setFloat)(void* handle, const char* key, float value);
    int32_t (*contains)(void* handle, const char* key);
    void* (*addRef)(void* handle);
    void (*release)(void* handle);
};

// Bound by bindWindowServices; null while the table is not registered.
extern const PropertiesServices* propertiesServices;

class Properties : public Object {
public:
    // A new empty store when the table is bound; otherwise no store at all.
    Properties();
    // Takes one reference to an existing store (null stays null).
    explicit Properties(void* handle);
    Properties(const Properties& other);
    Properties& operator=(const Properties& other);
    ~Properties() override;

    // Members below throw ServiceException when the table is not bound.
    bool contains(const char* key) const;
    // The value (owned by the store, valid until the key is set again), or
    // null when missing.
    const char* getString(const char* key) const;
    int64_t getLength(const char* key) const;
    int32_t getInt(const char* key) const;
    double getDouble(const char* key) const;
    float getFloat(const char* key) const;
    bool setString(const char* key, const char* value);
    void setInt(const char* key, int32_t value);
    void setDouble(const char* key, double value);
    void setFloat(const char* key, float value);
    // True when the file was read or does not exist.
    bool load(const char* path);
    bool save(const char* path);
};

} // namespace hssdk
