/*
 * Keeps a copy of the given category and reads it back at tap time, so label, picture and click
 * all come from the latest Init.
 */
#include "app/map/UI_POICategoryButton.h"

#include "app/content/UI_CloudImage.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/ui/Button.h"

void UI_POICategoryButton::VisitFields(eng::FieldVisitor& v) {
    v.Field(cloudImage, "cloudImage");
    v.Field(stringEvent, "stringEvent");
    v.Field(button, "button");
    eng::Behaviour::VisitFields(v);
}

void UI_POICategoryButton::Awake() { GetSceneObject().SetActive(false); }

void UI_POICategoryButton::OnDisable() { GetSceneObject().SetActive(false); }

void UI_POICategoryButton::Init(const POICategory& value, std::function<void(const POICategory&)> onClick) {
    category = value;
    GetSceneObject().SetActive(true);
    if (auto* label = stringEvent.Get()) label->SetStringReference(category.Name);
    if (auto* picture = cloudImage.Get()) picture->Set(category.ImageID, kPictureWidth, kPictureHeight);
    // The old handler is removed from the button it was added to, which bound remembers even if
    // button has since been changed. Without this, a reused slot would report one tap several
    // times.
    if (auto* old = bound.Get()) old->onClick.Remove(clickHandler);
    bound = button;
    if (auto* b = button.Get())
        clickHandler = b->onClick.Add(*this, [this, onClick = std::move(onClick)] {
            if (onClick) onClick(category);
        });
}
