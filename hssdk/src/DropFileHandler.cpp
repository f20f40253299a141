/*
 * Connects DropFileHandler objects to the application's callback table. The handler given at
 * registration comes back as userData, and the callbacks count the files and pass them to accept
 * or handle. It must therefore still exist whenever a callback runs.
 */
#include "hssdk/DropFileHandler.h"

#include "hssdk/Exceptions.h"

namespace hssdk {
namespace {

// The array ends with null: {a, b, null} counts 2, a null array 0.
int64_t countFiles(const char* const* files) {
    int64_t count = 0;
    if (files)
        while (files[count]) ++count;
    return count;
}

} // namespace

const DropFileHandlerCallbacks dropFileHandlerCallbacks = {
    [](void* userData, const char* const* files) -> int32_t {
        return static_cast<DropFileHandler*>(userData)->accept(countFiles(files), files) ? 1 : 0;
    },
    [](void* userData, const char* const* files) {
        static_cast<DropFileHandler*>(userData)->handle(countFiles(files), files);
    },
};

bool App::addDropFileHandler(const char* owner, const char* label, DropFileHandler* handler) {
    return requireService(appServices, "hssdk::App")
               .addDropFileHandler(owner, label, handler, &dropFileHandlerCallbacks) != 0;
}

bool App::removeDropFileHandler(const char* owner) {
    return requireService(appServices, "hssdk::App").removeDropFileHandler(owner) != 0;
}

} // namespace hssdk
