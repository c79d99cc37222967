#pragma once
// The part of a rotation about one axis (its twist): for X, the unit quaternion (x, 0, 0, w)
// scaled by 1 / sqrt(w^2 + x^2), and likewise for Y and Z. A rotation with no part about that
// axis (a half turn about a perpendicular axis) has no twist: it gives Identity with a warning.

#include "engine/math/Quaternion.h"

namespace Tools::Extensions {

class QuaternionExtentions {
public:
    static eng::Quaternion GetXAxisRotation(eng::Quaternion q);
    static eng::Quaternion GetYAxisRotation(eng::Quaternion q);
    static eng::Quaternion GetZAxisRotation(eng::Quaternion q);
};

}  // namespace Tools::Extensions
