/*
 * Turns placement and bar state into short texts and a stored flag back, working from the
 * arguments alone.
 */
#include "app/AppFrame.h"

#include "app/FormatText.h"

#include <cstring>

std::string AppFrame::PositionText(const RECT& normal) {
    // RECT holds LONG values; the casts give %d the int it expects.
    return formatText("%d, %d, %d, %d", int(normal.left), int(normal.top), int(normal.right), int(normal.bottom));
}

const char* AppFrame::ShowStateText(bool zoomed, bool iconic) {
    if (zoomed) return "maximized";
    if (iconic) return "minimized";
    return "normal";
}

bool AppFrame::ShownFromText(const char* text, bool fallback) {
    // strcmp must not get null, and the match is exact: "01" gives the fallback.
    if (text && std::strcmp(text, "1") == 0) return true;
    if (text && std::strcmp(text, "0") == 0) return false;
    return fallback;
}
