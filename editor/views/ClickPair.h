#pragma once
// Two left clicks on the main view's empty area within the system's
// double-click time open the File > Open dialog. The area gets plain
// button-down messages (an MDI client's class has no double clicks), so
// the pair is told apart here: the first click is remembered, a second one
// in time completes the pair, a late one only forgets the first, and the
// next click starts a new pair.
//
// The clock is GetTickCount unless a test installs another. GUI thread
// only.

#include <windows.h>

class ClickPair {
public:
    using Clock = DWORD (*)();
    // Installs a clock (null: GetTickCount again); returns the previous one.
    static Clock SetClock(Clock clock);

    // True when this click completes a pair within doubleClickTime.
    bool Click(DWORD doubleClickTime);

private:
    DWORD lastClickTime_ = 0;  // 0: no first click pending
};
