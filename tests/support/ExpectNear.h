#pragma once
// A point within 1e-5 of where it should be, with both printed and `what` named on failure.

#include <gtest/gtest.h>

#include <string_view>

#include "engine/math/Vector3.h"

namespace test {

inline void ExpectNear(eng::Vector3 actual, eng::Vector3 expected, std::string_view what) {
    EXPECT_LT(eng::Vector3::Distance(actual, expected), 1e-5f) << what << ": " << actual << " vs " << expected;
}

}  // namespace test
