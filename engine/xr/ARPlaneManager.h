#pragma once
// Makes an ARPlane object for each plane of the feed (under the trackables parent) and raises
// planesChanged when planes come or go.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/xr/ARPlane.h"
#include "engine/xr/CameraFeed.h"

namespace eng {

struct ARPlanesChangedEventArgs {
    std::vector<Ref<ARPlane>> added;
    std::vector<Ref<ARPlane>> updated;
    std::vector<Ref<ARPlane>> removed;
};

class ARPlaneManager : public Behaviour {
public:
    Ref<SceneObject> trackablesParent;
    Event<const ARPlanesChangedEventArgs&> planesChanged;

    const std::vector<Ref<ARPlane>>& trackables() const { return planes; }
    ARPlane* GetPlane(TrackableId id) const;

    // Called by XrSystem.
    void ApplyPlanes(const std::vector<PlaneDescription>& current);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    std::vector<Ref<ARPlane>> planes;
    std::uint64_t lastId = 0;
};

}  // namespace eng
