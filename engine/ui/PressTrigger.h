#pragma once
// Press and release of a control that acts while it is held (a capture button): raises onPress
// when the pointer goes down on its object's graphics while it and its opacity groups are
// interactable, and onRelease when that pointer comes up, wherever it is then (PointerInput
// delivers the release while the groups are still interactable). A release follows only a press
// it raised.

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/PointerEvents.h"

namespace eng {

class PressTrigger final : public Behaviour, public IPointerDownHandler, public IPointerUpHandler {
public:
    bool interactable = true;
    Event<> onPress;
    Event<> onRelease;

    void VisitFields(FieldVisitor& v) override;

    bool IsInteractable() const;
    bool IsHeld() const { return held; }

    void OnPointerDown(PointerEventData& data) override;
    void OnPointerUp(PointerEventData& data) override;

private:
    bool held = false;
};

}  // namespace eng
