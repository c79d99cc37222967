/*
 * Point helpers: Euclidean distance, and a check that both coordinates are finite.
 */
#include "engine/qr/QrPoint.h"

#include <cmath>

namespace eng {

double Distance(QrPoint a, QrPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
bool IsFinite(QrPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace eng
