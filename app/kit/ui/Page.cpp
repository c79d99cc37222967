/*
 * Moves a page between hidden and shown by driving the alpha of its opacity group, at once or with
 * a tween, and raises the events around the change. The public calls are thin wrappers: instant
 * ones end in InternalSetState, fading ones in InternalFadeToState, which hands over to
 * StartFadeTween a frame later. Both paths share pendingFade, IsFading and the group's tweens, so
 * each cancels what an earlier request left behind before it applies its own alpha.
 */
#include "app/kit/ui/Page.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/LayoutElement.h"

namespace Kit::UI {

void Page::VisitFields(eng::FieldVisitor& v) {
    v.Field(DefaultFadeLength, "DefaultFadeLength");
    v.Field(DelayBeforeShow, "DelayBeforeShow");
    v.Field(DelayBeforeHide, "DelayBeforeHide");
    v.Field(UpdateCanvasGroupInteractibilityFlags, "UpdateCanvasGroupInteractibilityFlags");
    v.Field(AlwaysFade, "AlwaysFade");
    v.Field(FadeInEase, "FadeInEase");
    v.Field(FadeOutEase, "FadeOutEase");
    v.Field(IsHiddenOnStart, "IsHiddenOnStart");
    v.Field(RebuildBeforeShow, "RebuildBeforeShow");
    v.Field(minMaxAlpha, "minMaxAlpha");
    v.Field(canvasGroup, "canvasGroup");
    BaseUIElement::VisitFields(v);
}

void Page::Initialize() {
    // This lookup overwrites a group set in the scene data, even with null. Without a group,
    // InternalFadeToState refuses every fade.
    canvasGroup = GetComponent<eng::CanvasGroup>();
    if (canvasGroup) layoutElement = GetComponent<eng::LayoutElement>();

    currentState = !IsHiddenOnStart;
    // Runs before the handlers below are attached, so they take no part in this first hide; that
    // is why currentState is set directly above.
    if (IsHiddenOnStart) InternalSetState(false);

    BeforeShow.Add(*this, [this] {
        currentState = true;
        // The element rejoins the layout before the optional Rebuild, so that the rebuild already
        // counts it.
        if (layoutElement) layoutElement->ignoreLayout = false;
        if (canvasGroup && UpdateCanvasGroupInteractibilityFlags) SetInputFlags(true);
        if (RebuildBeforeShow) Rebuild();
    });
    BeforeHide.Add(*this, [this] {
        currentState = false;
        if (canvasGroup && UpdateCanvasGroupInteractibilityFlags) SetInputFlags(false);
    });
    // The layout slot is given up only after the fade-out, so neighbours do not move while the
    // page is still visible.
    AfterHide.Add(*this, [this] {
        if (layoutElement) layoutElement->ignoreLayout = true;
    });
}

void Page::FadeTo(bool desiredState) { InternalFadeToState(desiredState, nullptr, std::nullopt); }
void Page::FadeTo(bool desiredState, Callback callback, std::optional<float> fadeLength) {
    InternalFadeToState(desiredState, std::move(callback), fadeLength);
}
void Page::SetTo(bool desiredState) { InternalSetState(desiredState); }
void Page::Show() { InternalFadeToState(true, nullptr, std::nullopt); }
void Page::Show(std::optional<float> fadeLength, Callback callback) {
    InternalFadeToState(true, std::move(callback), fadeLength);
}
void Page::ShowInstantly() { InternalSetState(true); }
void Page::Hide() { InternalFadeToState(false, nullptr, std::nullopt); }
void Page::Hide(std::optional<float> fadeLength, Callback callback) {
    InternalFadeToState(false, std::move(callback), fadeLength);
}
void Page::HideInstantly() { InternalSetState(false); }

// currentState flips when a fade begins, not when it ends. With AlwaysFade on, a second Toggle
// during a fade-in therefore turns it into a fade-out.
void Page::Toggle() { FadeTo(!currentState); }
void Page::Toggle(std::optional<float> fadeLength, Callback callback) {
    FadeTo(!currentState, std::move(callback), fadeLength);
}
void Page::ToggleSelfInstantly() { SetTo(!currentState); }

void Page::RaiseBefore(bool shown) { (shown ? BeforeShow : BeforeHide).Invoke(); }
void Page::RaiseAfter(bool shown) { (shown ? AfterShow : AfterHide).Invoke(); }

void Page::SetInputFlags(bool on) {
    canvasGroup->blocksRaycasts = on;
    canvasGroup->interactable = on;
}

void Page::InternalSetState(bool desiredState) {
    // An instant set ends a fade that is still waiting for its frame or running: that fade must
    // not take the page back afterwards, and its busy flag must not outlive it (with AlwaysFade off
    // the page would refuse every later fade).
    auto& sequences = eng::Engine::Current().Sequences();
    // Must be read before the stop and the kill below, after which neither test could find
    // anything. The first test covers the frame of waiting, the second a running tween.
    bool interrupted = sequences.IsRunning(pendingFade) || (canvasGroup && eng::Tweens::ActiveCount(*canvasGroup) > 0);
    StopSequence(pendingFade);
    pendingFade = {};
    if (interrupted) IsFading = false;

    // Both events are raised before the alpha changes, so their handlers still see the old value.
    // A page without a group raises them too.
    RaiseBefore(desiredState);
    RaiseAfter(desiredState);
    if (!canvasGroup) return;
    eng::Tweens::Kill(*canvasGroup);
    canvasGroup->alpha = desiredState ? ShownAlpha() : HiddenAlpha();
    if (UpdateCanvasGroupInteractibilityFlags) SetInputFlags(desiredState);
}

void Page::InternalFadeToState(bool desiredState, Callback callback, std::optional<float> fadeLength) {
    // A missing group is refused whatever AlwaysFade says, as there is no alpha to fade.
    if ((IsFading && !AlwaysFade) || !canvasGroup) {
        eng::Log::Error(callback ? kRefusedWithCallback : kRefused);
        return;
    }
    float length = fadeLength.value_or(DefaultFadeLength);
    if (UpdateCanvasGroupInteractibilityFlags) SetInputFlags(desiredState);

    IsFading = true;
    // A killed tween does not complete, so the callback and the After event of a fade cut short
    // here never come.
    eng::Tweens::Kill(*canvasGroup);
    StopAllSequences();
    pendingFade = {};

    float target = desiredState ? ShownAlpha() : HiddenAlpha();
    // An exact comparison: hiding a page already at alpha 0 finishes here, while one caught at 0.3
    // gets a tween that still takes the full length.
    if (target == canvasGroup->alpha) {
        RaiseBefore(desiredState);
        RaiseAfter(desiredState);
        if (callback) callback();
        IsFading = false;
        return;
    }
    RaiseBefore(desiredState);
    pendingFade = WaitOneFrame([this, desiredState, target, length, callback = std::move(callback)] {
        // The waiting step is over once it runs, so the handle is emptied; from here
        // InternalSetState recognises the fade by its tween.
        pendingFade = {};
        StartFadeTween(desiredState, target, length, callback);
    });
}

void Page::StartFadeTween(bool desiredState, float target, float length, Callback callback) {
    if (!canvasGroup) return;
    // The tween's end may come after the page is gone, so the handler holds a reference it can
    // test instead of `this`.
    eng::Ref<Page> self(this);
    eng::UiTweens::Fade(*canvasGroup, target, length)
        .SetDelay(desiredState ? DelayBeforeShow : DelayBeforeHide)
        .SetEase(desiredState ? FadeInEase : FadeOutEase)
        .OnComplete([self, desiredState, callback] {
            if (!self) return;
            // Cleared before the callback, so that the callback can start another fade even with
            // AlwaysFade off. `self` is tested again afterwards because the callback may destroy
            // the page.
            self->IsFading = false;
            if (callback) callback();
            if (self) self->RaiseAfter(desiredState);
        });
}

}  // namespace Kit::UI
