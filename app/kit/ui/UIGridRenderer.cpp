/*
 * Hands the five grid numbers to the field visitor by name, then lets the base class add its own.
 */
#include "app/kit/ui/UIGridRenderer.h"

#include "engine/core/FieldVisitor.h"

namespace Kit::UI {

void UIGridRenderer::VisitFields(eng::FieldVisitor& v) {
    v.Field(Aspect, "Aspect");
    v.Field(WidthPX, "WidthPX");
    v.Field(GridSpacing, "GridSpacing");
    v.Field(Width, "Width");
    v.Field(Height, "Height");
    eng::Behaviour::VisitFields(v);
}

}  // namespace Kit::UI
