/*
 * Sets the size of the rectangle on the fitter's own object, one axis per call, from the minimum
 * or preferred size that the layout group's static queries work out for it.
 */
#include "engine/ui/ContentSizeFitter.h"

#include "engine/core/FieldVisitor.h"
#include "engine/ui/ComponentTypeCache.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"

namespace eng {

void ContentSizeFitter::VisitFields(FieldVisitor& v) {
    v.Field(horizontalFit, "horizontalFit");
    v.Field(verticalFit, "verticalFit");
    Component::VisitFields(v);
}

void ContentSizeFitter::SetLayout(int axis) {
    FitMode mode = axis == 0 ? horizontalFit : verticalFit;
    auto* rect = ComponentTypeCache<RectTransform>::Find(GetSceneObject());
    // An unconstrained axis keeps its size, and an object without a rectangle has nothing to set.
    if (mode == FitMode::Unconstrained || !rect) return;
    float size = mode == FitMode::MinSize ? HorizontalOrVerticalLayoutGroup::MinSizeOf(*rect, axis)
                                          : HorizontalOrVerticalLayoutGroup::PreferredSizeOf(*rect, axis);
    rect->SetSizeWithCurrentAnchors(axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical, size);
}

}  // namespace eng
