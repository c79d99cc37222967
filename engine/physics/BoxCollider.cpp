/*
 * Exposes the box's fields to a visitor and computes its world bounds by transforming its corners.
 */
#include "engine/physics/BoxCollider.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"

namespace eng {

void BoxCollider::VisitFields(FieldVisitor& v) {
    v.Field(center, "center");
    v.Field(size, "size");
    Behaviour::VisitFields(v);
}

Bounds BoxCollider::WorldBounds() const {
    const Transform& t = GetSceneObject().GetTransform();
    Matrix4x4 m = t.LocalToWorldMatrix();
    Vector3 half = size * 0.5f;
    // Starting from the transformed centre keeps the world origin out of the result.
    Bounds out(m.MultiplyPoint3x4(center), Vector3::Zero);
    for (int i = 0; i < 8; ++i) {
        // The three bits of i pick the signs: 5 is binary 101, so +x, -y, +z.
        Vector3 corner{center.x + ((i & 1) ? half.x : -half.x), center.y + ((i & 2) ? half.y : -half.y),
                       center.z + ((i & 4) ? half.z : -half.z)};
        out.Encapsulate(m.MultiplyPoint3x4(corner));
    }
    return out;
}

}  // namespace eng
