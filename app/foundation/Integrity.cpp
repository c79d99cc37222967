/*
 * Replaces non-finite floats with zero, component by component: (NaN, 2) becomes (0, 2), keeping
 * the finite part.
 */
#include "app/foundation/Integrity.h"

#include <cmath>

namespace Tools {

float Integrity::Sanitize(float f) { return std::isfinite(f) ? f : 0.0f; }

eng::Vector2 Integrity::Sanitize(eng::Vector2 v) { return {Sanitize(v.x), Sanitize(v.y)}; }

eng::Vector3 Integrity::Sanitize(eng::Vector3 v) { return {Sanitize(v.x), Sanitize(v.y), Sanitize(v.z)}; }

}  // namespace Tools
