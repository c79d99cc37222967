#pragma once
// The world a visit's camera walks through: the camera (lens, resolution, a path of pose
// keyframes), the pictures on its walls (image targets, distractors, posters), the planes a phone
// would find, the background, the light and the lens' faults, and how depth answers. Read from
// JSON (the format is in WORLD.md beside this file); WorldCameraFeed renders its frames.
//
//     std::string error;
//     auto world = eng::VisitWorld::LoadFile("demo/visits/world.json", error);
//     if (!world) eng::Log::Error("[World] {}", error);
//
// Problems of one picture (its file missing or unreadable, never in front of the camera) are
// warnings: the picture is left out and the rest loads. Anything else that is wrong (a value of
// the wrong kind, NaN, a size of zero, a rotation far from unit length) is an error naming its
// place, "world.targets[2].widthM: must be a positive number", and nothing loads.

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/image/Image.h"
#include "engine/image/ImageCodec.h"
#include "engine/math/Color32.h"
#include "engine/math/Pose.h"
#include "engine/render/FrameComposer.h"
#include "engine/xr/CameraFeed.h"
#include "engine/xr/CameraIntrinsics.h"
#include "engine/xr/PrintedCode.h"

namespace eng {

// A printed picture in the world. Its frame is the trackable frame: +x along the picture's right
// edge, +z toward its top edge, +y out of its face; the pose is the picture's centre.
//
// A poster may be a printed QR code instead: `code` is set, `picture` is its sheet (the grid, the
// quiet zone and the margin), `widthM` the sheet's width and `codeWidthM` the grid's. The grid is
// centred on the pose, its printed top toward +z and its printed right toward +x.
struct WorldPicture {
    std::string name;  // a target's reference name; may be empty for distractors and posters
    std::filesystem::path file;  // empty for a code
    std::shared_ptr<const FramePicture> picture;
    float widthM = 0;
    Pose pose;
    std::shared_ptr<const PrintedCode> code;
    float codeWidthM = 0;
    PrintedSheet sheet;  // how the code is printed

    int PixelWidth() const { return picture ? picture->Width() : 0; }
    int PixelHeight() const { return picture ? picture->Height() : 0; }
    float HeightM() const;
    // Top-left, top-right, bottom-right and bottom-left corners of the picture in the world.
    std::array<Vector3, 4> Corners() const;
    // The same corners of a code's module grid (without the quiet zone); the picture's for others.
    std::array<Vector3, 4> CodeCorners() const;
};

struct CameraKeyframe {
    double time = 0;
    Pose pose;
};

// A room's look behind the pictures, generated from a seed: a wall texture for the sides, a tiled
// floor below and a plain ceiling, on a box around the camera far away (it turns with the camera
// but does not move).
struct WorldBackground {
    Color32 wall{200, 196, 186, 255};
    Color32 floor{120, 104, 90, 255};
    float clutter = 0.5f;   // 0..1: how many shapes and how strong the texture
    int textureSize = 512;  // pixels per side of each face of the box
};

struct WorldDepth {
    DepthSupport support = DepthSupport::Supported;
    bool never = false;      // the question is never answered (support stays Unknown)
    double answerAfter = 0;  // seconds after the question until it is answered
    int width = 256;         // the depth image's size
    int height = 192;
};

class VisitWorld {
public:
    CameraIntrinsics intrinsics;
    float nearClip = 0.05f;
    float farClip = 100;
    double fps = 30;
    double duration = std::numeric_limits<double>::infinity();
    std::vector<CameraKeyframe> path;  // at least one, in increasing time

    std::vector<WorldPicture> targets;
    std::vector<WorldPicture> distractors;
    std::vector<WorldPicture> posters;  // pictures, or printed QR codes (`code` set)
    std::vector<PlaneDescription> planes;

    WorldBackground background;
    FrameLight light;
    FrameLens lens;
    std::uint64_t seed = 0;
    WorldDepth depth;

    // The camera's pose at `time`: keyframes interpolated (position lerp, normalised rotation
    // lerp), the first before the path and the last after it.
    Pose CameraPoseAt(double time) const;

    // `value` is the world object; pictures are found relative to `baseFolder`; `place` starts
    // every error's place.
    static std::optional<VisitWorld> FromJson(const nlohmann::json& value, const std::filesystem::path& baseFolder,
                                              std::string& error, std::string_view place = "world");
    // A file holding the world object (at most 4 MiB, nested at most 32 levels); pictures are
    // found relative to the file's folder.
    static std::optional<VisitWorld> LoadFile(const std::filesystem::path& file, std::string& error);
    // At most 4096 x 4096 pixels and 32 MiB per picture.
    static const ImageLimits& PictureLimits();
    // The most pixels a printed code's sheet is drawn with along a side (at most 12 per module).
    static constexpr int kMaxSheetPixels = 2048;
};

}  // namespace eng
