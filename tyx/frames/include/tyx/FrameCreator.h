#pragma once
// Frame creators: the FrameCreators (tyx/Resources.h) that a "FrameWindow"
// resource lookup takes, so that its caller decides the class of the frame.
// A creator keeps the parent window of the frames it makes. Creators are
// small and deleted with delete. GUI thread only.

#include "tyx/FrameWindow.h"
#include "tyx/Resources.h"

namespace tyx {

// Makes a TFrame (FrameWindow or a class with its constructor) without its
// HWND: the text as title, the client, the flag as size-to-client; the menu
// and template arguments are not used.
template <typename TFrame>
class FrameCreatorExT : public FrameCreator {
public:
    using FrameCreator::FrameCreator;
    Window* Create(const char* text, Window* client, int flag, DWORD style, DWORD exStyle, int x, int y, int cx,
                   int cy, HMENU, const void*) override {
        return new TFrame(parent_, text, client, flag != 0, style, exStyle, x, y, cx, cy);
    }
    WindowCreator* Clone() const override { return new FrameCreatorExT(parent_); }
};

} // namespace tyx
