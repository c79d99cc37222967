/*
 * Drives one audio player from the page: opening the page starts it, TogglePlay flips it and swaps
 * the two buttons, and Update copies its position into the slider and the time text. sliderPressed
 * links input and refresh: while it is set, Update leaves the slider to the finger, and on release
 * the slider's value goes back to the player as the new position. When the clip ends, the page
 * asks for the Audio context to be hidden.
 */
#include "app/screens/UI_AudioPlayer.h"

#include <cmath>

#include "app/device/AudioPlayer.h"
#include "app/foundation/DI.h"
#include "app/startup/ContextManager.h"
#include "engine/core/FieldVisitor.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

void UI_AudioPlayer::VisitFields(eng::FieldVisitor& v) {
    v.Field(slider, "slider");
    v.Field(playButton, "playButton");
    v.Field(pauseButton, "pauseButton");
    v.Field(timeText, "timeText");
    v.Promise(player, "player");
    v.Field(sliderPressed, "sliderPressed");
    Kit::UI::Page::VisitFields(v);
}

void UI_AudioPlayer::Start() {
    DI::Resolve(*this);
    BeforeHide.Add(*this, [this] { OnBeforeHide(); });
    BeforeShow.Add(*this, [this] { OnBeforeShow(); });
}

void UI_AudioPlayer::OnBeforeShow() {
    if (auto* p = player.Get()) {
        // Pausing first means the TogglePlay at the end takes its play branch, even if a clip was
        // already running.
        p->Pause();
        // A single slot: assigning replaces the earlier handler, so it is attached once.
        eng::Ref<UI_AudioPlayer> self(this);
        p->OnClipFinished = [self] {
            if (auto* page = self.Get()) page->OnClipFinished();
        };
    }
    TogglePlay();
}

void UI_AudioPlayer::OnBeforeHide() {
    if (auto* p = player.Get()) p->Pause();
}

void UI_AudioPlayer::TogglePlay() {
    auto* p = player.Get();
    bool playing = p && p->isPlaying();
    // The buttons show what the next tap does: after a pause that is play, and the other way.
    if (auto* play = playButton.Get()) play->SetActive(playing);
    if (auto* pause = pauseButton.Get()) pause->SetActive(!playing);
    if (!p) return;
    if (playing) {
        p->Pause();
    } else {
        p->Play();
    }
}

void UI_AudioPlayer::SliderMouseDown() { sliderPressed = true; }

void UI_AudioPlayer::SliderMouseUp() {
    sliderPressed = false;
    auto* p = player.Get();
    if (!p) return;
    if (auto* s = slider.Get()) p->SetTime(s->NormalizedValue());
    // A seek made while paused also resumes playback, through TogglePlay so that the buttons
    // change with it.
    if (!p->isPlaying()) TogglePlay();
}

void UI_AudioPlayer::OnClipFinished() {
    if (auto* contexts = ContextManager::Instance.Get()) contexts->Hide(UIContextType::Audio);
}

std::string UI_AudioPlayer::FormatRemaining(int seconds) {
    if (seconds < 0) seconds = 0;
    int rest = seconds % 60;
    return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

void UI_AudioPlayer::Update() {
    auto* p = player.Get();
    if (!p) return;
    const auto* clip = p->Clip();
    if (!clip) return;
    if (!sliderPressed) {
        if (auto* s = slider.Get()) s->SetValueWithoutNotify(s->minValue + p->t() * (s->maxValue - s->minValue));
    }
    double position = p->source ? p->source->PlaybackTime() : p->t() * clip->Length();
    // Part seconds are cut, not rounded: a clip of 125.7 s at position 0.2 has 125.5 left and
    // shows 2:05.
    double remaining = std::trunc(clip->Length() - position);
    if (auto* text = timeText.Get()) text->text = FormatRemaining(static_cast<int>(remaining));
}
