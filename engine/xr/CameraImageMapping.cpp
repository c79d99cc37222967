/*
 * Fits a camera image to the screen with one scale and two offsets, which AspectFill works out
 * once. The two point conversions undo each other, and Lens sends the principal point through
 * ImageToScreen so that projected points and the drawn picture agree.
 */
#include "engine/xr/CameraImageMapping.h"

#include <algorithm>

namespace eng {

CameraImageMapping CameraImageMapping::AspectFill(int screenW, int screenH, int imageW, int imageH) {
    CameraImageMapping m;
    m.screenWidth = std::max(1, screenW);
    m.screenHeight = std::max(1, screenH);
    m.imageWidth = std::max(1, imageW);
    m.imageHeight = std::max(1, imageH);
    const double sw = m.screenWidth, sh = m.screenHeight, iw = m.imageWidth, ih = m.imageHeight;
    // The larger ratio covers both axes: a 1000 x 2000 screen and a 1000 x 1000 image give scale
    // 2, left -500 and top 0.
    const double s = std::max(sw / iw, sh / ih);
    m.scale = static_cast<float>(s);
    m.left = static_cast<float>((sw - s * iw) / 2);
    m.top = static_cast<float>((sh - s * ih) / 2);
    return m;
}

Vector2 CameraImageMapping::ScreenToImage(Vector2 screen) const {
    const float fromTop = static_cast<float>(screenHeight) - screen.y;
    return {(screen.x - left) / scale - 0.5f, (fromTop - top) / scale - 0.5f};
}

Vector2 CameraImageMapping::ImageToScreen(Vector2 image) const {
    return {left + scale * (image.x + 0.5f), static_cast<float>(screenHeight) - (top + scale * (image.y + 0.5f))};
}

ScreenLens CameraImageMapping::Lens(const CameraIntrinsics& k) const {
    const Vector2 centre = ImageToScreen({k.cx, k.cy});
    return ScreenLens{scale * k.fx, scale * k.fy, centre.x, centre.y};
}

}  // namespace eng
