#pragma once
// An axis-aligned box given by its centre and extents (half its size on each axis).
//
// Contains and Intersects include the faces: a point on a face is inside, boxes that touch
// intersect. Encapsulate grows the box just enough to take in a point or another box.

#include <iosfwd>
#include <string>

#include "engine/math/Matrix4x4.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"

namespace eng {

class Bounds {
public:
    Vector3 center;
    Vector3 extents;

    constexpr Bounds() = default;
    // `size` is the full size: extents = size / 2.
    constexpr Bounds(Vector3 centerIn, Vector3 size) : center(centerIn), extents(size * 0.5f) {}
    static constexpr Bounds FromMinMax(Vector3 min, Vector3 max) {
        Bounds b;
        b.SetMinMax(min, max);
        return b;
    }

    constexpr Vector3 Size() const { return extents * 2.0f; }
    constexpr Vector3 Min() const { return center - extents; }
    constexpr Vector3 Max() const { return center + extents; }
    constexpr void SetSize(Vector3 size) { extents = size * 0.5f; }
    constexpr void SetMinMax(Vector3 min, Vector3 max) {
        extents = (max - min) * 0.5f;
        center = min + extents;
    }

    bool Contains(Vector3 point) const;
    bool Intersects(const Bounds& other) const;
    void Encapsulate(Vector3 point);
    void Encapsulate(const Bounds& other);
    // Grows the size by `amount` on every axis (the extents by half of it).
    void Expand(float amount);
    void Expand(Vector3 amount);
    // The point of the box nearest to `point` (the point itself when inside).
    Vector3 ClosestPoint(Vector3 point) const;
    float SqrDistance(Vector3 point) const;
    // The distance along the ray to where it enters the box (0 when the origin is inside); false
    // when the ray misses or the box lies behind it.
    bool IntersectRay(const Ray& ray, float& distance) const;
    bool IntersectRay(const Ray& ray) const {
        float ignored = 0;
        return IntersectRay(ray, ignored);
    }
    // The axis-aligned box around this box transformed by `matrix` (an affine transform).
    Bounds Transformed(const Matrix4x4& matrix) const;

    friend constexpr bool operator==(const Bounds& a, const Bounds& b) {
        return a.center == b.center && a.extents == b.extents;
    }

    // "Center: (x, y, z), Extents: (x, y, z)", for log lines.
    std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const Bounds& bounds);

}  // namespace eng
