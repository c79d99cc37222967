#pragma once
// A data asset: an authored object that travels with downloaded content (a target description,
// a content root). It is made from a description by type name and filled through its fields.

#include "engine/core/FieldVisitor.h"
#include "engine/core/Object.h"

namespace eng {

class DataAsset : public Object {
public:
    // Lists the fields a description may set; call the base class at the end.
    virtual void VisitFields(FieldVisitor&) {}
};

}  // namespace eng
