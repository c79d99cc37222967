/*
 * Exposes the row's slots to the field visitor; filling them is left to callers.
 */
#include "app/map/UI_POICategoryListElement.h"

#include "app/map/UI_POICategoryButton.h"
#include "engine/core/FieldVisitor.h"

void UI_POICategoryListElement::VisitFields(eng::FieldVisitor& v) {
    v.Field(CategoryButtons, "CategoryButtons");
    eng::Behaviour::VisitFields(v);
}
