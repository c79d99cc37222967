#pragma once
// A horizontal slider: a press or a drag on its rectangle moves the value to where the pointer is
// (minValue at the left edge, maxValue at the right) while it and its opacity groups are
// interactable. onPointerDown and onPointerUp let the owner tell a held slider from a free one;
// every change of the value (by the pointer or SetValue) raises onValueChanged.

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/PointerEvents.h"

namespace eng {

class Slider final : public Behaviour, public IPointerDownHandler, public IPointerUpHandler, public IDragHandler {
public:
    bool interactable = true;
    float minValue = 0;
    float maxValue = 1;
    Event<float> onValueChanged;
    Event<> onPointerDown;
    Event<> onPointerUp;

    void VisitFields(FieldVisitor& v) override;

    float Value() const { return value; }
    // Clamped to minValue..maxValue.
    void SetValue(float newValue);
    void SetValueWithoutNotify(float newValue);
    // The value as a fraction of the range, 0..1.
    float NormalizedValue() const;
    bool IsInteractable() const;

    void OnPointerDown(PointerEventData& data) override;
    void OnPointerUp(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;

private:
    float Clamped(float v) const;
    void MoveTo(Vector2 screenPoint);
    float value = 0;
    bool held = false;
};

}  // namespace eng
