#pragma once
// Vector helpers of the kit.

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace Tools::Extensions {

class Vector3Extensions {
public:
    // `point` turned by `rotation` about `pivot`: pivot + rotation * (point - pivot).
    static eng::Vector3 RotateAroundPivot(eng::Vector3 point, eng::Vector3 pivot, eng::Quaternion rotation) {
        return pivot + rotation * (point - pivot);
    }
};

}  // namespace Tools::Extensions
