#pragma once
// A box around an object's content, in the object's local frame; its world bounds are the
// axis-aligned box around the transformed corners (what visibility tests use).

#include "engine/core/Component.h"
#include "engine/math/Bounds.h"
#include "engine/math/Vector3.h"

namespace eng {

class BoxCollider : public Behaviour {
public:
    Vector3 center;
    Vector3 size = Vector3::One;

    void VisitFields(FieldVisitor& v) override;
    Bounds WorldBounds() const;
};

}  // namespace eng
