#pragma once
// A position and a rotation in the world (left-handed, y up).

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace QRHarbor {

struct Pose {
    eng::Vector3 position;
    eng::Quaternion rotation;

    static constexpr Pose Identity() { return {}; }

    eng::Vector3 Forward() const { return rotation * eng::Vector3::Forward; }
    eng::Vector3 Up() const { return rotation * eng::Vector3::Up; }
    eng::Vector3 Right() const { return rotation * eng::Vector3::Right; }

    // The same components, not approximately the same pose.
    static constexpr bool ExactlyEqual(const Pose& a, const Pose& b) {
        return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z &&
               eng::Quaternion::ExactlyEqual(a.rotation, b.rotation);
    }
};

}  // namespace QRHarbor
