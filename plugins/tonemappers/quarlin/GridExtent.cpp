#include "GridExtent.h"

#include <algorithm>

namespace quarlin {

GridExtent gridExtent(int32_t width, int32_t height, double logMinimum, double logMaximum) {
    const double w1 = double(width) - 1.0;
    const double h1 = double(height) - 1.0;
    double s = std::min(width, height) * 0.005;
    double r = 0.08;
    const double range = logMaximum - logMinimum;
    if (range / r > 85.0) r = range * 0.011764705882352941;
    const double ex = w1 / s + 5.0;
    const double ey = h1 / s + 5.0;
    if (ex > 150.0 || ey > 150.0) s = (width > height ? w1 : h1) * 0.006896551724137931;
    if (ex > width || ey > height) {
        // Sub-pixel cells along the longer side; a thin image would need a
        // grid of gigabytes, so it keeps the coarser cells above.
        const double fine = width > height ? w1 / (width + 5.0) : h1 / (height + 5.0);
        const double bins = double(int64_t(range / r + 5.0));
        if (fine > 0.0 && (w1 / fine + 5.0) * (h1 / fine + 5.0) * bins <= maxGridCells) s = fine;
    }
    return GridExtent{s, r, int32_t(w1 / s + 5.0), int32_t(h1 / s + 5.0), int32_t(range / r + 5.0)};
}

} // namespace quarlin
