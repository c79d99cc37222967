#pragma once
// A plane the framework found, as its own scene object (pose: +y is the normal) with its size
// along local x and z.

#include <string>

#include "engine/core/Component.h"
#include "engine/math/Vector2.h"
#include "engine/xr/XrTypes.h"

namespace eng {

class ARPlane : public Behaviour {
public:
    TrackableId trackableId;
    std::string sourceId;  // the id the feed gives it
    Vector2 extents;       // full size along local x and z, metres
    TrackingState trackingState = TrackingState::Tracking;

    // Whether a world point on the plane lies inside its boundary (the rectangle of its extents).
    bool ContainsOnPlane(Vector3 worldPoint) const;
};

}  // namespace eng
