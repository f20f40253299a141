#pragma once
// A memory context for drawing into one bitmap without raising: made
// compatible with another context, the bitmap selected into it, and at the
// end of scope the previous bitmap put back and the context deleted. Get is
// null when the context could not be made; the bitmap stays the caller's.

#include "tyx/Tyx.h"

namespace tyx::detail {

class ScratchContext {
public:
    ScratchContext(HDC compatible, HBITMAP bitmap) : dc_(CreateCompatibleDC(compatible)) {
        if (dc_) previous_ = SelectObject(dc_, bitmap);
    }
    ~ScratchContext() {
        if (!dc_) return;
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    ScratchContext(const ScratchContext&) = delete;
    ScratchContext& operator=(const ScratchContext&) = delete;

    HDC Get() const { return dc_; }

private:
    HDC dc_;
    HGDIOBJ previous_ = nullptr;
};

} // namespace tyx::detail
