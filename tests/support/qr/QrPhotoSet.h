#pragma once
// A seeded set of photos of printed codes as phones take them, for the scan's and the pose's
// tests and benchmarks: small codes, uneven light and glare, blur and motion blur, strong
// perspective, JPEG at low quality, lens distortion, slightly bent sheets, and mixtures of these.
// Every code is `codeWidth` wide and the camera has the vertical field of view `fovDegrees`, so
// one `guide scan --fov F --code-width W` line reads the whole set.
//
//     for (const auto& photo : test::MakeQrPhotoSet({.count = 48, .seed = 7})) scan(photo.grey);

#include <cstdint>
#include <string>
#include <vector>

#include "engine/image/Image.h"
#include "tests/support/qr/QrCameraView.h"

namespace test {

struct QrPhotoSetOptions {
    int width = 640;
    int height = 480;
    float fovDegrees = 60;
    float codeWidth = 0.1f;  // metres, the module grid
    int count = 48;
    uint32_t seed = 1;
};

struct QrPhoto {
    std::string kind;   // "small", "uneven light", "blur", "perspective", "jpeg", "lens", "bent", "mixed"
    std::string text;
    int version = 0;
    QrCameraView view;  // the camera at the origin; the code's pose, lens and bend
    eng::Image grey;    // top row first
    int jpegQuality = 0;  // 0: not compressed
};

// The kinds take turns, so any count of at least 8 holds each of them.
std::vector<QrPhoto> MakeQrPhotoSet(const QrPhotoSetOptions& options);

}  // namespace test
