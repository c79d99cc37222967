#pragma once
// The six planes of a view volume, taken from a view-projection matrix of the convention in
// Matrix4x4.h (clip x, y in [-w, w], z in [0, w]). Every normal points into the volume. The
// order is left, right, bottom, top, near, far.
//
// TestAABB is conservative: a box is rejected only when it lies wholly outside one plane (its
// corner furthest along the plane's normal is behind it). Boxes near a corner of the volume may
// pass although they are outside; a box inside or crossing the volume always passes.

#include <array>

#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Plane.h"
#include "engine/math/Vector3.h"

namespace eng {

class Frustum {
public:
    enum Side { Left, Right, Bottom, Top, Near, Far };

    std::array<Plane, 6> planes;

    // viewProjection = projection * view (world to clip).
    static Frustum FromMatrix(const Matrix4x4& viewProjection);

    bool TestAABB(const Bounds& bounds) const;
    // The point is inside or on every plane.
    bool Contains(Vector3 point) const;
};

}  // namespace eng
