#pragma once
// A camera of a scene: what it sees (a perspective projection) and whether it renders, which is
// whether the component is enabled and its object active.
//
// Screen points are in pixels of the platform's screen with the origin at the bottom left; the z
// of a screen or viewport point is the depth in metres along the camera's forward axis. Without a
// `screenLens` the projection is the vertical field of view at the screen's aspect; an AR camera
// sets the lens through which the screen shows its camera image.

#include <optional>

#include "engine/core/Component.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace eng {

// A pinhole in screen pixels: focal lengths and principal point (origin bottom left).
struct ScreenLens {
    float fx = 1, fy = 1;
    float cx = 0, cy = 0;
};

class Camera : public Behaviour {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    int depth = 0;  // cameras render in increasing depth
    std::optional<ScreenLens> screenLens;

    void VisitFields(FieldVisitor& v) override;

    bool IsRendering() const { return IsActiveAndEnabled(); }
    Matrix4x4 ProjectionMatrix(float aspect) const {
        return Matrix4x4::Perspective(fieldOfView, aspect, nearClipPlane, farClipPlane);
    }

    int PixelWidth() const;
    int PixelHeight() const;
    // The lens in use: `screenLens`, else the field of view at the screen's aspect.
    ScreenLens Lens() const;
    Vector3 WorldToScreenPoint(Vector3 world) const;
    // WorldToScreenPoint for many points of one frame: the pose and the lens taken once.
    class ScreenProjector {
    public:
        Vector3 Project(Vector3 world) const;

    private:
        friend class Camera;
        Quaternion inverseRotation;
        Vector3 position;
        ScreenLens lens;
    };
    ScreenProjector Projector() const;
    // The screen point divided by the screen size: (0, 0) bottom left, (1, 1) top right.
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Ray ScreenPointToRay(Vector2 screen) const;
};

}  // namespace eng
