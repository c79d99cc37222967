/*
 * Tests the mapping between two quadrilaterals through points whose images are known, through
 * round trips, and at a point where the projection has no finite image. Corners go in as top left,
 * top right, bottom right, bottom left, and the same order must be used on both sides.
 */
#include "engine/qr/PerspectiveTransform.h"

#include <gtest/gtest.h>

namespace {

using eng::PerspectiveTransform;
using eng::QrPoint;

void ExpectNear(QrPoint a, QrPoint b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST(PerspectiveTransformTest, QuadrilateralToQuadrilateralSendsEachCornerAndRoundTrips) {
    // On a grid of 25 modules these are three finder centres (25 - 3.5 = 21.5) and the bottom
    // right alignment centre (25 - 6.5 = 18.5).
    const QrPoint from[4] = {{3.5, 3.5}, {21.5, 3.5}, {18.5, 18.5}, {3.5, 21.5}};
    struct Case {
        const char* name;
        QrPoint to[4];
    } cases[] = {
        {"affine (a parallelogram)", {{10, 10}, {110, 20}, {93.3333333333, 103.3333333333}, {0, 100}}},
        {"projective", {{102.3, 88.1}, {311.7, 95.0}, {270.2, 281.9}, {90.4, 301.3}}},
        {"mirrored", {{300, 100}, {100, 100}, {133, 266}, {300, 300}}},
    };
    for (const auto& c : cases) {
        const auto t = PerspectiveTransform::QuadrilateralToQuadrilateral(from[0], from[1], from[2], from[3], c.to[0],
                                                                          c.to[1], c.to[2], c.to[3]);
        const auto back = PerspectiveTransform::QuadrilateralToQuadrilateral(c.to[0], c.to[1], c.to[2], c.to[3],
                                                                             from[0], from[1], from[2], from[3]);
        for (int i = 0; i < 4; ++i) ExpectNear(t.Map(from[i]), c.to[i], 1e-6);
        const QrPoint inside{9.25, 12.75};
        ExpectNear(back.Map(t.Map(inside)), inside, 1e-6);
        EXPECT_TRUE(t.IsFinite()) << c.name;
    }
}

TEST(PerspectiveTransformTest, UnitSquareMapsAndComposition) {
    const auto s = PerspectiveTransform::SquareToQuadrilateral({0, 0}, {4, 0}, {4, 2}, {0, 2});
    ExpectNear(s.Map(0.5, 0.5), {2, 1});
    const auto inv = PerspectiveTransform::QuadrilateralToSquare({0, 0}, {4, 0}, {4, 2}, {0, 2});
    ExpectNear(inv.Map(2, 1), {0.5, 0.5});
    // inv takes (3, 1.5) to (0.75, 0.75) in the unit square, and s scales that by 4 and 2 back to
    // (3, 1.5).
    ExpectNear(s.Times(inv).Map(3, 1.5), {3, 1.5});  // inv first, then s
}

TEST(PerspectiveTransformTest, PointOnTheLineAtInfinityMapsToNonFiniteValues) {
    const auto q = PerspectiveTransform::SquareToQuadrilateral({0, 0}, {10, 0}, {6, 6}, {0, 10});
    ASSERT_NE(q.a13, 0);
    // The x where the denominator a13 * x + a33 vanishes on y = 0, here -0.5. For a parallelogram
    // a13 is 0 and there is no such point, so the assertion above must come first.
    EXPECT_FALSE(eng::IsFinite(q.Map(-q.a33 / q.a13, 0)));  // den = 0
    EXPECT_TRUE(eng::IsFinite(q.Map(0.5, 0.5)));
}

}  // namespace
