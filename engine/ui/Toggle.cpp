#include "engine/ui/Toggle.h"

#include "engine/core/FieldVisitor.h"
#include "engine/ui/CanvasGroup.h"

namespace eng {

void Toggle::VisitFields(FieldVisitor& v) {
    v.Field(interactable, "interactable");
    v.Field(isOn, "isOn");
    Behaviour::VisitFields(v);
}

void Toggle::SetIsOn(bool value) {
    if (value == isOn) return;
    isOn = value;
    onValueChanged.Invoke(isOn);
}

bool Toggle::IsInteractable() const { return interactable && CanvasGroup::EffectiveInteractable(GetSceneObject()); }

void Toggle::OnPointerClick(PointerEventData&) {
    if (IsActiveAndEnabled() && IsInteractable()) SetIsOn(!isOn);
}

}  // namespace eng
