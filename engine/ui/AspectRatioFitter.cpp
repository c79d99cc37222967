/*
 * Derives a rectangle's size from a width / height ratio, either from one of its own sides or from
 * its parent's size. SetAspectRatio and the component's enable and late-update steps all end in
 * Apply, which recomputes from current sizes and keeps no result between calls.
 */
#include "engine/ui/AspectRatioFitter.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectTransform.h"

namespace eng {

void AspectRatioFitter::VisitFields(FieldVisitor& v) {
    v.Field(aspectMode, "aspectMode");
    v.Field(aspectRatio, "aspectRatio");
    Component::VisitFields(v);
}

void AspectRatioFitter::SetAspectRatio(float value) {
    // Tested separately because std::clamp passes a NaN through; infinities are clamped to the
    // limits.
    if (std::isnan(value)) {
        Log::Warning("[UI] {}: an aspect ratio that is not a number was refused", GetSceneObject().Name());
        return;
    }
    aspectRatio = std::clamp(value, kMinRatio, kMaxRatio);
    // While inactive only the value is stored; OnEnable applies it later.
    if (IsActiveAndEnabled()) Apply();
}

void AspectRatioFitter::Apply() {
    auto* rect = GetComponent<RectTransform>();
    if (!rect || aspectMode == AspectMode::None) return;
    // A ratio set through the scene data skips the setter.
    float ratio = std::isnan(aspectRatio) ? 1.0f : std::clamp(aspectRatio, kMinRatio, kMaxRatio);
    switch (aspectMode) {
    case AspectMode::None: return;
    case AspectMode::WidthControlsHeight:
        rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, rect->Size().x / ratio);
        return;
    case AspectMode::HeightControlsWidth:
        rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, rect->Size().y * ratio);
        return;
    case AspectMode::FitInParent:
    case AspectMode::EnvelopeParent: {
        auto* parent = rect->ParentRect();
        Vector2 space = parent ? parent->Size() : Vector2(0, 0);
        // For a 400 x 200 parent and ratio 1, fitting takes min(400, 200) = 200 and covering takes
        // max(400, 200) = 400, with a height equal to the width.
        float width = aspectMode == AspectMode::FitInParent ? std::min(space.x, space.y * ratio)
                                                              : std::max(space.x, space.y * ratio);
        rect->anchorMin = Vector2(0, 0);
        rect->anchorMax = Vector2(1, 1);
        rect->anchoredPosition = Vector2(0, 0);
        // With stretched anchors sizeDelta is the difference from the parent's size, so the fitted
        // case above stores (-200, 0).
        rect->sizeDelta = Vector2(width, width / ratio) - space;
        return;
    }
    }
}

}  // namespace eng
