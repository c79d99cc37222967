#pragma once
// One code the tracker follows, keyed in its table by `content` (the cleared text).
//
// `object` is the scene object glued to the code; none until the code is first activated. The
// object's pose has its up axis out of the printed face, so two of GetWorldCorners lie in front of
// the code and two behind it.

#include <array>
#include <string>
#include <vector>

#include "app/qr/Pose.h"
#include "app/qr/PoseResult.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Vector3.h"
#include "engine/xr/ARAnchor.h"

namespace QRHarbor {

struct QRMarkerInfo {
    static constexpr float kNoStdDev = 3.4028235e38f;

    bool activelyTracked = false;
    std::string content;
    std::string originalContent;
    float width = 0;  // metres
    Pose pose;
    float lastPrecision = 0;
    float lastFoundTime = 0;  // seconds since the scene was loaded
    float registeredStdDev = kNoStdDev;
    std::vector<PoseResult> samples;  // the ring of pose candidates, `maxSamples` slots
    int pointer = 0;                  // the next slot to write
    eng::Ref<eng::SceneObject> object;
    int maxSamples = 0;
    // The anchor that holds the object while the code is not scanned; its loss removes the code.
    eng::Ref<eng::ARAnchor> anchor;

    QRMarkerInfo() = default;
    // A fresh marker for a decoded text: cleared content, `maxSamples` empty slots.
    QRMarkerInfo(const std::string& originalText, int maxSamplesIn);

    // Empties the ring: fresh candidates, pointer 0.
    void ResetSamples();

    // position ± up·w/2 ± right·w/2, in the order (+up −right), (+up +right), (−up −right), (−up +right).
    std::array<eng::Vector3, 4> GetWorldCorners() const;
};

}  // namespace QRHarbor
