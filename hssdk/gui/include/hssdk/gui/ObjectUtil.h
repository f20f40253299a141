#pragma once
// The process-wide map from a host window handle to the SDK client object
// registered for it. The map owns what it holds: a client registered here
// was made with new, its creator never deletes it, and it is deleted when
// the host delivers the final event (15) for its handle, or at exit. Each
// deliverable that links the SDK has its own map. GUI thread only; no lock.

#include "hssdk/PlugIn.h"

#include <exception>
#include <string>

namespace hssdk {

class ObjectUtilException : public std::exception {
public:
    explicit ObjectUtilException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

class ObjectUtil {
public:
    // Takes the object. Throws ObjectUtilException "object util: invalid
    // parameter" for a null handle or object and "object util: handle
    // already registered" when the handle has one (the first stays, the
    // object is not taken).
    static void add(void* handle, Object* object);
    // The registered object, or null (also for a null handle).
    static Object* find(void* handle);
    // Drops the entry, deleting the object with its last reference.
    static void remove(void* handle);
};

} // namespace hssdk
