/*
 * Checks Rect, given as a minimum corner plus a size, through its edges, setters, point and
 * overlap tests and normalized coordinates. The inputs are mostly small numbers that float holds
 * exactly, so results are compared without a tolerance. The tests share no state, but in the first
 * one each setter works on the result of the one before, so their order matters.
 */
#include <gtest/gtest.h>

#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"

namespace {

using eng::Rect;
using eng::Vector2;

TEST(RectTest, EdgesCentreAndMinMaxConstruction) {
    Rect r{10, 20, 30, 40};
    EXPECT_EQ(r.XMin(), 10.0f);
    EXPECT_EQ(r.YMin(), 20.0f);
    EXPECT_EQ(r.XMax(), 40.0f);
    EXPECT_EQ(r.YMax(), 60.0f);
    EXPECT_TRUE(r.Center() == Vector2(25, 40));
    EXPECT_TRUE(r.Size() == Vector2(30, 40));
    EXPECT_TRUE(r.Position() == Vector2(10, 20));
    EXPECT_EQ(Rect::MinMaxRect(10, 20, 40, 60), r);
    EXPECT_EQ(Rect(Vector2(10, 20), Vector2(30, 40)), r);

    Rect edited = r;
    edited.SetXMin(0);  // keeps the right edge
    EXPECT_EQ(edited, Rect(0, 20, 40, 40));
    edited.SetYMax(100);  // keeps the bottom edge
    EXPECT_EQ(edited, Rect(0, 20, 40, 80));
    edited.SetCenter({0, 0});  // keeps the size
    EXPECT_EQ(edited, Rect(-20, -40, 40, 80));
    edited.SetSize({2, 2});  // keeps the minimum corner
    EXPECT_EQ(edited, Rect(-20, -40, 2, 2));
}

// Points on the minimum edges are inside and points on the maximum edges are not, so two rects
// that share an edge do not both claim a point on it: (0, 0) is in, (10, 2) is out.
TEST(RectTest, ContainsIsHalfOpen) {
    Rect r{0, 0, 10, 5};
    struct Case {
        Vector2 point;
        bool inside;
    };
    const Case cases[] = {
        {{0, 0}, true},      {{5, 2.5f}, true},  {{9.999f, 4.999f}, true}, {{10, 2}, false},
        {{5, 5}, false},     {{-0.001f, 2}, false}, {{10, 5}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(r.Contains(c.point), c.inside) << c.point;

    Rect inverted{10, 5, -10, -5};  // the same area, spanned from the other corner
    // With a width of -10 the range runs from 10 down to 0, and no x is both at least 10 and below
    // 0. Passing true accepts the reversed range.
    EXPECT_FALSE(inverted.Contains({5, 2}));
    EXPECT_TRUE(inverted.Contains({5, 2}, true));
}

TEST(RectTest, OverlapsNeedsACommonArea) {
    Rect r{0, 0, 10, 10};
    struct Case {
        Rect other;
        bool overlaps;
    };
    const Case cases[] = {
        {{5, 5, 10, 10}, true},   {{2, 2, 1, 1}, true},   {{-5, -5, 30, 30}, true},
        {{10, 0, 5, 5}, false},   // touching the right edge
        {{0, -5, 5, 5}, false},   // touching the bottom edge
        {{20, 20, 5, 5}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.Overlaps(c.other), c.overlaps) << c.other;
        EXPECT_EQ(c.other.Overlaps(r), c.overlaps) << c.other;
    }
    EXPECT_TRUE(r.Overlaps(Rect{8, 8, -4, -4}, true));
}

TEST(RectTest, NormalizedPoints) {
    Rect r{10, 20, 30, 40};
    EXPECT_TRUE(r.PointToNormalized({25, 40}) == Vector2(0.5f, 0.5f));
    EXPECT_TRUE(r.NormalizedToPoint({1, 0}) == Vector2(40, 20));
    // A rect without width or height gives nothing to divide by, so the result is 0 instead of
    // infinity or NaN.
    EXPECT_TRUE(Rect(5, 5, 0, 0).PointToNormalized({7, 7}) == Vector2(0, 0));
    EXPECT_EQ(r.ToString(), "(x:10.00, y:20.00, width:30.00, height:40.00)");
}

}  // namespace
