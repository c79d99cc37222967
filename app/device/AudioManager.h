#pragma once
// The app-wide mute switch: muting sets the master volume to 0, unmuting to 1.

#include <functional>

#include "engine/core/Component.h"

class AudioManager : public eng::Behaviour {
public:
    std::function<void()> OnAudioMuted;
    std::function<void()> OnAudioEnabled;

    bool IsMuted() const { return isMuted; }

    void VisitFields(eng::FieldVisitor& v) override;

    // Flips IsMuted, sets the master volume, then raises OnAudioMuted or OnAudioEnabled.
    void ToggleAudio();
    // Ends muted / unmuted; both always raise the matching callback.
    void MuteAudio();
    void UnMuteAudio();

private:
    bool isMuted = false;
};
