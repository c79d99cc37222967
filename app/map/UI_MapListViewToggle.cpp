/*
 * Follows a toggle control and restyles its label on each change, raising OnSelected when the
 * switch is on. Listen runs from Awake, Start and OnShow and attaches to the control once it is
 * found; OnShow then replays the current state through OnToggled, as though the control had just
 * changed.
 */
#include "app/map/UI_MapListViewToggle.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

void UI_MapListViewToggle::VisitFields(eng::FieldVisitor& v) {
    v.Field(text, "text");
    v.Field(selectedColor, "selectedColor");
    v.Field(deselectedColor, "deselectedColor");
    v.Field(toggle, "toggle");
    eng::Behaviour::VisitFields(v);
}

void UI_MapListViewToggle::Awake() { Listen(); }

// The scene may set the switch after the component was added.
void UI_MapListViewToggle::Start() { Listen(); }

void UI_MapListViewToggle::Listen() {
    if (!toggle) toggle = GetSceneObject().GetComponent<eng::Toggle>();
    auto* control = toggle.Get();
    // Remembering the control lets Listen run repeatedly: a second handler on the same one would
    // raise OnSelected twice per change.
    if (!control || listened.Get() == control) return;
    listened = control;
    control->onValueChanged.Add(*this, [this](bool selected) { OnToggled(selected); });
}

void UI_MapListViewToggle::OnToggled(bool selected) {
    if (auto* label = text.Get()) {
        label->color = selected ? selectedColor : deselectedColor;
        label->fontStyle = selected ? eng::FontStyle::Italic : eng::FontStyle::Bold;
        label->underline = !selected;
    }
    if (selected) OnSelected.Invoke();
}

void UI_MapListViewToggle::OnShow() {
    Listen();
    if (auto* control = toggle.Get()) OnToggled(control->IsOn());
}
