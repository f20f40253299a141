#include "app/HelioscribeApp.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

int clampToInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// The position text as "%d, %d, %d, %d" reads it into left, top, right and
// bottom: each number after optional blanks, the numbers after the first
// each behind a comma; reading stops at the first field that does not fit,
// and the fields not read keep their values. Numbers beyond the int range
// saturate.
void parsePosition(const char* text, int64_t (&fields)[4]) {
    if (!text) return;
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*p != ',') return;
            ++p;
        }
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        const char* digits = p;
        if (*digits == '+' || *digits == '-') ++digits;
        if (!std::isdigit(static_cast<unsigned char>(*digits))) return;
        char* end = nullptr;
        const long long value = std::strtoll(p, &end, 10);
        fields[i] = std::clamp<long long>(value, INT_MIN, INT_MAX);
        p = end;
    }
}

} // namespace

HelioscribeApp::MainWindowPlacement HelioscribeApp::PlanMainWindowPlacement(const RECT& current,
                                                                            const char* showState,
                                                                            const char* position,
                                                                            int showCommand, SIZE screen,
                                                                            SIZE fullScreen) {
    const char* state = showState ? showState : DefaultShowState;
    int64_t r[4] = {current.left, current.top, current.right, current.bottom};
    parsePosition(position ? position : DefaultPosition, r);
    if (!(r[0] == -1 && r[1] == -1 && r[2] == -1 && r[3] == -1)) {
        if (r[0] < 0) {
            r[2] -= r[0];
            r[0] = 0;
        }
        if (r[1] < 0) {
            r[3] -= r[1];
            r[1] = 0;
        }
        if (r[2] - r[0] > screen.cx) r[2] = screen.cx;
        if (r[3] - r[1] > screen.cy) r[3] = screen.cy;
    }
    const RECT rect{clampToInt(r[0]), clampToInt(r[1]), clampToInt(r[2]), clampToInt(r[3])};
    const int shown = showCommand ? showCommand : SW_SHOWNORMAL;

    MainWindowPlacement placement;
    placement.showCommand = shown;
    if (std::strcmp(state, "normal") == 0) {
        if (rect.right != -1)
            placement.move = WindowMove{rect.left, rect.top, clampToInt(r[2] - r[0]), clampToInt(r[3] - r[1])};
    } else if (std::strcmp(state, "maximized") == 0) {
        placement.move = WindowMove{0, 0, int(fullScreen.cx), int(fullScreen.cy)};
        placement.showCommand = SW_SHOWMAXIMIZED;
        placement.restore = rect.right == -1 ? current : rect;
    } else if (std::strcmp(state, "minimized") == 0) {
        placement.showCommand = SW_SHOWMINIMIZED;
        placement.restore = rect.right == -1 ? current : rect;
    }
    return placement;
}
