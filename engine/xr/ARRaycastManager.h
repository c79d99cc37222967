#pragma once
// Raycasts from a screen point (camera-image pixels, origin bottom left) of the current camera
// frame against what the framework knows: planes (within their rectangle, within their bounds or
// unbounded). Feature points are not estimated here, so a FeaturePoint mask hits nothing.

#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Pose.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector2.h"
#include "engine/xr/XrTypes.h"

namespace eng {

struct ARRaycastHit {
    Pose pose;        // on the surface; rotation = the surface's
    float distance = 0;  // from the ray's origin, metres
    TrackableId trackableId;
    TrackableType hitType = TrackableType::None;
};

class ARRaycastManager : public Behaviour {
public:
    // Clears `hits`, fills it nearest first; true when anything was hit. False without a frame.
    bool Raycast(Vector2 screenPoint, std::vector<ARRaycastHit>& hits,
                 TrackableType mask = TrackableType::All) const;
    bool Raycast(const Ray& worldRay, std::vector<ARRaycastHit>& hits, TrackableType mask = TrackableType::All) const;
};

}  // namespace eng
