#include "engine/vision/PlanarTargetDetector.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/flann.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "engine/vision/TargetFit.h"

namespace eng {

class PlanarTargetFeatures {
public:
    std::vector<Vector2> points;  // continuous pixels of the picture as given
    cv::Mat descriptors;          // one 32-byte ORB descriptor a row
    // For refining a fit: the picture at its working size and halves of it, its scale (working
    // pixels per picture pixel), and corners that align well (picture pixels, off the border).
    std::vector<cv::Mat> pyramid;
    double scale = 1.0;
    std::vector<Vector2> alignPoints;
};

namespace {

// Features of a reference: its long side is brought to a working size, then ORB runs at a few
// sizes below it, each with a pyramid of two levels, so that the scales step by 1.2 from the
// working size down to about 130 pixels wide.
constexpr int kReferenceWorkingSide = 480;
constexpr int kReferenceSides[] = {480, 333, 231, 160};
constexpr int kReferenceFeaturesPerSide = 220;
constexpr int kReferenceLevels = 2;
// Camera images: the features of a frame, and the long side a bigger frame is brought to.
constexpr int kFrameFeatures = 1000;
constexpr int kFrameWorkingSide = 1280;

// Matching: Lowe's ratio between the best and the second-best neighbour, a ceiling on the best
// distance (of 256 bits), the votes a reference needs before a homography is tried, and how many
// references one frame tries at most.
constexpr float kRatio = 0.75f;
constexpr int kMaxDistance = 64;
constexpr int kMinVotes = 12;
constexpr int kMaxCandidates = 8;
constexpr int kNeighbours = 3;
constexpr float kSameSpot = 0.02f;  // of the picture's long side
constexpr int kFrameLevels = 8;

// Refinement of a fit: corners of the reference warped into the image by the fit and aligned
// with the image by optical flow, for a homography good to a fraction of a pixel.
constexpr int kAlignPoints = 150;
const TargetFit::Settings kRefinedFit{.ransacPixels = 1.5, .minInliers = 15, .minInlierShare = 0.3};

// Found means at least this many matches agree with one homography within 3 pixels: random
// matches of a look-alike picture reach a handful.
const TargetFit::Settings kDetectionFit{.ransacPixels = 3.0, .minInliers = 15, .minInlierShare = 0.2};

cv::Ptr<cv::ORB> MakeOrb(int features, int levels) {
    return cv::ORB::create(features, 1.2f, levels, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 20);
}

// `image` as 8-bit grey, sharing its pixels when it is grey already.
cv::Mat GreyOf(const Image& image) {
    auto* data = const_cast<uint8_t*>(image.Pixels().data());  // read only: the Mat is never written
    switch (image.Format()) {
        case PixelFormat::Grey8:
            return cv::Mat(image.Height(), image.Width(), CV_8UC1, data);
        case PixelFormat::Rgb24: {
            cv::Mat grey;
            cv::cvtColor(cv::Mat(image.Height(), image.Width(), CV_8UC3, data), grey, cv::COLOR_RGB2GRAY);
            return grey;
        }
        case PixelFormat::Rgba32: {
            cv::Mat grey;
            cv::cvtColor(cv::Mat(image.Height(), image.Width(), CV_8UC4, data), grey, cv::COLOR_RGBA2GRAY);
            return grey;
        }
    }
    return {};
}

// Brings `grey` to at most `side` pixels on its long side; returns the factor applied.
double Shrink(cv::Mat& grey, int side) {
    const int longSide = std::max(grey.cols, grey.rows);
    if (longSide <= side) return 1.0;
    const double factor = static_cast<double>(side) / longSide;
    cv::Mat smaller;
    cv::resize(grey, smaller, cv::Size(), factor, factor, cv::INTER_AREA);
    grey = smaller;
    return factor;
}

cv::Matx33d Shift(double d) { return {1, 0, d, 0, 1, d, 0, 0, 1}; }

double QuadArea(const std::array<Vector2, 4>& q) {
    double area = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const Vector2 a = q[i], b = q[(i + 1) % 4];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
    }
    return 0.5 * area;
}

// `fit` (in continuous pixels of `grey`) made precise: the reference's align points, carried into
// the image by the fit's homography, are aligned by optical flow between the reference warped the
// same way and the image, and fitted again. Nothing when the alignment does not hold.
std::optional<TargetDetection> Refine(const PlanarTarget& target, int index, const TargetDetection& fit,
                                      const cv::Mat& grey, const CameraIntrinsics* intrinsics) {
    const auto& f = *target.features;
    if (f.alignPoints.size() < 8) return std::nullopt;
    std::vector<cv::Point2f> pictureCorners = {{0, 0},
                                               {static_cast<float>(target.pixelWidth), 0},
                                               {static_cast<float>(target.pixelWidth), static_cast<float>(target.pixelHeight)},
                                               {0, static_cast<float>(target.pixelHeight)}};
    std::vector<cv::Point2f> shown;
    for (auto c : fit.corners) shown.emplace_back(c.x, c.y);
    const cv::Matx33d h(cv::getPerspectiveTransform(pictureCorners, shown));
    // The pyramid level nearest the size shown, not smaller.
    const double shownScale = std::sqrt(std::fabs(QuadArea(fit.corners)) / (static_cast<double>(target.pixelWidth) * target.pixelHeight));
    std::size_t level = 0;
    while (level + 1 < f.pyramid.size() && f.scale / std::pow(2.0, static_cast<double>(level + 1)) >= shownScale) ++level;
    const cv::Mat& source = f.pyramid[level];
    const double sourceScale = static_cast<double>(source.cols) / target.pixelWidth;
    // Only the part of the image the picture covers.
    cv::Rect box = cv::boundingRect(shown);
    box.x -= 8;
    box.y -= 8;
    box.width += 16;
    box.height += 16;
    box &= cv::Rect(0, 0, grey.cols, grey.rows);
    if (box.width < 16 || box.height < 16) return std::nullopt;
    const cv::Matx33d toBox = Shift(-0.5) * cv::Matx33d(1, 0, -box.x, 0, 1, -box.y, 0, 0, 1) * h *
                              cv::Matx33d(1 / sourceScale, 0, 0, 0, 1 / sourceScale, 0, 0, 0, 1) * Shift(0.5);
    cv::Mat warped;
    cv::warpPerspective(source, warped, toBox, box.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    std::vector<cv::Point2f> from, to;
    std::vector<Vector2> reference;
    for (auto q : f.alignPoints) {
        const cv::Vec3d p = h * cv::Vec3d(q.x, q.y, 1);
        const cv::Point2f at(static_cast<float>(p[0] / p[2] - 0.5 - box.x), static_cast<float>(p[1] / p[2] - 0.5 - box.y));
        if (at.x < 6 || at.y < 6 || at.x > box.width - 7 || at.y > box.height - 7) continue;
        from.push_back(at);
        reference.push_back(q);
    }
    if (from.size() < 8) return std::nullopt;
    to = from;
    std::vector<unsigned char> status;
    std::vector<float> error;
    cv::calcOpticalFlowPyrLK(warped, grey(box), from, to, status, error, {13, 13}, 1,
                             {cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01}, cv::OPTFLOW_USE_INITIAL_FLOW);
    std::vector<Vector2> referencePoints, imagePoints;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (!status[i] || cv::norm(to[i] - from[i]) > 6.0) continue;
        referencePoints.push_back(reference[i]);
        imagePoints.push_back({to[i].x + 0.5f + static_cast<float>(box.x), to[i].y + 0.5f + static_cast<float>(box.y)});
    }
    return TargetFit::Fit(target, index, referencePoints, imagePoints, grey.cols, grey.rows, intrinsics, kRefinedFit);
}

}  // namespace

Vector2 PlanarTarget::SizeMetres() const {
    if (!widthMetres || pixelWidth <= 0) return {0, 0};
    const float w = *widthMetres;
    return {w, w * static_cast<float>(pixelHeight) / static_cast<float>(pixelWidth)};
}

PlanarTarget PlanarTargetDetector::Prepare(const Image& picture, std::string name, std::optional<float> widthMetres,
                                           std::string& error) {
    PlanarTarget target;
    target.name = std::move(name);
    target.pixelWidth = picture.Width();
    target.pixelHeight = picture.Height();
    target.widthMetres = widthMetres;
    error.clear();
    if (picture.Empty() || picture.Width() <= 0 || picture.Height() <= 0) {
        error = "the picture is empty";
        return target;
    }
    if (widthMetres && !(std::isfinite(*widthMetres) && *widthMetres > 0)) {
        error = "the width is not a positive number of metres";
        return target;
    }
    if (picture.Width() > kMaxSide || picture.Height() > kMaxSide ||
        static_cast<long long>(picture.Width()) * picture.Height() > kMaxPixels) {
        error = "the picture is too large (" + std::to_string(picture.Width()) + "x" +
                std::to_string(picture.Height()) + ", at most " + std::to_string(kMaxSide) + " a side)";
        return target;
    }
    if (picture.Width() < kMinSide || picture.Height() < kMinSide) {
        error = "the picture is too small (" + std::to_string(picture.Width()) + "x" +
                std::to_string(picture.Height()) + ", at least " + std::to_string(kMinSide) + " a side)";
        return target;
    }
    cv::Mat grey = GreyOf(picture);
    const double factor = Shrink(grey, kReferenceWorkingSide);
    auto features = std::make_shared<PlanarTargetFeatures>();
    // Each working size has its own share of features, so that a picture shown small still has
    // enough of its own scale.
    std::vector<cv::Mat> descriptors;
    for (int side : kReferenceSides) {
        cv::Mat sized = grey;
        const double sideFactor = factor * Shrink(sized, side);
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat d;
        MakeOrb(kReferenceFeaturesPerSide, kReferenceLevels)->detectAndCompute(sized, cv::noArray(), keypoints, d);
        if (keypoints.empty() || d.rows != static_cast<int>(keypoints.size())) continue;
        descriptors.push_back(d);
        for (const auto& k : keypoints)
            features->points.push_back(
                {static_cast<float>((k.pt.x + 0.5) / sideFactor), static_cast<float>((k.pt.y + 0.5) / sideFactor)});
        if (std::max(sized.cols, sized.rows) < side) break;  // the picture is smaller than the sizes below
    }
    if (static_cast<int>(features->points.size()) < kMinKeypoints) {
        error = "the picture is too plain to track (" + std::to_string(features->points.size()) + " features, at least " +
                std::to_string(kMinKeypoints) + ")";
        return target;
    }
    cv::vconcat(descriptors, features->descriptors);
    features->scale = factor;
    features->pyramid.push_back(grey.clone());
    while (features->pyramid.size() < 4 && features->pyramid.back().cols >= 64 && features->pyramid.back().rows >= 64) {
        cv::Mat half;
        cv::pyrDown(features->pyramid.back(), half);
        features->pyramid.push_back(half);
    }
    // Corners away from the border, where the warped picture is whole.
    cv::Mat inside = cv::Mat::zeros(grey.size(), CV_8U);
    const int mx = std::max(6, grey.cols / 16), my = std::max(6, grey.rows / 16);
    inside(cv::Rect(mx, my, grey.cols - 2 * mx, grey.rows - 2 * my)).setTo(255);
    std::vector<cv::Point2f> corners;
    cv::goodFeaturesToTrack(grey, corners, kAlignPoints, 0.01, std::max(grey.cols, grey.rows) / 40.0, inside);
    if (!corners.empty())
        cv::cornerSubPix(grey, corners, {3, 3}, {-1, -1}, {cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.03});
    for (const auto& c : corners)
        features->alignPoints.push_back({static_cast<float>((c.x + 0.5) / factor), static_cast<float>((c.y + 0.5) / factor)});
    target.features = std::move(features);
    return target;
}

struct PlanarTargetDetector::Index {
    cv::Mat descriptors;      // every target's descriptors, one after the other
    std::vector<int> owner;   // per row: the target
    std::vector<int> point;   // per row: the point of that target
    std::unique_ptr<cv::flann::Index> lsh;
    cv::Ptr<cv::ORB> orb = MakeOrb(kFrameFeatures, kFrameLevels);
};

PlanarTargetDetector::PlanarTargetDetector(std::vector<PlanarTarget> targetsIn)
    : targets(std::move(targetsIn)), index(std::make_unique<Index>()) {
    std::vector<cv::Mat> parts;
    for (std::size_t t = 0; t < targets.size(); ++t) {
        const auto& f = targets[t].features;
        if (!f) continue;
        parts.push_back(f->descriptors);
        for (int i = 0; i < f->descriptors.rows; ++i) {
            index->owner.push_back(static_cast<int>(t));
            index->point.push_back(i);
        }
    }
    if (parts.empty()) return;
    cv::vconcat(parts, index->descriptors);
    // 10 tables of 20-bit keys, probing the neighbouring buckets at distance 2 too.
    index->lsh = std::make_unique<cv::flann::Index>(index->descriptors, cv::flann::LshIndexParams(10, 20, 2),
                                                    cvflann::FLANN_DIST_HAMMING);
}

PlanarTargetDetector::~PlanarTargetDetector() = default;

void PlanarTargetDetector::SetOpenCvThreads(int threads) { cv::setNumThreads(threads); }

std::vector<TargetDetection> PlanarTargetDetector::Detect(const Image& image, const CameraIntrinsics* intrinsics) const {
    std::vector<TargetDetection> found;
    if (!index->lsh || image.Empty()) return found;
    cv::Mat grey = GreyOf(image);
    const double factor = Shrink(grey, kFrameWorkingSide);
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    index->orb->detectAndCompute(grey, cv::noArray(), keypoints, descriptors);
    if (keypoints.size() < 4 || descriptors.rows != static_cast<int>(keypoints.size())) return found;

    cv::Mat neighbours, distances;
    index->lsh->knnSearch(descriptors, neighbours, distances, kNeighbours, cv::flann::SearchParams());
    auto distance = [&](int q, int k) {
        return distances.type() == CV_32F ? distances.at<float>(q, k) : static_cast<float>(distances.at<int>(q, k));
    };
    auto valid = [&](int row) { return row >= 0 && row < static_cast<int>(index->owner.size()); };
    // Votes: the matches that pass the ratio test, grouped by the target they point to. The
    // second-best neighbour is the best one that is not the same spot of the same picture (at
    // another of its sizes).
    struct Match {
        int frame;
        int point;
    };
    std::vector<std::vector<Match>> votes(targets.size());
    for (int q = 0; q < neighbours.rows; ++q) {
        const int best = neighbours.at<int>(q, 0);
        if (!valid(best)) continue;
        const float d1 = distance(q, 0);
        if (d1 > kMaxDistance) continue;
        const int owner = index->owner[static_cast<std::size_t>(best)];
        const Vector2 at = targets[static_cast<std::size_t>(owner)].features->points[static_cast<std::size_t>(
            index->point[static_cast<std::size_t>(best)])];
        std::optional<float> d2;
        for (int k = 1; k < kNeighbours && !d2; ++k) {
            const int other = neighbours.at<int>(q, k);
            if (!valid(other)) break;
            const int otherOwner = index->owner[static_cast<std::size_t>(other)];
            const Vector2 there = targets[static_cast<std::size_t>(otherOwner)].features->points[static_cast<std::size_t>(
                index->point[static_cast<std::size_t>(other)])];
            const auto& t = targets[static_cast<std::size_t>(owner)];
            const float near = kSameSpot * static_cast<float>(std::max(t.pixelWidth, t.pixelHeight));
            if (otherOwner != owner || (there - at).SqrMagnitude() > near * near) d2 = distance(q, k);
        }
        if (d2 ? !(d1 < kRatio * *d2) : d1 > kMaxDistance / 2) continue;  // alone: only a close match counts
        votes[static_cast<std::size_t>(owner)].push_back({q, index->point[static_cast<std::size_t>(best)]});
    }
    std::vector<int> candidates;
    for (std::size_t t = 0; t < votes.size(); ++t)
        if (static_cast<int>(votes[t].size()) >= kMinVotes) candidates.push_back(static_cast<int>(t));
    std::sort(candidates.begin(), candidates.end(), [&](int a, int b) {
        return votes[static_cast<std::size_t>(a)].size() > votes[static_cast<std::size_t>(b)].size();
    });
    if (static_cast<int>(candidates.size()) > kMaxCandidates) candidates.resize(kMaxCandidates);

    for (int t : candidates) {
        const PlanarTarget& target = targets[static_cast<std::size_t>(t)];
        std::vector<Vector2> referencePoints, imagePoints;
        for (const auto& m : votes[static_cast<std::size_t>(t)]) {
            referencePoints.push_back(target.features->points[static_cast<std::size_t>(m.point)]);
            const auto& k = keypoints[static_cast<std::size_t>(m.frame)];
            imagePoints.push_back({k.pt.x + 0.5f, k.pt.y + 0.5f});  // pixels of the working image
        }
        auto fit = TargetFit::Fit(target, t, referencePoints, imagePoints, grey.cols, grey.rows, nullptr, kDetectionFit);
        if (!fit) continue;
        const int votedInliers = fit->inliers;
        auto refined = Refine(target, t, *fit, grey, nullptr);
        if (!refined) continue;  // the matches agreed, the pixels do not: not sure enough
        refined->inliers = votedInliers;
        // Back to the pixels of the image as given.
        if (factor != 1.0) {
            for (auto& c : refined->corners) c = c * static_cast<float>(1 / factor);
            for (auto& p : refined->imagePoints) p = p * static_cast<float>(1 / factor);
        }
        if (intrinsics && target.widthMetres) {
            refined->poseInCamera =
                TargetFit::PoseFromMatches(target, refined->referencePoints, refined->imagePoints, *intrinsics);
            if (!refined->poseInCamera) continue;
        }
        found.push_back(std::move(*refined));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.target < b.target; });
    return found;
}

}  // namespace eng
