/*
 * Verifies the 4x4 matrix from its memory layout up to a full camera. Storage and indexing are
 * pinned first, then products, inverses and determinants, and finally the projections and the
 * world-to-screen path built from them. Matrices multiply column vectors, so the rightmost factor
 * acts first. Approximate results go through Near and SameRotation, with looser tolerances where
 * rounding errors add up over several steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "tests/engine/math/MathExpect.h"

namespace {

using eng::Matrix4x4;
using eng::Quaternion;
using eng::Vector3;
using eng::Vector4;
using mathtest::Near;
using mathtest::SameRotation;

// Translation, rotation and scale of one sample transform, shared by the composition and inverse
// tests.
struct Trs {
    Vector3 t;
    Quaternion r;
    Vector3 s;
};

// The scales are positive because the tests read rotation and scale back out of the matrix: two
// negative scale axes equal a half turn, so the split would not be unique. They are also nonzero,
// which the inverse test needs.
const Trs kTransforms[] = {
    {Vector3::Zero, Quaternion::Identity, Vector3::One},
    {{1, 2, 3}, Quaternion::Euler(10, 20, 30), {1, 1, 1}},
    {{-5, 0.5f, 8}, Quaternion::Euler(90, 45, 0), {2, 3, 4}},
    {{100, -200, 50}, Quaternion::AngleAxis(77, {1, -2, 0.5f}), {0.01f, 0.5f, 7}},
};

TEST(Matrix4x4Test, StorageIsColumnMajor) {
    Matrix4x4 t = Matrix4x4::Translate({1, 2, 3});
    // Element (row, column) lives at m[row + 4 * column], so the translation in column 3 fills
    // m[12] to m[14].
    EXPECT_EQ(t.m[12], 1.0f);
    EXPECT_EQ(t.m[13], 2.0f);
    EXPECT_EQ(t.m[14], 3.0f);
    EXPECT_EQ(t(0, 3), 1.0f);
    EXPECT_EQ(t(2, 3), 3.0f);
    EXPECT_TRUE(Vector4::ExactlyEqual(t.GetColumn(3), Vector4(1, 2, 3, 1)));
    EXPECT_TRUE(Vector4::ExactlyEqual(t.GetRow(0), Vector4(1, 0, 0, 1)));

    Matrix4x4 m = Matrix4x4::Zero;
    m.SetRow(1, {1, 2, 3, 4});
    // Row 1 is spread over the array with a stride of 4: column 0 is m[1] and column 3 is m[1 +
    // 12].
    EXPECT_EQ(m.m[1], 1.0f);
    EXPECT_EQ(m.m[13], 4.0f);
    m.SetColumn(2, {5, 6, 7, 8});
    EXPECT_EQ(m(3, 2), 8.0f);
    m(0, 1) = 9;
    EXPECT_EQ(m.m[4], 9.0f);
    EXPECT_THROW(m(4, 0), std::out_of_range);
    EXPECT_THROW(m.GetColumn(-1), std::out_of_range);
    // A default-constructed matrix is the identity, not zero.
    EXPECT_TRUE(Matrix4x4{}.IsIdentity());
}

TEST(Matrix4x4Test, TrsIsTranslateTimesRotateTimesScale) {
    for (const Trs& c : kTransforms) {
        Matrix4x4 trs = Matrix4x4::TRS(c.t, c.r, c.s);
        Matrix4x4 product = Matrix4x4::Translate(c.t) * Matrix4x4::Rotate(c.r) * Matrix4x4::Scale(c.s);
        EXPECT_TRUE(Near(trs, product, 1e-4f)) << c.t;
        // A point is scaled, then rotated, then moved.
        Vector3 p{0.3f, -2, 5};
        EXPECT_TRUE(Near(trs.MultiplyPoint3x4(p), c.t + c.r * Vector3::Scale(c.s, p), 1e-3f));
        // MultiplyPoint also divides by w. The last row of a TRS matrix is (0, 0, 0, 1), so w is 1
        // and the two calls have to agree.
        EXPECT_TRUE(Near(trs.MultiplyPoint(p), trs.MultiplyPoint3x4(p), 1e-3f));
        // A vector is a direction with a length, so the translation must not show up here.
        EXPECT_TRUE(Near(trs.MultiplyVector(p), c.r * Vector3::Scale(c.s, p), 1e-3f));
        EXPECT_TRUE(Near(trs.GetPosition(), c.t));
        EXPECT_TRUE(SameRotation(trs.GetRotation(), c.r, 0.01f));
        EXPECT_TRUE(Near(trs.GetLossyScale(), c.s, 1e-4f));
    }
    EXPECT_TRUE(Near(Matrix4x4::Rotate(Quaternion::Euler(0, 90, 0)).MultiplyVector(Vector3::Forward), Vector3::Right));
}

TEST(Matrix4x4Test, ProductAppliesTheRightOperandFirst) {
    Matrix4x4 move = Matrix4x4::Translate({10, 0, 0});
    Matrix4x4 turn = Matrix4x4::Rotate(Quaternion::Euler(0, 90, 0));
    // The turn takes forward to (1, 0, 0) and the move adds 10. In the other order the point is
    // first at (10, 0, 1), and the yaw swings that to (1, 0, -10).
    EXPECT_TRUE(Near((move * turn).MultiplyPoint(Vector3::Forward), Vector3(11, 0, 0)));
    EXPECT_TRUE(Near((turn * move).MultiplyPoint(Vector3::Forward), Vector3(1, 0, -10)));
    Vector4 v{1, 2, 3, 1};
    EXPECT_TRUE((move * turn) * v == move * (turn * v));
}

TEST(Matrix4x4Test, InverseRoundTrips) {
    for (const Trs& c : kTransforms) {
        Matrix4x4 m = Matrix4x4::TRS(c.t, c.r, c.s);
        Matrix4x4 inverse = m.Inverse();
        // Both orders are checked, as an error in the inverse can show up more clearly on one
        // side.
        EXPECT_TRUE(Near(m * inverse, Matrix4x4::Identity, 1e-4f)) << c.t;
        EXPECT_TRUE(Near(inverse * m, Matrix4x4::Identity, 1e-4f)) << c.t;
        Vector3 p{4, -1, 2};
        EXPECT_TRUE(Near(inverse.MultiplyPoint(m.MultiplyPoint(p)), p, 1e-3f));
    }
    const Matrix4x4 projections[] = {
        Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.1f, 100),
        Matrix4x4::PerspectiveOffCenter(-0.3f, 0.1f, -0.05f, 0.2f, 0.1f, 20),
        Matrix4x4::Ortho(-4, 4, -3, 3, 0.5f, 50),
    };
    for (const Matrix4x4& p : projections) {
        EXPECT_TRUE(Near(p * p.Inverse(), Matrix4x4::Identity, 1e-4f)) << p;
        // The depth must not be 0: under the perspective matrices w is the view depth, and
        // MultiplyPoint divides by it.
        Vector3 point{0.5f, -0.7f, 3};
        EXPECT_TRUE(Near(p.Inverse().MultiplyPoint(p.MultiplyPoint(point)), point, 1e-3f)) << p;
    }
    // Scaling y by 0 flattens space, which cannot be undone. Inverse reports this with the zero
    // matrix instead of an exception, so callers can compare against Zero.
    Matrix4x4 singular = Matrix4x4::Scale({1, 0, 1});
    EXPECT_EQ(singular.Inverse(), Matrix4x4::Zero);
    EXPECT_EQ(Matrix4x4::Zero.Inverse(), Matrix4x4::Zero);
}

TEST(Matrix4x4Test, DeterminantAndTranspose) {
    // The determinant is the signed volume factor: 2 * 3 * 4 = 24, and a mirrored axis makes it
    // negative. A rotation leaves it at 1, and a translation adds nothing, so the TRS below gives
    // 2 * 2 * 2 = 8.
    EXPECT_FLOAT_EQ(Matrix4x4::Scale({2, 3, 4}).Determinant(), 24.0f);
    EXPECT_FLOAT_EQ(Matrix4x4::Scale({-1, 1, 1}).Determinant(), -1.0f);
    EXPECT_NEAR(Matrix4x4::Rotate(Quaternion::Euler(30, 40, 50)).Determinant(), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(Matrix4x4::TRS({9, 9, 9}, Quaternion::Identity, {2, 2, 2}).Determinant(), 8.0f);
    EXPECT_FLOAT_EQ(Matrix4x4::Zero.Determinant(), 0.0f);

    Matrix4x4 m;
    // Sixteen different values make any misplaced element visible.
    for (int i = 0; i < 16; ++i) m.m[i] = float(i);
    Matrix4x4 t = m.Transpose();
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) EXPECT_EQ(t(row, column), m(column, row));
    }
    EXPECT_EQ(t.Transpose(), m);
    Matrix4x4 r = Matrix4x4::Rotate(Quaternion::Euler(10, 20, 30));
    EXPECT_TRUE(Near(r.Transpose(), r.Inverse(), 1e-5f)) << "a rotation's inverse is its transpose";
}

TEST(Matrix4x4Test, PerspectiveMapsTheViewFrustumToTheDocumentedClipRange) {
    const float fov = 60, aspect = 2, zNear = 0.5f, zFar = 50;
    Matrix4x4 p = Matrix4x4::Perspective(fov, aspect, zNear, zFar);
    // At depth d the frustum reaches d * halfHeight up and down, and aspect times that sideways.
    // The edge cases below scale by their own depth, so each must land on exactly 1 or -1.
    const float halfHeight = std::tan(fov / 2 * 3.14159265f / 180);  // at a depth of 1
    struct Case {
        Vector3 view, ndc;
    };
    const Case cases[] = {
        {{0, 0, 10}, {0, 0, 0.0f}},  // z checked separately
        {{0, 0, zNear}, {0, 0, 0}},
        {{0, 0, zFar}, {0, 0, 1}},
        {{0, halfHeight * 4, 4}, {0, 1, 0.0f}},             // top edge
        {{0, -halfHeight * 4, 4}, {0, -1, 0.0f}},           // bottom edge
        {{aspect * halfHeight * 3, 0, 3}, {1, 0, 0.0f}},    // right edge
        {{-aspect * halfHeight * 3, 0, 3}, {-1, 0, 0.0f}},  // left edge
    };
    for (const Case& c : cases) {
        Vector3 ndc = p.MultiplyPoint(c.view);
        EXPECT_NEAR(ndc.x, c.ndc.x, 1e-5f) << c.view;
        EXPECT_NEAR(ndc.y, c.ndc.y, 1e-5f) << c.view;
        // Only the two planes have a depth that is known without repeating the formula. Depth is
        // not linear in between: with near 0.5 and far 50, a point at depth 1 is already past the
        // middle of the range.
        if (c.view.z == zNear || c.view.z == zFar) {
            EXPECT_NEAR(ndc.z, c.ndc.z, 1e-5f) << c.view;
        }
        // Every case lies between the near and far planes, so depth has to stay within 0 to 1,
        // apart from rounding.
        EXPECT_GT(ndc.z, -1e-6f);
        EXPECT_LT(ndc.z, 1 + 1e-6f);
    }
    // Depth grows with distance and w is the view depth; behind the camera w is negative.
    EXPECT_LT(p.MultiplyPoint({0, 0, 1}).z, p.MultiplyPoint({0, 0, 2}).z);
    EXPECT_FLOAT_EQ((p * Vector4(1, 2, 7, 1)).w, 7.0f);
    EXPECT_LT((p * Vector4(0, 0, -3, 1)).w, 0.0f);
}

TEST(Matrix4x4Test, OffCenterAndOrthoProjections) {
    // A window reaching further left than right: the view axis lands right of the screen centre.
    Matrix4x4 off = Matrix4x4::PerspectiveOffCenter(-0.3f, 0.1f, -0.1f, 0.1f, 0.1f, 10);
    // The axis sits 0.3 into a window 0.4 wide: 0.75 of the way, which is 0.75 * 2 - 1 = 0.5. The
    // expected z is taken from the same call, so only x and y are compared.
    EXPECT_TRUE(Near(off.MultiplyPoint({0, 0, 1}), Vector3(0.5f, 0, off.MultiplyPoint({0, 0, 1}).z)));
    EXPECT_NEAR(off.MultiplyPoint({-3, 0, 1}).x, -1.0f, 1e-5f);  // left edge at x / z = l / n
    EXPECT_NEAR(off.MultiplyPoint({1, 1, 1}).y, 1.0f, 1e-5f);
    // A symmetric window must match Perspective: half the height over near is 0.05 / 0.1 = 0.5,
    // the tangent of half the field of view, and the aspect is 0.1 / 0.05 = 2.
    EXPECT_TRUE(Near(Matrix4x4::PerspectiveOffCenter(-0.1f, 0.1f, -0.05f, 0.05f, 0.1f, 10),
                     Matrix4x4::Perspective(2 * std::atan(0.5f) * 57.2957795f, 2, 0.1f, 10), 1e-5f));

    Matrix4x4 ortho = Matrix4x4::Ortho(-4, 4, -3, 3, 1, 11);
    EXPECT_TRUE(Near(ortho.MultiplyPoint({4, 3, 1}), Vector3(1, 1, 0)));
    EXPECT_TRUE(Near(ortho.MultiplyPoint({-4, -3, 11}), Vector3(-1, -1, 1)));
    // Orthographic depth is linear: (6 - 1) / (11 - 1) = 0.5.
    EXPECT_TRUE(Near(ortho.MultiplyPoint({0, 0, 6}), Vector3(0, 0, 0.5f)));
}

TEST(Matrix4x4Test, CameraLookingAlongZSeesItsTargetAtTheScreenCentre) {
    const float width = 1920, height = 1080;
    Vector3 eye{1, 2, -5};
    Vector3 target{3, 1, 4};
    // LookAt places the camera in the world, with its z axis toward the target. The view matrix
    // goes the other way, from world to camera, hence the inverse.
    Matrix4x4 view = Matrix4x4::LookAt(eye, target).Inverse();
    Matrix4x4 projection = Matrix4x4::Perspective(60, width / height, 0.1f, 100);
    auto toScreen = [&](Vector3 world) {
        Vector3 ndc = (projection * view).MultiplyPoint(world);
        // x and y map from -1..1 to pixels, so 0 becomes 960 and 540. z skips the projection and
        // stays a distance in world units.
        return Vector3{(ndc.x + 1) / 2 * width, (ndc.y + 1) / 2 * height, view.MultiplyPoint(world).z};
    };
    Vector3 centre = toScreen(target);
    EXPECT_NEAR(centre.x, width / 2, 1e-2f);
    EXPECT_NEAR(centre.y, height / 2, 1e-2f);
    EXPECT_NEAR(centre.z, Vector3::Distance(eye, target), 1e-4f);  // screen z is the view depth

    // With the camera's own axes, up is up on the screen (pixels from the bottom) and right is right.
    Quaternion rotation = Quaternion::LookRotation(target - eye);
    EXPECT_GT(toScreen(target + rotation * Vector3::Up).y, centre.y);
    EXPECT_GT(toScreen(target + rotation * Vector3::Right).x, centre.x);
    EXPECT_TRUE(Near(view.MultiplyPoint(eye), Vector3::Zero, 1e-5f));
    EXPECT_TRUE(Near(Matrix4x4::LookAt(eye, target).MultiplyVector(Vector3::Forward), (target - eye).Normalized()));
}

}  // namespace
