/*
 * Fixes the conventions of the quaternion type: turning direction, order of products, Euler order
 * and ranges, and what degenerate input yields. Since q and -q describe one rotation, most
 * comparisons go through SameRotation or through rotated vectors; ExactlyEqual is kept for results
 * that must match component by component. Euler angles are in degrees and applied roll first, then
 * pitch, then yaw, and the later tests build their expected rotations from Euler and AngleAxis. So
 * when the early convention tests fail, look at them first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "tests/engine/math/MathExpect.h"

namespace {

using eng::Quaternion;
using eng::Vector3;
using mathtest::Near;
using mathtest::SameRotation;

// The dot product of a quaternion with itself is its squared length; a rotation needs a length of
// 1.
float Length(Quaternion q) { return std::sqrt(Quaternion::Dot(q, q)); }

TEST(QuaternionTest, PositiveAnglesTurnClockwiseSeenFromTheAxisTip) {
    struct Case {
        Quaternion rotation;
        Vector3 input, output;
    };
    // The axes are left-handed, with x right, y up and z forward, so a yaw of 90 takes z to x. The
    // turn of 120 degrees about (1, 1, 1) moves x to y, y to z and z to x; its axis is not of unit
    // length, so AngleAxis has to normalize it.
    const Case cases[] = {
        {Quaternion::AngleAxis(90, Vector3::Up), Vector3::Forward, Vector3::Right},   // yaw right
        {Quaternion::AngleAxis(-90, Vector3::Up), Vector3::Forward, Vector3::Left},
        {Quaternion::AngleAxis(90, Vector3::Right), Vector3::Forward, Vector3::Down},  // pitch down
        {Quaternion::AngleAxis(90, Vector3::Forward), Vector3::Right, Vector3::Up},
        {Quaternion::AngleAxis(90, Vector3::Forward), Vector3::Up, Vector3::Left},
        {Quaternion::Euler(0, 90, 0), Vector3::Forward, Vector3::Right},
        {Quaternion::Euler(90, 0, 0), Vector3::Forward, Vector3::Down},
        {Quaternion::Euler(0, 0, 90), Vector3::Right, Vector3::Up},
        {Quaternion::Euler(0, 180, 0), Vector3{1, 2, 3}, Vector3{-1, 2, -3}},
        {Quaternion::AngleAxis(120, Vector3{1, 1, 1}), Vector3::Right, Vector3::Up},
        {Quaternion::Identity, Vector3{1, 2, 3}, Vector3{1, 2, 3}},
    };
    for (const Case& c : cases) EXPECT_TRUE(Near(c.rotation * c.input, c.output)) << c.rotation;
    // Multiples of 90 degrees are exact.
    EXPECT_TRUE(Quaternion::ExactlyEqual(Quaternion::Euler(0, 180, 0), Quaternion(0, 1, 0, 0)));
    // Components use half the angle, so a full turn has cos 180 = -1 in w: the identity rotation
    // with the opposite sign. The exact zeros matter too, because the sine of a rounded pi is not
    // quite 0.
    EXPECT_TRUE(Quaternion::ExactlyEqual(Quaternion::Euler(0, 360, 0), Quaternion(0, 0, 0, -1)));
}

TEST(QuaternionTest, ProductAppliesTheRightOperandFirst) {
    Quaternion yaw = Quaternion::Euler(0, 90, 0);
    Quaternion pitch = Quaternion::Euler(90, 0, 0);
    // Pitch first looks down, and a yaw keeps it down; yaw first looks right, and a pitch about x
    // keeps it right.
    EXPECT_TRUE(Near((yaw * pitch) * Vector3::Forward, Vector3::Down));
    EXPECT_TRUE(Near((pitch * yaw) * Vector3::Forward, Vector3::Right));

    const Quaternion a = Quaternion::Euler(10, 70, -30);
    const Quaternion b = Quaternion::AngleAxis(33, Vector3{0.3f, -1, 2});
    const Vector3 vectors[] = {Vector3::Forward, Vector3{1, 2, 3}, Vector3{-4, 0.5f, 9}};
    // The tolerance is wider than the default because the vectors have components up to 9 and
    // rounding grows with them.
    for (Vector3 v : vectors) EXPECT_TRUE(Near((a * b) * v, a * (b * v), 1e-4f)) << v;
    Quaternion c = a;
    // *= must multiply on the right. Multiplying on the left would swap the order, which gives a
    // different rotation for this pair.
    c *= b;
    EXPECT_TRUE(SameRotation(c, a * b));
}

TEST(QuaternionTest, EulerComposesYawThenPitchThenRoll) {
    const Vector3 angles[] = {{30, 60, 45}, {-20, 200, 10}, {80, -45, 170}, {0, 0, 0}, {90, 30, 20}};
    for (Vector3 e : angles) {
        // The rightmost factor acts first: a vector is rolled about z, then pitched about x, then
        // yawed about y. The table includes angles beyond 90 and a pitch of exactly 90, since
        // composing has no special cases.
        Quaternion expected = Quaternion::AngleAxis(e.y, Vector3::Up) * Quaternion::AngleAxis(e.x, Vector3::Right) *
                              Quaternion::AngleAxis(e.z, Vector3::Forward);
        EXPECT_TRUE(SameRotation(Quaternion::Euler(e), expected)) << e;
    }
    // Another order is another rotation.
    Quaternion xyz = Quaternion::AngleAxis(30, Vector3::Right) * Quaternion::AngleAxis(60, Vector3::Up) *
                     Quaternion::AngleAxis(45, Vector3::Forward);
    EXPECT_FALSE(SameRotation(Quaternion::Euler(30, 60, 45), xyz, 1.0f));
}

TEST(QuaternionTest, EulerAnglesComeBackInZeroTo360) {
    struct Case {
        Vector3 input, expected;
    };
    const Case cases[] = {
        {{10, 20, 30}, {10, 20, 30}},     {{-10, -20, -30}, {350, 340, 330}}, {{0, 0, 0}, {0, 0, 0}},
        {{45, 180, 0}, {45, 180, 0}},     {{89, 10, 20}, {89, 10, 20}},       {{300, 400, -400}, {300, 40, 320}},
        {{0, 360, 0}, {0, 0, 0}},         {{-89, 0, 359}, {271, 0, 359}},     {{0, 0, 180}, {0, 0, 180}},
        {{120, 0, 0}, {60, 180, 180}},  // pitch beyond 90 comes back as the equivalent in [0, 90]
    };
    // Pitch comes back in [0, 90] or [270, 360), so -10 reads as 350. A pitch of 120 lies outside
    // both and is replaced by 180 - 120 = 60, with yaw and roll each turned by 180, which is the
    // same rotation.
    for (const Case& c : cases) {
        Vector3 actual = Quaternion::Euler(c.input).EulerAngles();
        EXPECT_TRUE(Near(actual, c.expected, 2e-3f)) << c.input;
    }
}

// At a pitch of 90 or -90, yaw and roll turn about the same line, so only one combination of them
// can be recovered. Looking down that is y - z, 30 - 20 = 10; looking up it is y + z, 30 + 20 =
// 50. The convention is to report it as yaw with a roll of 0.
TEST(QuaternionTest, GimbalLockPutsTheWholeTurnIntoYaw) {
    struct Case {
        Vector3 input, expected;
    };
    const Case cases[] = {
        {{90, 30, 0}, {90, 30, 0}},    // a picture on a wall
        {{90, 30, 20}, {90, 10, 0}},   // y - z
        {{-90, 30, 20}, {270, 50, 0}}, // y + z
        {{270, 0, 45}, {270, 45, 0}},
        {{90, 0, 0}, {90, 0, 0}},
    };
    for (const Case& c : cases) {
        Quaternion q = Quaternion::Euler(c.input);
        Vector3 actual = q.EulerAngles();
        EXPECT_TRUE(Near(actual, c.expected, 2e-3f)) << c.input;
        // The roll is set to zero, not merely computed close to it, hence the exact comparison.
        EXPECT_EQ(actual.z, 0.0f) << c.input;
        // The input angles are lost, but the rotation must survive the round trip.
        EXPECT_TRUE(SameRotation(Quaternion::Euler(actual), q)) << c.input;
    }
}

TEST(QuaternionTest, EulerRoundTripHoldsForAnyRotation) {
    // The seed is fixed, so a failure can be reproduced by running the test again.
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<float> anyAngle(-720.0f, 720.0f);
    std::uniform_real_distribution<float> nearPole(-1e-3f, 1e-3f);
    for (int i = 0; i < 3000; ++i) {
        float pitch = anyAngle(random);
        // The sign alternates between the multiples of 3, so both poles are visited, from just
        // below to just above 90 degrees.
        if (i % 3 == 0) pitch = (i % 2 ? 90.0f : -90.0f) + nearPole(random);  // close to gimbal lock
        // Adding 360 to -1e-6 rounds to 360 in float, so wrapping a negative angle once is not
        // enough to stay below 360.
        if (i % 7 == 0) pitch = -1e-6f;                                        // must not come back as 360
        Quaternion q = Quaternion::Euler(pitch, anyAngle(random), i % 5 == 0 ? -1e-6f : anyAngle(random));
        Vector3 e = q.EulerAngles();
        // ASSERT ends the test at the first bad rotation instead of repeating the message up to
        // thousands of times.
        for (int axis = 0; axis < 3; ++axis) {
            ASSERT_GE(e[axis], 0.0f) << q;
            ASSERT_LT(e[axis], 360.0f) << q;
        }
        // Rotations are compared, not angles: several angle triples describe the same rotation, so
        // the input triple need not come back. The tolerance allows for the loss of precision near
        // the poles.
        ASSERT_TRUE(SameRotation(Quaternion::Euler(e), q, 0.01f)) << e;
    }
}

TEST(QuaternionTest, ClockHandConventionPlacesTheSun) {
    // The sun hand's Euler pose (S + 90, 90, -90) with the sun on its local +z.
    struct Case {
        float s;
        Vector3 sun;
    };
    // The roll of -90 acts first and leaves +z alone, so only pitch and yaw move the sun. At s = 0
    // the pitch of 90 points it straight down. At s = 90 the pitch of 180 turns it to -z, and the
    // yaw of 90 carries that to -x.
    const Case cases[] = {{0, {0, -1, 0}}, {180, {0, 1, 0}}, {90, {-1, 0, 0}}, {270, {1, 0, 0}}};
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(Quaternion::Euler(c.s + 90, 90, -90) * Vector3::Forward, c.sun)) << c.s;
    }
}

TEST(QuaternionTest, AngleIsZeroAboveTheDotThreshold) {
    struct Case {
        Quaternion a, b;
        float degrees;
    };
    const Quaternion q = Quaternion::Euler(10, 20, 30);
    // The angle is twice the arc cosine of the dot product, taken without its sign. For 270
    // degrees the dot is cos 135, about -0.707; without the sign that is 45 degrees, doubled to
    // 90. The first two cases bracket the threshold above which the result is cut to 0.
    const Case cases[] = {
        {Quaternion::Identity, Quaternion::AngleAxis(0.1f, Vector3::Up), 0},    // dot 0.9999996
        {Quaternion::Identity, Quaternion::AngleAxis(0.2f, Vector3::Up), 0.2f}, // dot 0.9999985
        {Quaternion::Identity, Quaternion::AngleAxis(90, Vector3::Up), 90},
        {Quaternion::Identity, Quaternion::AngleAxis(270, Vector3::Up), 90},  // the short way
        {q, Quaternion(-q.x, -q.y, -q.z, -q.w), 0},                           // same rotation
        {Quaternion::Euler(0, 10, 0), Quaternion::Euler(0, 350, 0), 20},
        {Quaternion::Identity, Quaternion(0, 1, 0, 0), 180},
    };
    for (const Case& c : cases) EXPECT_NEAR(Quaternion::Angle(c.a, c.b), c.degrees, 0.01f) << c.a << c.b;
    // The table allows an error of 0.01; here the result has to be exactly 0.
    EXPECT_EQ(Quaternion::Angle(Quaternion::Identity, Quaternion::AngleAxis(0.1f, Vector3::Up)), 0.0f);
}

// Equality ignores the overall sign and tolerates small turns: 0.1 degrees still counts as equal
// and 0.2 does not, the same steps that bracket the cutoff in Angle.
TEST(QuaternionTest, EqualityMeansTheSameRotation) {
    Quaternion q = Quaternion::Euler(10, 20, 30);
    Quaternion negated{-q.x, -q.y, -q.z, -q.w};
    EXPECT_TRUE(q == negated);
    EXPECT_FALSE(Quaternion::ExactlyEqual(q, negated));
    EXPECT_TRUE(q == q * Quaternion::AngleAxis(0.1f, Vector3::Up));
    EXPECT_FALSE(q == q * Quaternion::AngleAxis(0.2f, Vector3::Up));
    EXPECT_TRUE(q != Quaternion::Identity);
}

TEST(QuaternionTest, LerpAndSlerpTakeTheShortWay) {
    Quaternion a = Quaternion::Euler(0, 10, 0);
    Quaternion b = Quaternion::Euler(0, 350, 0);
    // The half angles are 5 and 175 degrees, so the dot is cos 170, about -0.98. Without flipping
    // one sign, the blend would take the long way of 340 degrees instead of 20.
    ASSERT_LT(Quaternion::Dot(a, b), 0.0f) << "the case needs the sign flip";
    struct Case {
        float t, yaw;
    };
    // From 10 the short way leads through 0 to 350, so the midpoint has a yaw of 0. Values of t
    // outside 0 to 1 stop at the ends.
    const Case clamped[] = {{0.5f, 0}, {0, 10}, {1, 350}, {-1, 10}, {2, 350}};
    for (const Case& c : clamped) {
        Quaternion lerp = Quaternion::Lerp(a, b, c.t);
        Quaternion slerp = Quaternion::Slerp(a, b, c.t);
        EXPECT_TRUE(SameRotation(lerp, Quaternion::Euler(0, c.yaw, 0), 0.01f)) << c.t << lerp;
        EXPECT_TRUE(SameRotation(slerp, Quaternion::Euler(0, c.yaw, 0), 0.01f)) << c.t << slerp;
        EXPECT_NEAR(Length(lerp), 1.0f, 1e-6f);
        EXPECT_NEAR(Length(slerp), 1.0f, 1e-6f);
    }
    // The short arc is -20 degrees: a quarter of it gives 10 - 5 = 5, and t = 2 without clamping
    // gives 10 - 40 = -30, which is 330.
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.25f), Quaternion::Euler(0, 5, 0), 0.01f));
    EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 2.0f), Quaternion::Euler(0, 330, 0), 0.01f));
    // An evenly paced turn would reach 10 - 30 = -20, or 340. Lerp follows the straight chord
    // between the quaternions, so it is only close to that, hence the half degree of tolerance.
    EXPECT_TRUE(SameRotation(Quaternion::LerpUnclamped(a, b, 1.5f), Quaternion::Euler(0, 340, 0), 0.5f));
    // Lerp interpolates components, so away from the ends it is not evenly paced like Slerp.
    Quaternion far = Quaternion::Euler(0, 160, 0);
    float lerpAngle = Quaternion::Angle(Quaternion::Identity, Quaternion::Lerp(Quaternion::Identity, far, 0.25f));
    float slerpAngle = Quaternion::Angle(Quaternion::Identity, Quaternion::Slerp(Quaternion::Identity, far, 0.25f));
    // A quarter of 160 is 40 degrees, which Slerp meets. Lerp lands near 34.5; the wide arc is
    // chosen because the gap shrinks for small ones.
    EXPECT_NEAR(slerpAngle, 40.0f, 0.01f);
    EXPECT_GT(std::fabs(lerpAngle - 40.0f), 1.0f);
}

// The axes LookRotation promises: forward along f, right along Cross(up, f), up within the plane
// of f and the hint.
void ExpectLookAxes(Vector3 forward, Vector3 up) {
    Quaternion q = Quaternion::LookRotation(forward, up);
    Vector3 f = forward.Normalized();
    // Needs a nonzero forward and an up that is not parallel to it, otherwise the cross product
    // has no direction. Such input belongs in the LookRotationFallbacks test.
    Vector3 right = Vector3::Cross(up.Normalized(), f).Normalized();
    EXPECT_NEAR(Length(q), 1.0f, 1e-6f);
    EXPECT_TRUE(Near(q * Vector3::Forward, f)) << forward << up;
    EXPECT_TRUE(Near(q * Vector3::Right, right)) << forward << up;
    EXPECT_TRUE(Near(q * Vector3::Up, Vector3::Cross(f, right))) << forward << up;
    // The hint need not be perpendicular to forward, so the result may lean away from it, but by
    // less than 90 degrees.
    EXPECT_GT(Vector3::Dot(q * Vector3::Up, up), 0.0f) << "up leans toward the hint";
}

TEST(QuaternionTest, LookRotationBuildsItsAxesFromForwardAndUp) {
    // Besides the plain axes, the pairs cover vectors that are not of unit length, hints that are
    // not perpendicular to forward, and a forward barely half a degree off straight down, where
    // the cross product gets short.
    const Vector3 pairs[][2] = {
        {Vector3::Forward, Vector3::Up},  {Vector3::Right, Vector3::Up},   {Vector3::Back, Vector3::Up},
        {{1, 1, 0}, Vector3::Up},         {Vector3::Forward, Vector3::Right}, {Vector3::Forward, {0, 1, 1}},
        {{0, 0, 5}, {0, 3, 0}},           {{-2, -3, 4}, {0.2f, 1, 0.1f}},  {{0, -1, 0.01f}, Vector3::Up},
    };
    for (const auto& pair : pairs) ExpectLookAxes(pair[0], pair[1]);

    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::Forward), Quaternion::Identity));
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::Right), Quaternion::Euler(0, 90, 0)));
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::Back), Quaternion::Euler(0, 180, 0)));
    // With up along x, the head tips to the right: a roll of +90 takes up to left, so this one is
    // -90.
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::Forward, Vector3::Right), Quaternion::Euler(0, 0, -90)));
}

TEST(QuaternionTest, LookRotationFallbacks) {
    struct Case {
        Vector3 forward, up;
        Quaternion expected;
    };
    // In each case forward and up fail to span a plane, so there is no right axis to build.
    // Without a usable forward the result is the identity; without a usable up it is the shortest
    // arc from +z to forward.
    const Case cases[] = {
        {Vector3::Zero, Vector3::Up, Quaternion::Identity},
        {{0, 0, 1e-6f}, Vector3::Up, Quaternion::Identity},                  // too short to have a direction
        {Vector3::Up, Vector3::Up, Quaternion::Euler(-90, 0, 0)},            // parallel: shortest arc from +z
        {Vector3::Down, Vector3::Up, Quaternion::Euler(90, 0, 0)},
        {{0, 2, 0}, {0, -1, 0}, Quaternion::Euler(-90, 0, 0)},               // antiparallel
        {Vector3::Right, Vector3::Zero, Quaternion::Euler(0, 90, 0)},        // no up hint
        {Vector3::Back, Vector3::Zero, Quaternion::Euler(0, 180, 0)},
    };
    for (const Case& c : cases) {
        Quaternion q = Quaternion::LookRotation(c.forward, c.up);
        EXPECT_TRUE(SameRotation(q, c.expected)) << c.forward << c.up << " gave " << q;
        // The fallback must agree with FromToRotation. A forward too short to normalize is handled
        // apart, because its expected result is the identity.
        EXPECT_TRUE(SameRotation(q, c.forward.Normalized() == Vector3::Zero
                                        ? Quaternion::Identity
                                        : Quaternion::FromToRotation(Vector3::Forward, c.forward)));
    }
    // Not exactly parallel, but the cross product is only about 1e-7 long. Whichever path handles
    // it, the result must still point forward along up and not break down in the division by that
    // length.
    Quaternion almost = Quaternion::LookRotation(Vector3{1e-7f, 1, 0}, Vector3::Up);
    EXPECT_TRUE(Near(almost * Vector3::Forward, Vector3::Up));
}

TEST(QuaternionTest, FromToRotationIsTheShortestArc) {
    struct Case {
        Vector3 from, to;
        Quaternion expected;
    };
    // Opposite vectors leave the axis open, as their cross product is zero. A half turn about y is
    // expected when the vectors are horizontal; for up to down, y is the line itself, so x is
    // used. A zero vector has no direction and gives the identity.
    const Case cases[] = {
        {Vector3::Forward, Vector3::Right, Quaternion::Euler(0, 90, 0)},
        {Vector3::Forward, Vector3::Back, Quaternion::Euler(0, 180, 0)},  // a turn-around is a yaw
        {Vector3::Right, Vector3::Left, Quaternion::Euler(0, 180, 0)},
        {Vector3::Up, Vector3::Down, Quaternion::AngleAxis(180, Vector3::Right)},
        {Vector3::Right, {3, 0, 0}, Quaternion::Identity},
        {Vector3::Zero, Vector3::Up, Quaternion::Identity},
        {Vector3::Up, Vector3::Zero, Quaternion::Identity},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SameRotation(Quaternion::FromToRotation(c.from, c.to), c.expected)) << c.from << c.to;
    }
    // A general pair, a pair just short of opposite, where the axis is hard to compute, and a pair
    // of very different lengths, which must not affect the result.
    const Vector3 pairs[][2] = {{{1, 2, 3}, {-3, 0.5f, 2}}, {{0, 0, 1}, {0.001f, 0, -1}}, {{5, 0, 0}, {0, 0, 0.2f}}};
    for (const auto& pair : pairs) {
        Quaternion q = Quaternion::FromToRotation(pair[0], pair[1]);
        EXPECT_TRUE(Near(q * pair[0].Normalized(), pair[1].Normalized(), 1e-4f)) << pair[0] << pair[1];
        // Many rotations take one vector to the other. The shortest turns by exactly the angle
        // between them, so an extra twist would show up here.
        EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity, q), Vector3::Angle(pair[0], pair[1]), 0.01f);
    }
}

TEST(QuaternionTest, AngleAxisRoundTripAndInverse) {
    struct Case {
        float angle;
        Vector3 axis;
    };
    // 270 has to come back as 270 about the same axis, not as 90 about the opposite one, so
    // ToAngleAxis must not take the short way as Angle does.
    const Case cases[] = {{30, {1, 2, 3}}, {270, Vector3::Up}, {179, Vector3::Back}, {1, Vector3::Right}};
    for (const Case& c : cases) {
        float angle = 0;
        Vector3 axis;
        Quaternion::AngleAxis(c.angle, c.axis).ToAngleAxis(angle, axis);
        EXPECT_NEAR(angle, c.angle, 1e-3f);
        EXPECT_TRUE(Near(axis, c.axis.Normalized()));
    }
    // Starts at -1, so the check for 0 shows that the call wrote the angle. Without a turn any
    // axis would do; the x axis is the agreed one, so that callers get a unit vector.
    float angle = -1;
    Vector3 axis;
    Quaternion::Identity.ToAngleAxis(angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_TRUE(Vector3::ExactlyEqual(axis, Vector3::Right));
    EXPECT_TRUE(Quaternion::ExactlyEqual(Quaternion::AngleAxis(45, Vector3::Zero), Quaternion::Identity));

    Quaternion q = Quaternion::Euler(15, -70, 200);
    EXPECT_TRUE(SameRotation(q * Quaternion::Inverse(q), Quaternion::Identity));
    EXPECT_TRUE(Near(Quaternion::Inverse(q) * (q * Vector3{1, 2, 3}), Vector3{1, 2, 3}, 1e-5f));
    // The inverse is the conjugate divided by the squared length: 2 / 4 = 0.5. For unit
    // quaternions the division changes nothing; at length zero it is impossible and the identity
    // is returned.
    EXPECT_TRUE(Quaternion::ExactlyEqual(Quaternion::Inverse(Quaternion(0, 0, 0, 2)), Quaternion(0, 0, 0, 0.5f)));
    EXPECT_TRUE(Quaternion::ExactlyEqual(Quaternion::Inverse(Quaternion(0, 0, 0, 0)), Quaternion::Identity));
}

TEST(QuaternionTest, NormalizedAndRotateTowards) {
    EXPECT_TRUE(Quaternion::ExactlyEqual(Quaternion(0, 0, 0, 0).Normalized(), Quaternion::Identity));
    EXPECT_TRUE(Quaternion::ExactlyEqual(Quaternion(0, 0, 0, 1e-6f).Normalized(), Quaternion::Identity));
    // The length is 2, so each component is halved.
    EXPECT_TRUE(Quaternion::ExactlyEqual(Quaternion(1, 1, 1, 1).Normalized(), Quaternion(0.5f, 0.5f, 0.5f, 0.5f)));

    Quaternion goal = Quaternion::Euler(0, 90, 0);
    // The step is an angle in degrees: 10 of the 90 to the goal. A step of 200 is larger than the
    // gap and stops at the goal.
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(Quaternion::Identity, goal, 10), Quaternion::Euler(0, 10, 0)));
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(Quaternion::Identity, goal, 200), goal));
    // There is no angle left to cover, so a step divided by the remaining angle would divide by
    // zero. The goal has to come back unchanged.
    EXPECT_TRUE(Quaternion::ExactlyEqual(Quaternion::RotateTowards(goal, goal, 5), goal));
}

TEST(QuaternionTest, IndexingAndText) {
    Quaternion q{1, 2, 3, 4};
    EXPECT_EQ(q[0], 1.0f);
    EXPECT_EQ(q[3], 4.0f);
    // Indexing returns a reference in the order x, y, z, w, so a write through index 2 must reach
    // z. Index 4 is one past the end and throws.
    q[2] = 9;
    EXPECT_EQ(q.z, 9.0f);
    EXPECT_THROW(q[4], std::out_of_range);
    EXPECT_EQ(Quaternion::Identity.ToString(), "(0.00000, 0.00000, 0.00000, 1.00000)");
    EXPECT_TRUE(Quaternion::ExactlyEqual(Quaternion{}, Quaternion::Identity));
}

}  // namespace
