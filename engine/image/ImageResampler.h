#pragma once
// Scaling of an Image to another size, keeping its pixel format.
//
// Separable: area averaging when shrinking, so that every source pixel contributes once (a large
// picture becomes a thumbnail without aliasing), bilinear when enlarging. Channels are scaled
// independently, alpha included.

#include "engine/image/Image.h"

namespace eng {

class ImageResampler {
public:
    // An empty Image for an empty source or a size below 1; the source itself for its own size.
    static Image Resize(const Image& source, int width, int height);
};

}  // namespace eng
