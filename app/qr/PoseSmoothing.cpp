/*
 * Reduces a buffer of pose candidates to one pose in three passes: mean corners, then each filled
 * slot's deviation and the overall spread, then a blend of the slots near enough to the mean.
 * Nothing is kept between calls.
 */
#include "app/qr/PoseSmoothing.h"

#include <array>
#include <cmath>
#include <limits>

namespace QRHarbor {

SmoothedPose PoseSmoothing::SmoothedOptimized(const std::vector<PoseResult>& samples, float confidence) {
    SmoothedPose result;
    if (samples.empty()) {
        result.spread = std::numeric_limits<float>::quiet_NaN();
        return result;
    }
    std::array<eng::Vector3, 4> mean{};
    int n = 0;
    for (const auto& s : samples) {
        if (!(s.weight > 0)) continue;
        for (int c = 0; c < 4; ++c) mean[c] += s.corners[c];
        ++n;
    }
    // Returning here avoids a division by zero; the NaN spread makes every ordering comparison on
    // it false.
    if (n == 0) {
        result.pose = samples[0].pose;
        result.spread = std::numeric_limits<float>::quiet_NaN();
        return result;
    }
    const float inverse = 1.0f / static_cast<float>(n);
    for (auto& corner : mean) corner = corner * inverse;

    std::vector<float> deviation(samples.size(), 0.0f);
    float sumSquares = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!(samples[i].weight > 0)) continue;
        float d = 0;
        for (int c = 0; c < 4; ++c) d += eng::Vector3::Distance(samples[i].corners[c], mean[c]);
        deviation[i] = d;
        sumSquares += d * d;
    }
    const float spread = std::sqrt(sumSquares / static_cast<float>(n));

    Pose pose = samples[0].pose;
    float total = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& s = samples[i];
        // With one filled slot both deviation and spread are 0, so the test has to admit equality.
        if (!(s.weight > 0) || !(deviation[i] <= confidence * spread)) continue;
        total += s.weight;
        // The first slot accepted gets t = 1 and replaces the starting pose. Weights 2 then 1 give
        // t = 1, then 1/3.
        const float t = s.weight / total;
        pose.position = pose.position * (1 - t) + s.pose.position * t;
        pose.rotation = eng::Quaternion::Slerp(pose.rotation, s.pose.rotation, t);
    }
    result.pose = pose;
    result.spread = spread;
    return result;
}

float PoseSmoothing::AngleDegrees(const eng::Quaternion& a, const eng::Quaternion& b) {
    return eng::Quaternion::Angle(a, b);
}

}  // namespace QRHarbor
