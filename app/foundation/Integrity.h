#pragma once
// Float sanitizing: every component that is infinite or not a number becomes 0, so one bad value
// (a division by a zero size, a degenerate pose) does not spread through positions and scales.

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace Tools {

class Integrity {
public:
    static float Sanitize(float f);
    static eng::Vector2 Sanitize(eng::Vector2 v);
    static eng::Vector3 Sanitize(eng::Vector3 v);
    static void SanitizeInPlace(eng::Vector2& v) { v = Sanitize(v); }
    static void SanitizeInPlace(eng::Vector3& v) { v = Sanitize(v); }
};

}  // namespace Tools
