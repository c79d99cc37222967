/*
 * Draws test pictures from a seed and renders them into camera frames through one pinhole
 * homography, so the pixels and the expected corners come from the same maths. RenderFrame paints
 * the background, warps the placed pictures over it in order, then blurs and adds noise; it asks
 * ExpectedCorners how large a picture will appear. Matrices made by Wrap share the engine images'
 * buffers, so drawing on one fills the image that is returned.
 */
#include "tests/engine/vision/VisionTestScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace visiontest {

namespace {

// The matrix borrows the pixels without copying, so the image must outlive it. Rows are taken as
// packed, three bytes per pixel, and a const picture wrapped here must be read, not drawn on.
cv::Mat Wrap(const eng::Image& image) {
    return cv::Mat(image.Height(), image.Width(), CV_8UC3, const_cast<uint8_t*>(image.Pixels().data()));
}

cv::Scalar RandomColour(cv::RNG& rng) { return {double(rng.uniform(0, 256)), double(rng.uniform(0, 256)), double(rng.uniform(0, 256))}; }

// Shapes, strokes and letters over a gradient: the kind of print a museum hangs.
void DrawClutter(cv::Mat& canvas, std::uint32_t seed) {
    cv::RNG rng(seed);
    const int w = canvas.cols, h = canvas.rows;
    const cv::Scalar a = RandomColour(rng), b = RandomColour(rng);
    for (int y = 0; y < h; ++y) {
        const double t = static_cast<double>(y) / std::max(1, h - 1);
        cv::line(canvas, {0, y}, {w - 1, y}, a * (1 - t) + b * t);
    }
    const int shapes = 18 + rng.uniform(0, 8);
    for (int i = 0; i < shapes; ++i) {
        const cv::Point p(rng.uniform(0, w), rng.uniform(0, h));
        // A canvas 480 wide gives sizes 12 to 79; the floors of 4 and 8 keep the range open on
        // narrow ones.
        const int size = rng.uniform(std::max(4, w / 40), std::max(8, w / 6));
        switch (rng.uniform(0, 4)) {
            case 0:
                cv::rectangle(canvas, p, p + cv::Point(size, rng.uniform(size / 3 + 1, size + 2)), RandomColour(rng), cv::FILLED);
                break;
            case 1:
                cv::circle(canvas, p, size / 2, RandomColour(rng), cv::FILLED);
                break;
            case 2: {
                std::vector<cv::Point> poly;
                // The bound is drawn again at each test: k = 0 to 2 pass whatever is drawn and k =
                // 5 cannot, so a polygon has three to five corners.
                for (int k = 0; k < 3 + rng.uniform(0, 3); ++k)
                    poly.emplace_back(p.x + rng.uniform(-size, size), p.y + rng.uniform(-size, size));
                cv::fillPoly(canvas, std::vector<std::vector<cv::Point>>{poly}, RandomColour(rng));
                break;
            }
            default:
                cv::line(canvas, p, {rng.uniform(0, w), rng.uniform(0, h)}, RandomColour(rng), rng.uniform(1, 5));
        }
    }
    // Lines of "text": random letters in a few sizes.
    const int lines = 6 + rng.uniform(0, 5);
    for (int i = 0; i < lines; ++i) {
        std::string text;
        for (int k = 0; k < 6 + rng.uniform(0, 10); ++k) text += static_cast<char>(rng.uniform(0, 3) == 0 ? ' ' : 'A' + rng.uniform(0, 26));
        const double scale = 0.4 + rng.uniform(0.0, 1.2) * w / 480.0;
        cv::putText(canvas, text, {rng.uniform(0, w * 2 / 3), rng.uniform(10, h)}, rng.uniform(0, 8), scale,
                    RandomColour(rng), rng.uniform(1, 3), cv::LINE_AA);
    }
}

// Continuous pixels of the picture to continuous pixels of the frame.
cv::Matx33d Homography(const FrameSettings& settings, const Placement& placement) {
    const auto& picture = *placement.picture;
    // Metres per picture pixel, used for both axes: 480 x 360 pixels at 0.5 m wide stand 0.375 m
    // tall.
    const double s = placement.widthMetres / picture.Width();
    const double halfW = 0.5 * picture.Width(), halfH = 0.5 * picture.Height();
    const eng::Vector3 ex = placement.poseInCamera.rotation * eng::Vector3::Right;
    const eng::Vector3 ez = placement.poseInCamera.rotation * eng::Vector3::Forward;
    const eng::Vector3 p = placement.poseInCamera.position;
    // camera point = p + (u - W/2) s ex - (v - H/2) s ez
    const cv::Matx33d columns(ex.x * s, -ez.x * s, p.x - halfW * s * ex.x + halfH * s * ez.x,  //
                              ex.y * s, -ez.y * s, p.y - halfW * s * ex.y + halfH * s * ez.y,  //
                              ex.z * s, -ez.z * s, p.z - halfW * s * ex.z + halfH * s * ez.z);
    const auto k = IntrinsicsOf(settings);
    // The minus turns the camera's upward y into the image's downward y. The last row passes the
    // camera depth through, so the result must be divided by its third component.
    const cv::Matx33d project(k.fx, 0, k.cx, 0, -k.fy, k.cy, 0, 0, 1);
    return project * columns;
}

cv::Matx33d Shift(double d) { return {1, 0, d, 0, 1, d, 0, 0, 1}; }

}  // namespace

std::shared_ptr<eng::Image> MakePicture(std::uint32_t seed, int width, int height) {
    auto image = std::make_shared<eng::Image>(width, height, eng::PixelFormat::Rgb24);
    cv::Mat canvas = Wrap(*image);
    DrawClutter(canvas, seed);
    return image;
}

std::shared_ptr<eng::Image> PlainPicture(int width, int height) {
    auto image = std::make_shared<eng::Image>(width, height, eng::PixelFormat::Rgb24);
    std::memset(image->Pixels().data(), 140, image->Pixels().size());
    return image;
}

eng::Pose FacingPose(float distance, eng::Vector3 tiltDegrees, eng::Vector3 offset) {
    // Facing: the picture's +y (out of its face) toward the camera, its +z (top) up.
    const eng::Quaternion facing = eng::Quaternion::LookRotation(eng::Vector3::Up, eng::Vector3::Back);
    // Multiplied on the right, the tilt turns the picture about its own axes; the offset is added
    // along the camera's axes, whatever the tilt.
    return {eng::Vector3{0, 0, distance} + offset, facing * eng::Quaternion::Euler(tiltDegrees)};
}

eng::CameraIntrinsics IntrinsicsOf(const FrameSettings& settings) {
    return eng::CameraIntrinsics::FromVerticalFov(settings.width, settings.height, settings.fovY);
}

std::shared_ptr<eng::Image> RenderFrame(const FrameSettings& settings, const std::vector<Placement>& placements) {
    auto image = std::make_shared<eng::Image>(settings.width, settings.height, eng::PixelFormat::Rgb24);
    cv::Mat frame = Wrap(*image);
    if (settings.backgroundSeed != 0) {
        DrawClutter(frame, settings.backgroundSeed);
        cv::GaussianBlur(frame, frame, {0, 0}, 2.0);  // a background out of focus
    } else {
        for (int y = 0; y < frame.rows; ++y)
            cv::line(frame, {0, y}, {frame.cols - 1, y}, cv::Scalar(90 + y / 8, 100 + y / 10, 110));
    }
    for (const auto& placement : placements) {
        const cv::Matx33d h = Homography(settings, placement);
        cv::Mat source = Wrap(*placement.picture);
        // Shrink the picture near the size it shows at first, so the warp does not alias.
        const auto corners = ExpectedCorners(settings, placement);
        // The longer of the top and bottom edges: under a tilt the nearer edge shows larger and
        // needs more detail.
        const double shown = std::max(std::hypot(corners[1].x - corners[0].x, corners[1].y - corners[0].y),
                                      std::hypot(corners[2].x - corners[3].x, corners[2].y - corners[3].y));
        // Keeps half as many pixels again as are shown and does not enlarge: a 480 wide picture
        // shown 160 wide shrinks by 0.5 to 240.
        double factor = std::min(1.0, 1.5 * shown / source.cols);
        cv::Mat scaled = source;
        if (factor < 1.0) cv::resize(source, scaled, cv::Size(), factor, factor, cv::INTER_AREA);
        // The resized width is a whole number, so the factor is taken again from it: 480 x 0.33 =
        // 158.4 becomes 158, and the old factor would shift the edges.
        factor = static_cast<double>(scaled.cols) / source.cols;
        const cv::Matx33d unscale(1 / factor, 0, 0, 0, 1 / factor, 0, 0, 0, 1);
        // OpenCV puts pixel centres at whole numbers.
        const cv::Matx33d warp = Shift(-0.5) * h * unscale * Shift(0.5);
        // The transparent border leaves frame pixels outside the picture alone, so the background
        // and earlier placements stay visible there.
        cv::warpPerspective(scaled, frame, warp, frame.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    }
    // Blur comes before noise, as blurring afterwards would smooth the noise away.
    if (settings.blurSigma > 0) cv::GaussianBlur(frame, frame, {0, 0}, settings.blurSigma);
    if (settings.noiseSigma > 0) {
        // Signed 16 bits hold negative noise and sums outside 0 to 255; the conversion back
        // clamps, so 2 - 5 ends as 0.
        cv::Mat noise(frame.size(), CV_16SC3);
        cv::RNG rng(settings.noiseSeed);
        rng.fill(noise, cv::RNG::NORMAL, 0, settings.noiseSigma);
        cv::Mat wide;
        frame.convertTo(wide, CV_16SC3);
        wide += noise;
        wide.convertTo(frame, CV_8UC3);
    }
    return image;
}

// Corners are the outer edges, 0 and the full width or height, in continuous pixels where the
// first pixel's centre is 0.5. They are not clipped to the frame, and the division by depth needs
// the picture in front of the camera.
std::array<eng::Vector2, 4> ExpectedCorners(const FrameSettings& settings, const Placement& placement) {
    const cv::Matx33d h = Homography(settings, placement);
    const double w = placement.picture->Width(), ht = placement.picture->Height();
    const double xs[4] = {0, w, w, 0}, ys[4] = {0, 0, ht, ht};
    std::array<eng::Vector2, 4> out{};
    for (int i = 0; i < 4; ++i) {
        const cv::Vec3d p = h * cv::Vec3d(xs[i], ys[i], 1);
        out[static_cast<std::size_t>(i)] = {static_cast<float>(p[0] / p[2]), static_cast<float>(p[1] / p[2])};
    }
    return out;
}

}  // namespace visiontest
