#pragma once
// Where a located code's finder patterns (or grid corners) and alignment pattern lie, in image
// pixels, with its side in modules. `topRight` and `bottomLeft` are named by the locator's
// orientation rule: for a code seen as printed, `topRight` is the printed bottom-left finder.

#include "app/qr/Point.h"

namespace QRHarbor {

struct QRLocation {
    Point topRight;
    Point bottomLeft;
    Point topLeft;
    Point alignmentPattern;
    int dimension = 0;

    QRLocation() = default;
    QRLocation(Point topLeft, Point topRight, Point alignmentPattern, Point bottomLeft, int dimension)
        : topRight(topRight), bottomLeft(bottomLeft), topLeft(topLeft), alignmentPattern(alignmentPattern),
          dimension(dimension) {}
};

}  // namespace QRHarbor
