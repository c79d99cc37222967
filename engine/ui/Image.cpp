/*
 * Hands the image's own fields to the visitor, then those of Graphic.
 */
#include "engine/ui/Image.h"

#include "engine/core/FieldVisitor.h"

namespace eng {

void Image::VisitFields(FieldVisitor& v) {
    v.Field(sprite, "sprite");
    v.Field(preserveAspect, "preserveAspect");
    Graphic::VisitFields(v);
}

}  // namespace eng
