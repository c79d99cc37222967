/*
 * Decides whether a graphic is drawn and whether a screen point hits it, from the canvas, the
 * rectangle and the opacity groups, which it looks up on each call and does not store.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"

namespace eng {

void Graphic::VisitFields(FieldVisitor& v) {
    v.Field(color, "color");
    v.Field(raycastTarget, "raycastTarget");
    Component::VisitFields(v);
}

Canvas* Graphic::GetCanvas() const { return GetSceneObject().GetComponentInParent<Canvas>(); }

RectTransform* Graphic::GetRectTransform() const { return GetComponent<RectTransform>(); }

bool Graphic::IsDrawn() const {
    if (!IsActiveAndEnabled() || !GetRectTransform()) return false;
    auto* canvas = GetCanvas();
    return canvas && canvas->IsDrawn();
}

float Graphic::EffectiveAlpha() const { return color.a * CanvasGroup::EffectiveAlpha(GetSceneObject()); }

// The colour plays no part here: a graphic whose own alpha is 0 is still tested like any other,
// and only `raycastTarget` or a group's `blocksRaycasts` lets the pointer through.
bool Graphic::IsRaycastHit(Vector2 screenPoint) const {
    if (!raycastTarget) return false;
    auto* rect = GetRectTransform();  // the point test first: it rules out most graphics
    return rect && rect->ContainsScreenPoint(screenPoint) && IsDrawn() &&
           CanvasGroup::EffectiveBlocksRaycasts(GetSceneObject());
}

}  // namespace eng
