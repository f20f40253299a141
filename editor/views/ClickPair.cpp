#include "views/ClickPair.h"

namespace {
ClickPair::Clock clock = &GetTickCount;
} // namespace

ClickPair::Clock ClickPair::SetClock(Clock replacement) {
    const Clock previous = clock;
    clock = replacement ? replacement : &GetTickCount;
    return previous;
}

bool ClickPair::Click(DWORD doubleClickTime) {
    const DWORD now = clock();
    if (lastClickTime_ == 0) {
        lastClickTime_ = now;
        return false;
    }
    const bool inTime = now - lastClickTime_ <= doubleClickTime;
    lastClickTime_ = 0;
    return inTime;
}
