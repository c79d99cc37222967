/*
 * Builds each UI animation from a getter, a setter and an end value passed to Tweens::To, whose
 * steps blend with TweenLerp. The lambdas hold references to the component or transform, so they
 * rely on Tick dropping tweens whose target has been destroyed.
 */
#include "engine/tween/UiTweens.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace eng {

// Unclamped because InBack and OutBack push the progress outside 0 to 1, and clamping would
// flatten that overshoot. Being a non-template, this overload wins over the generic TweenLerp.
Color TweenLerp(const Color& a, const Color& b, float t) { return Color::LerpUnclamped(a, b, t); }

Quaternion TweenLerp(const Quaternion& a, const Quaternion& b, float t) { return Quaternion::SlerpUnclamped(a, b, t); }

Tween UiTweens::Fade(CanvasGroup& group, float alpha, double seconds) {
    return Tweens::To(group, [&group] { return group.alpha; }, [&group](float a) { group.alpha = a; }, alpha, seconds);
}

Tween UiTweens::Fade(Graphic& graphic, float alpha, double seconds) {
    return Tweens::To(
        graphic, [&graphic] { return graphic.color.a; }, [&graphic](float a) { graphic.color.a = a; }, alpha, seconds);
}

// Writes alpha as well, so when it overlaps a Fade on the same graphic, the tween added later has
// the last word on alpha each frame.
Tween UiTweens::ColorTo(Graphic& graphic, Color color, double seconds) {
    return Tweens::To(
        graphic, [&graphic] { return graphic.color; }, [&graphic](Color c) { graphic.color = c; }, color, seconds);
}

Tween UiTweens::AnchorPosTo(RectTransform& rect, Vector2 position, double seconds) {
    return Tweens::To(
        rect, [&rect] { return rect.anchoredPosition; }, [&rect](Vector2 p) { rect.anchoredPosition = p; }, position,
        seconds);
}

Tween UiTweens::SizeTo(RectTransform& rect, Vector2 sizeDelta, double seconds) {
    return Tweens::To(
        rect, [&rect] { return rect.sizeDelta; }, [&rect](Vector2 s) { rect.sizeDelta = s; }, sizeDelta, seconds);
}

// Keyed by the scene object although the value sits on its transform, so Kill needs the object,
// not the transform.
Tween UiTweens::ScaleTo(SceneObject& object, Vector3 localScale, double seconds) {
    auto& t = object.GetTransform();
    return Tweens::To(
        object, [&t] { return t.localScale; }, [&t](Vector3 s) { t.localScale = s; }, localScale, seconds);
}

Tween UiTweens::RotateTo(SceneObject& object, Quaternion localRotation, double seconds) {
    auto& t = object.GetTransform();
    return Tweens::To(
        object, [&t] { return t.localRotation; }, [&t](Quaternion q) { t.localRotation = q; }, localRotation, seconds);
}

}  // namespace eng
