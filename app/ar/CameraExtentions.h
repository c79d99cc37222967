#pragma once
// Camera helpers: the view volume a camera sees (through its AR frame's lens when it shows one,
// else its field of view at the screen's aspect) and what lies inside it.

#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"

namespace CameraExtentions {

// Width over height of what the camera shows.
float Aspect(const eng::Camera& camera);
// Projection * view, world to clip.
eng::Matrix4x4 ViewProjection(const eng::Camera& camera);
// Whether the world bounds intersect or lie inside the camera's view volume (conservative near
// the volume's corners, see eng::Frustum).
bool IsObjectVisible(const eng::Camera& camera, const eng::BoxCollider& collider);
bool IsObjectVisible(const eng::Camera& camera, const eng::Bounds& worldBounds);
// The pixel a world point shows at, origin bottom left: camera-image pixels when the camera
// shows an AR frame, else screen pixels. False when the point is not in front of the camera.
bool WorldToScreenPoint(const eng::Camera& camera, eng::Vector3 world, eng::Vector2& screen);

}  // namespace CameraExtentions
