/*
 * Gives a button a single click action whose answer drives the mute indicator. Set captures the
 * indicator reference as it stands at that moment, so both references must be filled in before the
 * call.
 */
#include "app/screens/UI_SpeakerButton.h"

#include "engine/core/FieldVisitor.h"
#include "engine/ui/Button.h"

void UI_SpeakerButton::VisitFields(eng::FieldVisitor& v) {
    v.Field(button, "button");
    v.Field(muteIndicator, "muteIndicator");
    eng::Behaviour::VisitFields(v);
}

void UI_SpeakerButton::Set(std::function<bool()> onClick) {
    auto* target = button.Get();
    if (!target) return;
    target->onClick.Clear();
    eng::Ref<eng::SceneObject> indicator = muteIndicator;
    target->onClick.Add(*this, [indicator, onClick = std::move(onClick)] {
        // An empty `onClick` counts as not muted, so a click then hides the indicator.
        bool muted = onClick && onClick();
        if (auto* object = indicator.Get()) object->SetActive(muted);
    });
}
