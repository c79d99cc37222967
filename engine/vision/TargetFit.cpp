/*
 * Turns point matches between a reference picture and an image into a checked detection. Fit finds
 * a homography by RANSAC, keeps the pairs that agree with it, projects the picture's four corners
 * and hands them to PlausibleOutline. PoseFromMatches then solves the pose from the kept pairs,
 * not from the homography. A failed check ends the fit with no result, and the cheaper ones on
 * counts and outline run before the pose.
 */
#include "engine/vision/TargetFit.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

namespace eng {

namespace {

// Computed in double so that products of large coordinates keep their low digits. With y down, a =
// (1, 0) and b = (0, 1) give +1, a clockwise turn on screen.
double PerpDot(Vector2 a, Vector2 b) { return static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x; }
double LengthOf(Vector2 v) { return std::hypot(static_cast<double>(v.x), static_cast<double>(v.y)); }

std::vector<cv::Point2f> CvPoints(const std::vector<Vector2>& points) {
    std::vector<cv::Point2f> out;
    out.reserve(points.size());
    for (auto p : points) out.emplace_back(p.x, p.y);
    return out;
}

Vector2 Apply(const cv::Matx33d& h, double x, double y) {
    const cv::Vec3d p = h * cv::Vec3d(x, y, 1.0);
    return {static_cast<float>(p[0] / p[2]), static_cast<float>(p[1] / p[2])};
}

// The corners must lie in front of the homography's projective line, or the outline wraps
// through infinity.
bool CornersInFront(const cv::Matx33d& h, const PlanarTarget& target) {
    const double w = target.pixelWidth, ht = target.pixelHeight;
    const double xs[4] = {0, w, w, 0}, ys[4] = {0, 0, ht, ht};
    double sign = 0;
    for (int i = 0; i < 4; ++i) {
        const double d = h(2, 0) * xs[i] + h(2, 1) * ys[i] + h(2, 2);
        if (i == 0) sign = d;
        // A homography is defined only up to a factor, so the sign means nothing by itself: the
        // corners have to share the first one's. As a negated test it also rejects a zero or NaN
        // denominator.
        if (!(d * sign > 0)) return false;
    }
    return true;
}

}  // namespace

bool TargetFit::PlausibleOutline(const std::array<Vector2, 4>& corners, int imageWidth, int imageHeight) {
    for (auto c : corners)
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) return false;
    const double imageArea = static_cast<double>(imageWidth) * imageHeight;
    double area = 0;
    for (int i = 0; i < 4; ++i) {
        const Vector2 a = corners[static_cast<std::size_t>(i)];
        const Vector2 b = corners[static_cast<std::size_t>((i + 1) % 4)];
        const Vector2 c = corners[static_cast<std::size_t>((i + 2) % 4)];
        const Vector2 in = b - a, out = c - b;
        const double lin = LengthOf(in), lout = LengthOf(out);
        // This also keeps the divisor of the sine below away from zero.
        if (lin < 8 || lout < 8) return false;
        // Image y grows downward, so TL -> TR -> BR turns with a positive cross product; a
        // negative one is a mirrored or folded outline.
        const double turn = PerpDot(in, out) / (lin * lout);  // sine of the turn
        // Each turn has to be between 15 and 165 degrees (sine above about 0.259). Four such turns
        // add up to between 60 and 660 degrees, and a closed outline turns by a multiple of 360,
        // so the total is 360 and the outline is convex.
        if (!(turn > std::sin(15.0 * 3.14159265358979 / 180.0))) return false;
        // Shoelace sum, twice the area: a 100 x 100 square at the origin adds 0, 10000, 10000 and
        // 0, halved to 10000 after the loop.
        area += PerpDot(a, b);
    }
    area *= 0.5;
    // For a 640 x 480 image the area has to be from 614.4 to 7680000 square pixels; the floor of
    // 256 takes over below 128000 image pixels.
    if (area < std::max(256.0, 0.002 * imageArea) || area > 25.0 * imageArea) return false;
    // Opposite sides of a picture seen in perspective stay within a sane ratio.
    for (int i = 0; i < 2; ++i) {
        const double s1 = LengthOf(corners[static_cast<std::size_t>(i + 1)] - corners[static_cast<std::size_t>(i)]);
        const double s2 =
            LengthOf(corners[static_cast<std::size_t>((i + 3) % 4)] - corners[static_cast<std::size_t>(i + 2)]);
        if (std::max(s1, s2) > 6.0 * std::min(s1, s2)) return false;
    }
    return true;
}

std::optional<Pose> TargetFit::PoseFromMatches(const PlanarTarget& target, const std::vector<Vector2>& referencePoints,
                                               const std::vector<Vector2>& imagePoints,
                                               const CameraIntrinsics& intrinsics, bool refine) {
    if (!target.widthMetres || target.pixelWidth <= 0 || referencePoints.size() < 4 ||
        referencePoints.size() != imagePoints.size() || !intrinsics.Valid())
        return std::nullopt;
    // Metres per picture pixel, used for both axes: 0.5 m over 1000 pixels is 0.0005, and the
    // top-left corner of a 1000 x 600 picture lands at (-0.25, -0.15, 0).
    const double scale = static_cast<double>(*target.widthMetres) / target.pixelWidth;
    const double halfW = 0.5 * target.pixelWidth, halfH = 0.5 * target.pixelHeight;
    // The picture's plane in OpenCV's object frame: x right, y down, origin at its centre.
    std::vector<cv::Point3d> object;
    std::vector<cv::Point2d> image;
    object.reserve(referencePoints.size());
    image.reserve(imagePoints.size());
    for (std::size_t i = 0; i < referencePoints.size(); ++i) {
        object.emplace_back((referencePoints[i].x - halfW) * scale, (referencePoints[i].y - halfH) * scale, 0.0);
        image.emplace_back(imagePoints[i].x, imagePoints[i].y);
    }
    const cv::Matx33d k(intrinsics.fx, 0, intrinsics.cx, 0, intrinsics.fy, intrinsics.cy, 0, 0, 1);
    cv::Mat rvec, tvec;
    // IPPE needs coplanar points, which z = 0 above guarantees. No distortion is passed, so the
    // image points are taken as already undistorted.
    if (!cv::solvePnP(object, image, k, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE)) return std::nullopt;
    if (refine) cv::solvePnPRefineLM(object, image, k, cv::noArray(), rvec, tvec);
    cv::Matx33d r;
    cv::Rodrigues(rvec, r);
    const cv::Vec3d t(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2));
    if (!(t[2] > 0) || !std::isfinite(t[0]) || !std::isfinite(t[1])) return std::nullopt;
    // Engine camera = OpenCV camera with y flipped. The target's +x is the object's +x, its +z
    // (toward the top edge) the object's -y, its +y (out of the face, toward the camera) the
    // object's -z.
    auto engine = [](cv::Vec3d v) {
        return Vector3{static_cast<float>(v[0]), static_cast<float>(-v[1]), static_cast<float>(v[2])};
    };
    // For a picture facing the camera squarely r is the identity, so up is (0, 0, -1), back toward
    // the camera, and forward is (0, 1, 0).
    const Vector3 up = engine(r * cv::Vec3d(0, 0, -1));
    const Vector3 forward = engine(r * cv::Vec3d(0, -1, 0));
    Pose pose;
    pose.position = engine(t);
    pose.rotation = Quaternion::LookRotation(forward, up);
    return pose;
}

std::optional<TargetDetection> TargetFit::Fit(const PlanarTarget& target, int targetIndex,
                                              const std::vector<Vector2>& referencePoints,
                                              const std::vector<Vector2>& imagePoints, int imageWidth,
                                              int imageHeight, const CameraIntrinsics* intrinsics,
                                              const Settings& settings) {
    const int matches = static_cast<int>(referencePoints.size());
    if (matches < std::max(settings.minInliers, 4) || imagePoints.size() != referencePoints.size()) return std::nullopt;
    std::vector<unsigned char> mask;
    const cv::Mat found = cv::findHomography(CvPoints(referencePoints), CvPoints(imagePoints), cv::RANSAC,
                                             settings.ransacPixels, mask, 2000, 0.995);
    if (found.empty()) return std::nullopt;
    const cv::Matx33d h(found);
    TargetDetection out;
    out.target = targetIndex;
    out.name = target.name;
    // Both lists are filled together, so equal indices stay one pair; PoseFromMatches and
    // TargetFlow rely on that.
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (!mask[i]) continue;
        out.referencePoints.push_back(referencePoints[i]);
        out.imagePoints.push_back(imagePoints[i]);
    }
    out.inliers = static_cast<int>(out.imagePoints.size());
    if (out.inliers < settings.minInliers || out.inliers < settings.minInlierShare * matches) return std::nullopt;
    // Has to come before Apply, which divides by the same denominators at these corners.
    if (!CornersInFront(h, target)) return std::nullopt;
    const double w = target.pixelWidth, ht = target.pixelHeight;
    out.corners = {Apply(h, 0, 0), Apply(h, w, 0), Apply(h, w, ht), Apply(h, 0, ht)};
    if (!PlausibleOutline(out.corners, imageWidth, imageHeight)) return std::nullopt;
    if (intrinsics && target.widthMetres) {
        out.poseInCamera = PoseFromMatches(target, out.referencePoints, out.imagePoints, *intrinsics, settings.refinePose);
        // A wanted pose that cannot be solved drops the whole detection; without intrinsics or a
        // width the detection is returned with the pose unset.
        if (!out.poseInCamera) return std::nullopt;
    }
    return out;
}

}  // namespace eng
