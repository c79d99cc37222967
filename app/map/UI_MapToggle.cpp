/*
 * Ties a toggle control to a colour fade and to the map's category filter. A change of the control
 * runs Toggle, which fades the graphic, raises OnActivated or OnDeactivated where due, and last
 * OnToggle; Init hooks the first two to the visualizer's filter. Awake subscribes before Start
 * sets the initial state, and until Start ends the two filter events are held back.
 */
#include "app/map/UI_MapToggle.h"

#include "app/data/POICategory.h"
#include "app/map/UI_POIVisualizer.h"
#include "engine/core/FieldVisitor.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"

void UI_MapToggle::VisitFields(eng::FieldVisitor& v) {
    v.Field(SelectedColor, "SelectedColor");
    v.Field(DeselectedColor, "DeselectedColor");
    v.Field(graphic, "graphic");
    v.Field(visualizer, "visualizer");
    v.Field(stringEvent, "stringEvent");
    v.Field(categoryID, "categoryID");
    eng::Behaviour::VisitFields(v);
}

void UI_MapToggle::Awake() {
    toggle = GetComponent<eng::Toggle>();
    if (auto* control = toggle.Get()) control->onValueChanged.Add(*this, [this](bool selected) { Toggle(selected); });
}

void UI_MapToggle::Start() {
    // Before it is initialized a change only sets the colour: the toggle starts off and deselected.
    if (auto* control = toggle.Get()) {
        // Setting true first makes the following false a real change whatever the starting value
        // was, so the deselected colour is applied.
        control->SetIsOn(true);
        control->SetIsOn(false);
    }
    initialized = true;
}

void UI_MapToggle::Init(const POICategory& category, UI_POIVisualizer& ui_PoiVisualizer,
                        eng::ToggleGroup* toggleGroup) {
    if (auto* label = stringEvent.Get()) label->SetStringReference(category.Name);
    categoryID = category.ID;
    visualizer = &ui_PoiVisualizer;
    if (auto* control = toggle.Get()) control->SetGroup(toggleGroup);
    std::string id = category.ID;
    // Handlers are added, not replaced, so a second Init on the same toggle would filter twice per
    // change. The id is captured as a copy and does not follow later changes of categoryID.
    OnActivated.Add(*this, [this, id] {
        if (auto* layer = visualizer.Get()) layer->FilterByPOICategory(id);
    });
    OnDeactivated.Add(*this, [this] {
        if (auto* layer = visualizer.Get()) layer->FilterByPOICategory("");
    });
}

void UI_MapToggle::Toggle(bool selected) {
    if (auto* g = graphic.Get()) {
        eng::Tweens::Kill(*g);
        eng::UiTweens::ColorTo(*g, selected ? SelectedColor : DeselectedColor, kColorFadeSeconds);
    }
    if (initialized) {
        if (selected) {
            OnActivated.Invoke();
        } else {
            auto* control = toggle.Get();
            auto* group = control ? control->Group() : nullptr;
            // When A goes off because B has come on, AnyTogglesOn is true and B's filter is left
            // standing. Without a group, going off clears the filter each time.
            if (!group || !group->AnyTogglesOn()) OnDeactivated.Invoke();
        }
    }
    OnToggle.Invoke(selected);
}
