#pragma once
// A video file written from RGB pictures with FFmpeg: the container from the file name's
// extension (.mkv, .avi, .mp4, ...), an encoder by FFmpeg's name ("mpeg4", "ffv1", "mjpeg", ...),
// a constant frame rate. Tests make their videos with it; recordings of a visit can follow.
//
//     eng::VideoEncoder video;
//     if (!video.Open("out.mkv", 320, 240, 30, "ffv1", error)) ...;
//     for (const eng::Image& frame : frames) if (!video.Write(frame, error)) ...;
//     if (!video.Finish(error)) ...;

#include <filesystem>
#include <memory>
#include <string>

#include "engine/image/Image.h"

namespace eng {

class VideoEncoder {
public:
    VideoEncoder();
    ~VideoEncoder();  // a video not finished is closed as far as it got
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // `displayRotation`: degrees clockwise (0, 90, 180, 270) a player is to turn the frames, as a
    // phone marks a video filmed upright (kept by MP4 and MOV).
    bool Open(const std::filesystem::path& file, int width, int height, int fps, const std::string& encoderName,
              std::string& error, int displayRotation = 0);
    // An Rgb24 picture of the opened size, row 0 at the top.
    bool Write(const Image& frame, std::string& error);
    // Writes what the encoder still holds and the container's end.
    bool Finish(std::string& error);

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace eng
