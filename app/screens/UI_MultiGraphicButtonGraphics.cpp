/*
 * Passes the graphics list to the field visitor under its name, then the base class's fields.
 */
#include "app/screens/UI_MultiGraphicButtonGraphics.h"

#include "engine/core/FieldVisitor.h"
#include "engine/ui/Graphic.h"

void UI_MultiGraphicButtonGraphics::VisitFields(eng::FieldVisitor& v) {
    v.Field(targetGraphics, "targetGraphics");
    eng::Behaviour::VisitFields(v);
}
