#pragma once
// Makes anchors: attached to a plane at a pose, or added to an existing object. An anchor whose
// object is destroyed is reported as removed in the next AR frame.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/math/Pose.h"
#include "engine/xr/ARAnchor.h"
#include "engine/xr/ARPlane.h"

namespace eng {

struct ARAnchorsChangedEventArgs {
    std::vector<Ref<ARAnchor>> added;
    std::vector<Ref<ARAnchor>> updated;
    std::vector<Ref<ARAnchor>> removed;  // gone: the handles read null
};

class ARAnchorManager : public Behaviour {
public:
    Event<const ARAnchorsChangedEventArgs&> anchorsChanged;

    // A new object "Anchor" under the plane's object at the world pose; null when the plane is not
    // tracked or the session is not running.
    ARAnchor* AttachAnchor(ARPlane& plane, const Pose& worldPose);
    // Makes `object` an anchor (it keeps its place); null when the session is not running.
    ARAnchor* AddAnchor(SceneObject& object);

    const std::vector<Ref<ARAnchor>>& trackables() const { return anchors; }

    // Called by XrSystem.
    void Refresh();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    std::vector<Ref<ARAnchor>> anchors;
    std::vector<Ref<ARAnchor>> addedSinceRefresh;
    std::uint64_t lastId = 0;
};

}  // namespace eng
