/*
 * Lists the audio page among the component's fields for a visitor.
 */
#include "app/qr/AudioModuleReferenceProvider.h"

#include "engine/core/FieldVisitor.h"

void AudioModuleReferenceProvider::VisitFields(eng::FieldVisitor& v) {
    v.Field(audioPage, "audioPage");
    eng::Behaviour::VisitFields(v);
}
