#pragma once
// One scan round of a QR tracker, the part both trackers share: where on the screen it looks and at
// what reduction (QRScanGeometry), the snapshot it takes of the AR camera on the main thread (the
// frame's image, how the screen shows it, the camera's pose and lens in screen pixels), and the work
// it does on the worker thread: the camera image of the scanned part of the screen rendered at
// reduced resolution (Rgb24, bottom row first), then decoded and located.
//
//     auto geometry = QRScanRound::Reduce(area, screenW, screenH, 250000, problem);
//     auto round = QRScanRound::Snapshot(camera, *geometry);       // main thread
//     QRScanRound::Output out = QRScanRound::Run(*round, {});      // worker thread
//     eng::Vector2 screen = QRScanRound::ToScreen(round->geometry, sample.image);

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "app/qr/AABB.h"
#include "app/qr/PinholeCamera.h"
#include "app/qr/QRScanner.h"
#include "engine/xr/CameraImageMapping.h"

namespace eng {
class Camera;
class Image;
}  // namespace eng

namespace QRHarbor {

// The scanned part of the screen for one round: `area` in screen pixels (origin bottom left),
// `box` the same part in pixels of the reduced image (area / factor), and the render target the
// screen is drawn into (the screen's size divided by area.y2 / box.y2).
struct QRScanGeometry {
    AABB area;
    AABB box;
    float factor = 1;  // screen pixels per pixel of the decoder's image
    int targetWidth = 0;
    int targetHeight = 0;
};

struct QRScanRound {
    using Decoder = std::function<QRScanReport(const eng::Image& image, bool tryInverted)>;

    PinholeCamera camera;  // the AR camera of the frame: its pose, the screen's lens
    QRScanGeometry geometry;
    std::shared_ptr<const eng::Image> image;  // the frame's camera image, never written
    eng::CameraImageMapping mapping;
    bool tryInverted = false;
    bool keepImage = false;  // hand the decoder's image back (debug)
    Decoder decoder;         // QRScanner::ScanDetailed when unset

    struct Output {
        QRScanReport report;
        std::shared_ptr<const eng::Image> scanned;  // with keepImage
    };

    // `area` reduced so that the decoder gets at most `maxScanResolution` pixels: factor =
    // max(sqrt(w h / maxScanResolution), 1), box = area / factor, area = box * factor (truncated).
    // Nothing (and why) for a resolution that is not above 0, an empty screen or an empty box.
    static std::optional<QRScanGeometry> Reduce(AABB area, int screenW, int screenH, float maxScanResolution,
                                                std::string& problem);
    // Where a pixel of the decoder's image (origin top left) lies on the screen (origin bottom left).
    static eng::Vector2 ToScreen(const QRScanGeometry& geometry, Point image);
    // The AR camera's latest frame (its ARCameraManager's) as the platform's screen shows it; nothing
    // without a camera, a frame or a valid image.
    static std::optional<QRScanRound> Snapshot(const eng::Camera* camera, const QRScanGeometry& geometry);
    // On the worker thread.
    static Output Run(QRScanRound round, std::stop_token stop);
};

}  // namespace QRHarbor
