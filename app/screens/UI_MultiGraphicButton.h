#pragma once
// The visual states of a button drawn by several graphics at once (an icon and its label, say):
// on every change of state (normal, highlighted, pressed, selected, disabled) every graphic of
// `targetGraphics` cross-fades to the colour of `colors` for that state, over the colour set's
// fade duration (at once for an instant change), alpha included, on unscaled time.
//
// It sits beside the engine's button on the same object and follows it: the button takes the
// click, this component takes the press and release and reads the button's interactable state.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/ui/PointerEvents.h"

class UI_MultiGraphicButtonGraphics;
namespace eng {
class Button;
class Graphic;
}  // namespace eng

// The colours of a button's states.
struct ColorBlock {
    eng::Color normalColor{1, 1, 1, 1};
    eng::Color highlightedColor{0.9608f, 0.9608f, 0.9608f, 1};
    eng::Color pressedColor{0.7843f, 0.7843f, 0.7843f, 1};
    eng::Color selectedColor{0.9608f, 0.9608f, 0.9608f, 1};
    eng::Color disabledColor{0.7843f, 0.7843f, 0.7843f, 0.502f};
    float fadeDuration = 0.1f;

    void VisitFields(eng::FieldVisitor& v);
};

class UI_MultiGraphicButton : public eng::Behaviour, public eng::IPointerDownHandler, public eng::IPointerUpHandler {
public:
    enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };

    // The button followed; the one on this object when not set.
    eng::Ref<eng::Button> button;
    ColorBlock colors;
    // The graphics driven now (taken from targetGraphics at start).
    std::vector<eng::Ref<eng::Graphic>> graphics;
    // Taken from this object when not set.
    eng::Ref<UI_MultiGraphicButtonGraphics> targetGraphics;

    void VisitFields(eng::FieldVisitor& v) override;

    SelectionState CurrentState() const { return state; }
    // Colours the graphics for `newState`: over the fade duration, or at once when `instant`.
    void DoStateTransition(SelectionState newState, bool instant);
    // The colour of the colour set for `state` (white for any other value).
    eng::Color ColorFor(SelectionState state) const;

    void OnPointerDown(eng::PointerEventData& data) override;
    void OnPointerUp(eng::PointerEventData& data) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    bool Interactable() const;
    SelectionState state = SelectionState::Normal;
    bool pressed = false;
};
