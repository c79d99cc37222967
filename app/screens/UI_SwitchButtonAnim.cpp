/*
 * Turns the icon and changes its sprite and visibility in answer to camera toggles and face-filter
 * changes. Init sets the start state and calls FollowSources, which subscribes to the sources
 * present; the injection callback set in Awake calls it again for those that arrive later. A
 * filter change starts IconStep, a sequence that turns to 90 degrees, swaps sprite and alpha, and
 * turns on to 180. Filter turns and toggle spins share the one `angle`, written through SetAngle,
 * and a spin adds increments to it.
 */
#include "app/screens/UI_SwitchButtonAnim.h"

#include <cmath>
#include <memory>
#include <utility>

#include "app/ar/ARManager.h"
#include "app/content/ContentStreamingManager.h"
#include "app/foundation/DI.h"
#include "app/screens/UI_MultiGraphicButton.h"
#include "engine/core/AsciiText.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/math/Quaternion.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIImage.h"

namespace {

// `degrees` folded into (-180, 180]: the shorter way round.
float SwitchAnimShorterTurn(float degrees) {
    // fmod keeps the sign and leaves a value between -360 and 360, so one correction is enough:
    // 270 becomes -90, -190 becomes 170, and -180 becomes 180.
    float folded = std::fmod(degrees, 360.0f);
    if (folded > 180.0f) folded -= 360.0f;
    if (folded <= -180.0f) folded += 360.0f;
    return folded;
}

}  // namespace

bool UI_SwitchButtonAnim::IsFaceFilter(const std::string& name) {
    return !name.empty() && eng::AsciiLower(name) != "none";
}

void UI_SwitchButtonAnim::Awake() {
    // Something injected before Init is not followed yet; Init picks it up itself.
    DI::Resolve(*this, [this](const eng::TypeKey&) {
        if (initialized) FollowSources();
    });
}

void UI_SwitchButtonAnim::Init() {
    // A repeated call must not reset the angle and alpha of a button already in use.
    if (initialized) return;
    initialized = true;
    SetAngle(0);
    if (auto* group = canvasGroup.Get()) group->alpha = 0;
    FollowSources();
}

void UI_SwitchButtonAnim::FollowSources() {
    auto* ar = arManager.Get();
    if (!ar) ar = ARManager::Instance.Get();
    // Comparing with the source already followed lets this method run repeatedly. Without it a
    // second call would add a second handler, and one toggle would spin the icon by 360 degrees
    // instead of 180.
    if (ar && followedAR.Get() != ar) {
        followedAR = ar;
        ar->OnCameraToggled.Add(*this, [this] { CameraToggled(); });
    }
    auto* downloader = ContentStreamingManager.Get();
    if (downloader && followedDownloader.Get() != downloader) {
        followedDownloader = downloader;
        // The downloader has one callback: the earlier listener keeps being called first.
        eng::Ref<UI_SwitchButtonAnim> self(this);
        // The old callback is moved into the new one before the assignment replaces it. `self` is
        // checked at the time of the call, for the case that this component is gone while the
        // downloader still holds the callback.
        downloader->OnFaceFilterChanged = [previous = std::move(downloader->OnFaceFilterChanged), self] {
            if (previous) previous();
            if (auto* anim = self.Get()) anim->FaceFilterChanged();
        };
    }
}

void UI_SwitchButtonAnim::FaceFilterChanged() {
    const std::string& name = ContentStreamingManager::CurrentFaceFilterName();
    eng::Log::Info("Current FaceFilter: {}", eng::LogSafe(name));
    if (IsFaceFilter(name)) {
        OnFaceFilterFound();
    } else {
        OnFaceFilterLost();
    }
}

void UI_SwitchButtonAnim::OnFaceFilterFound() { iconRotationCoroutine = StartSequence(IconStep(faceFilterSprite, 1)); }

void UI_SwitchButtonAnim::OnFaceFilterLost() {
    // A step still waiting for its edge-on moment would otherwise apply its own sprite and alpha
    // after this one was started.
    if (iconRotationCoroutine) StopSequence(*iconRotationCoroutine);
    iconRotationCoroutine = StartSequence(IconStep(cameraSprite, 0));
}

// At 90 degrees the icon is edge-on, which conceals the swap. From 0 the turn runs 0, 90, 180;
// from 180 it goes back to 90 and returns to 180. `sprite` is taken by value so that the coroutine
// owns its text across the wait.
eng::Sequence UI_SwitchButtonAnim::IconStep(std::string sprite, float alpha) {
    // The flag outlives this step when it is stopped before the turn ends; the wait tests a plain
    // pointer, kept alive by `edgeOn` for as long as the step waits.
    auto edgeOn = std::make_shared<bool>(false);
    // The first half speeds up and the second slows down, so the two read as one motion.
    RotateTo(90, kHalfTurnSeconds, eng::Ease::InQuad).OnComplete([edgeOn] { *edgeOn = true; });
    bool* turned = edgeOn.get();
    co_await eng::Until([turned] { return *turned; });
    if (auto* group = canvasGroup.Get()) group->alpha = alpha;
    if (auto* icon = image.Get()) icon->sprite = sprite;
    RotateTo(180, kHalfTurnSeconds, eng::Ease::OutQuad);
    // The second half is not awaited: the step ends here while that tween runs on, and the empty
    // handle tells later calls that there is no step to stop.
    iconRotationCoroutine.reset();
}

void UI_SwitchButtonAnim::CameraToggled() {
    // Half a turn on top of any turn under way.
    auto done = std::make_shared<float>(0.0f);
    eng::Tweens::To(
        *this, [] { return 0.0f; },
        [this, done](float progress) {
            // Adds only the progress made since the last call: going from 0.25 to 0.5 adds 45
            // degrees. The increments sum to 180 at full progress, wherever the icon started.
            SetAngle(angle + (progress - *done) * 180.0f);
            *done = progress;
        },
        1.0f, kToggleTurnSeconds)
        .SetEase(eng::Ease::Linear);
    if (iconRotationCoroutine) StopSequence(*iconRotationCoroutine);
    iconRotationCoroutine.reset();
    eng::Ref<eng::Button> pressed = button;
    // The button is looked up again when the delay ends, as it may be gone by then. Passing false
    // makes the colours fade back rather than jump.
    eng::Tweens::DelayedCall(*this, kDeselectSeconds, [pressed] {
        auto* b = pressed.Get();
        if (!b) return;
        if (auto* states = b->GetComponent<UI_MultiGraphicButton>())
            states->DoStateTransition(UI_MultiGraphicButton::SelectionState::Normal, false);
    });
    eng::Log::Info("Camera toggled");
}

eng::Tween UI_SwitchButtonAnim::RotateTo(float degrees, float seconds, eng::Ease ease) {
    // The turn is measured when it begins, so that it goes the shorter way from there.
    auto from = std::make_shared<std::optional<float>>();
    return eng::Tweens::To(
        *this, [] { return 0.0f; },
        [this, from, degrees](float progress) {
            // The first tick fixes the start angle for the whole tween. From 350 to a target of 90
            // the difference of -260 folds to 100, so the turn ends at 450, which looks the same
            // as 90.
            if (!*from) *from = angle;
            SetAngle(**from + SwitchAnimShorterTurn(degrees - **from) * progress);
        },
        1.0f, seconds)
        .SetEase(ease);
}

void UI_SwitchButtonAnim::SetAngle(float degrees) {
    // The angle is stored even without a `rt`, so the turns keep counting and IconAngle still
    // answers.
    angle = degrees;
    if (auto* rect = rt.Get()) rect->GetSceneObject().GetTransform().localRotation = eng::Quaternion::Euler(0, angle, 0);
}

float UI_SwitchButtonAnim::IconAngle() const {
    // fmod keeps the sign, hence the correction below: -90 gives 270, while 450 gives 90 directly.
    float folded = std::fmod(angle, 360.0f);
    return folded < 0 ? folded + 360.0f : folded;
}

void UI_SwitchButtonAnim::VisitFields(eng::FieldVisitor& v) {
    v.Field(cameraSprite, "cameraSprite");
    v.Field(faceFilterSprite, "faceFilterSprite");
    v.Field(button, "button");
    v.Field(rt, "rt");
    v.Field(image, "image");
    v.Field(canvasGroup, "canvasGroup");
    v.Promise(arManager, "arManager");
    v.Promise(ContentStreamingManager, "ContentStreamingManager");
    eng::Behaviour::VisitFields(v);
}
