#pragma once
// The editor's progress objects ("hssdk::AppProgress"): a task row of the
// main frame that a plug-in drives as an hssdk::Progress. Counted handles:
// the client holds one reference, copies share the object, the last release
// destroys it. Only the editor registers the table; it is bound with the
// image group. Members throw ServiceException when it is not bound.

#include <cstdint>

#include "hssdk/PlugIn.h"
#include "hssdk/Progress.h"

namespace hssdk {

// Every entry but create does nothing and answers 0 or null for a null handle.
struct AppProgressServices {
    void* (*create)(int32_t cancelable);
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
    // A child taking the given weight of its parent's range.
    void* (*createChild)(void* progress, float weight);
    void* (*addRef)(void* progress);
    void (*release)(void* progress);
};

extern const AppProgressServices* appProgressServices;

class AppProgress : public Object, public Progress {
public:
    // A new progress of the editor's main frame.
    explicit AppProgress(bool cancelable);
    // Takes one reference to an existing progress (null stays null).
    explicit AppProgress(void* existing);
    AppProgress(const AppProgress& other);
    AppProgress& operator=(const AppProgress& other);
    ~AppProgress() override;

    void begin() override;
    void end() override;
    void cancel() override;
    void setText(const char* text) override;
    const char* getText() override;
    float getProgress() override;
    void setProgress(float fraction) override;
    void addProgress(float fraction) override;
    bool isCancelled() override;
    bool isCancelable() override;
};

} // namespace hssdk
