#pragma once
// Sits on the AR camera's object: moves it to each frame's camera pose, gives its Camera the
// frame's field of view and the lens through which the screen shows the frame (aspect-filled and
// centred, CameraImageMapping), and hands the frame to whoever listens.

#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/xr/CameraFrame.h"

namespace eng {

class ARCameraManager : public Behaviour {
public:
    Event<const CameraFrame&> frameReceived;

    // The last frame this camera showed (none before the session's first frame).
    const std::optional<CameraFrame>& LatestFrame() const { return latest; }
    bool TryGetIntrinsics(CameraIntrinsics& out) const;

    // Called by XrSystem.
    void Apply(const CameraFrame& frame);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    std::optional<CameraFrame> latest;
};

}  // namespace eng
