#include "engine/vision/TargetFlow.h"

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include "engine/vision/TargetFit.h"

namespace eng {

namespace {

// A followed target: its points agree with one homography within 2 pixels, and most of them do.
// The next detection polishes the pose; between detections the plain planar solution does.
const TargetFit::Settings kFlowFit{.ransacPixels = 2.0, .minInliers = 10, .minInlierShare = 0.5, .refinePose = false};

cv::Mat Wrap(const Image& grey) {
    return cv::Mat(grey.Height(), grey.Width(), CV_8UC1, const_cast<uint8_t*>(grey.Pixels().data()));
}

}  // namespace

std::vector<std::optional<TargetDetection>> TargetFlow::Follow(const Image& from, const Image& to,
                                                               const std::vector<TargetDetection>& tracks,
                                                               const std::vector<PlanarTarget>& targets,
                                                               const CameraIntrinsics* intrinsics) {
    std::vector<std::optional<TargetDetection>> out(tracks.size());
    if (from.Format() != PixelFormat::Grey8 || to.Format() != PixelFormat::Grey8 || from.Width() != to.Width() ||
        from.Height() != to.Height() || from.Empty())
        return out;
    // One flow for the points of all targets (OpenCV puts pixel centres at whole numbers).
    std::vector<cv::Point2f> before;
    std::vector<std::pair<std::size_t, std::size_t>> owner;  // track, point
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const auto& points = tracks[t].imagePoints;
        const std::size_t step = points.size() > kMaxPoints ? (points.size() + kMaxPoints - 1) / kMaxPoints : 1;
        for (std::size_t i = 0; i < points.size(); i += step) {
            before.emplace_back(points[i].x - 0.5f, points[i].y - 0.5f);
            owner.emplace_back(t, i);
        }
    }
    if (before.empty()) return out;
    std::vector<cv::Point2f> after;
    std::vector<unsigned char> status;
    std::vector<float> error;
    cv::calcOpticalFlowPyrLK(Wrap(from), Wrap(to), before, after, status, error, {15, 15}, 2,
                             {cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.03});
    std::vector<std::vector<Vector2>> referencePoints(tracks.size()), imagePoints(tracks.size());
    for (std::size_t k = 0; k < before.size(); ++k) {
        if (!status[k]) continue;
        const auto [t, i] = owner[k];
        referencePoints[t].push_back(tracks[t].referencePoints[i]);
        imagePoints[t].push_back({after[k].x + 0.5f, after[k].y + 0.5f});
    }
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const int target = tracks[t].target;
        if (target < 0 || target >= static_cast<int>(targets.size())) continue;
        auto settings = kFlowFit;
        // Most of the points given must have come along.
        settings.minInliers = std::max(settings.minInliers, static_cast<int>(tracks[t].imagePoints.size() / 4));
        out[t] = TargetFit::Fit(targets[static_cast<std::size_t>(target)], target, referencePoints[t], imagePoints[t],
                                to.Width(), to.Height(), intrinsics, settings);
    }
    return out;
}

}  // namespace eng
