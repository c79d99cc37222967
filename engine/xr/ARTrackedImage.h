#pragma once
// A reference picture the tracker found: its own scene object under the image manager's
// trackables parent, posed in the world (XrTypes.h gives the image's frame).

#include <string>

#include "engine/core/Component.h"
#include "engine/math/Vector2.h"
#include "engine/xr/XrTypes.h"

namespace eng {

class ARTrackedImage : public Behaviour {
public:
    TrackableId trackableId;
    std::string referenceImageName;  // empty when the picture has no name
    TrackingState trackingState = TrackingState::None;
    Vector2 size;  // metres; (0, 0) when the width is unknown
    // When true, removing the trackable destroys its scene object (and all content under it).
    bool destroyOnRemoval = true;
};

}  // namespace eng
