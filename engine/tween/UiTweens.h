#pragma once
// Tweens of UI state, on top of Tweens::To. Each is keyed by the component it animates, so
// Tweens::Kill(group) stops a group's fades, Tweens::Kill(graphic) its colour and alpha tweens,
// Tweens::Kill(rect) its position and size tweens; scale and rotation are keyed by the scene
// object (their values live on its Transform).
//
//   eng::UiTweens::Fade(group, 1.0f, 0.2).SetDelay(0.1).SetEase(eng::Ease::InOutQuad).OnComplete(done);

#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/tween/Tweens.h"

namespace eng {

class CanvasGroup;
class Graphic;
class RectTransform;
class SceneObject;

// Colours interpolate channel by channel, rotations along the shorter arc.
Color TweenLerp(const Color& a, const Color& b, float t);
Quaternion TweenLerp(const Quaternion& a, const Quaternion& b, float t);

class UiTweens {
public:
    static Tween Fade(CanvasGroup& group, float alpha, double seconds);
    // The alpha of the graphic's colour only.
    static Tween Fade(Graphic& graphic, float alpha, double seconds);
    static Tween ColorTo(Graphic& graphic, Color color, double seconds);
    static Tween AnchorPosTo(RectTransform& rect, Vector2 position, double seconds);
    static Tween SizeTo(RectTransform& rect, Vector2 sizeDelta, double seconds);
    static Tween ScaleTo(SceneObject& object, Vector3 localScale, double seconds);
    static Tween RotateTo(SceneObject& object, Quaternion localRotation, double seconds);
};

}  // namespace eng
