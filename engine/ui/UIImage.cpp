#include "engine/ui/UIImage.h"

#include "engine/core/FieldVisitor.h"

namespace eng {

void UIImage::VisitFields(FieldVisitor& v) {
    v.Field(sprite, "sprite");
    v.Field(preserveAspect, "preserveAspect");
    Graphic::VisitFields(v);
}

}  // namespace eng
