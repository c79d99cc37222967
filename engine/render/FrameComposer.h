#pragma once
// Composes a camera frame from flat pictures placed in front of a pinhole camera, the way a phone
// camera would see printed pictures on walls: each picture is warped into the image by the
// homography from its pixels to image pixels, cut at the near and far planes first (so a picture
// reaching behind the camera shows only its part in front and never smears across the frame),
// then the frame gets the lens and the light: gain and gradient, blur, noise, JPEG compression.
//
// Image pixel positions follow CameraIntrinsics::Project: a pixel's centre sits at whole numbers,
// as in OpenCV, so a projected corner is where a detector finds it. Pictures are drawn in the
// order of the calls (draw the farther first); each is sampled from the level of its pyramid that
// matches its size in the frame, so a small picture is not aliased.
//
//     eng::FrameComposer composer(intrinsics, 0.05f, 100.0f);
//     eng::Image frame = composer.NewFrame();
//     composer.DrawPicture(frame, picture, corners);  // picture: FramePicture::From(image)
//     composer.ApplyLight(frame, {.ambient = 4, .gain = 0.9f});
//     eng::FrameComposer::AddNoise(frame, 2.0f, seed);

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/image/Image.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/xr/CameraIntrinsics.h"

namespace eng {

// A picture ready to be drawn: Rgb24 levels, each half the size of the one before (level 0 is the
// picture itself), down to about 16 pixels.
struct FramePicture {
    std::vector<Image> levels;

    // Empty levels for an empty image; other formats are converted to Rgb24.
    static FramePicture From(const Image& image);
    bool Empty() const { return levels.empty(); }
    int Width() const { return levels.empty() ? 0 : levels[0].Width(); }
    int Height() const { return levels.empty() ? 0 : levels[0].Height(); }
};

// out = in * gain * (1 + gradient.x * (u / width - 1/2) + gradient.y * (v / height - 1/2)) + ambient
struct FrameLight {
    float ambient = 0;       // added, in 0..255
    float gain = 1;          // multiplies
    Vector2 gradient{0, 0};  // relative change of the gain from the left to the right edge, top to bottom
};

struct FrameLens {
    float blur = 0;       // Gaussian sigma in pixels; 0 is off
    float noise = 0;      // Gaussian sigma in 0..255 per channel; 0 is off
    int jpegQuality = 0;  // 1..100 for a JPEG round trip; 0 is off
};

class FrameComposer {
public:
    FrameComposer(CameraIntrinsics intrinsics, float nearClip, float farClip);

    const CameraIntrinsics& Intrinsics() const { return intrinsics; }
    // A black Rgb24 frame of the intrinsics' size.
    Image NewFrame() const;

    // Draws `picture` with its top-left, top-right, bottom-right and bottom-left corners at the
    // given points of the camera's frame (+x right, +y up, +z forward). The corners must form a
    // parallelogram (a flat rectangle seen from anywhere is one). False when nothing of it is in
    // view; pictures seen from behind are drawn as well, mirrored (leave them out if they must not).
    bool DrawPicture(Image& frame, const FramePicture& picture, const std::array<Vector3, 4>& corners) const;

    // The part of the quad (corners in the camera's frame, in order) in front of the near plane,
    // behind the far plane and inside the image (with a pixel to spare), as image pixels; empty
    // when none is.
    std::vector<Vector2> VisiblePolygon(const std::array<Vector3, 4>& corners) const;

    // The light over the whole frame; the gain map is kept for the next frame of the same light.
    void ApplyLight(Image& frame, const FrameLight& light);
    static void Blur(Image& frame, float sigma);
    // Seeded: the same seed gives the same noise, byte for byte.
    static void AddNoise(Image& frame, float sigma, std::uint64_t seed);
    // Encodes and decodes again at `quality` (1..100); the error text, empty on success (the frame
    // is unchanged then).
    static std::string JpegRoundTrip(Image& frame, int quality);
    // Blur, noise and JPEG in that order, as a camera's lens and sensor add them.
    static std::string ApplyLens(Image& frame, const FrameLens& lens, std::uint64_t noiseSeed);

private:
    CameraIntrinsics intrinsics;
    float nearClip;
    float farClip;
    FrameLight gainLight;
    std::vector<float> gainMap;  // per pixel and channel
};

}  // namespace eng
