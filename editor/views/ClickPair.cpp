/*
 * Tells a quick pair of clicks from separate ones by the gap between two tick counts, read from
 * one replaceable clock that the objects share.
 */
#include "views/ClickPair.h"

namespace {
ClickPair::Clock tickClock = &GetTickCount;
} // namespace

ClickPair::Clock ClickPair::SetClock(Clock replacement) {
    const Clock previous = tickClock;
    tickClock = replacement ? replacement : &GetTickCount;
    return previous;
}

bool ClickPair::Click(DWORD doubleClickTime) {
    const DWORD now = tickClock();
    if (lastClickTime_ == 0) {
        lastClickTime_ = now;
        return false;
    }
    // Unsigned subtraction keeps the gap right when the tick count wraps: 0x10 - 0xFFFFFFF0 gives
    // 32 ms.
    const bool inTime = now - lastClickTime_ <= doubleClickTime;
    lastClickTime_ = 0;
    return inTime;
}
