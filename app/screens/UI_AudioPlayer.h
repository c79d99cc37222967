#pragma once
// The audio player page, the overlay of the Audio context: play and pause, a seek slider and the
// remaining time. Showing the page starts playback; hiding it pauses. The buttons always show the
// action the next tap performs. Its own start replaces the page start-up (the opacity group comes
// from the scene data and CurrentState stays false).

#include <string>

#include "app/kit/ui/Page.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

class AudioPlayer;
namespace eng {
class Slider;
class Text;
}  // namespace eng

class UI_AudioPlayer : public Kit::UI::Page {
public:
    eng::Ref<eng::Slider> slider;
    eng::Ref<eng::SceneObject> playButton;
    eng::Ref<eng::SceneObject> pauseButton;
    eng::Ref<eng::Text> timeText;
    eng::Ref<::AudioPlayer> player;
    bool sliderPressed = false;

    void VisitFields(eng::FieldVisitor& v) override;

    void OnBeforeShow();
    void OnBeforeHide();
    void TogglePlay();
    void SliderMouseDown();
    void SliderMouseUp();
    void OnClipFinished();

    // Whole seconds as m:ss ("2:05", "0:59", "10:00"); a negative count shows as 0:00.
    static std::string FormatRemaining(int seconds);

protected:
    void Start() override;
    void Update() override;
};
