/*
 * Compares two candidates by heading alone; position, corners and weight play no part.
 */
#include "app/qr/PoseResult.h"

namespace QRHarbor {

float PoseResult::Difference(const PoseResult& a, const PoseResult& b) {
    return eng::Vector3::Dot(a.pose.Forward(), b.pose.Forward());
}

}  // namespace QRHarbor
