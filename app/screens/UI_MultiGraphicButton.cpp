/*
 * Tints several graphics together as one button changes state. Awake settles which button and
 * graphics are used, OnEnable sets the starting colour without a fade, and pointer events and
 * Update then move between states through DoStateTransition. The `pressed` flag ties a release to
 * a press that was accepted here.
 */
#include "app/screens/UI_MultiGraphicButton.h"

#include "app/screens/UI_MultiGraphicButtonGraphics.h"
#include "engine/core/FieldVisitor.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"

void ColorBlock::VisitFields(eng::FieldVisitor& v) {
    v.Field(normalColor, "normalColor");
    v.Field(highlightedColor, "highlightedColor");
    v.Field(pressedColor, "pressedColor");
    v.Field(selectedColor, "selectedColor");
    v.Field(disabledColor, "disabledColor");
    v.Field(fadeDuration, "fadeDuration");
}

void UI_MultiGraphicButton::VisitFields(eng::FieldVisitor& v) {
    v.Field(button, "button");
    v.Record(colors, "colors");
    v.Field(graphics, "graphics");
    v.Field(targetGraphics, "targetGraphics");
    eng::Behaviour::VisitFields(v);
}

void UI_MultiGraphicButton::Awake() {
    // References already set are kept; only empty ones are looked up on this object.
    if (!button) button = GetComponent<eng::Button>();
    if (!targetGraphics) targetGraphics = GetComponent<UI_MultiGraphicButtonGraphics>();
    // A graphics set replaces the list held in `graphics`; without a set that list stays in use.
    if (auto* set = targetGraphics.Get()) graphics = set->targetGraphics;
}

void UI_MultiGraphicButton::OnEnable() {
    pressed = false;
    DoStateTransition(Interactable() ? SelectionState::Normal : SelectionState::Disabled, true);
}

bool UI_MultiGraphicButton::Interactable() const {
    auto* b = button.Get();
    // With no button to ask, the control counts as interactable.
    return b ? b->IsInteractable() : true;
}

eng::Color UI_MultiGraphicButton::ColorFor(SelectionState s) const {
    switch (s) {
        case SelectionState::Normal: return colors.normalColor;
        case SelectionState::Highlighted: return colors.highlightedColor;
        case SelectionState::Pressed: return colors.pressedColor;
        case SelectionState::Selected: return colors.selectedColor;
        case SelectionState::Disabled: return colors.disabledColor;
    }
    // Reached only by a value outside the enum; white is the fallback.
    return {1, 1, 1, 1};
}

void UI_MultiGraphicButton::DoStateTransition(SelectionState newState, bool instant) {
    state = newState;
    eng::Color target = ColorFor(newState);
    double seconds = instant ? 0.0 : colors.fadeDuration;
    for (auto& ref : graphics) {
        auto* graphic = ref.Get();
        if (!graphic) continue;
        // An earlier fade must stop first, or it would go on changing the colour against the new
        // state.
        eng::Tweens::Kill(*graphic);
        // An instant change, or a fadeDuration of 0 or less, sets the colour directly with no
        // tween.
        if (seconds <= 0) {
            graphic->color = target;
        } else {
            // Unscaled time lets the fade go on while the game's time scale is 0.
            eng::UiTweens::ColorTo(*graphic, target, seconds).SetUnscaled();
        }
    }
}

void UI_MultiGraphicButton::OnPointerDown(eng::PointerEventData&) {
    if (!IsActiveAndEnabled() || !Interactable()) return;
    pressed = true;
    DoStateTransition(SelectionState::Pressed, false);
}

void UI_MultiGraphicButton::OnPointerUp(eng::PointerEventData&) {
    // Ignores a release whose press was refused, or was cancelled when the button became disabled
    // in between.
    if (!pressed) return;
    pressed = false;
    DoStateTransition(Interactable() ? SelectionState::Normal : SelectionState::Disabled, false);
}

void UI_MultiGraphicButton::Update() {
    // The button can be switched off from anywhere; follow it.
    bool interactable = Interactable();
    // Acts only when the state has to change, so a fade starts once and is not restarted each
    // frame. Clearing `pressed` keeps a later release from starting another transition.
    if (!interactable && state != SelectionState::Disabled) {
        pressed = false;
        DoStateTransition(SelectionState::Disabled, false);
    } else if (interactable && state == SelectionState::Disabled) {
        DoStateTransition(SelectionState::Normal, false);
    }
}
