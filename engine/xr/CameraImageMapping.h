#pragma once
// How the screen shows the AR camera's image: aspect-filled and centred, as a phone shows its
// camera background. The image is scaled by one factor until it covers the whole screen; what
// overflows is cut evenly on both sides.
//
// Screen points are continuous pixels of the platform's screen with the origin at the bottom left
// (pixel (i, j) covers [i, i+1) x [j, j+1)). Image points follow CameraIntrinsics: pixels of the
// camera image with the origin at the top left and a pixel's centre at whole numbers, so the
// image's outer edges lie at -0.5 and size - 0.5.
//
//     auto mapping = CameraImageMapping::AspectFill(1080, 2340, frame.intrinsics.width, frame.intrinsics.height);
//     camera.screenLens = mapping.Lens(frame.intrinsics);   // what the screen shows, as a lens
//     eng::Vector2 pixel = mapping.ScreenToImage({540, 1170});

#include "engine/math/Vector2.h"
#include "engine/render/Camera.h"
#include "engine/xr/CameraIntrinsics.h"

namespace eng {

class CameraImageMapping {
public:
    // A screen of screenW x screenH showing an image of imageW x imageH. Sizes below 1 count as 1.
    static CameraImageMapping AspectFill(int screenW, int screenH, int imageW, int imageH);

    int ScreenWidth() const { return screenWidth; }
    int ScreenHeight() const { return screenHeight; }
    int ImageWidth() const { return imageWidth; }
    int ImageHeight() const { return imageHeight; }
    // Screen pixels per image pixel.
    float Scale() const { return scale; }

    Vector2 ScreenToImage(Vector2 screen) const;
    Vector2 ImageToScreen(Vector2 image) const;
    // The lens of `intrinsics` as the screen shows it: a world point lands on the screen point
    // where its image pixel is shown.
    ScreenLens Lens(const CameraIntrinsics& intrinsics) const;

private:
    int screenWidth = 1;
    int screenHeight = 1;
    int imageWidth = 1;
    int imageHeight = 1;
    float scale = 1;
    // Where the image's top-left edge lies, measured from the screen's left and top edges
    // (negative where the image overflows).
    float left = 0;
    float top = 0;
};

}  // namespace eng
