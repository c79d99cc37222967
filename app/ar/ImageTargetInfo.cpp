/*
 * Exposes a target description's own fields to a visitor before the base asset's, and builds its
 * log text from the id alone.
 */
#include "app/ar/ImageTargetInfo.h"

void ImageTargetInfo::VisitFields(eng::FieldVisitor& v) {
    v.Field(texture, "texture");
    v.Field(id, "id");
    v.Field(width, "width");
    v.Field(content, "content");
    v.Field(faceFilterName, "faceFilterName");
    v.Field(outOfSightAction, "outOfSightAction");
    v.Field(cooldown, "cooldown");
    eng::DataAsset::VisitFields(v);
}

std::string ImageTargetInfo::ToString() const { return id + " (ImageTargetInfo)"; }
