#pragma once
// The SDK's rectangle, point and size: laid out as Win32's RECT, POINT and
// SIZE, so the host passes them through its tables unchanged.

#include <cstdint>

namespace hssdk {

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool isEmpty() const { return left >= right || top >= bottom; }
    // Rectangles that only share an edge do not intersect.
    bool intersects(const Rect& other) const {
        return !(left >= other.right || other.left >= right || top >= other.bottom || other.top >= bottom);
    }
    // The common part; disjoint rectangles give an empty one, not normalised.
    static Rect intersect(const Rect& a, const Rect& b) {
        return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    }
    bool operator==(const Rect& other) const = default;
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

struct Size {
    int32_t cx = 0;
    int32_t cy = 0;
};

static_assert(sizeof(Rect) == 16 && sizeof(Point) == 8 && sizeof(Size) == 8);

} // namespace hssdk
