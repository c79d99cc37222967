#pragma once
// The camera-switch button's animation: the button is invisible until a face filter is current;
// when one is found the icon turns edge-on, becomes the face-filter icon and the button shows,
// when it is lost the icon turns back to the camera icon and the button hides. A camera toggle
// spins the icon half a turn more. All turns are about the icon's vertical axis.
//
// Init runs once (the shell calls it each time it is shown): it follows the AR manager's camera
// toggles and the downloader's face-filter changes, also when they arrive after it.

#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Sequence.h"
#include "engine/tween/Tweens.h"

namespace eng {
class Button;
class CanvasGroup;
class RectTransform;
class UIImage;
}  // namespace eng
class ARManager;
class ContentStreamingManager;

class UI_SwitchButtonAnim : public eng::Behaviour {
public:
    static constexpr float kHalfTurnSeconds = 0.15f;
    static constexpr float kToggleTurnSeconds = 0.3f;
    static constexpr float kDeselectSeconds = 1.0f;

    // Sprite names of the two icons.
    std::string cameraSprite;
    std::string faceFilterSprite;
    eng::Ref<eng::Button> button;
    eng::Ref<eng::RectTransform> rt;
    eng::Ref<eng::UIImage> image;
    eng::Ref<eng::CanvasGroup> canvasGroup;
    std::optional<eng::SequenceHandle> iconRotationCoroutine;
    // Promises: the AR scene brings them.
    eng::Ref<::ARManager> arManager;
    eng::Ref<::ContentStreamingManager> ContentStreamingManager;

    bool IsInitialized() const { return initialized; }

    // A face-filter name that stands for a filter: not empty and not "none" in any letter case.
    static bool IsFaceFilter(const std::string& name);

    void Init();
    void FaceFilterChanged();
    void CameraToggled();
    void OnFaceFilterFound();
    void OnFaceFilterLost();

    // The icon's turn about its vertical axis, in degrees [0, 360).
    float IconAngle() const;

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;

private:
    // Subscribes to the sources that are there and not followed yet.
    void FollowSources();
    // Turns the icon the shorter way to `degrees`, from where it is when the turn begins.
    eng::Tween RotateTo(float degrees, float seconds, eng::Ease ease);
    // Half a turn to edge-on, then the icon and visibility change, then on to 180 degrees.
    eng::Sequence IconStep(std::string sprite, float alpha);
    void SetAngle(float degrees);

    bool initialized = false;
    float angle = 0;  // degrees, not wrapped: added turns accumulate
    eng::Ref<::ARManager> followedAR;
    eng::Ref<::ContentStreamingManager> followedDownloader;
};
