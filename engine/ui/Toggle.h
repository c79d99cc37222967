#pragma once
// An on/off switch: a tap flips isOn while it and its opacity groups are interactable; every
// change of isOn (by a tap or by SetIsOn) raises onValueChanged with the new value. A toggle in a
// ToggleGroup that turns on turns the group's other members off before it raises its own change.

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/ui/PointerEvents.h"

namespace eng {

class ToggleGroup;

class Toggle final : public Behaviour, public IPointerClickHandler {
public:
    bool interactable = true;
    Event<bool> onValueChanged;

    void VisitFields(FieldVisitor& v) override;

    bool IsOn() const { return isOn; }
    void SetIsOn(bool value);
    // Sets the value without raising onValueChanged.
    void SetIsOnWithoutNotify(bool value) { isOn = value; }
    bool IsInteractable() const;
    // Joins `value` (leaving the old group); null leaves. A toggle that is on turns the new
    // group's others off.
    void SetGroup(ToggleGroup* value);
    ToggleGroup* Group() const { return group.Get(); }
    void OnPointerClick(PointerEventData& data) override;

private:
    bool isOn = true;
    Ref<ToggleGroup> group;
};

}  // namespace eng
