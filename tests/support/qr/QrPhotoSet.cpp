/*
 * Builds each photo in one pass: draw a symbol and the faults of its kind, derive the distance
 * that gives the wanted module size, place the code, render it and perhaps pass it through JPEG.
 * One generator runs through the whole loop, so a draw added or removed changes everything drawn
 * after it. The view stored with a photo is the one it was rendered from, which lets a test
 * compare a found pose with the true one.
 */
#include "tests/support/qr/QrPhotoSet.h"

#include <array>
#include <cmath>
#include <random>

#include "engine/image/ImageCodec.h"
#include "tests/support/qr/QrRenderer.h"

namespace test {

namespace {

constexpr std::array<const char*, 8> kKinds = {"small", "uneven light", "blur", "perspective",
                                               "jpeg",  "lens",         "bent", "mixed"};

}  // namespace

std::vector<QrPhoto> MakeQrPhotoSet(const QrPhotoSetOptions& options) {
    std::mt19937 rng(options.seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const auto camera = QRHarbor::PinholeCamera::FromVerticalFov(options.fovDegrees, options.width, options.height,
                                                                 QRHarbor::Pose::Identity());
    // The distance at which a code shows `modulePixels` pixels a module, face on.
    auto distanceFor = [&](int dimension, double modulePixels) {
        // From pixels = fy * width / distance: fy 400, a 0.1 m code of 25 modules and 4 pixels a
        // module give 400 * 0.1 / 100 = 0.4 m.
        return static_cast<float>(camera.fy * options.codeWidth / (dimension * modulePixels));
    };
    std::vector<QrPhoto> set;
    for (int i = 0; i < options.count; ++i) {
        QrPhoto photo;
        photo.kind = kKinds[static_cast<std::size_t>(i) % kKinds.size()];
        // Draws 1 to 5, a lower bound only: the symbol is encoded again when its first version is
        // below this, and a larger first version stays.
        const int version = 1 + static_cast<int>(rng() % 5);
        const char level = "LMQH"[rng() % 4];
        photo.text = "https://museum.example/qr/" + std::to_string(1000 + i);
        QrSymbol symbol = QrSymbol::Encode(photo.text, 0, level);
        if (symbol.Version() < version) symbol = QrSymbol::Encode(photo.text, version, level);
        photo.version = symbol.Version();
        const int d = symbol.Dimension();

        QrRenderOptions render;
        render.seed = static_cast<uint32_t>(rng());
        // These draws happen for each kind; the branches below replace just the values their fault
        // needs, so a "small" code still has noise, blur and tilt.
        render.noiseSigma = uniform(1.5, 4);
        render.blurSigma = uniform(0.4, 0.8);
        double modulePixels = uniform(3.5, 6.5), pitch = uniform(-35, 35), roll = uniform(-180, 180);
        float k1 = 0, bend = 0;
        double side = 0.25;  // how far off the axis the code may sit, as a share of the view
        const std::string kind = photo.kind;
        if (kind == "small") {
            modulePixels = uniform(2.2, 3.2);
        } else if (kind == "uneven light") {
            render.gradient = uniform(0.5, 0.8);
            render.glare = uniform(50, 110);
            render.gamma = uniform(1.2, 1.8);
            render.paper = uniform(150, 230);
        } else if (kind == "blur") {
            // One of two blurs, never both at full strength: a wide Gaussian, or a streak of 3 to
            // 6 pixels on top of the mild Gaussian drawn above.
            if (rng() % 2) render.blurSigma = uniform(1.2, 2.0);
            else render.motionBlur = 3 + static_cast<int>(rng() % 4);
            modulePixels = uniform(4.5, 7);
        } else if (kind == "perspective") {
            // Steep either way, since the sign is drawn apart from the angle; the larger modules
            // make up for the foreshortening.
            pitch = (rng() % 2 ? 1 : -1) * uniform(50, 62);
            modulePixels = uniform(5, 8);
        } else if (kind == "jpeg") {
            photo.jpegQuality = 8 + static_cast<int>(rng() % 18);
        } else if (kind == "lens") {
            k1 = static_cast<float>((rng() % 2 ? 1 : -1) * uniform(0.12, 0.25));
            side = 0.4;
        } else if (kind == "bent") {
            bend = static_cast<float>(uniform(0.03, 0.08) * options.codeWidth);
            modulePixels = uniform(4.5, 7);
        } else {  // mixed
            k1 = static_cast<float>(uniform(-0.15, 0.15));
            bend = static_cast<float>(uniform(0, 0.04) * options.codeWidth);
            render.gradient = uniform(0, 0.5);
            render.blurSigma = uniform(0.6, 1.2);
            render.noiseSigma = uniform(3, 6);
            pitch = uniform(-50, 50);
            photo.jpegQuality = 30 + static_cast<int>(rng() % 40);
        }
        const float z = distanceFor(d, modulePixels);
        // Half the view's width and height at the code's distance.
        const double halfX = options.width / 2.0 / camera.fx * z, halfY = options.height / 2.0 / camera.fy * z;
        // The camera has the identity pose, so world x and y are its own axes, and z = 0 keeps the
        // code's centre at the computed depth. With halfX 0.32 m and side 0.25 the centre lies
        // within 0.08 m of the axis.
        const eng::Vector3 offset{static_cast<float>(uniform(-side, side) * halfX),
                                  static_cast<float>(uniform(-side, side) * halfY), 0};
        photo.view = QrCameraView::Facing(camera, z, options.codeWidth, d)
                         .Tilted(static_cast<float>(pitch), static_cast<float>(roll))
                         .Moved(offset)
                         .Distorted(k1, bend);
        QrRenderer renderer(options.width, options.height);
        renderer.Add(symbol, photo.view.Placement());
        photo.grey = renderer.RenderGrey(render);
        // Encoding and decoding again puts the compression's artefacts into the pixels, after
        // noise and blur as in a phone.
        if (photo.jpegQuality > 0) {
            auto decoded = eng::ImageCodec::Decode(eng::ImageCodec::EncodeJpeg(photo.grey, photo.jpegQuality),
                                                   eng::PixelFormat::Grey8);
            if (decoded.image) photo.grey = std::move(*decoded.image);
        }
        set.push_back(std::move(photo));
    }
    return set;
}

}  // namespace test
