/*
 * Finds the clip by moving the edges of the object's own rectangle inwards.
 */
#include "engine/ui/RectMask2D.h"

#include <algorithm>

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectTransform.h"

namespace eng {

void RectMask2D::VisitFields(FieldVisitor& v) {
    v.Field(padding, "padding");
    Component::VisitFields(v);
}

Rect RectMask2D::ClipRect() const {
    auto* rect = GetComponent<RectTransform>();
    if (!rect) return Rect(0, 0, 0, 0);
    Rect r = rect->GetRect();
    float xMin = r.XMin() + padding.x, yMin = r.YMin() + padding.y;
    float xMax = r.XMax() - padding.z, yMax = r.YMax() - padding.w;
    // Keeps the size from going negative: edges 0 and 100 with paddings 60 and 70 give 60 and 30,
    // and the maximum is raised to 60.
    return Rect::MinMaxRect(xMin, yMin, std::max(xMin, xMax), std::max(yMin, yMax));
}

}  // namespace eng
