#pragma once
// What a "Dialog" factory hands out for a dialog template block made with
// malloc: without a creator the block itself (the caller frees it with
// free); with one, the window the creator makes from the block. The block
// is freed either way, and the creator is deleted only when it made a
// window (Resources.h).

#include "tyx/Resources.h"

#include <cstdlib>

namespace tyx::detail {

inline void* dialogResult(void* block, void* context) {
    if (!block || !context) return block;
    auto* creator = static_cast<WindowCreator*>(context);
    Window* window = nullptr;
    try {
        window = creator->Create(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr, block);
    } catch (...) {
        std::free(block);
        throw;
    }
    std::free(block);
    if (window) delete creator;
    return window;
}

} // namespace tyx::detail
