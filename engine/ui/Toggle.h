#pragma once
// An on/off switch: a tap flips isOn while it and its opacity groups are interactable; every
// change of isOn (by a tap or by SetIsOn) raises onValueChanged with the new value.

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/PointerEvents.h"

namespace eng {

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
    void OnPointerClick(PointerEventData& data) override;

private:
    bool isOn = true;
};

}  // namespace eng
