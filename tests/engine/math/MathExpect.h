#pragma once
// Tolerant comparisons for the math tests, with the values printed on failure.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace mathtest {

inline testing::AssertionResult Near(eng::Vector3 actual, eng::Vector3 expected, float tolerance = 1e-5f) {
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
}

// Same rotation (q and -q alike), within `degrees`. The angle of the relative rotation is taken
// from atan2, which keeps its precision near 0 where acos of the dot product does not.
inline testing::AssertionResult SameRotation(eng::Quaternion actual, eng::Quaternion expected, float degrees = 1e-3f) {
    double ax = actual.x, ay = actual.y, az = actual.z, aw = actual.w;
    double bx = expected.x, by = expected.y, bz = expected.z, bw = expected.w;
    // conjugate(actual) * expected
    double x = aw * bx - ax * bw - ay * bz + az * by;
    double y = aw * by - ay * bw - az * bx + ax * bz;
    double z = aw * bz - az * bw - ax * by + ay * bx;
    double w = aw * bw + ax * bx + ay * by + az * bz;
    double angle = 2.0 * std::atan2(std::sqrt(x * x + y * y + z * z), std::fabs(w)) * 180.0 / 3.14159265358979323846;
    if (angle <= degrees) return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual << " is " << angle << " degrees from " << expected;
}

inline testing::AssertionResult Near(const eng::Matrix4x4& actual, const eng::Matrix4x4& expected,
                                     float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) {
        if (!(std::fabs(actual.m[i] - expected.m[i]) <= tolerance)) {
            return testing::AssertionFailure() << "element " << i << " differs:\n"
                                               << actual << "\nexpected\n"
                                               << expected;
        }
    }
    return testing::AssertionSuccess();
}

}  // namespace mathtest
