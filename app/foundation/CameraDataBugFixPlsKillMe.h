#pragma once
// Removes its own scene object as soon as it is created. Scene data places it on objects that
// must not survive loading.

#include "engine/core/Component.h"

namespace Tools {

class CameraDataBugFixPlsKillMe : public eng::Behaviour {
protected:
    void Awake() override;
};

}  // namespace Tools
