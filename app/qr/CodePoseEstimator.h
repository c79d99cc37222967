#pragma once
// Every located code with samples gets a pose: the three-point candidates of PNP where they are
// found, else one robust fit of all samples (PlanarPose) where the strict check of the fourth
// sample rejects every candidate, as lens distortion, a bent sheet or noisy module centres make it
// do on real photos. The result says which gave it, and why there is none when neither could.
//
//     const CodePose pose = CodePoseEstimator::Estimate(samples, 0.1f, camera, Pose::Identity(), random);
//     if (pose.method == PoseMethod::Homography) ...  // one candidate, from the fit

#include <string>
#include <vector>

#include "app/qr/PNP.h"
#include "app/qr/PlanarPose.h"

namespace QRHarbor {

enum class PoseMethod { None, P3P, Homography };

// "p3p", "homography" or "none".
const char* PoseMethodName(PoseMethod method);

struct CodePose {
    std::vector<PoseResult> candidates;  // PNP's after its outlier filter, or the fit alone
    PoseMethod method = PoseMethod::None;
    double rmsPixels = 0;     // the fit's reprojection error (Homography only)
    std::size_t kept = 0;     // the samples the fit kept (Homography only)
    std::string problem;      // why there is no pose (None only)
};

class CodePoseEstimator {
public:
    static CodePose Estimate(const std::vector<Sample>& samples, float width, const PinholeCamera& camera,
                             const Pose& offset, const PNP::RandomIndex& random);
    static CodePose Estimate(const std::vector<Sample>& samples, float width, const PinholeCamera& camera,
                             const Pose& offset);
};

}  // namespace QRHarbor
