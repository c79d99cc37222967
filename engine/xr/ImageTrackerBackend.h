#pragma once
// What finds reference pictures in camera frames, for ARTrackedImageManager. The vision tracker
// (engine/vision) finds them in the pixels; ScriptedImageTracker reports what a test tells it.
//
// Once a frame, on the main thread, the manager hands over the current camera frame and reads
// the observations: every reference picture the backend has seen since its library was set, with
//   - Tracking while the picture is seen in the frame the observation is about,
//   - Limited once it is no longer seen (the last pose is kept),
// and its pose in the camera's engine frame (see XrTypes.h for the image's own frame). A backend
// that works on a worker reports the results of an earlier frame: `frameIndex` says which, and the
// manager composes the pose with that frame's camera pose.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Pose.h"
#include "engine/math/Vector2.h"
#include "engine/xr/CameraFrame.h"
#include "engine/xr/ReferenceImageLibrary.h"
#include "engine/xr/XrTypes.h"

namespace eng {

struct ImageObservation {
    std::string name;  // the reference picture's name
    TrackingState state = TrackingState::None;
    Pose poseInCamera;      // valid when the picture's width is known
    Vector2 sizeMetres;     // (0, 0) when the width is unknown
    std::uint64_t frameIndex = 0;  // the camera frame this pose was measured in
    // The picture's top-left, top-right, bottom-right and bottom-left corners in that frame's
    // image pixels (origin top left).
    std::array<Vector2, 4> corners{};
    int inliers = 0;  // feature matches that agreed, 0 for a tracked (not re-detected) frame
};

class ImageTrackerBackend {
public:
    virtual ~ImageTrackerBackend() = default;

    // A new, empty library; it may be one that is not mutable.
    virtual std::shared_ptr<RuntimeReferenceImageLibrary> CreateRuntimeLibrary() = 0;
    // Makes `library` (from CreateRuntimeLibrary, or null) the one searched; forgets everything
    // seen with the previous one.
    virtual void SetLibrary(std::shared_ptr<RuntimeReferenceImageLibrary> library) = 0;
    virtual std::shared_ptr<RuntimeReferenceImageLibrary> Library() const = 0;

    // The frame the camera shows now. Called once per frame while tracking runs.
    virtual void ProcessFrame(const CameraFrame& frame) = 0;
    // Everything seen since the library was set, in the order first seen.
    virtual const std::vector<ImageObservation>& Observations() const = 0;
    // Drops what was seen (the session was reset or paused); the library stays.
    virtual void ResetTracking() = 0;
};

}  // namespace eng
