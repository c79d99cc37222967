#pragma once
// The grid-to-image map of the QR standard's grid sampling; the engine's QR layer owns it.

#include "engine/qr/PerspectiveTransform.h"

namespace QRHarbor {

using PerspectiveTransform = eng::PerspectiveTransform;

}  // namespace QRHarbor
