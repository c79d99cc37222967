/*
 * Passes field visits straight to Graphic, leaving out texture and uvRect.
 */
#include "engine/ui/RawImage.h"

#include "engine/core/FieldVisitor.h"

namespace eng {

void RawImage::VisitFields(FieldVisitor& v) { Graphic::VisitFields(v); }

}  // namespace eng
