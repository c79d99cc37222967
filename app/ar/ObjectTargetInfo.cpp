/*
 * Hands the target's id, content and data files to a field visitor.
 */
#include "app/ar/ObjectTargetInfo.h"

void ObjectTargetInfo::VisitFields(eng::FieldVisitor& v) {
    v.Field(ID, "ID");
    v.Field(Content, "Content");
    v.Records(TargetFiles, "TargetFiles");
    eng::DataAsset::VisitFields(v);
}
