#include "engine/render/Camera.h"

#include "engine/core/FieldVisitor.h"

namespace eng {

void Camera::VisitFields(FieldVisitor& v) {
    v.Field(fieldOfView, "fieldOfView");
    v.Field(nearClipPlane, "nearClipPlane");
    v.Field(farClipPlane, "farClipPlane");
    v.Field(depth, "depth");
    Behaviour::VisitFields(v);
}

}  // namespace eng
