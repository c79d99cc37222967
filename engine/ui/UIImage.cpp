#include "engine/ui/UIImage.h"

#include "engine/core/FieldVisitor.h"

namespace eng {

// Visits the sprite settings before the Graphic fields; texture is not passed to the visitor.
void UIImage::VisitFields(FieldVisitor& v) {
    v.Field(sprite, "sprite");
    v.Field(preserveAspect, "preserveAspect");
    v.Field(pixelsPerUnitMultiplier, "pixelsPerUnitMultiplier");
    Graphic::VisitFields(v);
}

}  // namespace eng
