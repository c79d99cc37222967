/*
 * Turns a time into a camera frame: FrameAt asks poseAt for the pose, and Render paints the
 * visible posters through the pinhole that ImageCamera derives from the intrinsics. Finished
 * images wait in a short list, and one is reused only while both its pose and the poster revision
 * match. Whatever alters posters must therefore bump the revision, as Hang and SetHidden do.
 */
#include "tests/support/qr/QrCameraFeed.h"

#include <cmath>
#include <limits>

#include "tests/support/qr/QrCameraView.h"

namespace test {

using eng::Quaternion;
using eng::Vector3;

QrCameraFeed::QrCameraFeed(eng::CameraIntrinsics intrinsicsIn) : intrinsics(intrinsicsIn) {}

int QrCameraFeed::Hang(QrSymbol symbol, QRHarbor::Pose pose, float width) {
    posters.push_back({std::move(symbol), pose, width, false});
    Changed();
    return static_cast<int>(posters.size()) - 1;
}

void QrCameraFeed::SetHidden(int poster, bool hidden) {
    // A negative index becomes a huge one in the cast, so at() throws for it as for one past the
    // end.
    posters.at(static_cast<std::size_t>(poster)).hidden = hidden;
    Changed();
}

QRHarbor::Pose QrCameraFeed::Facing(const eng::Pose& eye, float distance, float dx, float dy) {
    QRHarbor::Pose code;
    code.position = eye.position + eye.rotation * Vector3(dx, dy, distance);
    code.rotation = eye.rotation * Quaternion::LookRotation(Vector3::Up, Vector3::Back);
    return code;
}

QRHarbor::PinholeCamera QrCameraFeed::ImageCamera(const eng::Pose& pose) const {
    // Intrinsics put a pixel's centre at whole numbers, top row first; the pinhole's pixels are
    // continuous from the bottom left edge.
    QRHarbor::PinholeCamera camera;
    camera.pose = QRHarbor::Pose{pose.position, pose.rotation};
    camera.width = intrinsics.width;
    camera.height = intrinsics.height;
    camera.fx = intrinsics.fx;
    camera.fy = intrinsics.fy;
    camera.cx = intrinsics.cx + 0.5f;
    // Measures the centre from the bottom edge instead of the top: height 480 with cy 199.5 gives
    // 480 - 200 = 280.
    camera.cy = static_cast<float>(intrinsics.height) - (intrinsics.cy + 0.5f);
    return camera;
}

double QrCameraFeed::Duration() const { return std::numeric_limits<double>::infinity(); }

std::shared_ptr<const eng::Image> QrCameraFeed::Render(const eng::Pose& pose) {
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->revision == revision && it->pose == pose) {
            // Moves the hit to the front without copying, which keeps the eviction below on the
            // least recently used image.
            cache.splice(cache.begin(), cache, it);
            return cache.front().image;
        }
    const auto camera = ImageCamera(pose);
    QrRenderer renderer(intrinsics.width, intrinsics.height);
    for (const auto& poster : posters) {
        if (poster.hidden) continue;
        QrCameraView view;
        view.camera = camera;
        view.code = poster.pose;
        view.width = poster.width;
        view.dimension = poster.symbol.Dimension();
        // Only codes wholly in front of the camera, with their paper, are drawn.
        const double edge = options.quietZone + options.margin, d = view.dimension;
        bool inFront = true;
        // Tests the four outer corners of the paper, not of the grid; one corner nearer than 5 cm
        // in depth drops the whole poster.
        for (double c : {-edge, d + edge})
            for (double r : {-edge, d + edge}) {
                const Vector3 local = Quaternion::Inverse(camera.pose.rotation) * (view.ModuleToWorld(c, r) - camera.pose.position);
                inFront = inFront && local.z > 0.05f;
            }
        if (!inFront) continue;
        renderer.Add(poster.symbol, view.Placement());
    }
    const eng::Image grey = renderer.RenderGrey(options);
    auto rgb = std::make_shared<eng::Image>(grey.Width(), grey.Height(), eng::PixelFormat::Rgb24);
    for (int y = 0; y < grey.Height(); ++y) {
        const uint8_t* in = grey.Row(y);
        uint8_t* out = rgb->Row(y);
        for (int x = 0; x < grey.Width(); ++x) {
            out[3 * x] = in[x];
            out[3 * x + 1] = static_cast<uint8_t>(255 - in[x]);
            // A diagonal ramp that wraps at 256 and holds nothing of the code: x = 250, y = 3
            // gives 259, stored as 3.
            out[3 * x + 2] = static_cast<uint8_t>((x + 3 * y) & 0xff);
        }
    }
    ++renders;
    cache.push_front({pose, revision, rgb});
    if (cache.size() > 4) cache.pop_back();
    return rgb;
}

std::optional<eng::CameraFrame> QrCameraFeed::FrameAt(double time, std::string& error) {
    error.clear();
    eng::CameraFrame frame;
    // Rounds to the nearest frame number: 0.5 s at 64 frames a second is frame 32.
    frame.index = static_cast<std::uint64_t>(std::llround(time * kFrameRate));
    frame.time = time;
    frame.pose = poseAt(time);
    frame.intrinsics = intrinsics;
    frame.image = Render(frame.pose);
    return frame;
}

}  // namespace test
