#include "tests/support/qr/QrCameraView.h"

#include <stdexcept>

namespace test {

using eng::Quaternion;
using eng::Vector3;

QrCameraView QrCameraView::Facing(const QRHarbor::PinholeCamera& camera, float distance, float width,
                                  int dimension) {
    QrCameraView view;
    view.camera = camera;
    const auto& eye = camera.pose;
    view.code.position = eye.position + eye.rotation * Vector3(0, 0, distance);
    // Upright and facing the camera: the printed top toward the camera's up, the face toward it.
    view.code.rotation = eye.rotation * Quaternion::LookRotation(Vector3::Up, Vector3::Back);
    view.width = width;
    view.dimension = dimension;
    return view;
}

QrCameraView QrCameraView::Tilted(float pitchDegrees, float rollDegrees) const {
    QrCameraView view = *this;
    // In the code's own frame: +z is the printed top, +y out of the face, +x the printed right.
    // Turning the top away from the viewer is a turn about the right axis.
    view.code.rotation = code.rotation * Quaternion::AngleAxis(rollDegrees, Vector3::Up) *
                         Quaternion::AngleAxis(pitchDegrees, Vector3::Right);
    return view;
}

QrCameraView QrCameraView::Moved(Vector3 offset) const {
    QrCameraView view = *this;
    view.code.position += offset;
    return view;
}

Vector3 QrCameraView::ModuleToWorld(double col, double row) const {
    const double d = dimension;
    const auto right = static_cast<float>((col / d - 0.5) * width);
    const auto up = static_cast<float>((0.5 - row / d) * width);
    return code.position + code.Right() * right + code.Forward() * up;
}

eng::Vector2 QrCameraView::ModuleToScreen(double col, double row) const {
    const auto screen = camera.WorldToScreenPoint(ModuleToWorld(col, row));
    if (!screen) throw std::runtime_error("QrCameraView: a code corner lies behind the camera");
    return *screen;
}

eng::QrPoint QrCameraView::ModuleToImage(double col, double row) const {
    const auto s = ModuleToScreen(col, row);
    return {s.x, camera.height - static_cast<double>(s.y)};
}

std::shared_ptr<QrFlatPlacement> QrCameraView::Placement() const {
    // A plane seen by a pinhole camera is a projective map of the image.
    const double d = dimension;
    return std::make_shared<QrFlatPlacement>(dimension, ModuleToImage(0, 0), ModuleToImage(d, 0),
                                             ModuleToImage(d, d), ModuleToImage(0, d));
}

}  // namespace test
