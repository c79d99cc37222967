#pragma once
// A fixed pose in the world that content can hang from; its own scene object. An anchor attached
// to a plane is a child of the plane's object.

#include "engine/core/Component.h"
#include "engine/xr/XrTypes.h"

namespace eng {

class ARAnchor : public Behaviour {
public:
    TrackableId trackableId;
    TrackableId attachedPlane;  // none for a free anchor
    TrackingState trackingState = TrackingState::Tracking;
};

}  // namespace eng
