/*
 * Prepares a followed code's ring of pose slots and derives its corner points from pose and width.
 */
#include "app/qr/QRMarkerInfo.h"

#include <algorithm>

#include "app/qr/Helpers.h"

namespace QRHarbor {

QRMarkerInfo::QRMarkerInfo(const std::string& originalText, int maxSamplesIn)
    : content(Helpers::GetClearContent(originalText)), originalContent(originalText),
      maxSamples(std::max(1, maxSamplesIn)) {
    ResetSamples();
}

void QRMarkerInfo::ResetSamples() {
    // The size is clamped again here because a default-constructed marker has maxSamples 0; the
    // ring thus has at least one slot.
    samples.assign(static_cast<std::size_t>(std::max(1, maxSamples)), PoseResult{});
    pointer = 0;
}

std::array<eng::Vector3, 4> QRMarkerInfo::GetWorldCorners() const {
    const eng::Vector3 up = pose.Up() * (width / 2), right = pose.Right() * (width / 2);
    const eng::Vector3 p = pose.position;
    return {p + up - right, p + up + right, p - up - right, p - up + right};
}

}  // namespace QRHarbor
