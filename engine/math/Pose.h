#pragma once
// A position and a rotation (left-handed, y up, z forward). `a * b` is b expressed in a's frame
// taken to a's parent: the world pose of a child whose local pose is b under a parent at a.

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace eng {

struct Pose {
    Vector3 position;
    Quaternion rotation = Quaternion::Identity;

    static Pose Identity() { return {}; }

    Vector3 Forward() const { return rotation * Vector3::Forward; }
    Vector3 Up() const { return rotation * Vector3::Up; }
    Vector3 Right() const { return rotation * Vector3::Right; }

    Vector3 TransformPoint(Vector3 local) const { return position + rotation * local; }
    Vector3 InverseTransformPoint(Vector3 world) const { return Quaternion::Inverse(rotation) * (world - position); }
    Pose Inverse() const {
        Quaternion inv = Quaternion::Inverse(rotation);
        return {inv * (-position), inv};
    }
    friend Pose operator*(const Pose& parent, const Pose& local) {
        return {parent.TransformPoint(local.position), parent.rotation * local.rotation};
    }
    // The same components, not approximately the same pose.
    friend bool operator==(const Pose& a, const Pose& b) {
        return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z &&
               Quaternion::ExactlyEqual(a.rotation, b.rotation);
    }
};

}  // namespace eng
