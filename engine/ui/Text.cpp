/*
 * Names the text's own fields for a FieldVisitor, then lets Graphic visit the inherited ones.
 */
#include "engine/ui/Text.h"

#include "engine/core/FieldVisitor.h"

namespace eng {

void Text::VisitFields(FieldVisitor& v) {
    v.Field(text, "text");
    v.Field(fontSize, "fontSize");
    v.Field(alignment, "alignment");
    v.Field(font, "font");
    v.Field(fontStyle, "fontStyle");
    v.Field(underline, "underline");
    v.Field(lineSpacing, "lineSpacing");
    Graphic::VisitFields(v);
}

}  // namespace eng
