/*
 * Warps pictures into an RGB frame and then alters the finished frame in place. DrawPicture takes
 * the visible outline from VisiblePolygon, chooses a pyramid level, warps it by a homography and
 * copies it through a mask of the outline. Light, blur, noise and JPEG act on whatever the frame
 * already holds, so they belong after the last picture. Drawing leaves the composer unchanged,
 * while ApplyLight updates its cached gain map.
 */
#include "engine/render/FrameComposer.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/image/ImageCodec.h"

namespace eng {

namespace {

// Wraps the image's own pixels without a copy: writes reach the image, and the view must not
// outlive its buffer. The image must be Rgb24 with no padding between rows.
cv::Mat View(Image& image) { return {image.Height(), image.Width(), CV_8UC3, image.Pixels().data()}; }
// The cast is there only because cv::Mat takes a non-const pointer; use this view for reading.
cv::Mat View(const Image& image) {
    return {image.Height(), image.Width(), CV_8UC3, const_cast<uint8_t*>(image.Pixels().data())};
}

struct Point3 {
    double x, y, z;
};

// Keeps the part of a convex polygon where n . p + d >= 0.
std::vector<Point3> ClipByPlane(const std::vector<Point3>& polygon, Point3 n, double d) {
    std::vector<Point3> out;
    if (polygon.empty()) return out;
    out.reserve(polygon.size() + 2);
    auto side = [&](const Point3& p) { return n.x * p.x + n.y * p.y + n.z * p.z + d; };
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point3& a = polygon[i];
        const Point3& b = polygon[(i + 1) % polygon.size()];
        double sa = side(a), sb = side(b);
        // A point exactly on the plane counts as inside.
        if (sa >= 0) out.push_back(a);
        if ((sa >= 0) != (sb >= 0)) {
            // With sa = 1 and sb = -3, t is 1/4, a quarter of the way from a to b. The sides
            // differ here, so the divisor is not zero. If a lies on the plane and b outside, t is
            // 0 and a is repeated, which adds no area.
            double t = sa / (sa - sb);
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
        }
    }
    return out;
}

// Advances the state and scrambles it, so that neighbouring seeds start unrelated noise.
std::uint64_t SplitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

FramePicture FramePicture::From(const Image& image) {
    FramePicture picture;
    if (image.Empty()) return picture;
    picture.levels.push_back(image.Format() == PixelFormat::Rgb24 ? image : image.Converted(PixelFormat::Rgb24));
    // A 100 x 64 picture gives 50 x 32 and then 25 x 16, where it stops. A picture whose smaller
    // side is under 32 keeps level 0 alone.
    while (std::min(picture.levels.back().Width(), picture.levels.back().Height()) >= 32) {
        // Not to be used after the push_back below, which may reallocate the levels.
        const Image& last = picture.levels.back();
        Image smaller((last.Width() + 1) / 2, (last.Height() + 1) / 2, PixelFormat::Rgb24);
        // The output already has the size and type pyrDown wants, so it writes into `smaller`
        // instead of allocating a new buffer.
        cv::Mat out = View(smaller);
        cv::pyrDown(View(last), out, out.size());
        picture.levels.push_back(std::move(smaller));
    }
    return picture;
}

FrameComposer::FrameComposer(CameraIntrinsics intrinsicsIn, float nearIn, float farIn)
    : intrinsics(intrinsicsIn), nearClip(nearIn), farClip(farIn) {}

Image FrameComposer::NewFrame() const { return {intrinsics.width, intrinsics.height, PixelFormat::Rgb24}; }

std::vector<Vector2> FrameComposer::VisiblePolygon(const std::array<Vector3, 4>& corners) const {
    std::vector<Point3> polygon;
    for (const Vector3& c : corners) {
        // One bad corner rejects the whole picture, since NaN would pass through the comparisons
        // unpredictably.
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return {};
        polygon.push_back({c.x, c.y, c.z});
    }
    const double fx = intrinsics.fx, fy = intrinsics.fy, cx = intrinsics.cx, cy = intrinsics.cy;
    const double w = intrinsics.width, h = intrinsics.height;
    // With a positive nearClip everything left has z > 0, which the division by z below needs.
    polygon = ClipByPlane(polygon, {0, 0, 1}, -nearClip);
    polygon = ClipByPlane(polygon, {0, 0, -1}, farClip);
    // The sides of the view, a pixel wider than the image: u >= -1, u <= w, v >= -1, v <= h.
    polygon = ClipByPlane(polygon, {fx, 0, cx + 1}, 0);
    // Each side plane is its pixel bound multiplied by z: cx + fx x / z <= w becomes -fx x + (w -
    // cx) z >= 0. These planes pass through the camera, so d is 0.
    polygon = ClipByPlane(polygon, {-fx, 0, w - cx}, 0);
    // Camera y points up and image y down, so the signs of fy are the reverse of those of fx.
    polygon = ClipByPlane(polygon, {0, -fy, cy + 1}, 0);
    polygon = ClipByPlane(polygon, {0, fy, h - cy}, 0);
    std::vector<Vector2> pixels;
    if (polygon.size() < 3) return pixels;
    for (const Point3& p : polygon) {
        pixels.push_back({static_cast<float>(cx + fx * p.x / p.z), static_cast<float>(cy - fy * p.y / p.z)});
    }
    // The shoelace sum is twice the signed area: a 2 x 3 rectangle gives 12 or -12, depending on
    // the winding. The absolute value below keeps pictures seen from behind.
    double area = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const Vector2& a = pixels[i];
        const Vector2& b = pixels[(i + 1) % pixels.size()];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    if (std::abs(area) < 1.0) pixels.clear();  // edge-on or smaller than a pixel
    return pixels;
}

bool FrameComposer::DrawPicture(Image& frame, const FramePicture& picture,
                                const std::array<Vector3, 4>& corners) const {
    // The homography and the outline are in pixels of the intrinsics, so a frame of another size
    // would not line up.
    if (picture.Empty() || frame.Format() != PixelFormat::Rgb24 || frame.Width() != intrinsics.width ||
        frame.Height() != intrinsics.height) {
        return false;
    }
    const std::vector<Vector2> polygon = VisiblePolygon(corners);
    if (polygon.empty()) return false;

    // The pyramid level whose size is closest above the picture's size in the frame.
    std::size_t level = 0;
    std::array<Vector2, 4> projected;
    // Edge lengths mean something only if all four corners project. Otherwise the level stays 0,
    // the full-size picture.
    bool allInFront = true;
    for (int i = 0; i < 4; ++i)
        allInFront = allInFront && corners[i].z >= nearClip && intrinsics.Project(corners[i], projected[i]);
    if (allInFront) {
        auto length = [&](int a, int b) { return (projected[a] - projected[b]).Magnitude(); };
        // Frame pixels per picture pixel, taken from the longest edges so that the nearest part
        // keeps its detail. A picture 1000 wide shown 200 wide starts at 0.2, doubles to 0.4 and
        // 0.8, and uses level 2, which is 250 wide.
        double scale = std::max(std::max(length(0, 1), length(3, 2)) / picture.Width(),
                                std::max(length(0, 3), length(1, 2)) / picture.Height());
        while (level + 1 < picture.levels.size() && scale * 2 <= 1) {
            scale *= 2;
            ++level;
        }
    }
    const Image& source = picture.levels[level];

    // Picture pixel centres (i, j) lie at corner0 + (i + 1/2) ex + (j + 1/2) ey; the camera maps a
    // point p to (fx p.x + cx p.z, -fy p.y + cy p.z, p.z).
    const Vector3 ex = (corners[1] - corners[0]) / static_cast<float>(source.Width());
    const Vector3 ey = (corners[3] - corners[0]) / static_cast<float>(source.Height());
    const Vector3 origin = corners[0] + ex * 0.5f + ey * 0.5f;
    const double fx = intrinsics.fx, fy = intrinsics.fy, cx = intrinsics.cx, cy = intrinsics.cy;
    auto column = [&](const Vector3& p, int c, cv::Matx33d& m) {
        m(0, c) = fx * p.x + cx * p.z;
        m(1, c) = -fy * p.y + cy * p.z;
        m(2, c) = p.z;
    };
    // Multiplied by (i, j, 1), the matrix gives i ex + j ey + origin as the camera sees it.
    // corners[2] plays no part, which is why the quad must be a parallelogram.
    cv::Matx33d homography;
    column(ex, 0, homography);
    column(ey, 1, homography);
    column(origin, 2, homography);

    float minX = polygon[0].x, maxX = polygon[0].x, minY = polygon[0].y, maxY = polygon[0].y;
    for (const Vector2& p : polygon) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // The whole-pixel box around the outline, cut to the frame. The far ends are exclusive: an
    // outline from 2.3 to 5.6 gives x0 = 2 and x1 = 7.
    const int x0 = std::max(0, static_cast<int>(std::floor(minX)));
    const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
    const int x1 = std::min(frame.Width(), static_cast<int>(std::ceil(maxX)) + 1);
    const int y1 = std::min(frame.Height(), static_cast<int>(std::ceil(maxY)) + 1);
    if (x1 <= x0 || y1 <= y0) return false;
    const cv::Rect roi(x0, y0, x1 - x0, y1 - y0);
    // Moves frame coordinates to the box's own origin, so that only the box is warped.
    const cv::Matx33d shift(1, 0, -x0, 0, 1, -y0, 0, 0, 1);

    cv::Mat warped;
    // warpPerspective takes the map from source to destination and inverts it itself. The outline
    // reaches half a picture pixel past the outermost centres; replicating the border fills that
    // rim with the edge colour instead of blending in black.
    cv::warpPerspective(View(source), warped, cv::Mat(shift * homography), roi.size(), cv::INTER_LINEAR,
                        cv::BORDER_REPLICATE);
    cv::Mat mask = cv::Mat::zeros(roi.size(), CV_8UC1);
    constexpr int kShift = 8;
    std::vector<cv::Point> points;
    for (const Vector2& p : polygon) {
        // Fixed point with 8 fractional bits, as fillConvexPoly expects for this shift: 1.5
        // becomes 384.
        points.emplace_back(static_cast<int>(std::lround((p.x - x0) * (1 << kShift))),
                            static_cast<int>(std::lround((p.y - y0) * (1 << kShift))));
    }
    cv::fillConvexPoly(mask, points, cv::Scalar(255), cv::LINE_8, kShift);
    // Shares the frame's memory, so the masked copy lands in the frame and pixels outside the
    // outline keep what was drawn before.
    cv::Mat target = View(frame)(roi);
    warped.copyTo(target, mask);
    return true;
}

void FrameComposer::ApplyLight(Image& frame, const FrameLight& light) {
    const int w = frame.Width(), h = frame.Height();
    if (frame.Empty()) return;
    const std::size_t values = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
    // Ambient is not compared because it is added in the last step and is not part of the map.
    if (gainMap.size() != values || gainLight.gain != light.gain || gainLight.gradient.x != light.gradient.x ||
        gainLight.gradient.y != light.gradient.y) {
        gainMap.resize(values);
        for (int y = 0; y < h; ++y) {
            const double rowGain = light.gradient.y * ((y + 0.5) / h - 0.5);
            for (int x = 0; x < w; ++x) {
                // With gain 1 and gradient.x 0.2 the gain runs from about 0.9 at the left edge to
                // 1.1 at the right.
                const float g = static_cast<float>(light.gain * (1 + light.gradient.x * ((x + 0.5) / w - 0.5) + rowGain));
                float* at = gainMap.data() + (static_cast<std::size_t>(y) * w + x) * 3;
                at[0] = at[1] = at[2] = std::max(g, 0.0f);
            }
        }
        gainLight = light;
    }
    // The per-pixel arithmetic in OpenCV's vectorised loops: a frame is a million values.
    cv::Mat view = View(frame);
    cv::Mat gains(h, w, CV_32FC3, gainMap.data());
    cv::Mat lit;
    // Floats hold the product, so rounding and cutting to 0..255 happen once, after ambient is
    // added.
    view.convertTo(lit, CV_32FC3);
    cv::multiply(lit, gains, lit);
    lit.convertTo(view, CV_8UC3, 1.0, light.ambient);  // rounds and saturates
}

void FrameComposer::Blur(Image& frame, float sigma) {
    // Written as a negation so that a NaN sigma is turned away too.
    if (!(sigma > 0) || frame.Empty()) return;
    cv::Mat view = View(frame);
    // A zero kernel size makes OpenCV derive it from sigma.
    cv::GaussianBlur(view, view, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT);
}

void FrameComposer::AddNoise(Image& frame, float sigma, std::uint64_t seed) {
    if (!(sigma > 0) || frame.Empty()) return;
    // OpenCV's generator is seeded by the frame, so the same seed gives the same bytes.
    cv::RNG rng(SplitMix(seed));
    // Seen as three times as many single-channel columns, so each channel gets its own noise.
    cv::Mat view(frame.Height(), frame.Width() * 3, CV_8UC1, frame.Pixels().data());
    // Signed, since noise goes both ways; the add below saturates, so 250 + 10 gives 255.
    cv::Mat noise(view.rows, view.cols, CV_16SC1);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, static_cast<double>(sigma));
    cv::add(view, noise, view, cv::noArray(), CV_8UC1);
}

std::string FrameComposer::JpegRoundTrip(Image& frame, int quality) {
    if (quality < 1 || quality > 100) return "JPEG quality must be 1..100";
    const std::vector<uint8_t> encoded = ImageCodec::EncodeJpeg(frame, quality);
    if (encoded.empty()) return "the frame could not be encoded as JPEG";
    DecodedImage decoded = ImageCodec::Decode(encoded, PixelFormat::Rgb24);
    if (!decoded.image) return "the frame's JPEG could not be decoded: " + decoded.error;
    // The frame is replaced only once both steps have succeeded, so an error leaves the old
    // picture in place.
    frame = std::move(*decoded.image);
    return {};
}

// The order matters: blurring after the noise would smooth the noise away. Only the JPEG step can
// return an error.
std::string FrameComposer::ApplyLens(Image& frame, const FrameLens& lens, std::uint64_t noiseSeed) {
    Blur(frame, lens.blur);
    AddNoise(frame, lens.noise, noiseSeed);
    return lens.jpegQuality > 0 ? JpegRoundTrip(frame, lens.jpegQuality) : std::string();
}

}  // namespace eng
