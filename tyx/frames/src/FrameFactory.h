#pragma once
// What the two "FrameWindow" factories (of the resource file and of Win32
// resources) share: making the frame through the caller's creator, and its
// menu from a menu resource number. The creators stay with the caller of the
// lookup until a factory returns a frame; then they are the factory's.

#include "tyx/FrameWindow.h"
#include "tyx/Resources.h"

namespace tyx::detail {

// The frame the pair's frame creator makes of these values, its window
// created (as an MDI child when the creator's parent is an MDI client).
// Null when the creator makes no frame, or no MDI child under an MDI
// client: then what it made and the client are destroyed. An exception from the creation passes on after the
// frame (with its client) is destroyed.
FrameWindow* makeFrame(const FrameCreatorPair& pair, const char* title, Window* client, int flag, DWORD style,
                       DWORD exStyle, int x, int y, int cx, int cy);

// The frame takes the description of the menu resource with that number
// (not above 0xFFFF) from its module; a missing menu leaves it without one.
void setFrameMenu(FrameWindow& frame, unsigned number);

// A factory that returns a frame deletes the creators it was given.
void takeCreators(const FrameCreatorPair& pair);

} // namespace tyx::detail
