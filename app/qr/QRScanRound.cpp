/*
 * Carries a scan from screen area to decoded report in steps that must run in order. Reduce picks
 * the scale, Snapshot pairs that geometry with the latest camera frame, Run renders and decodes,
 * and ToScreen maps found points back with the same geometry. The round holds all that Run needs,
 * so the worker does not touch the camera or the screen. Snapshot leaves tryInverted, keepImage
 * and decoder at their defaults; a caller sets them before Run.
 */
#include "app/qr/QRScanRound.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/core/Platform.h"
#include "engine/image/Image.h"
#include "engine/render/Camera.h"
#include "engine/xr/ARCameraManager.h"
#include "engine/xr/CameraImageRenderer.h"

namespace QRHarbor {

std::optional<QRScanGeometry> QRScanRound::Reduce(AABB area, int screenW, int screenH, float maxScanResolution,
                                                  std::string& problem) {
    if (!(std::isfinite(maxScanResolution) && maxScanResolution > 0)) {
        problem = fmt::format("maxScanResolution must be above 0, not {}", maxScanResolution);
        return std::nullopt;
    }
    if (screenW <= 0 || screenH <= 0) {
        problem = fmt::format("the screen has no pixels ({} x {})", screenW, screenH);
        return std::nullopt;
    }
    QRScanGeometry g;
    // The product is formed in double so that a large area cannot overflow an int. For 1000 x 1000
    // pixels and a limit of 250000 the factor is sqrt(4) = 2; for 400 x 400 the root is 0.8 and
    // the factor stays 1, so an area is never enlarged.
    const double pixels = static_cast<double>(area.w()) * area.h();
    g.factor = static_cast<float>(std::max(std::sqrt(std::max(pixels, 0.0) / maxScanResolution), 1.0));
    g.box = area / g.factor;
    // The area is recomputed from the box so that both describe the same pixels after rounding;
    // ToScreen relies on this.
    g.area = g.box * g.factor;
    if (g.box.y2 <= 0 || g.box.w() <= 0 || g.box.h() <= 0) {
        problem = "the scanned part of the screen is empty";
        return std::nullopt;
    }
    // Uses the ratio of the rounded edges rather than factor, so the render target's scale fits
    // the box. The check above keeps the divisor over 0.
    const float r = static_cast<float>(g.area.y2) / static_cast<float>(g.box.y2);
    g.targetWidth = static_cast<int>(static_cast<float>(screenW) / r);
    g.targetHeight = static_cast<int>(static_cast<float>(screenH) / r);
    return g;
}

// Scales up and flips y. With factor 2 and an area at (100, 200) of height 600, image point (10,
// 20) lands at (120, 200 + 600 - 40) = (120, 760).
eng::Vector2 QRScanRound::ToScreen(const QRScanGeometry& g, Point image) {
    const double f = g.factor;
    return eng::Vector2{static_cast<float>(image.x * f + g.area.x),
                        static_cast<float>(g.area.y + g.area.h() - image.y * f)};
}

std::optional<QRScanRound> QRScanRound::Snapshot(const eng::Camera* camera, const QRScanGeometry& geometry) {
    auto* manager = camera ? camera->GetComponent<eng::ARCameraManager>() : nullptr;
    if (!manager || !manager->LatestFrame()) return std::nullopt;
    const eng::CameraFrame& frame = *manager->LatestFrame();
    // Intrinsics are in pixels of one image size, so a frame whose image has another size would
    // give a wrong lens.
    if (!frame.image || frame.image->Empty() || !frame.intrinsics.Valid() ||
        frame.image->Width() != frame.intrinsics.width || frame.image->Height() != frame.intrinsics.height)
        return std::nullopt;
    const int screenW = eng::Platform::ScreenWidth(), screenH = eng::Platform::ScreenHeight();
    QRScanRound round;
    round.geometry = geometry;
    // Shares ownership, which keeps the pixels alive until the worker is done with them.
    round.image = frame.image;
    round.mapping = eng::CameraImageMapping::AspectFill(screenW, screenH, frame.image->Width(), frame.image->Height());
    const eng::ScreenLens lens = round.mapping.Lens(frame.intrinsics);
    round.camera.pose = Pose{frame.pose.position, frame.pose.rotation};
    round.camera.width = screenW;
    round.camera.height = screenH;
    round.camera.fx = lens.fx;
    round.camera.fy = lens.fy;
    round.camera.cx = lens.cx;
    round.camera.cy = lens.cy;
    return round;
}

QRScanRound::Output QRScanRound::Run(QRScanRound round, std::stop_token) {
    Output out;
    const auto& g = round.geometry;
    auto image = std::make_shared<eng::Image>(eng::CameraImageRenderer::RenderScreenBox(
        *round.image, round.mapping, g.targetWidth, g.targetHeight, g.box.x, g.box.y, g.box.w(), g.box.h()));
    out.report = round.decoder ? round.decoder(*image, round.tryInverted)
                               : QRScanner::ScanDetailed(image->Empty() ? nullptr : image->Pixels().data(),
                                                         image->Width(), image->Height(), round.tryInverted);
    // Moved only after decoding, which still reads the image.
    if (round.keepImage) out.scanned = std::move(image);
    return out;
}

}  // namespace QRHarbor
