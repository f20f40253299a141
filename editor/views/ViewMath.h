#pragma once
// Conversions the view arithmetic shares.

#include <climits>

// trunc(v) kept inside the int range; NaN gives 0. Zoomed sizes and scroll
// positions of huge images saturate instead of overflowing.
inline int truncatedToInt(double v) {
    if (v != v) return 0;
    if (v <= double(INT_MIN)) return INT_MIN;
    if (v >= double(INT_MAX)) return INT_MAX;
    return int(v);
}
