#pragma once
// A drop-file handler of an application: the object the editor asks whether
// it wants the files dropped on its main window, and gives them to when it
// was chosen. It is registered under an owner name with
// App::addDropFileHandler and stays registered, and alive, until
// App::removeDropFileHandler of the same name.
//
// The editor reaches the object through dropFileHandlerCallbacks with the
// object as user data; both entries count the null-terminated path list
// before they call the object.
//
// Threads: the editor calls handlers on its GUI thread only.

#include "hssdk/App.h"

#include <cstdint>

namespace hssdk {

class DropFileHandler {
public:
    virtual ~DropFileHandler() = default;
    // Whether the handler wants the files: count UTF-8 paths.
    virtual bool accept(int64_t count, const char* const* files) = 0;
    // The files of a drop the handler was chosen for (it accepted them
    // before); they stay the caller's.
    virtual void handle(int64_t count, const char* const* files) = 0;
};

// The table registered with every DropFileHandler: accept answers 0 or 1.
extern const DropFileHandlerCallbacks dropFileHandlerCallbacks;

} // namespace hssdk
