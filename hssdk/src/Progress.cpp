/*
 * Lets code behind a service table drive a Progress object through plain function pointers, with
 * the object passed as an untyped pointer.
 */
#include "hssdk/Progress.h"

namespace hssdk {
namespace {

// The cast is unchecked, so the pointer must have started out as a Progress*, not as a pointer to
// a derived class.
Progress& of(void* progress) { return *static_cast<Progress*>(progress); }

} // namespace

const ProgressCallbacks progressCallbacks = {
    [](void* p) { of(p).begin(); },
    [](void* p) { of(p).end(); },
    [](void* p) { of(p).cancel(); },
    [](void* p, const char* text) { of(p).setText(text); },
    [](void* p) { return of(p).getText(); },
    [](void* p) { return of(p).getProgress(); },
    [](void* p, float fraction) { of(p).setProgress(fraction); },
    [](void* p, float fraction) { of(p).addProgress(fraction); },
    [](void* p) -> int32_t { return of(p).isCancelled() ? 1 : 0; },
    [](void* p) -> int32_t { return of(p).isCancelable() ? 1 : 0; },
    [](void* p) { delete static_cast<Progress*>(p); },
};

} // namespace hssdk
