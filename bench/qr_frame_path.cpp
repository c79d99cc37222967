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
#include "bench/QrBenchFrame.h"
#include "engine/image/ChannelDownscaler.h"
#include "engine/image/ImageCodec.h"

namespace {

using qr_bench::Frame;
using qr_bench::RunZxing;

const Frame& Load() {
    static const Frame frame = qr_bench::LoadFrame("qr_frame_1080p.png");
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
