#pragma once
// Plays a clip on a virtual playhead driven by unscaled engine time: playing, pausing, stopping,
// looping and the position are real; the sound itself goes nowhere on the desktop.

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

    void Play();
    void Pause();
    void UnPause();
    void Stop();
    bool IsPlaying() const { return playing; }
    // Seconds into the clip.
    double PlaybackTime() const { return position; }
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
