#pragma once
// A pinhole camera's intrinsics in pixels of its image (origin top left, v down), as OpenCV and
// phone AR frameworks give them. Lens distortion is assumed corrected.

#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace eng {

struct CameraIntrinsics {
    int width = 0;
    int height = 0;
    float fx = 0;  // focal lengths in pixels
    float fy = 0;
    float cx = 0;  // principal point
    float cy = 0;

    // Square pixels and the principal point in the centre.
    static CameraIntrinsics FromVerticalFov(int width, int height, float fovYDegrees);

    bool Valid() const;  // positive size and focal lengths, all finite
    float VerticalFovDegrees() const;
    // The engine projection (Matrix4x4.h) that matches these intrinsics.
    Matrix4x4 ProjectionMatrix(float zNear, float zFar) const;

    // A point in the camera's engine frame (+y up, +z forward) to image pixels; false when it
    // is not in front of the camera.
    bool Project(Vector3 cameraPoint, Vector2& pixel) const;
    // The direction in the camera's engine frame through image pixel (u, v), not normalised (z = 1).
    Vector3 Unproject(Vector2 pixel) const;
};

}  // namespace eng
