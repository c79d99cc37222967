#include "engine/audio/AudioSource.h"

#include <cmath>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace eng {

void AudioSource::VisitFields(FieldVisitor& v) {
    v.Field(clip, "clip");
    v.Field(volume, "volume");
    v.Field(loop, "loop");
    v.Field(playOnAwake, "playOnAwake");
    Behaviour::VisitFields(v);
}

void AudioSource::Awake() {
    if (playOnAwake) Play();
}

void AudioSource::Play() {
    if (!clip) {
        Log::Warning("[AUDIO] {}: no clip to play", Name());
        return;
    }
    position = 0;
    playing = true;
    paused = false;
    ++playCount;
}

void AudioSource::Pause() {
    if (playing) paused = true;
}

void AudioSource::UnPause() { paused = false; }

void AudioSource::Stop() {
    playing = false;
    paused = false;
    position = 0;
}

void AudioSource::SetPlaybackTime(double seconds) {
    double length = clip ? clip->Length() : 0;
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    position = seconds > length ? length : seconds;
}

void AudioSource::Update() {
    if (!playing || paused || !clip) return;
    position += Time::UnscaledDeltaSeconds();
    double length = clip->Length();
    if (position < length) return;
    if (loop && length > 0) {
        position = std::fmod(position, length);
    } else {
        Stop();
    }
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace eng
