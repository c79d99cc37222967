/*
 * Hands the layout flag and the size requests to the visitor, unset ones included, and then
 * whatever the Component base adds.
 */
#include "engine/ui/LayoutElement.h"

#include "engine/core/FieldVisitor.h"

namespace eng {

void LayoutElement::VisitFields(FieldVisitor& v) {
    v.Field(ignoreLayout, "ignoreLayout");
    v.Field(minWidth, "minWidth");
    v.Field(minHeight, "minHeight");
    v.Field(preferredWidth, "preferredWidth");
    v.Field(preferredHeight, "preferredHeight");
    v.Field(flexibleWidth, "flexibleWidth");
    v.Field(flexibleHeight, "flexibleHeight");
    Component::VisitFields(v);
}

}  // namespace eng
