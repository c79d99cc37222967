#pragma once
// Plays a clip on a playhead driven by unscaled engine time: playing, pausing, stopping, looping
// and the position. Each frame it hands what it played to the AudioMixer, when the engine has one
// with an output, which turns it into sound. At the end of its clip a source stops with its
// position held at the clip's length (a looping one goes on from 0).

#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace eng {

class AudioSource : public Behaviour {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1;
    bool loop = false;
    bool playOnAwake = false;

    void VisitFields(FieldVisitor& v) override;

    // Starts from the position (from 0 when it is at the end, or when already playing), or goes
    // on after a Pause.
    void Play();
    void Pause();
    void UnPause();
    // Ends playing and rewinds to 0.
    void Stop();
    // While the playhead moves: false when paused or stopped.
    bool IsPlaying() const { return playing && !paused; }
    bool IsPaused() const { return playing && paused; }
    // Seconds into the clip.
    double PlaybackTime() const { return position; }
    // Clamped to 0..length; playback goes on from there.
    void SetPlaybackTime(double seconds);
    // How many times Play started the clip from its beginning.
    int PlayCount() const { return playCount; }

protected:
    void Awake() override;
    void Update() override;
    void OnDisable() override;

private:
    bool playing = false;
    bool paused = false;
    double position = 0;
    int playCount = 0;
};

}  // namespace eng
