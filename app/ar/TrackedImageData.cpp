/*
 * Exposes a target's settings and PositionSet to a field visitor; OnStateChanged is left out, so
 * subscriptions do not pass through it.
 */
#include "app/ar/TrackedImageData.h"

#include "engine/core/FieldVisitor.h"

void TrackedImageData::VisitFields(eng::FieldVisitor& v) {
    v.Field(Id, "Id");
    v.Field(Texture, "Texture");
    v.Field(Prefab, "Prefab");
    v.Field(UpdateRotation, "UpdateRotation");
    v.Field(UpdatePosition, "UpdatePosition");
    v.Field(OffsetEnabled, "OffsetEnabled");
    v.Field(OffsetPosition, "OffsetPosition");
    v.Field(PositionSet, "PositionSet");
}
