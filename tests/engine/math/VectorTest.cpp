/*
 * Pins down the numeric rules of Vector2, Vector3 and Vector4: axis handedness, tolerances,
 * clamping, behaviour at zero length, indexing and text. How strict a check is depends on the
 * comparison it uses: ExactlyEqual wants the very values, Near allows for rounding, and == is
 * itself approximate, as the equality test shows. Most tests run a table of cases in a loop and
 * stream the operands, so a failure names the case it came from.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "tests/engine/math/MathExpect.h"

namespace {

using eng::Vector2;
using eng::Vector3;
using eng::Vector4;
using mathtest::Near;

// Right x Up gives Forward, and the cyclic shifts of that triple follow. Each pair is also crossed
// in swapped order, which must flip the sign. The lengths count too: (2, 0, 0) x (0, 3, 0) is (0,
// 0, 6), while parallel vectors give zero.
TEST(VectorTest, CrossFollowsTheLeftHandedAxes) {
    struct Case {
        Vector3 a, b, cross;
    };
    const Case cases[] = {
        {Vector3::Right, Vector3::Up, Vector3::Forward},
        {Vector3::Up, Vector3::Forward, Vector3::Right},
        {Vector3::Forward, Vector3::Right, Vector3::Up},
        {Vector3::Up, Vector3::Right, Vector3::Back},
        {Vector3{2, 0, 0}, Vector3{0, 3, 0}, Vector3{0, 0, 6}},
        {Vector3{1, 2, 3}, Vector3{1, 2, 3}, Vector3::Zero},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Vector3::ExactlyEqual(Vector3::Cross(c.a, c.b), c.cross)) << c.a << " x " << c.b;
        EXPECT_TRUE(Vector3::ExactlyEqual(Vector3::Cross(c.b, c.a), -c.cross)) << c.b << " x " << c.a;
    }
}

// The squares of the component differences are added up and compared with 1e-10. A single
// difference of 9e-6 gives 8.1e-11 and is equal, 1.1e-5 gives 1.21e-10 and is not. Near 1000 the
// closest float to 1000.0001 is about 1.22e-4 away, which squares to 1.5e-8, so the large values
// do not count as equal.
TEST(VectorTest, EqualityMeansSquaredDifferenceBelowOneE10) {
    struct Case {
        Vector3 a, b;
        bool equal;
    };
    const Case cases[] = {
        {Vector3{1, 2, 3}, Vector3{1, 2, 3}, true},
        {Vector3::Zero, Vector3{9e-6f, 0, 0}, true},
        {Vector3::Zero, Vector3{1.1e-5f, 0, 0}, false},
        {Vector3::Zero, Vector3{6e-6f, 6e-6f, 6e-6f}, false},  // 1.08e-10 in sum
        {Vector3::Zero, Vector3{5e-6f, 5e-6f, 5e-6f}, true},   // 7.5e-11
        {Vector3{1000, 0, 0}, Vector3{1000.0001f, 0, 0}, false},  // absolute, not relative
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(c.a != c.b, !c.equal) << c.a << " vs " << c.b;
    }
    EXPECT_TRUE(Vector2(0, 0) == Vector2(9e-6f, 0));
    EXPECT_FALSE(Vector2(0, 0) == Vector2(1.1e-5f, 0));
    EXPECT_TRUE(Vector4(0, 0, 0, 0) == Vector4(0, 0, 0, 9e-6f));
    EXPECT_FALSE(Vector4(0, 0, 0, 0) == Vector4(0, 0, 0, 1.1e-5f));
}

// A length of exactly 1e-5 still yields the zero vector, so a caller has to expect a result
// without a direction. Twice that length, 2e-5, is scaled up to a full unit vector.
TEST(VectorTest, NormalizedIsZeroAtOrBelowOneE5) {
    EXPECT_TRUE(Near(Vector3(3, 4, 0).Normalized(), Vector3(0.6f, 0.8f, 0)));
    EXPECT_TRUE(Vector3::ExactlyEqual(Vector3(1e-5f, 0, 0).Normalized(), Vector3::Zero));
    EXPECT_TRUE(Vector3::ExactlyEqual(Vector3(0, 0, 0).Normalized(), Vector3::Zero));
    EXPECT_TRUE(Near(Vector3(0, 2e-5f, 0).Normalized(), Vector3::Up));
    EXPECT_TRUE(Vector2::ExactlyEqual(Vector2(0, 1e-5f).Normalized(), Vector2::Zero));
    EXPECT_TRUE(Vector4::ExactlyEqual(Vector4(0, 0, 1e-5f, 0).Normalized(), Vector4::Zero));
    Vector3 v{0, 0, 5};
    v.Normalize();
    EXPECT_TRUE(Near(v, Vector3::Forward));
}

TEST(VectorTest, AnglesInDegrees) {
    struct Case {
        Vector3 from, to;
        float degrees;
    };
    // A zero vector has no direction, and its angle is defined as 0. The same holds for very short
    // pairs: lengths of 1e-8 multiply to 1e-16 and give 0, while lengths of 1e-7 multiply to 1e-14
    // and still give the true 90 degrees.
    const Case cases[] = {
        {Vector3::Right, Vector3::Up, 90},
        {Vector3::Right, Vector3::Left, 180},
        {Vector3::Right, Vector3{5, 0, 0}, 0},
        {Vector3{1, 1, 0}, Vector3::Right, 45},
        {Vector3::Zero, Vector3::Up, 0},
        {Vector3{1e-8f, 0, 0}, Vector3{0, 1e-8f, 0}, 0},  // lengths' product below 1e-15
        {Vector3{1e-7f, 0, 0}, Vector3{0, 1e-7f, 0}, 90},
    };
    for (const Case& c : cases) EXPECT_NEAR(Vector3::Angle(c.from, c.to), c.degrees, 1e-4) << c.from << c.to;

    // The third argument is the axis that decides the sign. Forward x Right is Up, the same way as
    // the axis, so the angle is positive; turning to Left reverses the cross product and with it
    // the sign.
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::Forward, Vector3::Right, Vector3::Up), 90.0f, 1e-4);
    EXPECT_NEAR(Vector3::SignedAngle(Vector3::Forward, Vector3::Left, Vector3::Up), -90.0f, 1e-4);
    EXPECT_NEAR(Vector2::Angle(Vector2::Right, Vector2::Up), 90.0f, 1e-4);
    EXPECT_NEAR(Vector2::SignedAngle(Vector2::Right, Vector2::Up), 90.0f, 1e-4);  // counter-clockwise
    EXPECT_NEAR(Vector2::SignedAngle(Vector2::Right, Vector2::Down), -90.0f, 1e-4);
}

// Lerp holds its factor within 0 to 1, so 2 gives b and -1 gives a, whereas LerpUnclamped runs on
// past b to (20, 40, 60).
TEST(VectorTest, LerpClampsAndMoveTowardsStopsAtTheTarget) {
    Vector3 a{0, 0, 0}, b{10, 20, 30};
    EXPECT_TRUE(Near(Vector3::Lerp(a, b, 0.5f), Vector3(5, 10, 15)));
    EXPECT_TRUE(Near(Vector3::Lerp(a, b, 2.0f), b));
    EXPECT_TRUE(Near(Vector3::Lerp(a, b, -1.0f), a));
    EXPECT_TRUE(Near(Vector3::LerpUnclamped(a, b, 2.0f), Vector3(20, 40, 60)));
    EXPECT_TRUE(Vector2::Lerp(Vector2(0, 0), Vector2(2, 2), 3.0f) == Vector2(2, 2));
    EXPECT_TRUE(Vector4::Lerp(Vector4::Zero, Vector4::One, -3.0f) == Vector4::Zero);

    EXPECT_TRUE(Near(Vector3::MoveTowards(a, Vector3(0, 0, 10), 3), Vector3(0, 0, 3)));
    // A step longer than the way left lands on the target itself, hence the exact comparison. In
    // the next check the distance is 5 and the step 2.5, so the point gets half way.
    EXPECT_TRUE(Vector3::ExactlyEqual(Vector3::MoveTowards(a, Vector3(0, 0, 10), 30), Vector3(0, 0, 10)));
    EXPECT_TRUE(Near(Vector3::MoveTowards(a, Vector3(3, 4, 0), 2.5f), Vector3(1.5f, 2, 0)));
    // Start and target coincide here, so dividing by the distance would give NaN, which compares
    // equal to nothing and would fail the check.
    EXPECT_TRUE(Vector2::MoveTowards(Vector2(1, 1), Vector2(1, 1), 0) == Vector2(1, 1));
}

// The direction (0, 10, 0) is deliberately not of unit length: the projection has to divide by its
// squared length, 40 / 100 * 10 = 4. Onto a zero vector nothing is projected, so Project gives
// zero and ProjectOnPlane returns v unchanged.
TEST(VectorTest, ProjectionsScaleAndExtremes) {
    Vector3 v{3, 4, 5};
    EXPECT_TRUE(Near(Vector3::Project(v, Vector3{0, 10, 0}), Vector3(0, 4, 0)));
    EXPECT_TRUE(Near(Vector3::ProjectOnPlane(v, Vector3{0, 10, 0}), Vector3(3, 0, 5)));
    EXPECT_TRUE(Vector3::ExactlyEqual(Vector3::Project(v, Vector3::Zero), Vector3::Zero));
    EXPECT_TRUE(Vector3::ExactlyEqual(Vector3::ProjectOnPlane(v, Vector3::Zero), v));
    EXPECT_TRUE(Near(Vector3::Reflect(Vector3{1, -1, 0}, Vector3::Up), Vector3(1, 1, 0)));
    EXPECT_TRUE(Near(Vector3::ClampMagnitude(Vector3{0, 0, 10}, 2), Vector3(0, 0, 2)));
    EXPECT_TRUE(Near(Vector3::Scale(v, Vector3{2, 0, -1}), Vector3(6, 0, -5)));
    EXPECT_TRUE(Near(Vector3::Min(v, Vector3{4, 0, 9}), Vector3(3, 0, 5)));
    EXPECT_TRUE(Near(Vector3::Max(v, Vector3{4, 0, 9}), Vector3(4, 4, 9)));
    EXPECT_FLOAT_EQ(Vector3::Distance(Vector3{1, 1, 1}, Vector3{1, 4, 5}), 5.0f);
    EXPECT_FLOAT_EQ(Vector3::Dot(v, v), v.SqrMagnitude());
    EXPECT_FLOAT_EQ(Vector2::Cross(Vector2::Right, Vector2::Up), 1.0f);
    EXPECT_TRUE(Vector2::Perpendicular(Vector2::Right) == Vector2::Up);
}

// Writing through the index must reach the named field, so operator[] hands out a reference on a
// mutable vector. Both a negative index and one equal to the number of components throw.
TEST(VectorTest, IndexingReachesFieldsAndRejectsOthers) {
    Vector3 v{1, 2, 3};
    v[1] = 7;
    EXPECT_EQ(v.y, 7.0f);
    EXPECT_EQ(v[2], 3.0f);
    EXPECT_THROW(v[3], std::out_of_range);
    EXPECT_THROW(v[-1], std::out_of_range);
    const Vector2 w{4, 5};
    EXPECT_EQ(w[0], 4.0f);
    EXPECT_THROW(w[2], std::out_of_range);
    Vector4 q{1, 2, 3, 4};
    EXPECT_EQ(q[3], 4.0f);
    EXPECT_THROW(q[4], std::out_of_range);
}

// Going up in dimension fills z with 0 or takes w as an argument; going down drops the last
// components and is written as a cast. ToString rounds to two decimals, while streaming prints the
// shorter general form, so 0.1 stays 0.1 and 2 has no decimals.
TEST(VectorTest, ConversionsAndText) {
    Vector3 lifted{Vector2{1, 2}};
    EXPECT_TRUE(Vector3::ExactlyEqual(lifted, Vector3(1, 2, 0)));
    EXPECT_TRUE(Vector2::ExactlyEqual(static_cast<Vector2>(Vector3(1, 2, 3)), Vector2(1, 2)));
    EXPECT_TRUE(Vector4::ExactlyEqual(Vector4(Vector3(1, 2, 3), 1), Vector4(1, 2, 3, 1)));
    EXPECT_TRUE(Vector3::ExactlyEqual(static_cast<Vector3>(Vector4(1, 2, 3, 4)), Vector3(1, 2, 3)));
    EXPECT_EQ(Vector3(1, -2.5f, 1.0f / 3).ToString(), "(1.00, -2.50, 0.33)");
    EXPECT_EQ(Vector2(0.25f, 2).ToString(), "(0.25, 2.00)");
    std::ostringstream full;
    full << Vector3(0.1f, 2, -3);
    EXPECT_EQ(full.str(), "(0.1, 2, -3)");
}

}  // namespace
