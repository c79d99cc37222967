/*
 * Plays decoded frames by a clock that Update moves on. Advance turns the time into a frame number
 * and pulls frames from the decoder until it meets one that is not yet due, which waits in
 * `pending` for a later call. Show publishes a picture to the player and its target image. Stop
 * and a looping end both go through Rewind, which resets the clock, the pending frame and the
 * decoder together.
 */
#include "engine/media/VideoPlayer.h"

#include <cmath>
#include <utility>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/RawImage.h"

namespace eng {

void VideoPlayer::VisitFields(FieldVisitor& v) {
    v.Field(targetImage, "targetImage");
    v.Field(isLooping, "isLooping");
    Component::VisitFields(v);
}

bool VideoPlayer::SetSource(std::uint64_t size, VideoDecoder::Reader read, const std::string& name,
                            std::string& error) {
    // Stops while the old decoder is still open, which also clears the old picture from the
    // target.
    Stop();
    sourceName = name;
    return decoder.Open(size, std::move(read), name, limits, error);
}

bool VideoPlayer::SetFile(const std::filesystem::path& file, std::string& error) {
    Stop();
    sourceName = file.filename().string();
    return decoder.Open(file, limits, error);
}

void VideoPlayer::Play() {
    if (!decoder.IsOpen()) {
        Log::Warning("[Video] {} - Nothing to play", Name());
        return;
    }
    if (playing) return;
    playing = true;
    // The first frame shows at once, not a frame later.
    if (shownIndex < 0 && !Advance()) playing = false;
}

void VideoPlayer::Pause() { playing = false; }

void VideoPlayer::Stop() {
    playing = false;
    Rewind();
    texture = nullptr;
    if (auto* target = targetImage.Get()) target->texture = nullptr;
}

void VideoPlayer::Rewind() {
    time = 0;
    shownIndex = -1;
    hasPending = false;
    pending = {};
    std::string error;
    if (decoder.IsOpen() && !decoder.SeekTo(0, error)) {
        // Without a way back the file is read again from its start.
        Log::Warning("[Video] {} - {}", sourceName, error);
    }
}

void VideoPlayer::Update() {
    if (!playing) return;
    time += eng::Time::DeltaSeconds();
    if (!Advance()) playing = false;
}

void VideoPlayer::OnDisable() { Stop(); }

bool VideoPlayer::Advance() {
    const double fps = decoder.Info().fps;
    // The small addition keeps rounding from holding a frame back: a product of 2.9999999995
    // counts as frame 3. At 25 fps, 0.5 seconds gives 12.5 and so frame 12.
    const auto due = static_cast<std::int64_t>(std::floor(time * fps + 1e-9));
    for (;;) {
        if (!hasPending) {
            std::string error;
            if (!decoder.Next(pending, error)) {
                if (!error.empty()) {
                    Log::Error("[Video] {} - {}", sourceName, error);
                    errorReceived.Invoke(error);
                    return false;
                }
                loopPointReached.Invoke();
                if (!isLooping) return false;
                // Again from the start: the time goes on from where the video ended.
                const double length = shownIndex >= 0 ? (shownIndex + 1) / fps : 0;
                // Nothing was shown since the last rewind, so looping would recurse without end.
                if (length <= 0) return false;
                // With 50 frames at 25 fps the length is 2 seconds, so a time of 4.53 carries on
                // at 0.53. The lower bound of 0 covers an end found before the last frame's time
                // is up.
                const double carried = std::fmod(std::max(0.0, time - length), length);
                Rewind();
                // Set after Rewind, which zeroes the time.
                time = carried;
                return Advance();
            }
            hasPending = true;
        }
        if (pending.index > due) return true;
        const bool last = pending.index == due;
        // Overdue frames pass through here one by one until the due one is reached.
        Show(std::move(pending.image), pending.index);
        hasPending = false;
        if (last) return true;
    }
}

void VideoPlayer::Show(Image picture, std::int64_t index) {
    shownIndex = index;
    // Each frame gets a new image, so whoever still holds an earlier texture sees it unchanged.
    texture = std::make_shared<const Image>(std::move(picture));
    if (auto* target = targetImage.Get()) target->texture = texture;
}

}  // namespace eng
