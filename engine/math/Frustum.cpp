#include "engine/math/Frustum.h"

namespace eng {

Frustum Frustum::FromMatrix(const Matrix4x4& viewProjection) {
    // A point is inside when -w <= x <= w, -w <= y <= w and 0 <= z <= w in clip space; each
    // inequality is a plane made of the matrix rows.
    const Vector4 x = viewProjection.GetRow(0);
    const Vector4 y = viewProjection.GetRow(1);
    const Vector4 z = viewProjection.GetRow(2);
    const Vector4 w = viewProjection.GetRow(3);
    Frustum frustum;
    frustum.planes[Left] = Plane::FromCoefficients(w + x);
    frustum.planes[Right] = Plane::FromCoefficients(w - x);
    frustum.planes[Bottom] = Plane::FromCoefficients(w + y);
    frustum.planes[Top] = Plane::FromCoefficients(w - y);
    frustum.planes[Near] = Plane::FromCoefficients(z);
    frustum.planes[Far] = Plane::FromCoefficients(w - z);
    return frustum;
}

bool Frustum::TestAABB(const Bounds& bounds) const {
    for (const Plane& plane : planes) {
        Vector3 furthest{bounds.center.x + (plane.normal.x >= 0.0f ? bounds.extents.x : -bounds.extents.x),
                         bounds.center.y + (plane.normal.y >= 0.0f ? bounds.extents.y : -bounds.extents.y),
                         bounds.center.z + (plane.normal.z >= 0.0f ? bounds.extents.z : -bounds.extents.z)};
        if (plane.GetDistanceToPoint(furthest) < 0.0f) return false;
    }
    return true;
}

bool Frustum::Contains(Vector3 point) const {
    for (const Plane& plane : planes) {
        if (plane.GetDistanceToPoint(point) < 0.0f) return false;
    }
    return true;
}

}  // namespace eng
