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
    QRLocation(Point topLeftIn, Point topRightIn, Point alignmentPatternIn, Point bottomLeftIn, int dimensionIn)
        : topRight(topRightIn), bottomLeft(bottomLeftIn), topLeft(topLeftIn), alignmentPattern(alignmentPatternIn),
          dimension(dimensionIn) {}
};

}  // namespace QRHarbor
