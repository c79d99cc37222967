#pragma once
// Finds flat printed pictures (image targets) in camera images, without the engine: a set of
// reference pictures, their ORB features in one index shared by all of them, and per image the
// corners, the matches that agreed and, given the camera and the printed width, the pose.
//
//   std::string error;
//   auto poster = eng::PlanarTargetDetector::Prepare(picture, "poster", 0.5f, error);
//   if (!poster.features) Fail(error);
//   eng::PlanarTargetDetector detector({poster});
//   for (const auto& hit : detector.Detect(frame, &intrinsics)) Show(hit.corners);
//
// Detection: ORB features of the image, two nearest neighbours of each in the shared index (LSH),
// the ratio test, votes per reference; for the references with enough votes a RANSAC homography and
// a check of the outline (TargetFit.h); then the fit is refined to a fraction of a pixel by aligning
// corners of the reference, warped by it, with the image (optical flow), and the pose comes from
// those. It is tuned to report no
// target it is not sure of: a miss is recovered a frame later, a false target is not.
//
// Pixel coordinates here are continuous: (0, 0) is the top-left corner of the top-left pixel, so a
// picture of W x H pixels has its corners at (0, 0), (W, 0), (W, H) and (0, H).
//
// Prepare may run on any thread. A detector is immutable once built, and Detect may be called from
// one thread at a time.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/image/Image.h"
#include "engine/math/Pose.h"
#include "engine/math/Vector2.h"
#include "engine/xr/CameraIntrinsics.h"

namespace eng {

class PlanarTargetFeatures;  // a reference picture's keypoints and descriptors

// One reference picture, ready to be searched for.
struct PlanarTarget {
    std::string name;
    int pixelWidth = 0;  // of the picture as given
    int pixelHeight = 0;
    std::optional<float> widthMetres;  // the printed width, when known
    std::shared_ptr<const PlanarTargetFeatures> features;  // null when Prepare failed

    // (width, height) in metres; zero when the width is unknown.
    Vector2 SizeMetres() const;
};

struct TargetDetection {
    int target = -1;  // index into the detector's targets
    std::string name;
    // The picture's top-left, top-right, bottom-right and bottom-left corners in image pixels.
    std::array<Vector2, 4> corners{};
    int inliers = 0;  // feature matches that agreed with the homography
    // In the camera's engine frame (+x right, +y up, +z forward), of the target's own frame
    // (+x toward the picture's right edge, +z toward its top edge, +y out of its face); set when
    // intrinsics were given and the target has a width.
    std::optional<Pose> poseInCamera;
    // Points of the picture aligned in the image: image points and the reference points they show
    // (picture pixels), good for following the picture from frame to frame.
    std::vector<Vector2> imagePoints;
    std::vector<Vector2> referencePoints;
};

class PlanarTargetDetector {
public:
    // Limits of a reference picture.
    static constexpr int kMaxSide = 4096;
    static constexpr long long kMaxPixels = 16LL * 1024 * 1024;
    static constexpr int kMinSide = 32;
    static constexpr int kMinKeypoints = 50;

    // Checks `picture` (RGBA, RGB or grey; row 0 at the top) and `widthMetres`, then computes the
    // features (a big picture is scaled down to a working size first). On failure the result has
    // no features and `error` says why (the picture is missing, too small, too large or too plain,
    // or the width is not a positive finite number).
    static PlanarTarget Prepare(const Image& picture, std::string name, std::optional<float> widthMetres,
                                std::string& error);

    // Builds the shared index over the targets' features (targets without features are skipped).
    explicit PlanarTargetDetector(std::vector<PlanarTarget> targets);
    ~PlanarTargetDetector();
    PlanarTargetDetector(const PlanarTargetDetector&) = delete;
    PlanarTargetDetector& operator=(const PlanarTargetDetector&) = delete;

    const std::vector<PlanarTarget>& Targets() const { return targets; }

    // The targets found in `image` (any format, row 0 at the top), at most one per target. With
    // `intrinsics` (of this image's size) the poses of targets with a width are filled in.
    std::vector<TargetDetection> Detect(const Image& image, const CameraIntrinsics* intrinsics) const;

    // OpenCV's own thread pool for its parallel loops (1: none, the calling thread does it all).
    static void SetOpenCvThreads(int threads);

private:
    struct Index;
    std::vector<PlanarTarget> targets;
    std::unique_ptr<Index> index;
};

}  // namespace eng
