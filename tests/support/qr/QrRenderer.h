#pragma once
// Renders test frames with printed QR codes: each code on its paper (a quiet zone of 4 modules and
// a margin) over a cluttered background with finder-like distractors, supersampled the way the
// GPU's downscale smooths the camera image, then degraded (gamma, uneven light, glare, blur,
// motion blur, noise).
//
//     QrRenderer r(500, 500);
//     r.Add(QrSymbol::Encode("A12", 2), std::make_shared<QrFlatPlacement>(
//                                       QrFlatPlacement::Upright(25, {100, 120}, 8)));
//     eng::Image grey = r.RenderGrey({.noiseSigma = 4});
//     eng::Image frame = QrRenderer::TrackerFrame(grey);   // as the tracker reads it back
//
// TrackerFrame delivers RGB bottom row first with the signal in red only: green is its inverse
// and blue a ramp unrelated to the code, so reading luminance instead of red, or forgetting the row flip,
// fails.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/image/Image.h"
#include "tests/support/qr/QrPlacement.h"
#include "tests/support/qr/QrSymbol.h"

namespace test {

struct QrRenderOptions {
    int supersample = 3;        // per axis
    double ink = 25;            // printed dark
    double paper = 230;         // printed light
    int quietZone = 4;          // modules
    double margin = 2;          // paper beyond the quiet zone, modules
    bool distractors = true;    // background blocks and finder-like squares
    double gamma = 1;           // applied to value / 255
    double gradient = 0;        // light falls off by this fraction from left to right
    double glare = 0;           // brightness added at the centre of a soft spot
    double blurSigma = 0;       // Gaussian, pixels
    int motionBlur = 0;         // horizontal box length, pixels
    double noiseSigma = 0;      // Gaussian, grey levels
    uint32_t seed = 1;
};

class QrRenderer {
public:
    QrRenderer(int width, int height);

    // mirrored: the code is printed mirrored left to right. inverted: light modules on dark paper.
    int Add(QrSymbol symbol, std::shared_ptr<const QrPlacement> placement, bool mirrored = false,
            bool inverted = false);

    // Top row first.
    eng::Image RenderGrey(const QrRenderOptions& options = {}) const;
    static eng::Image TrackerFrame(const eng::Image& grey);

    int Width() const { return width; }
    int Height() const { return height; }
    const QrSymbol& Symbol(int code) const { return codes.at(static_cast<std::size_t>(code)).symbol; }
    const QrPlacement& Placement(int code) const { return *codes.at(static_cast<std::size_t>(code)).placement; }
    // The image point (continuous, as in QrPlacement) of a point in the code's module coordinates.
    eng::QrPoint ToImage(int code, double col, double row) const {
        return Placement(code).ToImage({col, row});
    }
    // The same for a point of the code's own grid, wherever mirroring printed it.
    eng::QrPoint CodeToImage(int code, double col, double row) const;

private:
    struct Code {
        QrSymbol symbol;
        std::shared_ptr<const QrPlacement> placement;
        bool mirrored = false;
        bool inverted = false;
        mutable eng::QrPoint boxMin, boxMax;  // the paper's bounds in the image, set per render
    };

    std::optional<double> ShadeCode(double x, double y, const QrRenderOptions& options) const;
    double Background(double x, double y, const QrRenderOptions& options) const;

    int width;
    int height;
    std::vector<Code> codes;
    struct Block {
        double x0, y0, x1, y1, value;
    };
    mutable std::vector<Block> blocks;  // the background's clutter, made from the seed in RenderGrey
};

}  // namespace test
