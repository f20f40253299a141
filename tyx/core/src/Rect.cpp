/*
 * Clips a rectangle in place to its overlap with another, taking the larger left and top and the
 * smaller right and bottom; a null rectangle on either side skips that.
 */
#include "tyx/Rect.h"

#include <algorithm>

namespace tyx {

Rect& Rect::intersectRect(const RECT& other) {
    if (IsNull()) return *this;
    if (Rect(other).IsNull()) {
        *this = Rect();
        return *this;
    }
    left = std::max(left, other.left);
    top = std::max(top, other.top);
    right = std::min(right, other.right);
    bottom = std::min(bottom, other.bottom);
    return *this;
}

} // namespace tyx
