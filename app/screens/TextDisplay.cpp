/*
 * Visits its own text first, then the fields of eng::Graphic.
 */
#include "app/screens/TextDisplay.h"

#include "engine/core/FieldVisitor.h"

void TextDisplay::VisitFields(eng::FieldVisitor& v) {
    v.Field(text, "text");
    eng::Graphic::VisitFields(v);
}
