#pragma once
// One frame of the AR camera: when, from where, through which lens, and the picture.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/image/Image.h"
#include "engine/math/Pose.h"
#include "engine/xr/CameraIntrinsics.h"

namespace eng {

struct CameraFrame {
    std::uint64_t index = 0;  // counts the frames of one feed from 0
    double time = 0;          // seconds on the feed's clock (the engine's unscaled time)
    Pose pose;                // the camera's pose in the world (session space)
    CameraIntrinsics intrinsics;
    std::shared_ptr<const Image> image;  // Rgb24, row 0 at the top; never null in a delivered frame
};

// Metres along the camera's view axis per pixel, row 0 at the top; 0 where nothing was measured.
struct DepthImage {
    int width = 0;
    int height = 0;
    std::vector<float> metres;

    bool Empty() const { return metres.empty(); }
    float At(int x, int y) const { return metres[static_cast<std::size_t>(y) * width + x]; }
};

}  // namespace eng
