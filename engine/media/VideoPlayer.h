#pragma once
// Plays a video into a texture: frames are decoded with the VideoDecoder as engine time passes and
// the frame due now is given to `targetImage` (a RawImage). Time is the engine's scaled time, so
// a paused or slowed game pauses or slows the video, and a host running fast frames plays it in
// step with them.
//
//     auto& player = object.Add<eng::VideoPlayer>();
//     player.targetImage = rawImage;
//     if (!player.SetSource(size, reader, "intro.mp4", error)) ...;
//     player.Play();
//
// Decoding runs on the main thread inside Update, at most the frames that fell due since the last
// frame (a long frame skips ahead by decoding, never by waiting). A stream that breaks off mid-way
// ends the playback with `errorReceived`; the frames shown so far stay.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/image/Image.h"
#include "engine/media/VideoDecoder.h"

namespace eng {

class RawImage;

class VideoPlayer : public Component {
public:
    Ref<RawImage> targetImage;
    bool isLooping = false;
    VideoLimits limits;

    // Raised once the last frame has been shown (and, when looping, before it starts again).
    Event<> loopPointReached;
    // Raised with the reason when the video stops because it cannot be read on.
    Event<const std::string&> errorReceived;

    // Opens the video to play (stopped, at its start); false with a reason when it is no video the
    // decoder reads. The previous video is closed either way.
    bool SetSource(std::uint64_t size, VideoDecoder::Reader read, const std::string& name, std::string& error);
    bool SetFile(const std::filesystem::path& file, std::string& error);
    bool HasSource() const { return decoder.IsOpen(); }
    const VideoInfo& Info() const { return decoder.Info(); }

    void Play();
    void Pause();
    // Back to the start, playing no more; the target shows nothing.
    void Stop();
    bool IsPlaying() const { return playing; }
    // Seconds into the video.
    double Time() const { return time; }
    // The frame shown now (-1 before the first).
    std::int64_t FrameIndex() const { return shownIndex; }
    const std::shared_ptr<const Image>& Texture() const { return texture; }

    void VisitFields(FieldVisitor& v) override;

protected:
    void Update() override;
    void OnDisable() override;

private:
    // Shows every frame due at `time`; false when the video ended or broke off.
    bool Advance();
    void Show(Image picture, std::int64_t index);
    void Rewind();

    VideoDecoder decoder;
    std::string sourceName;
    bool playing = false;
    double time = 0;
    std::int64_t shownIndex = -1;
    std::shared_ptr<const Image> texture;
    bool hasPending = false;  // a decoded frame not yet due
    VideoFrame pending;
};

}  // namespace eng
