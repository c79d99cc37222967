#pragma once
// An AR camera feed that films printed QR codes hung in the world: each frame is rendered with
// QrRenderer from the camera's pose at that time, so a tracker reads real pixels (supersampled,
// optionally blurred and noisy). Frames are Rgb24, top row first, with the signal in red and its
// inverse in green, so reading luminance instead of red fails.
//
//     auto feed = std::make_shared<test::QrCameraFeed>(eng::CameraIntrinsics::FromVerticalFov(720, 1280, 60));
//     feed->Hang(test::QrSymbol::Encode("A12", 2), test::QrCameraFeed::Facing(eye, 0.5f), 0.1f);
//     feed->poseAt = [](double t) { return eye; };
//
// Rendering is slow, so the last few frames are kept by camera pose: a camera that stands still
// costs one render. Change `posters` through Hang/Remove (or call Changed()) so the cache knows.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "app/qr/PinholeCamera.h"
#include "engine/xr/CameraFeed.h"
#include "tests/support/qr/QrRenderer.h"
#include "tests/support/qr/QrSymbol.h"

namespace test {

struct QrPoster {
    QrSymbol symbol;
    QRHarbor::Pose pose;  // the code's centre: forward to the printed top, up out of the face
    float width = 0.1f;   // metres, the module grid without the quiet zone
    bool hidden = false;
};

class QrCameraFeed final : public eng::CameraFeed {
public:
    static constexpr double kFrameRate = 64;

    explicit QrCameraFeed(eng::CameraIntrinsics intrinsics);

    std::function<eng::Pose(double)> poseAt = [](double) { return eng::Pose::Identity(); };
    QrRenderOptions options{.supersample = 2, .blurSigma = 0.6, .noiseSigma = 2};

    // Returns the poster's index.
    int Hang(QrSymbol symbol, QRHarbor::Pose pose, float width);
    void SetHidden(int poster, bool hidden);
    const std::vector<QrPoster>& Posters() const { return posters; }
    // The posters or options changed: frames are rendered anew.
    void Changed() { ++revision; }

    // The pose of a code facing a camera at `eye`, `distance` in front of it, shifted in the
    // camera's own x and y, upright as seen from it.
    static QRHarbor::Pose Facing(const eng::Pose& eye, float distance, float dx = 0, float dy = 0);
    // The image pinhole of the intrinsics (origin bottom left, continuous pixels) at a pose.
    QRHarbor::PinholeCamera ImageCamera(const eng::Pose& pose) const;

    int Renders() const { return renders; }

    eng::CameraIntrinsics Intrinsics() const override { return intrinsics; }
    double Duration() const override;
    std::optional<eng::CameraFrame> FrameAt(double time, std::string& error) override;

private:
    std::shared_ptr<const eng::Image> Render(const eng::Pose& pose);

    eng::CameraIntrinsics intrinsics;
    std::vector<QrPoster> posters;
    std::uint64_t revision = 0;
    int renders = 0;
    struct Cached {
        eng::Pose pose;
        std::uint64_t revision = 0;
        std::shared_ptr<const eng::Image> image;
    };
    std::list<Cached> cache;  // most recent first
};

}  // namespace test
