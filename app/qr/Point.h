#pragma once
// A point (x, y) in double precision: image pixels or module coordinates.

#include "engine/qr/QrPoint.h"

namespace QRHarbor {

using Point = eng::QrPoint;

}  // namespace QRHarbor
