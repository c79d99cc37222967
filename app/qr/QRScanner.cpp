#include "app/qr/QRScanner.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/qr/Extractor.h"
#include "app/qr/Locator.h"
#include "app/qr/QRScanWorker.h"
#include "app/qr/Sampler.h"
#include "engine/core/Engine.h"
#include "engine/qr/QrDecoder.h"
#include "engine/qr/QrVersionTable.h"

namespace QRHarbor {

namespace {

// A code's text in a problem line: at most 64 bytes, control characters shown as '?'.
std::string Quoted(const std::string& text) {
    std::string out = text.substr(0, 64);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return "\"" + out + (text.size() > 64 ? "...\"" : "\"");
}

QRScanResult Locate(const eng::QrCode& code, const eng::BitImage& bits) {
    const Point p0 = code.finders[0], p1 = code.finders[1], p2 = code.finders[2];
    QRScanResult result;
    result.content = code.text;
    const Point topLeft = p1;
    Point topRight, bottomLeft;
    if (eng::Cross(p0 - p1, p2 - p1) > 0) {
        topRight = p2;
        bottomLeft = p0;
        result.mirrored = true;
    } else {
        topRight = p0;
        bottomLeft = p2;
    }
    // The decoder read the code with its true size; the estimate from the finder distances, which
    // strong perspective misleads, serves only when the decoder gave none.
    Dimension size;
    size.moduleSize = Locator::ModuleSize(bits, topLeft, topRight, bottomLeft);
    size.dimension = eng::QrVersionTable::IsValidDimension(code.dimension)
                         ? code.dimension
                         : Locator::DimensionOf(eng::Distance(topLeft, topRight), eng::Distance(topLeft, bottomLeft),
                                                size.moduleSize);
    // Version 1 has no alignment pattern. The decoder sampled it through a grid that follows the
    // perspective (its corners); the estimate assumes a parallelogram and misses a tilted code's far
    // corner by modules. The estimate serves only when the decoder's size was not taken.
    const double d = size.dimension;
    const Point alignment = code.alignment ? *code.alignment
                            : size.dimension == code.dimension
                                ? code.AtModule(d - 6.5, d - 6.5)
                                : Locator::EstimateAlignmentPattern(topLeft, topRight, bottomLeft, size.moduleSize);
    if (!eng::IsFinite(alignment)) throw CodeRejected("non-finite alignment pattern position");
    result.position = QRLocation(topLeft, topRight, alignment, bottomLeft, size.dimension);

    ExtractedGrid grid = Extractor::Extract(bits, result.position);
    const auto& map = grid.mapping;
    result.bounds = QRLocation(map.Map(0, 0), map.Map(0, d), map.Map(d, d), map.Map(d, 0), 0);

    Sampler sampler;
    sampler.image = &bits;
    sampler.param = std::move(grid.bits);
    sampler.mapping = grid.mapping;
    sampler.qrWidth = size.dimension;
    result.samples = sampler.GetSamples(QRScanner::kMaxSamples);
    if (result.samples.size() < QRScanner::kMinPoseSamples) {
        // Too few modules could be measured (a grid bent by the lens reads few clean modules): the
        // pattern centres of the decoder's own grid stand in, so that the code still gets a pose.
        const std::pair<Point, Point> centres[] = {{topLeft, {3.5, 3.5}},
                                                   {topRight, {d - 3.5, 3.5}},
                                                   {bottomLeft, {3.5, d - 3.5}},
                                                   {alignment, {d - 6.5, d - 6.5}}};
        for (const auto& centre : centres) {
            const Point& image = centre.first;
            const Point& param = centre.second;
            const bool measured = std::any_of(result.samples.begin(), result.samples.end(),
                                              [&param](const Sample& s) { return s.param == param; });
            // Samples are pixel indices; the centres are continuous, a pixel's centre at + 0.5.
            if (!measured) result.samples.push_back({{image.x - 0.5, image.y - 0.5}, param});
        }
    }
    return result;
}

}  // namespace

QRScanReport QRScanner::ScanGrey(const eng::GreyView& grey, bool tryInverted, QRScanPasses passes) {
    QRScanReport report;
    try {
        auto decoded = eng::QrDecoder::Decode(grey, {tryInverted});
        if (decoded.codes.empty() && passes == QRScanPasses::WithFallback) {
            // Without the decoder's extra effort (every row): that costs three times as much and read no
            // more of the test photos' codes.
            decoded = eng::QrDecoder::Decode(grey,
                                             {.tryInverted = tryInverted, .binarizer = eng::QrBinarizer::LocalAverage});
            report.fallback = !decoded.codes.empty();
        }
        report.problems = std::move(decoded.problems);
        for (const auto& code : decoded.codes) {
            try {
                report.results.push_back(Locate(code, decoded.BitsOf(code)));
            } catch (const CodeRejected& e) {
                report.problems.push_back("code " + Quoted(code.text) + " not located: " + e.what());
            }
        }
    } catch (const std::exception& e) {
        report.results.clear();
        report.problems.push_back(std::string("scan failed: ") + e.what());
    }
    return report;
}

QRScanReport QRScanner::ScanDetailed(const uint8_t* pixels, int width, int height, bool tryInverted) {
    if (pixels == nullptr || width <= 0 || height <= 0) return {{}, {"scan failed: no pixels"}};
    // The red channel, seen top row first, read in place.
    const auto rowBytes = static_cast<std::ptrdiff_t>(width) * 3;
    const eng::GreyView grey{pixels + (height - 1) * rowBytes, width, height, -rowBytes, 3};
    return ScanGrey(grey, tryInverted);
}

std::vector<QRScanResult> QRScanner::Scan(const uint8_t* pixels, int width, int height, bool tryInverted) {
    return ScanDetailed(pixels, width, height, tryInverted).results;
}

void QRScanner::ScanAsync(const uint8_t* pixels, int width, int height, bool tryInverted,
                          std::function<void(std::vector<QRScanResult>)> callback) {
    QRScanFrame frame{{}, width, height, tryInverted};
    if (pixels != nullptr && width > 0 && height > 0)
        frame.rgb.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    eng::Engine::Current().System<QRScanWorker>().Start(std::move(frame), std::move(callback));
}

void QRScanner::SwapYPosition(uint8_t* grey, int width, int height) {
    if (grey == nullptr || width <= 0 || height <= 1) return;
    const auto w = static_cast<std::size_t>(width);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(grey + top * w, grey + (top + 1) * w, grey + bottom * w);
}

}  // namespace QRHarbor
