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

QrCameraView QrCameraView::Distorted(float k1In, float bendIn) const {
    QrCameraView view = *this;
    view.k1 = k1In;
    view.bendM = bendIn;
    return view;
}

Vector3 QrCameraView::ModuleToWorld(double col, double row) const {
    const double d = dimension;
    const auto right = static_cast<float>((col / d - 0.5) * width);
    const auto up = static_cast<float>((0.5 - row / d) * width);
    const double across = 2 * col / d - 1;
    const auto bow = static_cast<float>(bendM * across * across);
    return code.position + code.Right() * right + code.Forward() * up + code.Up() * bow;
}

eng::Vector2 QrCameraView::ModuleToScreen(double col, double row) const {
    const Vector3 world = ModuleToWorld(col, row);
    if (k1 == 0) {
        const auto screen = camera.WorldToScreenPoint(world);
        if (!screen) throw std::runtime_error("QrCameraView: a code corner lies behind the camera");
        return *screen;
    }
    const Vector3 local = Quaternion::Inverse(camera.pose.rotation) * (world - camera.pose.position);
    if (!(local.z > 1e-6f)) throw std::runtime_error("QrCameraView: a code corner lies behind the camera");
    const double x = local.x / local.z, y = local.y / local.z, f = 1 + k1 * (x * x + y * y);
    return {static_cast<float>(camera.cx + camera.fx * x * f), static_cast<float>(camera.cy + camera.fy * y * f)};
}

eng::QrPoint QrCameraView::ModuleToImage(double col, double row) const {
    const auto s = ModuleToScreen(col, row);
    return {s.x, camera.height - static_cast<double>(s.y)};
}

std::shared_ptr<QrPlacement> QrCameraView::Placement() const {
    // A plane seen by a pinhole camera is a projective map of the image.
    const double d = dimension;
    auto flat = std::make_shared<QrFlatPlacement>(dimension, ModuleToImage(0, 0), ModuleToImage(d, 0),
                                                  ModuleToImage(d, d), ModuleToImage(0, d));
    if (k1 == 0 && bendM == 0) return flat;
    // The map in plain arithmetic on the code's axes in the camera's frame: a renderer evaluates
    // it millions of times a frame.
    struct Map {
        double o[3], right[3], up[3], out[3];
        double k1, bend, fx, fy, cx, cy, height, d, width;
        eng::QrPoint operator()(eng::QrPoint m) const {
            const double r = (m.x / d - 0.5) * width, u = (0.5 - m.y / d) * width;
            const double across = 2 * m.x / d - 1, bow = bend * across * across;
            double p[3];
            for (int i = 0; i < 3; ++i) p[i] = o[i] + right[i] * r + up[i] * u + out[i] * bow;
            const double x = p[0] / p[2], y = p[1] / p[2], f = 1 + k1 * (x * x + y * y);
            return {cx + fx * x * f, height - (cy + fy * y * f)};
        }
    };
    const Quaternion toCamera = Quaternion::Inverse(camera.pose.rotation);
    auto local = [&](Vector3 v, double* outArray) {
        outArray[0] = v.x, outArray[1] = v.y, outArray[2] = v.z;
    };
    Map map{};
    local(toCamera * (code.position - camera.pose.position), map.o);
    local(toCamera * code.Right(), map.right);
    local(toCamera * code.Forward(), map.up);
    local(toCamera * code.Up(), map.out);
    map.k1 = k1, map.bend = bendM, map.fx = camera.fx, map.fy = camera.fy, map.cx = camera.cx, map.cy = camera.cy;
    map.height = camera.height, map.d = d, map.width = width;
    return std::make_shared<QrMappedPlacement>(map, std::move(flat));
}

}  // namespace test
