#pragma once
// The camera image of a part of the screen at reduced resolution, as a phone's GPU gives it: the
// screen's camera background (CameraImageMapping) rendered into a smaller target, and a rectangle
// of that target read back. Each target pixel is the mean of the camera image over the part of the
// screen it covers (an area filter, what a supersampled downscale converges to), so a reduced
// picture is smooth and not aliased.
//
//     // The 1000 x 1000 centre of a 1080 x 2340 screen at half resolution: 500 x 500 pixels.
//     eng::Image box = CameraImageRenderer::RenderScreenBox(*frame.image, mapping, 540, 1170, 20, 335, 500, 500);
//
// Runs on any thread: it reads the camera image and writes only its result.

#include "engine/image/Image.h"
#include "engine/xr/CameraImageMapping.h"

namespace eng {

class CameraImageRenderer {
public:
    // The screen rendered into targetWidth x targetHeight pixels, then the target's rectangle at
    // (x, y) of w x h (origin bottom left) read back: Rgb24, bottom row first. Parts of the
    // rectangle outside the target are black. `cameraImage` is Rgb24 (or Grey8, Rgba32), top row
    // first, of the mapping's image size. An empty Image for a rectangle or target below 1 pixel,
    // or for an empty camera image. Throws std::invalid_argument when the camera image's size is not
    // the mapping's.
    static Image RenderScreenBox(const Image& cameraImage, const CameraImageMapping& mapping, int targetWidth,
                                 int targetHeight, int x, int y, int w, int h);
};

}  // namespace eng
