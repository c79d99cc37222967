/*
 * Keeps one mute flag, applies it as the master volume and then notifies.
 */
#include "app/device/AudioManager.h"

#include "engine/core/FieldVisitor.h"
#include "engine/native/NativeServices.h"

void AudioManager::VisitFields(eng::FieldVisitor& v) { eng::Behaviour::VisitFields(v); }

void AudioManager::ToggleAudio() {
    isMuted = !isMuted;
    eng::NativeServices::Get().SetMasterVolume(isMuted ? 0.0f : 1.0f);
    if (isMuted) {
        if (OnAudioMuted) OnAudioMuted();
    } else if (OnAudioEnabled) {
        OnAudioEnabled();
    }
}

void AudioManager::MuteAudio() {
    // Set to the opposite state first, so the toggle ends muted even if it already was.
    isMuted = false;
    ToggleAudio();
}

void AudioManager::UnMuteAudio() {
    isMuted = true;
    ToggleAudio();
}
