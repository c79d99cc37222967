#pragma once
// A camera of a scene: what it sees (a perspective projection) and whether it renders, which is
// whether the component is enabled and its object active.

#include "engine/core/Component.h"
#include "engine/math/Matrix4x4.h"

namespace eng {

class Camera : public Behaviour {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    int depth = 0;  // cameras render in increasing depth

    void VisitFields(FieldVisitor& v) override;

    bool IsRendering() const { return IsActiveAndEnabled(); }
    Matrix4x4 ProjectionMatrix(float aspect) const {
        return Matrix4x4::Perspective(fieldOfView, aspect, nearClipPlane, farClipPlane);
    }
};

}  // namespace eng
