#pragma once
// Camera frames rendered from a visit's world: the room's background, then every picture whose
// face looks toward the camera (targets, distractors, posters; the farther first) warped into the
// view, then the light and the lens (blur, noise, JPEG). The time is cut to the frame rate, the
// noise is seeded by the world's seed and the frame's index, so the same time gives the same bytes
// on every run: a visit replays exactly.
//
// It also gives what is true, for tests and the host: where each target and each printed code of
// the posters lies in the image and in the camera at a time. Depth is ray-cast from the world's planes and pictures.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/FrameComposer.h"
#include "engine/xr/CameraFeed.h"
#include "engine/xr/VisitWorld.h"

namespace eng {

struct TargetGroundTruth {
    std::string name;
    // Top-left, top-right, bottom-right and bottom-left corners of the picture in image pixels
    // (pixel centres at whole numbers); only meaningful when cornersInFront.
    std::array<Vector2, 4> corners;
    bool cornersInFront = false;  // all four corners in front of the near plane
    bool facesCamera = false;     // the camera is on the side of the picture's face
    bool inView = false;          // faces the camera and some of it is inside the image
    bool fullyInView = false;     // faces the camera and all of it is inside the image
    Pose poseInCamera;            // the target's frame in the camera's (+x right, +y up, +z forward)
    Vector2 sizeM;                // width and height in metres
};

// What is true of a printed code on a poster: its text and where its module grid (without the
// quiet zone) lies. `corners` and the flags are the grid's, the corners in the order printed top
// left, top right, bottom right, bottom left; `pose` is the grid's centre in the world, +z toward
// the printed top, +y out of the face, +x toward the printed right (as the trackable frame).
struct CodeGroundTruth : TargetGroundTruth {
    std::size_t poster = 0;  // index in the world's posters
    std::string text;
    int dimension = 0;       // modules per side
    int version = 0;
    float widthM = 0;        // the grid's side
    Pose pose;
    std::array<Vector3, 4> worldCorners;
};

class WorldCameraFeed final : public CameraFeed {
public:
    explicit WorldCameraFeed(std::shared_ptr<const VisitWorld> world);

    CameraIntrinsics Intrinsics() const override { return world->intrinsics; }
    // Empty with an error for a time that is negative or not a number; empty with no error from
    // the world's duration on.
    std::optional<CameraFrame> FrameAt(double time, std::string& error) override;
    double Duration() const override { return world->duration; }
    std::vector<PlaneDescription> Planes() const override { return world->planes; }
    DepthSupport DepthSupportAt(double secondsSinceAsked) const override;
    bool DepthFor(const CameraFrame& frame, DepthImage& out) override;

    // floor(time * fps), with a millionth of a frame to spare so that k / fps is frame k (FrameClock);
    // times before 0 or past FrameClock::kLatestTime are taken as those ends.
    std::uint64_t FrameIndexAt(double time) const;
    double FrameTime(std::uint64_t index) const { return static_cast<double>(index) / world->fps; }
    // The targets as the frame at `time` shows them (the same frame time as FrameAt's).
    std::vector<TargetGroundTruth> GroundTruthAt(double time) const;
    std::vector<TargetGroundTruth> GroundTruthFor(const Pose& camera) const;
    // The printed codes among the posters, in the posters' order, as that frame shows them.
    std::vector<CodeGroundTruth> CodesAt(double time) const;
    std::vector<CodeGroundTruth> CodesFor(const Pose& camera) const;
    // One frame's pixels for a camera pose; `index` seeds the noise.
    Image Render(const Pose& camera, std::uint64_t index);

    const VisitWorld& World() const { return *world; }

private:
    // The view's part of the truth of a rectangle at `pose` with those corners.
    void Observe(const Pose& camera, const Pose& pose, std::array<Vector3, 4> corners, TargetGroundTruth& truth) const;

    std::shared_ptr<const VisitWorld> world;
    FrameComposer composer;
    FrameComposer backgroundComposer;  // the room's box, at any distance
    std::array<FramePicture, 6> roomFaces;
    std::optional<CameraFrame> lastFrame;
};

}  // namespace eng
