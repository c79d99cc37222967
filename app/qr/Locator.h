#pragma once
// The QR standard's detection geometry on a located code: the module size from the black and white
// runs through the finder patterns, the dimension from the finder distances, and where the
// bottom-right alignment pattern should be when the decoder reports none.

#include <array>
#include <stdexcept>

#include "app/qr/Point.h"
#include "engine/qr/BitImage.h"

namespace QRHarbor {

// A located code that cannot be used (an impossible dimension, a grid off the image, non-finite
// geometry). It fails that code only; other errors fail the whole scan.
class CodeRejected : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Dimension {
    int dimension = 0;
    double moduleSize = 0;
};

class Locator {
public:
    // Throws std::runtime_error("Invalid module size") below one pixel per module, CodeRejected
    // for a dimension that is not 17 + 4 v (21 to 177) or non-finite points.
    static Dimension ComputeDimension(const eng::BitImage& image, Point topLeft, Point topRight, Point bottomLeft);

    // The mean of the module sizes along the four finder-to-finder lines. Throws
    // std::runtime_error("Invalid module size") below one pixel, CodeRejected for non-finite points.
    static double ModuleSize(const eng::BitImage& image, Point topLeft, Point topRight, Point bottomLeft);

    // The side in modules from the finder distances in pixels: the rounded (halves to even) mean
    // of the two in modules, plus 7, moved to the nearest size of the form 4 k + 1. Throws
    // CodeRejected when that is no QR size.
    static int DimensionOf(double across, double down, double moduleSize);

    static Point EstimateAlignmentPattern(Point topLeft, Point topRight, Point bottomLeft, double moduleSize);

    // The five run lengths through `from` along the line toward `to`: two runs behind the centre,
    // the centre run (black, its centre pixel counted once), two runs ahead; their sum / 7 is the
    // module size along that line.
    static std::array<double, 5> FinderRuns(const eng::BitImage& image, Point from, Point to);

    // The lengths in pixels of the first three colour runs walked from `from` toward `to` (a
    // Bresenham line that starts in black), stopping at `to`, at the image's edge, or after the
    // third run. Missing runs are 0. A pixel step along a slanted line is longer than one pixel.
    static std::array<double, 3> RunsAlong(const eng::BitImage& image, Point from, Point to);
};

}  // namespace QRHarbor
