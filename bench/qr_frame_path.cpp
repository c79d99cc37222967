// The whole path from a camera frame to samples: a 1080p RGB frame read back bottom row first,
// the red channel of its centred 1000 x 1000 square halved to the 500 x 500 scan square, then
// decode, locate and sample. Against zxing-cpp's ReadBarcodes, QR codes only (other settings as
// they come), on the full grey 1080p frame. "ratio" is the path's time over ReadBarcodes' time.

#include <benchmark/benchmark.h>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "app/qr/QRScanner.h"
#include "engine/image/ChannelDownscaler.h"
#include "engine/image/ImageCodec.h"

namespace {

struct Frame {
    eng::Image grey;        // 1920 x 1080, top row first
    eng::Image trackerRgb;  // bottom row first, the signal in red
};

const Frame& Load() {
    static const Frame frame = [] {
        const auto path = std::filesystem::path(__FILE__).parent_path() / "qr_frame_1080p.png";
        auto decoded = eng::ImageCodec::DecodeFile(path, eng::PixelFormat::Grey8);
        if (!decoded.image) throw std::runtime_error("cannot read " + path.string() + ": " + decoded.error);
        Frame f{*decoded.image, eng::Image(decoded.image->Width(), decoded.image->Height(), eng::PixelFormat::Rgb24)};
        const int w = f.grey.Width(), h = f.grey.Height();
        for (int y = 0; y < h; ++y) {
            const uint8_t* in = f.grey.Row(h - 1 - y);
            uint8_t* out = f.trackerRgb.Row(y);
            for (int x = 0; x < w; ++x) out[3 * x] = in[x], out[3 * x + 1] = uint8_t(255 - in[x]), out[3 * x + 2] = uint8_t(x);
        }
        return f;
    }();
    return frame;
}

std::size_t RunPath(const Frame& f, std::vector<uint8_t>& square) {
    const int w = f.trackerRgb.Width(), h = f.trackerRgb.Height();
    const int side = std::min({1000, w, h});
    const int factor = 2;  // 1000 / 2 = the 500 x 500 scan square
    eng::ChannelDownscaler::Downscale({f.trackerRgb.Pixels().data(), w, h, 3, true}, 0, (w - side) / 2, (h - side) / 2,
                                      side, side, factor, square);
    const int s = side / factor;
    const auto report = QRHarbor::QRScanner::ScanGrey(eng::GreyView::Packed(square.data(), s, s), false);
    if (report.results.size() != 1) throw std::runtime_error("the frame's code was not found");
    return report.results[0].samples.size();
}

std::size_t RunZxing(const Frame& f, const ZXing::DecodeHints& hints) {
    const auto results = ZXing::ReadBarcodes(
        ZXing::ImageView(f.grey.Pixels().data(), f.grey.Width(), f.grey.Height(), ZXing::ImageFormat::Lum), hints);
    if (results.size() != 1) throw std::runtime_error("zxing found no code");
    return results.size();
}

ZXing::DecodeHints QrOnly() {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    return hints;
}

void BM_FramePath1080p(benchmark::State& state) {
    const auto& f = Load();
    std::vector<uint8_t> square;
    for (auto _ : state) benchmark::DoNotOptimize(RunPath(f, square));
}
BENCHMARK(BM_FramePath1080p)->Unit(benchmark::kMillisecond);

// The cut, flip and downscale alone.
void BM_ScanSquare1080p(benchmark::State& state) {
    const auto& f = Load();
    std::vector<uint8_t> square;
    for (auto _ : state) {
        eng::ChannelDownscaler::Downscale({f.trackerRgb.Pixels().data(), 1920, 1080, 3, true}, 0, 460, 40, 1000, 1000,
                                          2, square);
        benchmark::DoNotOptimize(square.data());
    }
}
BENCHMARK(BM_ScanSquare1080p)->Unit(benchmark::kMillisecond);

void BM_ReadBarcodesQrOnly1080p(benchmark::State& state) {
    const auto& f = Load();
    const auto hints = QrOnly();
    for (auto _ : state) benchmark::DoNotOptimize(RunZxing(f, hints));
}
BENCHMARK(BM_ReadBarcodesQrOnly1080p)->Unit(benchmark::kMillisecond);

void BM_FramePathOverReadBarcodes1080p(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto& f = Load();
    const auto hints = QrOnly();
    std::vector<uint8_t> square;
    double path = 0, zxing = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(RunPath(f, square));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(RunZxing(f, hints));
        const auto t2 = Clock::now();
        path += std::chrono::duration<double>(t1 - t0).count();
        zxing += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["path_ms"] = path * 1000 / static_cast<double>(state.iterations());
    state.counters["readbarcodes_ms"] = zxing * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = path / zxing;
}
BENCHMARK(BM_FramePathOverReadBarcodes1080p)->Unit(benchmark::kMillisecond);

}  // namespace
