#pragma once
// Pictures and camera frames with a known truth for the vision tests: feature-rich pictures drawn
// from a seed (shapes, strokes like text, gradients), and frames that show pictures at given poses
// through a pinhole camera, with blur and noise.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/image/Image.h"
#include "engine/math/Pose.h"
#include "engine/math/Vector2.h"
#include "engine/xr/CameraIntrinsics.h"

namespace visiontest {

// A picture of `width` x `height` RGB pixels; each seed draws another one of the same style.
std::shared_ptr<eng::Image> MakePicture(std::uint32_t seed, int width = 480, int height = 360);
// One flat colour.
std::shared_ptr<eng::Image> PlainPicture(int width, int height);

// The pose in the camera's engine frame of a picture whose centre is `distance` metres straight
// ahead, facing the camera, then turned by `tilt` about its own axes (Quaternion::Euler degrees).
eng::Pose FacingPose(float distance, eng::Vector3 tiltDegrees = {}, eng::Vector3 offset = {});

struct Placement {
    std::shared_ptr<const eng::Image> picture;
    float widthMetres = 0.5f;
    eng::Pose poseInCamera;  // of the picture's frame (+x right edge, +z top edge, +y out of the face)
};

struct FrameSettings {
    int width = 640;
    int height = 480;
    float fovY = 60.0f;
    std::uint32_t backgroundSeed = 0;  // 0: a smooth gradient; else clutter drawn from this seed
    double blurSigma = 0.7;
    double noiseSigma = 3.0;
    std::uint32_t noiseSeed = 1;
};

eng::CameraIntrinsics IntrinsicsOf(const FrameSettings& settings);

// The RGB frame that shows `placements` (drawn in order).
std::shared_ptr<eng::Image> RenderFrame(const FrameSettings& settings, const std::vector<Placement>& placements);

// Where the corners (TL, TR, BR, BL) of a placed picture land in image pixels (origin top left).
std::array<eng::Vector2, 4> ExpectedCorners(const FrameSettings& settings, const Placement& placement);

}  // namespace visiontest
