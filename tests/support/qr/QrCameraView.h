#pragma once
// A printed code on a plane at a known pose in front of a pinhole camera: where its modules land in
// the camera image, and the placement that renders it there. The code's pose has its forward axis
// toward the printed top edge, its up axis out of the printed face and its right axis toward the
// printed right edge; `position` is the code's centre.
//
//     auto view = QrCameraView::Facing(camera, 0.5f, 0.1f, symbol.Dimension()).Tilted(30, 0);
//     renderer.Add(symbol, view.Placement());
//
// Image points are continuous, top row first (y down): the screen's y flipped. `code` is the pose
// of the flat code; a bent one bows away from it.

#include <memory>

#include "app/qr/PinholeCamera.h"
#include "tests/support/qr/QrPlacement.h"

namespace test {

struct QrCameraView {
    QRHarbor::PinholeCamera camera;
    QRHarbor::Pose code;  // world pose of the code's centre
    float width = 0.1f;   // metres, the grid's side without the quiet zone
    int dimension = 21;
    // A phone's faults: radial lens distortion (normalised image points scaled by 1 + k1 r^2) and a
    // sheet bowed along its rows (the printed left and right edges stand off its centre line by
    // `bendM` toward the viewer, a parabola across the code).
    float k1 = 0;
    float bendM = 0;

    // The code on the camera's axis at `distance`, facing it upright.
    static QrCameraView Facing(const QRHarbor::PinholeCamera& camera, float distance, float width, int dimension);
    // Turned about its own right axis (top edge away from the camera for positive angles), then
    // rolled about its face normal, both in degrees.
    QrCameraView Tilted(float pitchDegrees, float rollDegrees) const;
    // Moved by a world offset.
    QrCameraView Moved(eng::Vector3 offset) const;
    QrCameraView Distorted(float k1, float bendM) const;

    // Printed module coordinates: column right, row down, (0, 0) the grid's top-left corner.
    eng::Vector3 ModuleToWorld(double col, double row) const;
    eng::Vector2 ModuleToScreen(double col, double row) const;  // bottom-left origin
    eng::QrPoint ModuleToImage(double col, double row) const;   // top-left origin
    // A flat map without distortion or bend; a map through them otherwise.
    std::shared_ptr<QrPlacement> Placement() const;
};

}  // namespace test
