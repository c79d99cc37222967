/*
 * Pins down the scalar helpers of Mathf at the places where implementations tend to differ:
 * tolerance near zero, wrapping of negatives, halves, out-of-range conversions and angles across
 * the 0/360 seam. Most tests walk a table of inputs and expected results and print the inputs on
 * failure. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>

#include "engine/math/Mathf.h"

namespace {

using eng::Mathf;

// The larger values bracket the relative limit: a difference of 5e-7 counts as equal and 2e-6 does
// not, at 1e6 as well as at 1e30. Near zero only the floor of 8 denormal steps is left, so 1e-7
// against 0 is different.
TEST(MathfTest, ApproximatelyIsRelativeAndNearlyExactAtZero) {
    struct Case {
        float a, b;
        bool expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, true},
        {0.0f, FLT_TRUE_MIN, true},           // within 8 denormal steps
        {0.0f, 8.0f * FLT_TRUE_MIN, false},   // the floor itself is excluded
        {0.0f, 1e-7f, false},                 // no absolute tolerance near zero
        {1e-20f, 0.0f, false},
        {1.0f, 1.0000001f, true},
        {1.0f, 1.00001f, false},
        {-1.0f, 1.0f, false},
        {1e6f, 1e6f + 0.5f, true},            // 5e-7 relative
        {1e6f, 1e6f + 2.0f, false},           // 2e-6 relative
        {1e30f, 1.0000005e30f, true},
        {-1e30f, -1.000002e30f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Mathf::Approximately(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // The swapped call catches a tolerance scaled by just one of the arguments.
        EXPECT_EQ(Mathf::Approximately(c.b, c.a), c.expected) << "symmetric: " << c.b << " vs " << c.a;
    }
}

// Repeat subtracts whole lengths rounded down, so -10 with length 360 gives -10 + 360 = 350, where
// fmod would give -10. PingPong with length 1 has a period of 2: 3.25 becomes 1.25, and on the way
// back that is 2 - 1.25 = 0.75.
TEST(MathfTest, RepeatWrapsNegativesUpAndPingPongBounces) {
    struct Case {
        float t, length, repeat;
    };
    const Case cases[] = {
        {370.0f, 360.0f, 10.0f}, {-10.0f, 360.0f, 350.0f}, {-360.0f, 360.0f, 0.0f}, {720.0f, 360.0f, 0.0f},
        {-0.5f, 1.0f, 0.5f},     {2.5f, 1.0f, 0.5f},       {-2.25f, 1.0f, 0.75f},   {0.0f, 5.0f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Mathf::Repeat(c.t, c.length), c.repeat) << c.t << " % " << c.length;

    // A tiny negative lands on the top end, the clamp keeps it within [0, length].
    float nearTop = Mathf::Repeat(-1e-6f, 360.0f);
    // Floats just below 360 are about 3e-5 apart, so 360 - 1e-6 rounds to 360 itself. The upper
    // bound therefore has to be inclusive.
    EXPECT_GE(nearTop, 0.0f);
    EXPECT_LE(nearTop, 360.0f);

    const float pingPong[][2] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {1.5f, 0.5f},
                                 {2.0f, 0.0f}, {-0.5f, 0.5f}, {3.25f, 0.75f}};
    for (const auto& c : pingPong) EXPECT_FLOAT_EQ(Mathf::PingPong(c[0], 1.0f), c[1]) << c[0];
}

TEST(MathfTest, SignOfZeroIsPositive) {
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    // Negative zero compares equal to zero, so it counts as positive too.
    EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(3.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-1e-30f), -1.0f);
}

// The neighbours of 2.5 show that only an exact half goes to the even side. 8388609 is 2^23 + 1,
// where floats have no fraction bits left; adding 0.5 before a floor would turn it into 8388610.
TEST(MathfTest, RoundingTakesHalvesToEven) {
    struct Case {
        float value;
        int rounded;
    };
    const Case cases[] = {
        {0.5f, 0},   {1.5f, 2},        {2.5f, 2},        {3.5f, 4},        {-0.5f, 0},     {-1.5f, -2},
        {-2.5f, -2}, {2.4999998f, 2},  {2.5000002f, 3},  {-2.5000002f, -3}, {1.0f, 1},     {0.0f, 0},
        {1.7f, 2},   {-1.7f, -2},      {8388609.0f, 8388609}, {666.6667f, 667},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Mathf::RoundToInt(c.value), c.rounded) << c.value;
        // For -0.5 this accepts 0 and -0 alike, because the two compare equal.
        EXPECT_EQ(Mathf::Round(c.value), float(c.rounded)) << c.value;
    }
}

// Casting NaN or an out-of-range float to int is undefined in C++, so these results depend on
// checks made before the cast.
TEST(MathfTest, IntConversionsSaturateAndMapNanToZero) {
    EXPECT_EQ(Mathf::RoundToInt(std::nanf("")), 0);
    EXPECT_EQ(Mathf::RoundToInt(1e20f), INT_MAX);
    EXPECT_EQ(Mathf::RoundToInt(-1e20f), INT_MIN);
    EXPECT_EQ(Mathf::RoundToInt(Mathf::Infinity), INT_MAX);
    EXPECT_EQ(Mathf::FloorToInt(-0.5f), -1);
    EXPECT_EQ(Mathf::CeilToInt(-0.5f), 0);
    EXPECT_EQ(Mathf::FloorToInt(Mathf::NegativeInfinity), INT_MIN);
}

TEST(MathfTest, InterpolationClampsWhereTheNameSaysSo) {
    EXPECT_FLOAT_EQ(Mathf::Lerp(10.0f, 20.0f, 0.25f), 12.5f);
    EXPECT_FLOAT_EQ(Mathf::Lerp(10.0f, 20.0f, 2.0f), 20.0f);
    EXPECT_FLOAT_EQ(Mathf::Lerp(10.0f, 20.0f, -1.0f), 10.0f);
    EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(10.0f, 20.0f, 2.0f), 30.0f);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(10.0f, 20.0f, 15.0f), 0.5f);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(10.0f, 20.0f, 40.0f), 1.0f);
    // Equal ends leave no range to divide by; the result is defined as 0.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(5.0f, 5.0f, 7.0f), 0.0f);
    EXPECT_FLOAT_EQ(Mathf::Clamp01(1.5f), 1.0f);
    EXPECT_EQ(Mathf::Clamp(7, 0, 5), 5);
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0.0f, 10.0f, 0.5f), 5.0f);
    // The smoothing is t * t * (3 - 2t): 0.0625 * 2.5 = 0.15625 of the way from 0 to 10.
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0.0f, 10.0f, 0.25f), 1.5625f);
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0.0f, 10.0f, 3.0f), 10.0f);
}

TEST(MathfTest, MoveTowardsNeverOvershoots) {
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0.0f, 10.0f, 3.0f), 3.0f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0.0f, 10.0f, 30.0f), 10.0f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0.0f, -10.0f, 3.0f), -3.0f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(5.0f, 10.0f, -1.0f), 4.0f);  // a negative step moves away
}

// Differences are folded into (-180, 180]. From 10 to 350 is 340, which becomes -20; an exact half
// turn comes out as +180 whichever way it was asked for, as 0 to -180 shows.
TEST(MathfTest, AnglesTakeTheShortWayRound) {
    struct Case {
        float current, target, delta;
    };
    const Case cases[] = {
        {10.0f, 350.0f, -20.0f}, {350.0f, 10.0f, 20.0f}, {0.0f, 180.0f, 180.0f}, {0.0f, -180.0f, 180.0f},
        {0.0f, 190.0f, -170.0f}, {720.0f, 30.0f, 30.0f}, {-90.0f, 90.0f, 180.0f}, {45.0f, 45.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Mathf::DeltaAngle(c.current, c.target), c.delta) << c.current << " -> " << c.target;
    }
    // The result starts at current and adds a share of the delta of 20, without wrapping: 350 + 10
    // = 360. With t clamped to 1 it ends at 370, not 10.
    EXPECT_FLOAT_EQ(Mathf::LerpAngle(350.0f, 10.0f, 0.5f), 360.0f);
    EXPECT_FLOAT_EQ(Mathf::LerpAngle(350.0f, 10.0f, 5.0f), 370.0f);
    EXPECT_FLOAT_EQ(Mathf::MoveTowardsAngle(350.0f, 10.0f, 5.0f), 355.0f);
    // The step covers the whole gap of 20, so the target comes back as it was passed, 10 and not
    // 370.
    EXPECT_FLOAT_EQ(Mathf::MoveTowardsAngle(350.0f, 10.0f, 50.0f), 10.0f);
}

TEST(MathfTest, ConstantsAndFiniteness) {
    EXPECT_FLOAT_EQ(180.0f * Mathf::Deg2Rad, Mathf::PI);
    EXPECT_FLOAT_EQ(Mathf::PI * Mathf::Rad2Deg, 180.0f);
    // This is the smallest denormal, not FLT_EPSILON, the step between floats at 1.
    EXPECT_EQ(Mathf::Epsilon, FLT_TRUE_MIN);
    EXPECT_TRUE(Mathf::IsFinite(1e38f));
    EXPECT_FALSE(Mathf::IsFinite(Mathf::Infinity));
    EXPECT_FALSE(Mathf::IsFinite(std::nanf("")));
}

}  // namespace
