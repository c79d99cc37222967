#pragma once
// A page: a UI element whose opacity group fades between a hidden and a shown alpha, that gates
// pointer input by its state, and raises BeforeShow/AfterShow or BeforeHide/AfterHide around each
// transition.
//
// Fades (FadeTo, Show, Hide, Toggle) go through InternalFadeToState:
// - the input flags follow the requested state at once, the page's delayed steps stop and running
//   tweens on the group are killed without completing;
// - when the group's alpha already is the target: Before, After, callback, IsFading off, all
//   inside the call;
// - else Before at once, and one frame later a tween of the alpha (after DelayBeforeShow or
//   DelayBeforeHide); when it ends: IsFading off, the callback, then After.
// A request while fading is refused (error line, callback dropped) only when AlwaysFade is off.
// Instant sets (SetTo, ShowInstantly, HideInstantly) go through InternalSetState: Before, After,
// kill the group's tweens, then alpha and flags.
//
// CurrentState flips in the page's own Before handlers, which Start (Initialize) attaches after
// the handlers other components attached when they were created: those see the old state. A
// derived page with a Start of its own skips Initialize: it keeps the group from its scene data,
// never flips CurrentState (Toggle always shows it) and does not apply IsHiddenOnStart.
//
// Derived pages that override one overload of Show, Hide or FadeTo should bring the others back
// with `using Page::Show;`.

#include <functional>
#include <optional>

#include "app/kit/ui/BaseUIElement.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/tween/Ease.h"

namespace eng {
class CanvasGroup;
class LayoutElement;
}  // namespace eng

namespace Kit::UI {

class Page : public BaseUIElement {
public:
    using Callback = std::function<void()>;

    static constexpr const char* kRefusedWithCallback =
        "!!! UI is supposed to fade with a callback attached, but internal logic forbids it to continue. The "
        "callback WILL BE IGNORED!";
    static constexpr const char* kRefused = "!!! UI is supposed to fade, but internal logic forbids it to continue!";

    float DefaultFadeLength = 0.2f;
    float DelayBeforeShow = 0;
    float DelayBeforeHide = 0;
    bool UpdateCanvasGroupInteractibilityFlags = true;
    bool AlwaysFade = true;
    eng::Ease FadeInEase = eng::Ease::InOutQuad;
    eng::Ease FadeOutEase = eng::Ease::InOutQuad;
    bool IsHiddenOnStart = true;
    bool RebuildBeforeShow = false;
    eng::Vector2 minMaxAlpha{0.0f, 1.0f};

    bool IsFading = false;
    eng::Ref<eng::CanvasGroup> canvasGroup;
    eng::Ref<eng::LayoutElement> layoutElement;

    bool CurrentState() const { return currentState; }
    void SetCurrentState(bool value) { currentState = value; }
    float ShownAlpha() const { return minMaxAlpha.y; }
    float HiddenAlpha() const { return minMaxAlpha.x; }

    void VisitFields(eng::FieldVisitor& v) override;

    virtual void Initialize();
    virtual void FadeTo(bool desiredState);
    virtual void FadeTo(bool desiredState, Callback callback, std::optional<float> fadeLength);
    virtual void SetTo(bool desiredState);
    virtual void Show();
    virtual void Show(std::optional<float> fadeLength, Callback callback);
    virtual void ShowInstantly();
    virtual void Hide();
    virtual void Hide(std::optional<float> fadeLength, Callback callback);
    virtual void HideInstantly();
    virtual void InternalSetState(bool desiredState);
    virtual void InternalFadeToState(bool desiredState, Callback callback, std::optional<float> fadeLength);

    void Toggle();
    void Toggle(std::optional<float> fadeLength, Callback callback);
    void ToggleSelfInstantly();

protected:
    void Start() override { Initialize(); }

private:
    void RaiseBefore(bool shown);
    void RaiseAfter(bool shown);
    void SetInputFlags(bool on);
    void StartFadeTween(bool desiredState, float target, float length, Callback callback);

    bool currentState = false;
    eng::SequenceHandle pendingFade;  // the step that starts the tween one frame after a request
};

}  // namespace Kit::UI
