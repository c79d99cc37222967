/*
 * Tries the three-point poses first and falls back to one robust fit of all samples, recording in
 * CodePose which way gave the result or why neither did.
 */
#include "app/qr/CodePoseEstimator.h"

namespace QRHarbor {

const char* PoseMethodName(PoseMethod method) {
    switch (method) {
        case PoseMethod::P3P: return "p3p";
        case PoseMethod::Homography: return "homography";
        case PoseMethod::None: break;
    }
    return "none";
}

CodePose CodePoseEstimator::Estimate(const std::vector<Sample>& samples, float width, const PinholeCamera& camera,
                                     const Pose& offset, const PNP::RandomIndex& random) {
    CodePose out;
    // Written as a negation so that a NaN width is refused as well as zero and negative ones.
    if (!(width > 0)) {
        out.problem = "no code width";
        return out;
    }
    out.candidates = PNP::PNPoses(samples, width, camera, offset, random);
    // A single candidate is enough to settle it: PlanarPose runs only on an empty list, and then
    // candidates holds one entry.
    if (!out.candidates.empty()) {
        out.method = PoseMethod::P3P;
        return out;
    }
    std::string why;
    if (auto fit = PlanarPose::Fit(samples, width, camera, offset, why)) {
        out.candidates = {fit->result};
        out.method = PoseMethod::Homography;
        out.rmsPixels = fit->rmsPixels;
        out.kept = fit->kept;
        return out;
    }
    out.problem = "no pose candidates, and no fit of all samples: " + why;
    return out;
}

CodePose CodePoseEstimator::Estimate(const std::vector<Sample>& samples, float width, const PinholeCamera& camera,
                                     const Pose& offset) {
    return Estimate(samples, width, camera, offset, PNP::DefaultRandomIndex);
}

}  // namespace QRHarbor
