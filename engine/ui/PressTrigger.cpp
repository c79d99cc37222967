#include "engine/ui/PressTrigger.h"

#include "engine/core/FieldVisitor.h"
#include "engine/ui/CanvasGroup.h"

namespace eng {

void PressTrigger::VisitFields(FieldVisitor& v) {
    v.Field(interactable, "interactable");
    Behaviour::VisitFields(v);
}

bool PressTrigger::IsInteractable() const {
    return interactable && CanvasGroup::EffectiveInteractable(GetSceneObject());
}

void PressTrigger::OnPointerDown(PointerEventData&) {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    held = true;
    onPress.Invoke();
}

void PressTrigger::OnPointerUp(PointerEventData&) {
    // Only a press raised here is released here: a held action starts and ends in pairs.
    if (!held) return;
    held = false;
    onRelease.Invoke();
}

}  // namespace eng
