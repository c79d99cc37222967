#pragma once
// A half-line from `origin` along `direction`. The constructor normalises the direction (a
// direction of at most 1e-5 becomes zero, and such a ray hits nothing).

#include <iosfwd>
#include <string>

#include "engine/math/Vector3.h"

namespace eng {

class Ray {
public:
    Vector3 origin;
    Vector3 direction = Vector3::Forward;

    constexpr Ray() = default;
    Ray(Vector3 originIn, Vector3 directionIn) : origin(originIn), direction(directionIn.Normalized()) {}

    // The point `distance` along the ray (behind the origin for negative distances).
    constexpr Vector3 GetPoint(float distance) const { return origin + direction * distance; }

    // "Origin: (x, y, z), Dir: (x, y, z)", for log lines.
    std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const Ray& ray);

}  // namespace eng
