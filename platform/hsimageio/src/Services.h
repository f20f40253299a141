#pragma once
// What every unit of the image-format plug-in shares: the list of tables the
// plug-in publishes in the host, and the way its table entries report
// failures.
//
// Publishing: a unit declares one PublishedService at namespace scope per
// name it offers (a format adds its factory, file and line- or image-based
// tables under "helioscribe::format::" names this way, the factory object
// with its factory name). The plug-in object's init adds every listed name
// to the host's naming service and its exit withdraws them, so a new format
// is one more unit and nothing else changes.
//
// Failures: every table entry runs its body through guarded(), which turns
// any exception into the entry's failure value (0 or null) and leaves the
// exception's text as the calling thread's format error text through the
// bound "hssdk::FormatError" table (nothing is reported while none is bound).
// Entry bodies throw FormatFailure with texts of the form "area : fault".
//
// Threads: the list changes only during static initialisation and is
// published on the thread that loads plug-ins; entries may run on any thread.

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

namespace hsimageio {

class PublishedService {
public:
    // Lists the name for publication; the table and object must live as long
    // as the DLL.
    PublishedService(const char* name, const void* table, void* object = nullptr);
    PublishedService(const PublishedService&) = delete;
    PublishedService& operator=(const PublishedService&) = delete;
};

// Adds every listed name to the host. When one cannot be added (the host
// already holds it) the names added so far are withdrawn again, the failure
// is reported, and the result is false.
bool publishServices();
// Withdraws the names publishServices added.
void withdrawServices();

// A failure an entry reports with its text.
class FormatFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True for the modes that open a file for reading: "r", then any of "b" and
// the callers' hint letters "M" (a small file, worth reading whole) and "L"
// (linear samples wanted), which a format may ignore.
bool isReadMode(const std::string& mode);

// True for a write mode with the letter "s": the caller hands the scratch
// file of a save of its own, made beside the target and put in its place by
// the caller, which the format writes into as it stands.
bool isOwnScratchMode(const std::string& mode);

// Leaves the text in the calling thread's format error slot, when a
// FormatError table is bound. Never throws.
void reportFailure(const char* text) noexcept;

// Runs an entry's body; on any exception reports it and returns failed.
template <typename Result, typename Body>
Result guarded(Result failed, Body&& body) noexcept {
    try {
        return body();
    } catch (const FormatFailure& failure) {
        reportFailure(failure.what());
    } catch (const std::bad_alloc&) {
        reportFailure("hsimageio : out of memory");
    } catch (const std::length_error&) {
        reportFailure("hsimageio : out of memory");
    } catch (const std::exception& failure) {
        reportFailure(failure.what());
    } catch (...) {
        reportFailure("hsimageio : unknown failure");
    }
    return failed;
}

// The object of a counted handle of this plug-in; throws FormatFailure
// "area : no object" for a null handle or a handle without object.
void* objectPointer(void* handle, const char* area);

template <typename T>
T& objectOf(void* handle, const char* area) {
    return *static_cast<T*>(objectPointer(handle, area));
}

// A new counted handle (count 0) owning the object, which it deletes as a
// T; deletes the object and throws std::bad_alloc when no handle can be made.
void* newCountedHandle(void* object, int32_t (*deleter)(void*));

template <typename T>
void* newCountedHandle(T* object) {
    return newCountedHandle(static_cast<void*>(object), [](void* held) -> int32_t {
        delete static_cast<T*>(held);
        return 0;
    });
}

} // namespace hsimageio
