#pragma once
// Where the AR camera's frames come from. Two kinds stand behind this: a visit's world, rendered
// (WorldCameraFeed), and a recording of photos or a video (RecordingCameraFeed). The AR layer asks
// for the frame at the engine's time once per frame, on the main thread.
//
// A feed may also know its environment, as a phone's AR framework estimates it: planes, and a
// depth image for occlusion. A recording knows neither.

#include <optional>
#include <string>
#include <vector>

#include "engine/math/Pose.h"
#include "engine/math/Vector2.h"
#include "engine/xr/CameraFrame.h"
#include "engine/xr/XrTypes.h"

namespace eng {

// A flat surface the framework found: its pose (the plane's +y is its normal, as for images) and
// its size along local x and z around the pose, in metres.
struct PlaneDescription {
    std::string id;
    Pose pose;
    Vector2 extents;
};

class CameraFeed {
public:
    virtual ~CameraFeed() = default;

    virtual CameraIntrinsics Intrinsics() const = 0;
    // The frame the camera shows at `time` (seconds since the feed started). The same time gives
    // the same frame. Empty once the feed has ended or when a frame cannot be read; `error` then
    // says why (empty when the feed simply ended).
    virtual std::optional<CameraFrame> FrameAt(double time, std::string& error) = 0;
    // Seconds the feed lasts; infinity for one without an end.
    virtual double Duration() const = 0;

    virtual std::vector<PlaneDescription> Planes() const { return {}; }
    // Whether this feed gives depth, as seen `time` seconds after the question was first asked
    // (a phone answers after a while or never).
    virtual DepthSupport DepthSupportAt(double /*secondsSinceAsked*/) const { return DepthSupport::Unsupported; }
    // The depth seen by `frame`'s camera; false when there is none.
    virtual bool DepthFor(const CameraFrame& /*frame*/, DepthImage& /*out*/) { return false; }
};

}  // namespace eng
