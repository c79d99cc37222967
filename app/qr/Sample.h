#pragma once
// One measured module centre: `image` in pixels of the scanned image (origin top left, y down,
// integer pixel indices), `param` the same centre in module units, (first axis + 0.5,
// second axis + 0.5) of the locator's grid.

#include "app/qr/Point.h"

namespace QRHarbor {

struct Sample {
    Point image;
    Point param;
};

}  // namespace QRHarbor
