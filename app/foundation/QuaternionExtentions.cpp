#include "app/foundation/QuaternionExtentions.h"

#include <cmath>
#include <string>

#include "engine/core/Log.h"

namespace Tools::Extensions {

namespace {

// Below this length the twist's direction is noise (the math module's normalising limit).
constexpr float kMinTwistLength = 1e-5f;

// `axis` is the index of q's component along the axis (0 x, 1 y, 2 z).
eng::Quaternion Twist(eng::Quaternion q, int axis, const char* axisName) {
    const float along = q[axis];
    const float length = std::sqrt(q.w * q.w + along * along);
    if (!(length > kMinTwistLength)) {
        eng::Log::Warning("The rotation {} has no part about the {} axis; using no rotation", q.ToString(), axisName);
        return eng::Quaternion::Identity;
    }
    eng::Quaternion twist(0, 0, 0, q.w / length);
    twist[axis] = along / length;
    return twist;
}

}  // namespace

eng::Quaternion QuaternionExtentions::GetXAxisRotation(eng::Quaternion q) { return Twist(q, 0, "X"); }
eng::Quaternion QuaternionExtentions::GetYAxisRotation(eng::Quaternion q) { return Twist(q, 1, "Y"); }
eng::Quaternion QuaternionExtentions::GetZAxisRotation(eng::Quaternion q) { return Twist(q, 2, "Z"); }

}  // namespace Tools::Extensions
