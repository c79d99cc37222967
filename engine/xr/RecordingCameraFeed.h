#pragma once
// Camera frames from a recording: a folder of photos (PNG or JPEG, in the order of their file
// names) or a video file (decoded with engine/media's VideoDecoder), as a phone filmed a walk
// through the rooms. The lens is given, or follows from a vertical field of view and the frames'
// size; a pose file may give the camera's pose per frame, else the camera stays at the origin.
//
// Pose file: CSV text, one row per frame in frame order, "t,px,py,pz,qx,qy,qz,qw" (seconds,
// position in metres, rotation as a quaternion). Empty lines and lines starting with '#' are
// skipped, and so is a first line starting with "t," (a header). A file with fewer rows than the
// recording has frames holds its last pose for the rest (one warning says so). A row that is not
// eight numbers, holds NaN or infinity, or whose quaternion is not of unit length (within 1%:
// normalised) is an error for its frame, with its line number: FrameAt returns nothing and says
// why, and the next frame goes on.
//
// The frame at time t is frame floor(t * fps); asking for times in increasing order is the main
// path (a video decodes forward and keeps its current frame; a step back seeks).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/image/ImageCodec.h"
#include "engine/media/VideoDecoder.h"
#include "engine/xr/CameraFeed.h"

namespace eng {

struct RecordingOptions {
    std::filesystem::path source;                // a folder of photos or a video file
    double fps = 0;                              // photos: required; a video: 0 for its own rate
    std::optional<CameraIntrinsics> intrinsics;  // its size must be the frames' size
    float fovY = 60;                             // without intrinsics: square pixels, centred
    std::filesystem::path poses;                 // empty for none
    ImageLimits photoLimits{
        .maxWidth = 8192, .maxHeight = 8192, .maxPixels = 8192LL * 8192, .maxFileBytes = 64LL << 20};
    VideoLimits videoLimits;
    std::size_t maxPhotos = 100'000;
};

class RecordingCameraFeed final : public CameraFeed {
public:
    // Nothing, with a reason, when the source is missing or holds no frame, a video does not open
    // or decode its first frame, no photo can be read for the frame size, or the pose file cannot
    // be read.
    static std::unique_ptr<RecordingCameraFeed> Open(const RecordingOptions& options, std::string& error);
    // The options from a visit's "recording" object (RECORDING.md beside this file), files
    // relative to `baseFolder`; nothing, with the problem's place, when a value is wrong.
    static std::optional<RecordingOptions> OptionsFromJson(const nlohmann::json& value,
                                                           const std::filesystem::path& baseFolder, std::string& error,
                                                           std::string_view place = "recording");
    static std::unique_ptr<RecordingCameraFeed> FromJson(const nlohmann::json& value,
                                                         const std::filesystem::path& baseFolder, std::string& error,
                                                         std::string_view place = "recording");
    ~RecordingCameraFeed() override;

    CameraIntrinsics Intrinsics() const override { return intrinsics; }
    std::optional<CameraFrame> FrameAt(double time, std::string& error) override;
    // Photos: their count over the rate. A video: as its file says (infinity when it does not).
    double Duration() const override;

    double Fps() const { return fps; }
    bool IsVideo() const { return isVideo; }
    // The photos' count, or the video's as its file says (0 when it does not).
    std::uint64_t FrameCount() const { return frameCount; }

private:
    struct PoseRow {
        Pose pose;
        std::string error;  // empty for a good row
    };

    RecordingCameraFeed() = default;
    bool LoadPoses(const std::filesystem::path& file, std::string& error);
    bool PoseFor(std::uint64_t index, Pose& pose, std::string& error);
    bool PhotoFrame(std::uint64_t index, Image& image, std::string& error);
    // The video's frame on screen at frame index `index`; false at the end (error empty) or on
    // an error.
    bool VideoFrameAt(std::uint64_t index, Image& image, std::string& error);
    bool DecodeAhead(std::string& error);

    RecordingOptions options;
    CameraIntrinsics intrinsics;
    double fps = 0;
    bool isVideo = false;
    std::uint64_t frameCount = 0;
    std::vector<std::filesystem::path> photos;
    VideoDecoder video;
    std::optional<VideoFrame> current;  // the latest decoded frame at or before the asked index
    std::optional<VideoFrame> ahead;    // the first decoded frame after it
    bool videoEnded = false;
    std::vector<PoseRow> poseRows;
    std::string poseFileName;
    bool warnedShortPoses = false;
    std::optional<CameraFrame> lastFrame;
};

}  // namespace eng
