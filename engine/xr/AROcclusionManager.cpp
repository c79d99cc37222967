#include "engine/xr/AROcclusionManager.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/xr/XrSystem.h"

namespace eng {

namespace {
constexpr float kNewWeight = 0.5f;  // weight of the newest frame in the exponential smoothing

bool Measured(float metres) { return std::isfinite(metres) && metres > 0; }
}  // namespace

DepthMode AROcclusionManager::currentEnvironmentDepthMode() const {
    return support == DepthSupport::Supported ? requested : DepthMode::Disabled;
}

bool AROcclusionManager::TryAcquireEnvironmentDepthCpuImage(DepthImage& out) const {
    if (requested == DepthMode::Disabled || support != DepthSupport::Supported || smoothed.Empty()) return false;
    out = smoothed;
    return true;
}

void AROcclusionManager::ApplyFrame(DepthSupport supportNow, const DepthImage* depth) {
    support = supportNow;
    if (requested == DepthMode::Disabled || support != DepthSupport::Supported) {
        smoothed = {};  // switching depth on again starts a fresh image
        return;
    }
    if (!depth || depth->width <= 0 || depth->height <= 0 ||
        depth->metres.size() != static_cast<std::size_t>(depth->width) * static_cast<std::size_t>(depth->height))
        return;
    if (smoothed.width != depth->width || smoothed.height != depth->height || smoothed.Empty()) {
        smoothed.width = depth->width;
        smoothed.height = depth->height;
        smoothed.metres.assign(depth->metres.size(), 0.0f);
    }
    // A pixel nothing measured keeps what it had; the first measurement of a pixel is taken as is.
    for (std::size_t i = 0; i < depth->metres.size(); ++i) {
        float d = depth->metres[i];
        if (!Measured(d)) continue;
        float& s = smoothed.metres[i];
        s = s > 0 ? s + kNewWeight * (d - s) : d;
    }
}

void AROcclusionManager::OnEnable() {
    if (firstEnabledAt < 0) firstEnabledAt = Time::UnscaledSeconds();
    XrSystem::Get().Add(*this);
}

void AROcclusionManager::OnDisable() {
    if (auto* xr = Engine::Current().FindSystem<XrSystem>()) xr->Remove(*this);
}

}  // namespace eng
