#pragma once
// Environment depth for occlusion: the requested mode, whether the device supports it (the feed
// answers after a while, or never) and the latest smoothed depth image on the CPU.

#include "engine/core/Component.h"
#include "engine/xr/CameraFrame.h"
#include "engine/xr/XrTypes.h"

namespace eng {

class AROcclusionManager : public Behaviour {
public:
    DepthMode requestedEnvironmentDepthMode() const { return requested; }
    void SetRequestedEnvironmentDepthMode(DepthMode mode) { requested = mode; }
    // What the device gives: Disabled until supported, then the requested mode.
    DepthMode currentEnvironmentDepthMode() const;
    // The descriptor's support state: Unknown until the feed answers.
    DepthSupport environmentDepthSupport() const { return support; }

    // The latest smoothed depth (row 0 at the top); false when depth is off, unsupported or none
    // has come yet. `out` is the caller's copy.
    bool TryAcquireEnvironmentDepthCpuImage(DepthImage& out) const;

    // Called by XrSystem.
    void ApplyFrame(DepthSupport supportNow, const DepthImage* depth);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class XrSystem;  // asks the feed for support as seen since firstEnabledAt
    DepthMode requested = DepthMode::Disabled;
    DepthSupport support = DepthSupport::Unknown;
    DepthImage smoothed;
    double firstEnabledAt = -1;  // engine unscaled seconds; negative before the first OnEnable
};

}  // namespace eng
