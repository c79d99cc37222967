/*
 * Turns a world point into the plane's frame and compares it with half the extents, ignoring
 * height; edges count as inside.
 */
#include "engine/xr/ARPlane.h"

#include <cmath>

#include "engine/core/SceneObject.h"

namespace eng {

bool ARPlane::ContainsOnPlane(Vector3 worldPoint) const {
    const Transform& t = GetSceneObject().GetTransform();
    Vector3 local = Quaternion::Inverse(t.Rotation()) * (worldPoint - t.Position());
    return std::fabs(local.x) <= 0.5f * extents.x && std::fabs(local.z) <= 0.5f * extents.y;
}

}  // namespace eng
