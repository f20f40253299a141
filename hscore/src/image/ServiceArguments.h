#pragma once
// What the image-operation tables make of their callers' arguments: the
// buffer behind an image buffer handle, and a caller's progress object as
// an ImageProgress for the length of one call.

#include "helioscribe/image/ImageBuffer.h"
#include "helioscribe/image/ImageProgress.h"
#include "helioscribe/system/CountedRef.h"

#include <optional>

namespace helioscribe::image {

// Null for a null handle.
inline ImageBuffer* bufferOf(void* handle) {
    return handle ? static_cast<ImageBuffer*>(static_cast<system::CountedRefBlock*>(handle)->object) : nullptr;
}

// Equal channel counts, bits per sample and sample formats.
inline bool sameSampleLayout(ImageBuffer& a, ImageBuffer& b) {
    return a.getChannels() == b.getChannels() && a.getBitsPerSample() == b.getBitsPerSample() &&
           a.getSampleFormat() == b.getSampleFormat();
}

// The caller's progress object as an ImageProgress, or null without one.
struct ProgressArgument {
    ProgressArgument(void* progress, const hssdk::ProgressCallbacks* callbacks) {
        if (progress && callbacks) wrapper.emplace(progress, callbacks);
    }
    ImageProgress* get() { return wrapper ? &*wrapper : nullptr; }
    std::optional<core::ProgressWrapper> wrapper;
};

} // namespace helioscribe::image
