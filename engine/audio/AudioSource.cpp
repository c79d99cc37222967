/*
 * Moves a playhead through a clip by the unscaled frame time and reports every piece it passes to
 * the mixer, if there is one. The playing and paused flags together give the state: paused counts
 * only while playing is set, and Update moves the playhead only when playing is set alone. Stop,
 * also reached through OnDisable, clears both and rewinds.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioMixer.h"
#include "engine/core/Engine.h"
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
    // Resuming keeps the position and does not count as a new play.
    if (playing && paused) {
        paused = false;
        return;
    }
    if (playing || position >= clip->Length()) position = 0;
    // Counted only from 0, so starting at a position set by SetPlaybackTime leaves the count
    // alone.
    if (position == 0) ++playCount;
    playing = true;
    paused = false;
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
    // NaN and both infinities go to 0, not to the clip's end.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    position = seconds > length ? length : seconds;
}

void AudioSource::Update() {
    if (!playing || paused || !clip) return;
    const double length = clip->Length();
    double left = Time::UnscaledDeltaSeconds();
    double start = Time::UnscaledSeconds() - left;  // this frame began here on the unscaled clock
    auto* mixer = Engine::Current().FindSystem<AudioMixer>();
    // A looping clip shorter than a frame wraps several times; a bound keeps a clip of almost no
    // length from spinning.
    for (int wraps = 0; wraps < 10000; ++wraps) {
        // One step runs to the end of the frame or of the clip, whichever is nearer. A looping 1 s
        // clip at 0.95 in a 0.1 s frame reports 0.95 to 1.0, then 0 to 0.05 with a start time 0.05
        // s later.
        const double step = std::min(left, length - position);
        if (mixer && step > 0) mixer->Played(clip, volume, start, position, position + step);
        position += step;
        start += step;
        left -= step;
        if (position < length) return;
        if (!loop || length <= 0) {
            position = length;
            playing = false;
            paused = false;
            return;
        }
        position = 0;
        // The clip ended exactly with the frame; the next Update begins at 0.
        if (left <= 0) return;
    }
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace eng
