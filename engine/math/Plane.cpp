/*
 * Builds planes from a normal, three points or raw coefficients, and solves for where a ray's line
 * crosses one.
 */
#include "engine/math/Plane.h"

#include <fmt/format.h>

#include <cmath>
#include <ostream>

#include "engine/math/Mathf.h"

namespace eng {

// The dot product reads the member normal, already normalised, because normal is declared before
// distance in the class.
Plane::Plane(Vector3 normalIn, Vector3 point) : normal(normalIn.Normalized()), distance(-Vector3::Dot(normal, point)) {}

Plane::Plane(Vector3 normalIn, float distanceIn) : normal(normalIn.Normalized()), distance(distanceIn) {}

Plane::Plane(Vector3 a, Vector3 b, Vector3 c)
    : normal(Vector3::Cross(b - a, c - a).Normalized()), distance(-Vector3::Dot(normal, a)) {}

Plane Plane::FromCoefficients(Vector4 coefficients) {
    Vector3 n{coefficients.x, coefficients.y, coefficients.z};
    float length = n.Magnitude();
    Plane plane;
    // Dividing both parts by the length keeps the same points: (0, 2, 0, -4) becomes normal (0, 1,
    // 0) with distance -2, the plane y = 2.
    if (length > 0.0f) {
        plane.normal = n / length;
        plane.distance = coefficients.w / length;
    } else {
        plane.normal = Vector3::Zero;
        plane.distance = coefficients.w;
    }
    return plane;
}

bool Plane::Raycast(const Ray& ray, float& enter) const {
    float along = Vector3::Dot(ray.direction, normal);
    float toPlane = -Vector3::Dot(ray.origin, normal) - distance;
    if (Mathf::Approximately(along, 0.0f)) {
        enter = 0.0f;
        return false;
    }
    // From five units above y = 0 looking straight down, toPlane is -5 and along is -1, so enter
    // is 5.
    enter = toPlane / along;
    return enter > 0.0f;
}

std::string Plane::ToString() const { return fmt::format("(normal:{}, distance:{:.2f})", normal.ToString(), distance); }

std::ostream& operator<<(std::ostream& out, const Plane& plane) {
    return out << "(normal:" << plane.normal << ", distance:" << plane.distance << ")";
}

}  // namespace eng
