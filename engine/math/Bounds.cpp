/*
 * Tests, grows and transforms an axis-aligned box. The box is stored as centre and extents, while
 * most methods work on the Min and Max corners derived from them, which needs extents that are not
 * negative.
 */
#include "engine/math/Bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace eng {

bool Bounds::Contains(Vector3 point) const {
    Vector3 min = Min(), max = Max();
    return point.x >= min.x && point.x <= max.x && point.y >= min.y && point.y <= max.y && point.z >= min.z &&
           point.z <= max.z;
}

bool Bounds::Intersects(const Bounds& other) const {
    Vector3 min = Min(), max = Max(), otherMin = other.Min(), otherMax = other.Max();
    return min.x <= otherMax.x && max.x >= otherMin.x && min.y <= otherMax.y && max.y >= otherMin.y &&
           min.z <= otherMax.z && max.z >= otherMin.z;
}

// Rebuilds the box from the merged corners, so the centre moves too: 0 to 2 on an axis, taking in
// 4, becomes 0 to 4 and its centre goes from 1 to 2.
void Bounds::Encapsulate(Vector3 point) { SetMinMax(Vector3::Min(Min(), point), Vector3::Max(Max(), point)); }

void Bounds::Encapsulate(const Bounds& other) {
    Encapsulate(other.Min());
    Encapsulate(other.Max());
}

// A negative amount shrinks the box. It must not exceed the size, since ClosestPoint uses
// std::clamp, which needs min not above max.
void Bounds::Expand(float amount) { extents += Vector3{amount, amount, amount} * 0.5f; }

void Bounds::Expand(Vector3 amount) { extents += amount * 0.5f; }

Vector3 Bounds::ClosestPoint(Vector3 point) const {
    Vector3 min = Min(), max = Max();
    return {std::clamp(point.x, min.x, max.x), std::clamp(point.y, min.y, max.y), std::clamp(point.z, min.z, max.z)};
}

float Bounds::SqrDistance(Vector3 point) const { return (ClosestPoint(point) - point).SqrMagnitude(); }

// Leaves `distance` untouched on a miss. It is measured in multiples of the ray's direction
// vector.
bool Bounds::IntersectRay(const Ray& ray, float& distance) const {
    // Slabs: the ray is inside the box between the largest entry and the smallest exit.
    double entry = -std::numeric_limits<double>::infinity();
    double exit = std::numeric_limits<double>::infinity();
    Vector3 min = Min(), max = Max();
    for (int axis = 0; axis < 3; ++axis) {
        double origin = ray.origin[axis];
        double direction = ray.direction[axis];
        // A ray parallel to this pair of faces would divide by zero, giving NaN for an origin on a
        // face. It misses if it starts outside them; otherwise the axis sets no limit.
        if (direction == 0.0) {
            if (origin < min[axis] || origin > max[axis]) return false;
            continue;
        }
        double t1 = (min[axis] - origin) / direction;
        double t2 = (max[axis] - origin) / direction;
        // A negative direction meets the max face first.
        if (t1 > t2) std::swap(t1, t2);
        entry = std::max(entry, t1);
        exit = std::min(exit, t2);
        if (entry > exit) return false;
    }
    if (exit < 0.0) return false;
    // An origin inside has a negative entry, which becomes 0. From x = -5 along +x, a box from -1
    // to 1 has entry 4 and exit 6, so the result is 4.
    distance = float(std::max(entry, 0.0));
    return true;
}

Bounds Bounds::Transformed(const Matrix4x4& matrix) const {
    // The new extents on each axis are the sum of |column| * extents over the old axes.
    Vector3 newCenter = matrix.MultiplyPoint3x4(center);
    Vector3 newExtents;
    for (int row = 0; row < 3; ++row) {
        // Absolute values keep the extents from cancelling out: a quarter turn about z makes (1,
        // 2, 3) into (2, 1, 3).
        newExtents[row] = std::fabs(matrix(row, 0)) * extents.x + std::fabs(matrix(row, 1)) * extents.y +
                          std::fabs(matrix(row, 2)) * extents.z;
    }
    Bounds result;
    // The fields are set directly because the constructor takes a full size and would halve the
    // extents.
    result.center = newCenter;
    result.extents = newExtents;
    return result;
}

std::string Bounds::ToString() const { return "Center: " + center.ToString() + ", Extents: " + extents.ToString(); }

std::ostream& operator<<(std::ostream& out, const Bounds& bounds) {
    return out << "Center: " << bounds.center << ", Extents: " << bounds.extents;
}

}  // namespace eng
