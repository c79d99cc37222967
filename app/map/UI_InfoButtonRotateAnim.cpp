/*
 * Turns an icon about its z axis: opening and closing both go through RotateTo, which does nothing
 * when there is no rectangle to turn.
 */
#include "app/map/UI_InfoButtonRotateAnim.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Quaternion.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/RectTransform.h"

void UI_InfoButtonRotateAnim::VisitFields(eng::FieldVisitor& v) {
    v.Field(transform, "transform");
    eng::Behaviour::VisitFields(v);
}

void UI_InfoButtonRotateAnim::Awake() {
    if (!transform) transform = GetSceneObject().GetComponent<eng::RectTransform>();
}

void UI_InfoButtonRotateAnim::RotateTo(float degrees) {
    auto* rect = transform.Get();
    if (!rect) return;
    // A new turn replaces one still running, so a quick open-close ends closed.
    eng::Tweens::Kill(rect->GetSceneObject());
    // The target is an absolute angle, not a step, so closing is a turn to 0 and opening twice
    // still ends at -90 degrees.
    eng::UiTweens::RotateTo(rect->GetSceneObject(), eng::Quaternion::Euler(0, 0, degrees), kSeconds);
}

void UI_InfoButtonRotateAnim::OpenAnim() { RotateTo(kOpenAngle); }

void UI_InfoButtonRotateAnim::CloseAnim() { RotateTo(0); }
