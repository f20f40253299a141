// The replaceable system answers: the installed function, or the Win32 one.

#include "tyx/Seams.h"

#include "tyx/Window.h"

#include <atomic>

namespace tyx {

namespace {

// A null slot means the Win32 function answers. The slots are atomic, so one can be swapped while
// other threads are calling through it.
std::atomic<CursorPosFunction> cursorPos{nullptr};
std::atomic<KeyStateFunction> keys{nullptr};
std::atomic<TrackPopupMenuFunction> tracking{nullptr};

} // namespace

BOOL Window::GetCursorPos(POINT* point) {
    // Loaded once into a local: if the slot is cleared between the test and the call, the function
    // already read is still the one called.
    CursorPosFunction function = cursorPos.load();
    return function ? function(point) : ::GetCursorPos(point);
}

SHORT keyState(int virtualKey) {
    KeyStateFunction function = keys.load();
    return function ? function(virtualKey) : GetKeyState(virtualKey);
}

BOOL trackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner, const RECT* exclude) {
    TrackPopupMenuFunction function = tracking.load();
    return function ? function(menu, flags, x, y, owner, exclude) : TrackPopupMenu(menu, flags, x, y, 0, owner, exclude);
}

// Returns the function installed before, so a caller can put it back afterwards; passing null
// brings the Win32 answer back.
CursorPosFunction setCursorPosFunction(CursorPosFunction function) { return cursorPos.exchange(function); }

KeyStateFunction setKeyStateFunction(KeyStateFunction function) { return keys.exchange(function); }

TrackPopupMenuFunction setTrackPopupMenuFunction(TrackPopupMenuFunction function) {
    return tracking.exchange(function);
}

} // namespace tyx
