/*
 * Maps the pointer's horizontal position to a value. A press that is accepted sets held, and drags
 * and the release do nothing without it, so a press refused at the start stays ignored until it
 * ends. Pointer moves go through SetValue, which clamps and notifies only on a change.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"

namespace eng {

void Slider::VisitFields(FieldVisitor& v) {
    v.Field(interactable, "interactable");
    v.Field(minValue, "minValue");
    v.Field(maxValue, "maxValue");
    v.Field(value, "value");
    Behaviour::VisitFields(v);
}

float Slider::Clamped(float v) const {
    // NaN would pass through std::clamp unchanged.
    if (std::isnan(v)) return minValue;
    // std::clamp needs ordered bounds, and minValue may be the larger one.
    float lo = std::min(minValue, maxValue);
    float hi = std::max(minValue, maxValue);
    return std::clamp(v, lo, hi);
}

void Slider::SetValue(float newValue) {
    float clamped = Clamped(newValue);
    if (clamped == value) return;
    value = clamped;
    onValueChanged.Invoke(value);
}

void Slider::SetValueWithoutNotify(float newValue) { value = Clamped(newValue); }

float Slider::NormalizedValue() const {
    float range = maxValue - minValue;
    return range == 0 ? 0 : (value - minValue) / range;
}

bool Slider::IsInteractable() const { return interactable && CanvasGroup::EffectiveInteractable(GetSceneObject()); }

void Slider::MoveTo(Vector2 screenPoint) {
    auto* rect = GetSceneObject().GetComponent<RectTransform>();
    if (!rect) return;
    Rect world = rect->WorldRect();
    if (world.width <= 0) return;
    // With a left edge at 100 and a width of 200, x = 150 gives 0.25, which is 2.5 on a range of 0
    // to 10.
    float fraction = std::clamp((screenPoint.x - world.x) / world.width, 0.0f, 1.0f);
    SetValue(minValue + fraction * (maxValue - minValue));
}

void Slider::OnPointerDown(PointerEventData& data) {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    held = true;
    // Listeners of onPointerDown already see the new value.
    MoveTo(data.position);
    onPointerDown.Invoke();
}

void Slider::OnDrag(PointerEventData& data) {
    if (held && IsActiveAndEnabled() && IsInteractable()) MoveTo(data.position);
}

void Slider::OnPointerUp(PointerEventData&) {
    if (!held) return;
    held = false;
    onPointerUp.Invoke();
}

}  // namespace eng
