/*
 * Passes the known contexts, as records, and the status text to the field visitor.
 */
#include "app/startup/ContextManagerReferenceProvider.h"

#include "engine/core/FieldVisitor.h"

void ContextManagerReferenceProvider::VisitFields(eng::FieldVisitor& v) {
    v.Records(contextUIs, "contextUIs");
    v.Field(statusText, "statusText");
    eng::Behaviour::VisitFields(v);
}
