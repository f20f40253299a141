#pragma once
// The core plug-in's image load and save actions as counted handles: the
// tables "hssdk::ImageLoadAction" and "hssdk::ImageSaveAction". A host
// creates an action (count 0), takes it with addRef, runs execute once on
// one thread, reads the flags, the error text and code (and for a load the
// filled document state), and gives it back with release; the release that
// takes the count to 0 deletes the action. No entry throws: every failure
// of execute ends in the flags, the text and the code.
//
// Load error codes: 1 a read failure (the text says which), 2 no format for
// the extension (the text is the extension), 3 channels that differ in
// depth or sample format, 4 no "image" directory, 5 memory exhausted, 6 no
// display buffer, 7 no source or line buffer (3 to 7 name the file). Save
// error codes: 2 the target could not be replaced (the text names it), 1
// any other failure.

#include <cstdint>

namespace hssdk {

// "hssdk::ImageLoadAction", in slot order.
struct ImageLoadActionServices {
    // progress: a handle of "hssdk::AppProgress" or null. Null when memory
    // is exhausted.
    void* (*create)(const char* fileName, void* context, void* progress);
    void (*execute)(void* action);
    int32_t (*isCancelled)(void* action);
    int32_t (*isFailed)(void* action);
    const char* (*getText)(void* action);
    const char* (*getErrorMessage)(void* action);
    uint64_t (*getErrorCode)(void* action);
    // The "hssdk::ImageDocState" handle, borrowed: take a reference to keep it.
    void* (*getDocState)(void* action);
    const char* (*getFileName)(void* action);
    void* (*getContext)(void* action);
    void* (*addRef)(void* action);
    void (*release)(void* action);
};

// "hssdk::ImageSaveAction", in slot order.
struct ImageSaveActionServices {
    // curves: three "hssdk::Curve" handles (red, green, blue; each may be
    // null) or null for no side file. file: a file object of the format or
    // null; the action destroys it once execute made it its own. software:
    // the Software text or null.
    void* (*create)(void* image, void* const* curves, void* file, const char* fileName, const char* fileType,
                    void* options, void* context, void* context2, void* progress, const char* software);
    void (*execute)(void* action);
    int32_t (*isCancelled)(void* action);
    int32_t (*isFailed)(void* action);
    const char* (*getText)(void* action);
    const char* (*getErrorMessage)(void* action);
    uint64_t (*getErrorCode)(void* action);
    const char* (*getFileName)(void* action);
    const char* (*getFileType)(void* action);
    void* (*getContext)(void* action);
    void* (*getContext2)(void* action);
    void* (*addRef)(void* action);
    void (*release)(void* action);
};

} // namespace hssdk
