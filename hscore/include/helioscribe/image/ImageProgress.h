#pragma once
// Progress of the image operations. ImageProgress is what the operations
// report to and ask for cancellation; ProgressWrapper adapts a plug-in's
// progress object, reached through its ProgressCallbacks table, to it.
//
// Ownership: a ProgressWrapper lives on the stack of one service call and
// releases nothing; the plug-in keeps its object.
// Threads: the runner calls addProgress and isCancelled from its workers
// concurrently, so an implementation must accept calls from any thread.

#include "hssdk/Progress.h"

namespace helioscribe::image {

class ImageProgress {
public:
    virtual ~ImageProgress() = default;
    virtual float getProgress() = 0;
    virtual void setProgress(float fraction) = 0;
    virtual void addProgress(float step) = 0;
    virtual bool isCancelled() = 0;
};

} // namespace helioscribe::image

namespace helioscribe::core {

class ProgressWrapper : public image::ImageProgress {
public:
    ProgressWrapper(void* progress, const hssdk::ProgressCallbacks* callbacks)
        : progress(progress), callbacks(callbacks) {}
    float getProgress() override { return callbacks->getProgress(progress); }
    void setProgress(float fraction) override { callbacks->setProgress(progress, fraction); }
    void addProgress(float step) override { callbacks->addProgress(progress, step); }
    bool isCancelled() override { return callbacks->isCancelled(progress) != 0; }

    void* progress;
    const hssdk::ProgressCallbacks* callbacks;
};

} // namespace helioscribe::core
