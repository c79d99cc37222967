/*
 * Prints a ray as labelled text, leaving the number format to Vector3's ToString and stream
 * operator.
 */
#include "engine/math/Ray.h"

#include <ostream>

namespace eng {

std::string Ray::ToString() const { return "Origin: " + origin.ToString() + ", Dir: " + direction.ToString(); }

std::ostream& operator<<(std::ostream& out, const Ray& ray) {
    return out << "Origin: " << ray.origin << ", Dir: " << ray.direction;
}

}  // namespace eng
