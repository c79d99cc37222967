#pragma once
// Measures module centres of a located code precisely in the binarized image. Starting from the
// module centre the grid predicts, it re-centres on the module's patch of colour by walking left,
// right, up and down to the first pixel of the other colour, a few times over. Modules next to a
// black neighbour are skipped, so each measured patch is bounded by white on that side.
//
// Module coordinates are (x, y) = (first axis, second axis) of the grid; `param` holds the
// module bits indexed param[y * qrWidth + x].

#include <cstdint>
#include <vector>

#include "app/qr/PerspectiveTransform.h"
#include "app/qr/Sample.h"
#include "engine/qr/BitImage.h"

namespace QRHarbor {

class Sampler {
public:
    int iterations = 6;
    const eng::BitImage* image = nullptr;  // borrowed; outlives the sampler
    std::vector<uint8_t> param;            // 1 for a black module
    PerspectiveTransform mapping;
    int qrWidth = 0;

    // At most max / 4 samples near each grid corner, in the order (0,0), (0,d-1), (d-1,d-1),
    // (d-1,0). Throws CodeRejected when the mapping yields non-finite points.
    std::vector<Sample> GetSamples(int max) const;

    // Appends a sample of module (x, y) to `list` unless it holds `capacity` samples already, its
    // neighbour `step` modules back is black, or its centre maps outside the image.
    bool TrySample(int x, int y, int step, std::vector<Sample>& list, std::size_t capacity) const;

    bool ModuleBlack(int x, int y) const { return param[static_cast<std::size_t>(y) * qrWidth + x] != 0; }
    bool InsideGrid(int x, int y) const { return x >= 0 && y >= 0 && x < qrWidth && y < qrWidth; }
};

}  // namespace QRHarbor
