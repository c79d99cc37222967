#pragma once
// An infinite plane: the points p with Dot(normal, p) + distance == 0, `normal` of unit length.
// The side the normal points to is the positive side: GetDistanceToPoint is signed, positive
// there.

#include <iosfwd>
#include <string>

#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace eng {

class Plane {
public:
    Vector3 normal = Vector3::Up;
    float distance = 0;

    constexpr Plane() = default;
    // The plane through `point` facing `normal` (normalised here).
    Plane(Vector3 normal, Vector3 point);
    // The plane with the given (normalised) normal and offset; the offset is kept as given.
    Plane(Vector3 normal, float distance);
    // The plane through three points, facing Cross(b - a, c - a) normalised (so a, b, c turn
    // clockwise seen from the positive side, in the left-handed world).
    Plane(Vector3 a, Vector3 b, Vector3 c);
    // The plane a x + b y + c z + d = 0 from raw coefficients, scaled to a unit normal.
    static Plane FromCoefficients(Vector4 coefficients);

    constexpr float GetDistanceToPoint(Vector3 point) const { return Vector3::Dot(normal, point) + distance; }
    constexpr bool GetSide(Vector3 point) const { return GetDistanceToPoint(point) > 0.0f; }
    constexpr bool SameSide(Vector3 a, Vector3 b) const {
        float da = GetDistanceToPoint(a), db = GetDistanceToPoint(b);
        return (da > 0.0f && db > 0.0f) || (da <= 0.0f && db <= 0.0f);
    }
    constexpr Vector3 ClosestPointOnPlane(Vector3 point) const { return point - normal * GetDistanceToPoint(point); }
    constexpr Plane Flipped() const {
        Plane flipped;
        flipped.normal = -normal;
        flipped.distance = -distance;
        return flipped;
    }

    // Where the ray meets the plane. On a hit in front of the origin returns true with `enter` the
    // distance along the ray. A ray parallel to the plane returns false with enter = 0; a plane
    // behind the origin returns false with enter < 0 (the distance backwards).
    bool Raycast(const Ray& ray, float& enter) const;

    // "(normal:(x, y, z), distance:d)", for log lines.
    std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const Plane& plane);

}  // namespace eng
