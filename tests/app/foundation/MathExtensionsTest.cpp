/*
 * Tests the math helpers with tables of inputs and expected results: turning a point about a
 * pivot, taking the twist about one axis out of a quaternion, and replacing non-finite floats with
 * zero. Rotated results are compared within 1e-5, while the identity fallback and the sanitized
 * values must match exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/foundation/Integrity.h"
#include "app/foundation/QuaternionExtentions.h"
#include "app/foundation/Vector3Extensions.h"
#include "engine/core/LogCapture.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace {

using eng::Quaternion;
using eng::Vector3;
using Tools::Extensions::QuaternionExtentions;

// Compares component by component, so q and -q count as different although they stand for the same
// rotation. The text names the axis in a failure message.
void ExpectNear(Quaternion actual, Quaternion expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
    EXPECT_NEAR(actual.w, expected.w, 1e-5f) << what;
}

TEST(Vector3ExtensionsTest, RotatesAPointAboutAPivot) {
    struct Case {
        Vector3 point, pivot;
        Quaternion rotation;
        Vector3 expected;
    };
    // In the first row the offset from the pivot is (1, 0, 0). A quarter turn about up makes it
    // (0, 0, -1), and adding the pivot gives (1, 0, -1). In the third row the point is the pivot,
    // so the offset is zero and no rotation can move it.
    for (auto c : std::vector<Case>{
             {{2, 0, 0}, {1, 0, 0}, Quaternion::AngleAxis(90, Vector3::Up), {1, 0, -1}},
             {{0, 0, 5}, {0, 0, 3}, Quaternion::AngleAxis(90, Vector3::Up), {2, 0, 3}},
             {{1, 2, 3}, {1, 2, 3}, Quaternion::AngleAxis(45, Vector3::Right), {1, 2, 3}},
             {{0, 0, 1}, {0, 0, 0}, Quaternion::AngleAxis(90, Vector3::Right), {0, -1, 0}},
             {{4, 1, 0}, {2, 1, 0}, Quaternion::AngleAxis(180, Vector3::Forward), {0, 1, 0}},
         }) {
        Vector3 r = Tools::Extensions::Vector3Extensions::RotateAroundPivot(c.point, c.pivot, c.rotation);
        EXPECT_NEAR(r.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(r.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(r.z, c.expected.z, 1e-5f);
    }
}

// A rotation about another axis followed by one about the axis: the twist is the latter, a unit
// quaternion, whatever the former.
TEST(QuaternionExtentionsTest, TwistIsTheUnitRotationAboutTheAxis) {
    struct Axis {
        Vector3 axis, other;
        // Points to the static helper for this axis, so one loop can test all three.
        Quaternion (*twist)(Quaternion);
        const char* name;
    };
    const std::vector<Axis> axes{{Vector3::Right, Vector3::Up, &QuaternionExtentions::GetXAxisRotation, "X"},
                                 {Vector3::Up, Vector3::Right, &QuaternionExtentions::GetYAxisRotation, "Y"},
                                 {Vector3::Forward, Vector3::Right, &QuaternionExtentions::GetZAxisRotation, "Z"}};
    // Pairs of swing and twist in degrees. All stay within a half turn, where w, a product of
    // half-angle cosines, is positive; the sign of the expected quaternion is then settled.
    const std::vector<std::pair<float, float>> angles{{0, 40}, {60, 40}, {-75, 120}, {30, -170}, {89, 10}};
    for (auto& axis : axes) {
        for (auto [swing, twist] : angles) {
            Quaternion expected = Quaternion::AngleAxis(twist, axis.axis);
            Quaternion q = Quaternion::AngleAxis(swing, axis.other) * expected;
            Quaternion result = axis.twist(q);
            ExpectNear(result, expected, axis.name);
            // The swing shrinks both the axis part and w by the cosine of half its angle, about
            // 0.71 at 89 degrees. The twist has to be scaled back to length 1.
            EXPECT_NEAR(Quaternion::Dot(result, result), 1.0f, 1e-5f) << axis.name << " twist is of unit length";
        }
    }
}

TEST(QuaternionExtentionsTest, HalfTurnAboutAPerpendicularAxisHasNoTwist) {
    auto log = eng::LogCapture::Install();
    Quaternion halfTurnAboutUp = Quaternion::AngleAxis(180, Vector3::Up);  // x = 0 and w = 0
    Quaternion result = QuaternionExtentions::GetXAxisRotation(halfTurnAboutUp);
    // With no x and no w there is no length to scale by, so the helper falls back to the identity
    // and warns once.
    EXPECT_TRUE(Quaternion::ExactlyEqual(result, Quaternion::Identity));
    EXPECT_EQ(log->Texts(eng::LogLevel::Warning).size(), 1u);
    // Here z and w are exactly 0, and dividing by their length would give NaN.
    EXPECT_FALSE(std::isnan(QuaternionExtentions::GetZAxisRotation(Quaternion(0, 1, 0, 0)).w));
}

TEST(IntegrityTest, NonFiniteComponentsBecomeZero) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    struct Case {
        float in, out;
    };
    // The largest float stays as it is: only NaN and the infinities are replaced, not big values.
    for (auto c : std::vector<Case>{{nan, 0}, {inf, 0}, {-inf, 0}, {1.5f, 1.5f}, {-2, -2}, {big, big}, {0, 0}})
        EXPECT_EQ(Tools::Integrity::Sanitize(c.in), c.out) << c.in;

    // Each component is judged alone, so a NaN in x does not cost y its value.
    eng::Vector2 flat = Tools::Integrity::Sanitize(eng::Vector2(nan, 3));
    EXPECT_EQ(flat.x, 0.0f);
    EXPECT_EQ(flat.y, 3.0f);
    Vector3 v(inf, 2, nan);
    Tools::Integrity::SanitizeInPlace(v);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 0.0f);
    eng::Vector2 w(-inf, nan);
    Tools::Integrity::SanitizeInPlace(w);
    EXPECT_EQ(w.x, 0.0f);
    EXPECT_EQ(w.y, 0.0f);
    Vector3 byValue = Tools::Integrity::Sanitize(Vector3(1, -inf, 4));
    EXPECT_EQ(byValue.y, 0.0f);
    EXPECT_EQ(byValue.z, 4.0f);
}

}  // namespace
