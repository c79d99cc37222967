/*
 * Holds an on/off state and keeps an optional group informed of it. Clicks use SetIsOn as code
 * does, so the group's rule applies to both.
 */
#include "engine/ui/Toggle.h"

#include "engine/core/FieldVisitor.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ToggleGroup.h"

namespace eng {

void Toggle::VisitFields(FieldVisitor& v) {
    v.Field(interactable, "interactable");
    v.Field(isOn, "isOn");
    Behaviour::VisitFields(v);
}

void Toggle::SetIsOn(bool value) {
    if (value == isOn) return;
    auto* g = group.Get();
    // The group's only toggle that is on stays on unless the group allows none.
    if (!value && g && !g->allowSwitchOff && !g->AnyOtherOn(*this)) return;
    // Stored first, so the group and then the listeners see the new state.
    isOn = value;
    if (isOn && g) g->NotifyToggleOn(*this);
    onValueChanged.Invoke(isOn);
}

void Toggle::SetGroup(ToggleGroup* value) {
    if (auto* old = group.Get()) old->UnregisterToggle(*this);
    group = value;
    if (!value) return;
    value->RegisterToggle(*this);
    // A toggle that joins while on is announced as if it had just been switched on.
    if (isOn) value->NotifyToggleOn(*this);
}

bool Toggle::IsInteractable() const { return interactable && CanvasGroup::EffectiveInteractable(GetSceneObject()); }

void Toggle::OnPointerClick(PointerEventData&) {
    if (IsActiveAndEnabled() && IsInteractable()) SetIsOn(!isOn);
}

}  // namespace eng
