#pragma once
// The module grid of a located code: the perspective transform of the QR standard's grid sampling
// from module coordinates to image pixels, and the module bits read through it.

#include <cstdint>
#include <vector>

#include "app/qr/PerspectiveTransform.h"
#include "app/qr/QRLocation.h"
#include "engine/qr/BitImage.h"

namespace QRHarbor {

struct ExtractedGrid {
    PerspectiveTransform mapping;  // module coordinates (first axis, second axis) to pixels
    std::vector<uint8_t> bits;     // 1 for black, indexed [second * dimension + first]
};

class Extractor {
public:
    // The grid points (3.5, 3.5), (d - 3.5, 3.5), (d - 6.5, d - 6.5), (3.5, d - 3.5) go to
    // topLeft, topRight, alignmentPattern and bottomLeft. Throws CodeRejected when the map is
    // degenerate or a module centre falls off the image (beyond the one-pixel nudge the decoder
    // allows too).
    static ExtractedGrid Extract(const eng::BitImage& image, const QRLocation& location);

    static PerspectiveTransform GridToImage(const QRLocation& location);
};

}  // namespace QRHarbor
