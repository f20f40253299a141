// Rectangle edges: containment, strict intersection, emptiness versus
// nullness, and the in-place intersection that is not normalised.

#include "tyx/Rect.h"

#include <gtest/gtest.h>

using namespace tyx;

TEST(Rect, Predicates) {
    Rect r(0, 0, 10, 10);
    // Left and top belong to the rectangle, right and bottom do not.
    EXPECT_TRUE(r.Contains(POINT{0, 0}));
    EXPECT_FALSE(r.Contains(POINT{10, 5}));
    EXPECT_FALSE(r.Contains(POINT{5, 10}));
    // For a rectangle, shared edges still count as contained.
    EXPECT_TRUE(r.Contains(RECT{0, 0, 10, 10}));
    EXPECT_FALSE(r.Contains(RECT{0, 0, 11, 10}));
    EXPECT_FALSE(r.Intersects(RECT{10, 0, 20, 10}));
    EXPECT_TRUE(r.Intersects(RECT{9, 9, 20, 20}));
    // Zero width is enough to be empty; null needs all four edges to be zero.
    EXPECT_TRUE(Rect(5, 5, 5, 9).IsEmpty());
    EXPECT_FALSE(Rect(5, 5, 5, 9).IsNull());
    EXPECT_TRUE(Rect().IsNull());
    EXPECT_EQ(r.Offset(POINT{2, 3}), Rect(2, 3, 12, 13));
    EXPECT_EQ(r.Size().cx, 10);
}

TEST(Rect, IntersectInPlace) {
    // The result takes the larger left and top and the smaller right and bottom, so disjoint input
    // gives (20, 20, 10, 10). Row two would give (1, 1, 0, 0) that way, but a null operand yields
    // a null rectangle.
    struct Case {
        Rect self, other, expected;
    } cases[] = {
        {Rect(0, 0, 0, 0), Rect(1, 1, 5, 5), Rect(0, 0, 0, 0)},
        {Rect(1, 1, 5, 5), Rect(0, 0, 0, 0), Rect(0, 0, 0, 0)},
        {Rect(0, 0, 10, 10), Rect(20, 20, 30, 30), Rect(20, 20, 10, 10)},
        {Rect(0, 0, 10, 10), Rect(5, -5, 15, 5), Rect(5, 0, 10, 5)},
    };
    for (Case& c : cases) {
        Rect r = c.self;
        EXPECT_EQ(&r.intersectRect(c.other), &r);
        EXPECT_EQ(r, c.expected);
    }
    EXPECT_TRUE(Rect(20, 20, 10, 10).IsEmpty());
}
