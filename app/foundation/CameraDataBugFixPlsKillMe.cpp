/*
 * Queues destruction of the whole scene object, not just this component.
 */
#include "app/foundation/CameraDataBugFixPlsKillMe.h"

#include "engine/core/Engine.h"

namespace Tools {

void CameraDataBugFixPlsKillMe::Awake() { eng::Destroy(GetSceneObject()); }

}  // namespace Tools
