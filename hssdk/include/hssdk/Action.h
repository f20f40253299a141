#pragma once
// Work items handed between deliverables: Action is one unit of work, and
// ImageAction the form of the core plug-in's image load and save actions,
// which a caller runs with execute and then asks how it ended.
//
// Ownership: whoever created the action deletes it. Threads: an action is
// executed on one thread; the flags are read after execute returned.

#include <cstdint>

namespace hssdk {

class Action {
public:
    virtual ~Action() = default;
    virtual void execute() = 0;
};

class ImageAction : public Action {
public:
    virtual bool isCancelled() = 0;
    virtual bool isFailed() = 0;
    virtual const char* getText() = 0;
    virtual const char* getErrorMessage() = 0;
    virtual int64_t getErrorCode() = 0;
};

} // namespace hssdk
