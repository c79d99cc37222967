#pragma once
// A push button: raises onClick when tapped while it and its opacity groups are interactable.

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/PointerEvents.h"

namespace eng {

class Button final : public Behaviour, public IPointerClickHandler {
public:
    bool interactable = true;
    Event<> onClick;

    void VisitFields(FieldVisitor& v) override;

    bool IsInteractable() const;
    void OnPointerClick(PointerEventData& data) override;
};

}  // namespace eng
