#pragma once
// The frames of a video file as RGB pictures, decoded with FFmpeg (libavformat, libavcodec,
// libswscale): the first video stream, frame after frame in presentation order, with a seek back
// to a time. Bounded: the frame size, the file size and the number of frames have limits, checked
// before pixel memory is taken. A phone's video that says to show its frames turned (its display
// matrix) comes out turned, upright. Decoding runs on the calling thread (no codec threads), so the
// same file gives the same frames on every run.
//
//     eng::VideoDecoder video;
//     std::string error;
//     if (!video.Open("walk.mp4", {}, error)) return error;
//     eng::VideoFrame frame;
//     while (video.Next(frame, error)) Use(frame.index, frame.image);
//     if (!error.empty()) ...;  // a damaged stream; empty at the end of the video

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/image/Image.h"

namespace eng {

struct VideoLimits {
    int maxWidth = 4096;
    int maxHeight = 4096;
    std::int64_t maxFrames = 100'000;  // frames from this index on are not read
    std::uintmax_t maxFileBytes = 4ull << 30;
};

struct VideoInfo {
    int width = 0;  // of the frames as shown: after the rotation
    int height = 0;
    int rotation = 0;         // degrees clockwise (0, 90, 180, 270) the file says to turn its frames to show them
    double fps = 0;           // the stream's frame rate (its average, else its base rate)
    double duration = 0;      // seconds; 0 when the file does not say
    std::int64_t frames = 0;  // as the file says, 0 when it does not
    std::string codec;        // FFmpeg's short name, "h264", "mpeg4", ...
};

struct VideoFrame {
    std::int64_t index = 0;  // round((presentation time - the stream's start) * fps)
    double time = 0;         // index / fps
    Image image;             // Rgb24, row 0 at the top, upright, the size of VideoInfo
};

class VideoDecoder {
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(VideoDecoder&&) noexcept;
    VideoDecoder& operator=(VideoDecoder&&) noexcept;

    // Copies `out.size()` bytes from `offset` of the encoded stream; false when it cannot.
    using Reader = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

    // False with a reason for a file that is missing, too large, no video FFmpeg can read, has no
    // video stream, a codec without a decoder, or frames beyond the limits.
    bool Open(const std::filesystem::path& file, const VideoLimits& limits, std::string& error);
    // The same for a stream of `size` bytes read where it lies through `read` (a video in a
    // bundle, read by offset, never copied whole); `name` stands for it in the reasons. `read`
    // is called on this decoder's thread only, for as long as the video is open.
    bool Open(std::uint64_t size, Reader read, const std::string& name, const VideoLimits& limits,
              std::string& error);
    bool IsOpen() const;
    const VideoInfo& Info() const;

    // The next frame. False at the end of the video or of the frame limit (error empty) or when
    // the stream cannot be decoded (error says why).
    bool Next(VideoFrame& frame, std::string& error);
    // Goes back (or forward) to the key frame at or before `time`, so that Next gives frames from
    // there on; false with a reason when the file cannot seek.
    bool SeekTo(double time, std::string& error);

private:
    struct State;
    // The checks and set-up after the container was opened.
    bool Finish(std::unique_ptr<State> s, const std::string& name, std::string& error);

    std::unique_ptr<State> state;
};

}  // namespace eng
