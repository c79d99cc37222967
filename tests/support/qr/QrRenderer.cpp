/*
 * Paints codes into a grey frame by working backwards: each pixel takes sub-samples, asks the
 * placements which module lies there and averages the shades. Add stacks the codes; RenderGrey
 * then lays out clutter, bounds the codes in the image, samples, applies the light, blurs and adds
 * noise, in that order. One generator seeded from the options supplies all the randomness, so the
 * same codes and options repeat the same frame. RenderGrey rewrites the clutter and bounds kept in
 * the object, so one renderer must not render on two threads at once.
 */
#include "tests/support/qr/QrRenderer.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace test {

QrRenderer::QrRenderer(int widthIn, int heightIn) : width(widthIn), height(heightIn) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("QrRenderer: empty frame");
}

int QrRenderer::Add(QrSymbol symbol, std::shared_ptr<const QrPlacement> placement, bool mirrored, bool inverted) {
    codes.push_back({std::move(symbol), std::move(placement), mirrored, inverted});
    return static_cast<int>(codes.size()) - 1;
}

eng::QrPoint QrRenderer::CodeToImage(int code, double col, double row) const {
    const auto& c = codes.at(static_cast<std::size_t>(code));
    // Mirroring flips a continuous coordinate here, so it is d - col: in a code of 21 modules the
    // edge at 0 goes to 21.
    return c.placement->ToImage({c.mirrored ? c.symbol.Dimension() - col : col, row});
}

double QrRenderer::Background(double x, double y, const QrRenderOptions& options) const {
    double value = 150 + 25 * std::sin(x * 0.021) * std::cos(y * 0.017);
    if (!options.distractors) return value;
    // No early exit: the last block that holds the point wins, which lets the finder-like squares
    // nest. The list is the one RenderGrey filled.
    for (const auto& b : blocks)
        if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) value = b.value;
    return value;
}

std::optional<double> QrRenderer::ShadeCode(double x, double y, const QrRenderOptions& options) const {
    // Later codes lie on top of earlier ones.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        // Relies on the bounds RenderGrey has just computed; a point outside them skips the costly
        // inverse map.
        if (x < it->boxMin.x || y < it->boxMin.y || x > it->boxMax.x || y > it->boxMax.y) continue;
        const auto module = it->placement->ToModule({x, y});
        if (!module) continue;
        const int d = it->symbol.Dimension();
        const double edge = options.quietZone + options.margin;
        if (module->x < -edge || module->y < -edge || module->x >= d + edge || module->y >= d + edge) continue;
        const int col = static_cast<int>(std::floor(module->x));
        const int row = static_cast<int>(std::floor(module->y));
        // Mirroring flips a module index here, so it is d - 1 - col, unlike in CodeToImage: of 21
        // modules, 0 becomes 20.
        const bool dark = it->symbol.Dark(it->mirrored ? d - 1 - col : col, row);
        return (dark != it->inverted) ? options.ink : options.paper;
    }
    return std::nullopt;
}

namespace {

// Blurs along rows and then along columns, which equals the full two-dimensional kernel at far
// lower cost. The radius covers three sigmas: sigma 0.6 gives radius 2, five weights. The weights
// are divided by their sum so that brightness stays, and positions past an edge repeat the edge
// pixel.
void GaussianBlur(std::vector<double>& img, int w, int h, double sigma) {
    const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += kernel[i + radius] = std::exp(-i * i / (2 * sigma * sigma));
    for (auto& k : kernel) k /= sum;
    std::vector<double> tmp(img.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double acc = 0;
            for (int i = -radius; i <= radius; ++i) acc += kernel[i + radius] * img[y * w + std::clamp(x + i, 0, w - 1)];
            tmp[y * w + x] = acc;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double acc = 0;
            for (int i = -radius; i <= radius; ++i) acc += kernel[i + radius] * tmp[std::clamp(y + i, 0, h - 1) * w + x];
            img[y * w + x] = acc;
        }
}

// A horizontal running mean. Length 4 averages offsets -2 to 1, so an even length leans half a
// pixel to the left. The row buffer is needed because later pixels still read the unblurred
// values.
void MotionBlur(std::vector<double>& img, int w, int h, int length) {
    std::vector<double> row(w);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double acc = 0;
            for (int i = 0; i < length; ++i) acc += img[y * w + std::clamp(x + i - length / 2, 0, w - 1)];
            row[x] = acc / length;
        }
        std::copy(row.begin(), row.end(), img.begin() + y * w);
    }
}

}  // namespace

eng::Image QrRenderer::RenderGrey(const QrRenderOptions& options) const {
    std::mt19937 random(options.seed);
    blocks.clear();
    // The clutter draws from the generator first, so switching it on also moves the glare and
    // changes the noise.
    if (options.distractors) {
        std::uniform_real_distribution<double> px(0, width), py(0, height), size(6, 40), shade(40, 220);
        for (int i = 0; i < 40; ++i) {
            const double x = px(random), y = py(random), s = size(random);
            blocks.push_back({x, y, x + s, y + s * 0.6, shade(random)});
        }
        // Finder-like squares (1:1:3:1:1) that belong to no code.
        for (int i = 0; i < 3; ++i) {
            const double x = px(random) * 0.8, y = py(random) * 0.8, m = 2 + i;
            // Three nested squares of 7, 5 and 3 modules, pushed from the outside in because later
            // blocks cover earlier ones.
            blocks.push_back({x, y, x + 7 * m, y + 7 * m, options.ink});
            blocks.push_back({x + m, y + m, x + 6 * m, y + 6 * m, options.paper});
            blocks.push_back({x + 2 * m, y + 2 * m, x + 5 * m, y + 5 * m, options.ink});
        }
    }

    // Each code's paper, bounded in the image, so that most pixels skip the code lookups.
    for (auto& code : codes) {
        // One module more than ShadeCode accepts. Only the corners are mapped, so this gives some
        // slack where a lens or bend bows an edge outward.
        const double edge = options.quietZone + options.margin + 1, far = code.symbol.Dimension() + edge;
        code.boxMin = {1e300, 1e300};
        code.boxMax = {-1e300, -1e300};
        for (auto corner : {eng::QrPoint{-edge, -edge}, {far, -edge}, {far, far}, {-edge, far}}) {
            const auto p = code.placement->ToImage(corner);
            // A corner without a finite image gives no usable bound, so the box opens to the whole
            // frame and each pixel asks the placement.
            if (!eng::IsFinite(p)) {
                code.boxMin = {-1e300, -1e300}, code.boxMax = {1e300, 1e300};
                break;
            }
            code.boxMin = {std::min(code.boxMin.x, p.x), std::min(code.boxMin.y, p.y)};
            code.boxMax = {std::max(code.boxMax.x, p.x), std::max(code.boxMax.y, p.y)};
        }
    }

    // At least one sample a pixel, each at the centre of its cell: 2 gives offsets 0.25 and 0.75
    // in both directions.
    const int ss = std::max(1, options.supersample);
    std::vector<double> img(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double acc = 0;
            std::optional<double> background;  // the clutter is sampled once per pixel
            for (int j = 0; j < ss; ++j)
                for (int i = 0; i < ss; ++i) {
                    auto value = ShadeCode(x + (i + 0.5) / ss, y + (j + 0.5) / ss, options);
                    if (!value) {
                        if (!background) background = Background(x + 0.5, y + 0.5, options);
                        value = background;
                    }
                    acc += *value;
                }
            img[static_cast<std::size_t>(y) * width + x] = acc / (ss * ss);
        }

    std::uniform_real_distribution<double> spot(0.2, 0.8);
    // Drawn even when glare is off, so turning glare on or off leaves the noise sequence
    // unchanged.
    const double glareX = spot(random) * width, glareY = spot(random) * height, glareR = 0.25 * std::min(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double& v = img[static_cast<std::size_t>(y) * width + x];
            // Gamma comes before gradient and glare and works on the 0 to 1 range: 128 with gamma
            // 1.5 becomes about 91. Glare may then push a value past 255; it stays so through the
            // blur and is cut only at the end.
            if (options.gamma != 1) v = 255 * std::pow(std::clamp(v / 255, 0.0, 1.0), options.gamma);
            v *= 1 - options.gradient * x / width;
            if (options.glare > 0) {
                const double r2 = (x - glareX) * (x - glareX) + (y - glareY) * (y - glareY);
                v += options.glare * std::exp(-r2 / (2 * glareR * glareR));
            }
        }
    if (options.blurSigma > 0) GaussianBlur(img, width, height, options.blurSigma);
    if (options.motionBlur > 1) MotionBlur(img, width, height, options.motionBlur);

    // The distribution requires a positive deviation; the 1 merely satisfies that when noise is
    // off, as nothing is drawn then.
    std::normal_distribution<double> noise(0, options.noiseSigma > 0 ? options.noiseSigma : 1);
    eng::Image grey(width, height, eng::PixelFormat::Grey8);
    for (std::size_t i = 0; i < img.size(); ++i) {
        double v = img[i];
        // Noise is added after the blurs, so it stays independent from pixel to pixel.
        if (options.noiseSigma > 0) v += noise(random);
        grey.Pixels()[i] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
    return grey;
}

// Makes a colour frame with the signal in red and its inverse in green, turned upside down: output
// row 0 takes the last grey row. The blue ramp follows the output row, not the source row.
eng::Image QrRenderer::TrackerFrame(const eng::Image& grey) {
    if (grey.Format() != eng::PixelFormat::Grey8) throw std::invalid_argument("TrackerFrame: needs a grey image");
    eng::Image rgb(grey.Width(), grey.Height(), eng::PixelFormat::Rgb24);
    for (int y = 0; y < grey.Height(); ++y) {
        const uint8_t* in = grey.Row(grey.Height() - 1 - y);  // bottom row first
        uint8_t* out = rgb.Row(y);
        for (int x = 0; x < grey.Width(); ++x) {
            out[3 * x] = in[x];
            out[3 * x + 1] = static_cast<uint8_t>(255 - in[x]);
            out[3 * x + 2] = static_cast<uint8_t>((x + 3 * y) & 0xff);
        }
    }
    return rgb;
}

}  // namespace test
