#pragma once
// Progress reporting across deliverables. A plug-in implements Progress (the
// editor's AppProgress client does too); a service of another deliverable
// only sees the object as an opaque pointer and drives it through the
// ProgressCallbacks table that the caller passes beside it. Each deliverable
// has its own copy of the table, so the calls land in the code that built
// the object.
//
// Ownership: the caller keeps the object; entry 10 (destroy) is for services
// that were handed the object to keep.
// Threads: a progress object must accept calls from whichever thread the
// service reports on; the table itself keeps no state.

#include <cstdint>

namespace hssdk {

class Progress {
public:
    virtual ~Progress() = default;
    virtual void begin() = 0;
    virtual void end() = 0;
    virtual void cancel() = 0;
    virtual void setText(const char* text) = 0;
    virtual const char* getText() = 0;
    // The fraction done, 0 to 1.
    virtual float getProgress() = 0;
    virtual void setProgress(float fraction) = 0;
    virtual void addProgress(float fraction) = 0;
    virtual bool isCancelled() = 0;
    virtual bool isCancelable() = 0;
};

// Entry i (0 to 9) forwards to the virtual member i + 2 of the Progress
// behind the pointer; the truth values come back as 0 or 1. destroy deletes
// the object and ignores null.
struct ProgressCallbacks {
    void (*begin)(void* progress);
    void (*end)(void* progress);
    void (*cancel)(void* progress);
    void (*setText)(void* progress, const char* text);
    const char* (*getText)(void* progress);
    float (*getProgress)(void* progress);
    void (*setProgress)(void* progress, float fraction);
    void (*addProgress)(void* progress, float fraction);
    int32_t (*isCancelled)(void* progress);
    int32_t (*isCancelable)(void* progress);
    void (*destroy)(void* progress);
};

// This deliverable's table over hssdk::Progress objects.
extern const ProgressCallbacks progressCallbacks;

} // namespace hssdk
