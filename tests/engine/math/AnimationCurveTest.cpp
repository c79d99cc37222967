/*
 * Evaluates curves at, between and beyond their keys, then checks how added keys are ordered,
 * replaced or refused.
 */
#include "engine/math/AnimationCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(AnimationCurveTest, EvaluatesKeysSegmentsAndTheFlatOutsides) {
    eng::AnimationCurve bump({{-1, 0.5f}, {0, 1}, {1, 0.5f}});  // flat tangents
    eng::AnimationCurve line = eng::AnimationCurve::Linear(0, 2, 4, 10);
    struct Case {
        const eng::AnimationCurve* curve;
        float time, value;
    };
    // With flat tangents a segment follows 3t² - 2t³. At t = 0.25 that is 0.15625, so falling from
    // 1 towards 0.5 gives 0.921875. Outside the keys the end value holds, even for the sloped
    // line.
    for (Case c : {Case{&bump, 0, 1}, Case{&bump, -1, 0.5f}, Case{&bump, 0.5f, 0.75f},  // smooth step halfway
                   Case{&bump, -0.5f, 0.75f}, Case{&bump, 0.25f, 1 - 0.5f * (3 * 0.0625f - 2 * 0.015625f)},
                   Case{&bump, -7, 0.5f}, Case{&bump, 7, 0.5f}, Case{&line, 1, 4}, Case{&line, 3, 8},
                   Case{&line, -1, 2}, Case{&line, 5, 10}})
        EXPECT_FLOAT_EQ(c.curve->Evaluate(c.time), c.value) << c.time;
    EXPECT_FLOAT_EQ(bump.Evaluate(std::numeric_limits<float>::quiet_NaN()), 0.5f);
    EXPECT_EQ(eng::AnimationCurve().Evaluate(3), 0.0f);
}

TEST(AnimationCurveTest, KeysStayOrderedAndAKeyAtTheSameTimeReplacesTheOld) {
    eng::AnimationCurve curve;
    curve.AddKey({2, 20});
    curve.AddKey({0, 0});
    curve.AddKey({1, 10});
    curve.AddKey({1, 15});
    // A key with an infinite time is dropped, so the length stays 3.
    curve.AddKey({std::numeric_limits<float>::infinity(), 99});
    ASSERT_EQ(curve.Length(), 3u);
    EXPECT_EQ(curve.Keys()[1].value, 15);
    EXPECT_EQ(curve.Keys()[0].time, 0);
    EXPECT_EQ(curve.Keys()[2].time, 2);
}

}  // namespace
