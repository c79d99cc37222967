/*
 * Checks rays, planes, boxes and the view frustum with shapes simple enough to work out by hand.
 * The parts build on each other: rays are cast at planes and boxes, boxes are moved by matrices,
 * and a frustum is taken from a combined projection and view matrix and then tested against boxes
 * and points. Most results are compared with a tolerance because they come from float arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/Bounds.h"
#include "engine/math/Frustum.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Plane.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Ray.h"
#include "tests/engine/math/MathExpect.h"

namespace {

using eng::Bounds;
using eng::Frustum;
using eng::Matrix4x4;
using eng::Plane;
using eng::Quaternion;
using eng::Ray;
using eng::Vector3;
using mathtest::Near;

TEST(GeometryTest, RayNormalisesItsDirection) {
    Ray ray{{1, 2, 3}, {0, 0, 10}};
    EXPECT_TRUE(Vector3::ExactlyEqual(ray.direction, Vector3::Forward));
    // Because the direction has unit length, the parameter is a distance: 2.5 moves z from 3 to
    // 5.5, although the ray was given a direction of length 10.
    EXPECT_TRUE(Near(ray.GetPoint(2.5f), Vector3(1, 2, 5.5f)));
    EXPECT_TRUE(Near(ray.GetPoint(-1), Vector3(1, 2, 2)));
}

TEST(GeometryTest, PlaneDistancesAreSignedAlongTheNormal) {
    Plane floor{Vector3{0, 2, 0}, Vector3{5, 1, -3}};  // y = 1, facing up
    EXPECT_TRUE(Near(floor.normal, Vector3::Up));
    // A plane holds the points where dot(normal, p) + distance = 0, so y = 1 facing up stores -1.
    // A point at y = 4 is then 4 - 1 = 3 above it.
    EXPECT_FLOAT_EQ(floor.distance, -1.0f);
    EXPECT_FLOAT_EQ(floor.GetDistanceToPoint({0, 4, 0}), 3.0f);
    EXPECT_FLOAT_EQ(floor.GetDistanceToPoint({7, -1, 2}), -2.0f);
    EXPECT_TRUE(floor.GetSide({0, 2, 0}));
    EXPECT_FALSE(floor.GetSide({0, 0, 0}));
    EXPECT_TRUE(floor.SameSide({0, 2, 0}, {9, 9, 9}));
    EXPECT_FALSE(floor.SameSide({0, 2, 0}, {0, 0, 0}));
    EXPECT_TRUE(Near(floor.ClosestPointOnPlane({3, 8, 4}), Vector3(3, 1, 4)));
    EXPECT_FLOAT_EQ(floor.Flipped().GetDistanceToPoint({0, 4, 0}), -3.0f);

    // The order of the points decides the facing: the cross product of the two edges from the
    // first point gives up here, and swapping the last two would give down.
    Plane fromPoints{Vector3{0, 0, 0}, Vector3{0, 0, 1}, Vector3{1, 0, 0}};
    EXPECT_TRUE(Near(fromPoints.normal, Vector3::Up));
    // Coefficients need not be normalised; dividing by the normal's length 2 turns -4 into -2.
    Plane raw = Plane::FromCoefficients({0, 0, 2, -4});  // 2 z - 4 = 0
    EXPECT_TRUE(Near(raw.normal, Vector3::Forward));
    EXPECT_FLOAT_EQ(raw.distance, -2.0f);
}

TEST(GeometryTest, PlaneRaycast) {
    Plane wall{Vector3::Back, Vector3{0, 0, 10}};  // z = 10, facing the origin
    struct Case {
        Ray ray;
        bool hit;
        float enter;
    };
    // The slanted ray normalises to (0, 0.6, 0.8), so it needs 10 / 0.8 = 12.5 to reach z = 10. A
    // plane behind the ray is a miss but still reports its negative distance, and a parallel ray
    // reports 0.
    const Case cases[] = {
        {Ray{{0, 0, 0}, Vector3::Forward}, true, 10},
        {Ray{{0, 0, 0}, {0, 3, 4}}, true, 12.5f},
        {Ray{{0, 0, 0}, Vector3::Back}, false, -10},  // the plane is behind
        {Ray{{0, 0, 0}, Vector3::Up}, false, 0},      // parallel
        {Ray{{0, 0, 12}, Vector3::Back}, true, 2},    // from the back side
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, which shows that Raycast writes it on a miss too.
        float enter = 99;
        EXPECT_EQ(wall.Raycast(c.ray, enter), c.hit) << c.ray;
        EXPECT_NEAR(enter, c.enter, 1e-4f) << c.ray;
    }
}

TEST(GeometryTest, BoundsContainEncapsulateAndIntersect) {
    // The second argument is the full size, so the extents are half of it.
    Bounds box{{0, 0, 0}, {2, 4, 6}};
    EXPECT_TRUE(Near(box.extents, Vector3(1, 2, 3)));
    EXPECT_TRUE(Near(box.Min(), Vector3(-1, -2, -3)));
    EXPECT_TRUE(Near(box.Max(), Vector3(1, 2, 3)));
    EXPECT_TRUE(box.Contains({1, 2, 3})) << "faces are inside";
    EXPECT_TRUE(box.Contains({0, 0, 0}));
    EXPECT_FALSE(box.Contains({1.01f, 0, 0}));

    Bounds grown = box;
    grown.Encapsulate(Vector3{5, 0, 0});
    EXPECT_TRUE(Near(grown.Min(), Vector3(-1, -2, -3)));
    EXPECT_TRUE(Near(grown.Max(), Vector3(5, 2, 3)));
    grown.Encapsulate(Bounds{{0, 10, 0}, {1, 1, 1}});
    EXPECT_TRUE(Near(grown.Max(), Vector3(5, 10.5f, 3)));
    // Expand adds to the full size, half on either side: growing by 2 moves the maximum x from 5
    // to 6.
    grown.Expand(2);
    EXPECT_TRUE(Near(grown.Max(), Vector3(6, 11.5f, 4)));

    EXPECT_TRUE(box.Intersects(Bounds{{2, 0, 0}, {2, 2, 2}})) << "touching boxes intersect";
    EXPECT_FALSE(box.Intersects(Bounds{{2.5f, 0, 0}, {2, 2, 2}}));
    // Each coordinate is clamped to the box on its own: 5 becomes 1 and -9 becomes -3.
    EXPECT_TRUE(Near(box.ClosestPoint({5, 0, -9}), Vector3(1, 0, -3)));
    EXPECT_FLOAT_EQ(box.SqrDistance({4, 0, 0}), 9.0f);
    EXPECT_EQ(Bounds::FromMinMax({-1, -2, -3}, {1, 2, 3}), box);
}

TEST(GeometryTest, BoundsRayIntersection) {
    Bounds box{{0, 0, 10}, {2, 2, 2}};
    struct Case {
        Ray ray;
        bool hit;
        float distance;
    };
    // The last ray has a direction of length sqrt(109) before normalising. It reaches z = 9 after
    // 0.9 of that, at x = 3 - 2.7 = 0.3, which is within the face.
    const Case cases[] = {
        {Ray{{0, 0, 0}, Vector3::Forward}, true, 9},
        {Ray{{0, 0, 0}, Vector3::Back}, false, 0},
        {Ray{{0, 0, 10}, Vector3::Up}, true, 0},  // starts inside
        {Ray{{0, 5, 0}, Vector3::Forward}, false, 0},
        {Ray{{-5, 0, 10}, Vector3::Right}, true, 4},
        {Ray{{3, 0, 0}, {-3, 0, 10}}, true, 0.9f * std::sqrt(109.0f)},  // enters through the z = 9 face
    };
    for (const Case& c : cases) {
        float distance = -1;
        EXPECT_EQ(box.IntersectRay(c.ray, distance), c.hit) << c.ray;
        // The distance is only compared on a hit, so nothing is required of it after a miss.
        if (c.hit) {
            EXPECT_NEAR(distance, c.distance, 1e-3f) << c.ray;
        }
    }
}

TEST(GeometryTest, TransformedBoundsEncloseTheTransformedBox) {
    Bounds box{{1, 0, 0}, {2, 2, 2}};
    Matrix4x4 m = Matrix4x4::TRS({0, 5, 0}, Quaternion::Euler(0, 45, 0), {1, 1, 1});
    Bounds moved = box.Transformed(m);
    EXPECT_TRUE(Near(moved.center, m.MultiplyPoint3x4(box.center)));
    // At 45 degrees both horizontal extents contribute cos 45 + sin 45 = 1.414. Height is
    // unaffected by a turn about y.
    const float diagonal = 1.41421356f;
    EXPECT_TRUE(Near(moved.extents, Vector3(diagonal, 1, diagonal)));
    for (int corner = 0; corner < 8; ++corner) {
        // The three low bits of the index pick the signs of x, y and z: 5 gives (+, -, +).
        Vector3 local{corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 4 ? 1.0f : -1.0f};
        Vector3 world = m.MultiplyPoint3x4(box.center + Vector3::Scale(local, box.extents));
        // Corners land exactly on the faces of the new box, so a little slack absorbs rounding.
        Bounds slack = moved;
        slack.Expand(1e-4f);
        EXPECT_TRUE(slack.Contains(world)) << world;
    }
}

TEST(GeometryTest, FrustumPlanesAndConservativeBoxTest) {
    // A camera at the origin looking along +z with a 90 degree square view from 1 to 100.
    Matrix4x4 viewProjection = Matrix4x4::Perspective(90, 1, 1, 100) * Matrix4x4::LookAt({0, 0, 0}, {0, 0, 1}).Inverse();
    Frustum frustum = Frustum::FromMatrix(viewProjection);
    // Plane normals point into the volume. The near plane z = 1 therefore faces forward with
    // distance -1, and the far plane faces back with distance 100.
    EXPECT_TRUE(Near(frustum.planes[Frustum::Near].normal, Vector3::Forward));
    EXPECT_NEAR(frustum.planes[Frustum::Near].distance, -1.0f, 1e-5f);
    EXPECT_TRUE(Near(frustum.planes[Frustum::Far].normal, Vector3::Back));
    EXPECT_NEAR(frustum.planes[Frustum::Far].distance, 100.0f, 1e-3f);
    // A 90 degree view has sides at 45 degrees, so the side normals have two equal components of 1
    // / sqrt(2).
    const float s = 0.70710677f;
    EXPECT_TRUE(Near(frustum.planes[Frustum::Left].normal, Vector3(s, 0, s)));
    EXPECT_TRUE(Near(frustum.planes[Frustum::Top].normal, Vector3(0, -s, s)));

    struct Case {
        Bounds box;
        bool visible;
    };
    // At depth z the volume is z wide to either side. The box at x = 10.5 reaches in to x = 9.5
    // and crosses the right plane, while the one at x = 20 starts at 19.5 and lies wholly outside.
    const Case cases[] = {
        {Bounds{{0, 0, 10}, {1, 1, 1}}, true},     // in front
        {Bounds{{0, 0, -10}, {1, 1, 1}}, false},   // behind
        {Bounds{{0, 0, 0.2f}, {0.2f, 0.2f, 0.2f}}, false},  // before the near plane
        {Bounds{{0, 0, 120}, {1, 1, 1}}, false},   // beyond the far plane
        {Bounds{{0, 0, 99.6f}, {1, 1, 1}}, true},  // crossing the far plane
        {Bounds{{20, 0, 10}, {1, 1, 1}}, false},   // off to the right
        {Bounds{{10.5f, 0, 10}, {2, 2, 2}}, true}, // crossing the right plane
        {Bounds{{0, 0, 50}, {500, 500, 500}}, true},  // containing the whole volume
        // Outside, past the far left edge of the volume, but not wholly behind any one plane: the
        // test is conservative and lets it pass.
        {Bounds{{-106, 0, 102.5f}, {10, 2, 15}}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(frustum.TestAABB(c.box), c.visible) << c.box;

    // The conservative case really is outside: no point of the box lies in the volume.
    const Bounds outside = cases[8].box;
    // Samples 11 steps per axis, including the faces and corners, and stops at the first point
    // found inside.
    for (int i = 0; i <= 10; ++i) {
        for (int j = 0; j <= 10; ++j) {
            for (int k = 0; k <= 10; ++k) {
                Vector3 t{i / 10.0f, j / 10.0f, k / 10.0f};
                Vector3 point = outside.Min() + Vector3::Scale(t, outside.Size());
                ASSERT_FALSE(frustum.Contains(point)) << point;
            }
        }
    }
    EXPECT_TRUE(frustum.Contains({0, 0, 50}));
    // At z = 50 the volume reaches only 50 upwards, so y = 60 is out.
    EXPECT_FALSE(frustum.Contains({0, 60, 50}));
}

}  // namespace
