/*
 * Sizes the background from its parent in every frame, so a change of the parent's size is
 * followed without any event.
 */
#include "app/screens/UI_DocumentBGResizer.h"

#include <algorithm>

#include "engine/core/FieldVisitor.h"
#include "engine/ui/RectTransform.h"

void UI_DocumentBGResizer::VisitFields(eng::FieldVisitor& v) {
    v.Field(rectTransform, "rectTransform");
    v.Field(parentRectTransform, "parentRectTransform");
    eng::Behaviour::VisitFields(v);
}

void UI_DocumentBGResizer::Update() {
    auto* rect = rectTransform.Get();
    auto* parent = parentRectTransform.Get();
    if (!rect || !parent) return;
    eng::Vector2 area = parent->Size();
    rect->SetSizeWithCurrentAnchors(eng::RectTransform::Axis::Horizontal, area.x * kScale);
    // A parent 1000 high gives 1300, so the floor of 1800 applies; above about 1385 the scaled
    // height takes over.
    rect->SetSizeWithCurrentAnchors(eng::RectTransform::Axis::Vertical, std::max(area.y * kScale, kMinHeight));
}
