/*
 * Exposes the target list to a field visitor and makes shallow copies that leave base-asset fields
 * at defaults.
 */
#include "app/ar/ContentInfo.h"

void ContentInfo::VisitFields(eng::FieldVisitor& v) {
    v.Field(ImageTargets, "ImageTargets");
    eng::DataAsset::VisitFields(v);
}

std::shared_ptr<ContentInfo> ContentInfo::Clone() const {
    auto copy = std::make_shared<ContentInfo>();
    copy->ImageTargets = ImageTargets;
    return copy;
}
