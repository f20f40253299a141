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

// The display pixels that an extent of image pixels takes at the zoom,
// trunc(extent x zoom), but at least one for an extent that has pixels: an
// image far longer than wide still shows its narrow side.
inline int drawnExtent(int imagePixels, double zoom) {
    if (imagePixels <= 0) return 0;
    const int drawn = truncatedToInt(imagePixels * zoom);
    return drawn < 1 ? 1 : drawn;
}
