#pragma once
// Rectangle operations used throughout the framework, so every window,
// layouter and painter computes edges, emptiness and containment alike.
// Width is right - left, height bottom - top; point containment takes the
// left and top edges in and the right and bottom edges out.

#include "tyx/Tyx.h"

namespace tyx {

struct Rect : RECT {
    Rect() : RECT{0, 0, 0, 0} {}
    Rect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
    Rect(const RECT& r) : RECT(r) {}

    // All four coordinates 0.
    bool IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool IsEmpty() const { return left >= right || top >= bottom; }
    SIZE Size() const { return SIZE{right - left, bottom - top}; }
    // Strict: rectangles that only touch do not intersect.
    bool Intersects(const RECT& o) const { return o.right > left && o.left < right && o.bottom > top && o.top < bottom; }
    bool Contains(const POINT& p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }
    // All edges inclusive.
    bool Contains(const RECT& o) const { return o.left >= left && o.right <= right && o.top >= top && o.bottom <= bottom; }
    Rect Offset(int dx, int dy) const { return Rect(left + dx, top + dy, right + dx, bottom + dy); }
    Rect Offset(const POINT& d) const { return Offset(d.x, d.y); }
    bool operator==(const RECT& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
    bool operator!=(const RECT& o) const { return !(*this == o); }

    // In place: a null rectangle stays null; a null other makes this null;
    // otherwise the larger left and top and the smaller right and bottom.
    // Not normalised: disjoint rectangles give an empty one.
    TYX_API Rect& intersectRect(const RECT& other);
};

} // namespace tyx
