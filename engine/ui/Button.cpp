/*
 * Turns a pointer click into onClick, provided the component is active and neither its own flag
 * nor a canvas group at or above it blocks interaction.
 */
#include "engine/ui/Button.h"

#include "engine/core/FieldVisitor.h"
#include "engine/ui/CanvasGroup.h"

namespace eng {

void Button::VisitFields(FieldVisitor& v) {
    v.Field(interactable, "interactable");
    Behaviour::VisitFields(v);
}

bool Button::IsInteractable() const { return interactable && CanvasGroup::EffectiveInteractable(GetSceneObject()); }

void Button::OnPointerClick(PointerEventData&) {
    if (IsActiveAndEnabled() && IsInteractable()) onClick.Invoke();
}

}  // namespace eng
