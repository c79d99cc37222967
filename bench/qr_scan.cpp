// The locator's cost next to the decoder alone: Scan on the tracker's 500 x 500 frame (RGB, bottom
// row first) against zxing-cpp's ReadBarcodes with the same settings on the same picture in grey.
// "ratio" is Scan's time over ReadBarcodes' time, both measured in the same run.

#include <benchmark/benchmark.h>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "app/qr/QRScanner.h"
#include "engine/image/ImageCodec.h"

namespace {

struct Frame {
    eng::Image grey;      // top row first
    eng::Image trackerRgb;  // bottom row first, the signal in red
};

const Frame& Load() {
    static const Frame frame = [] {
        const auto path = std::filesystem::path(__FILE__).parent_path() / "qr_frame_500.png";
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

ZXing::DecodeHints SameHints() {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode)
        .setTryHarder(false)
        .setTryRotate(false)
        .setTryDownscale(false)
        .setBinarizer(ZXing::Binarizer::GlobalHistogram);
    return hints;
}

std::size_t RunScan(const Frame& f) {
    const auto results = QRHarbor::QRScanner::Scan(f.trackerRgb.Pixels().data(), f.trackerRgb.Width(),
                                                   f.trackerRgb.Height(), false);
    if (results.size() != 1) throw std::runtime_error("the frame's code was not found");
    return results[0].samples.size();
}

std::size_t RunZxing(const Frame& f, const ZXing::DecodeHints& hints) {
    const auto results = ZXing::ReadBarcodes(
        ZXing::ImageView(f.grey.Pixels().data(), f.grey.Width(), f.grey.Height(), ZXing::ImageFormat::Lum), hints);
    if (results.size() != 1) throw std::runtime_error("zxing found no code");
    return results.size();
}

void BM_Scan500(benchmark::State& state) {
    const auto& f = Load();
    for (auto _ : state) benchmark::DoNotOptimize(RunScan(f));
}
BENCHMARK(BM_Scan500)->Unit(benchmark::kMillisecond);

void BM_ReadBarcodes500(benchmark::State& state) {
    const auto& f = Load();
    const auto hints = SameHints();
    for (auto _ : state) benchmark::DoNotOptimize(RunZxing(f, hints));
}
BENCHMARK(BM_ReadBarcodes500)->Unit(benchmark::kMillisecond);

// Both, alternating, so that the ratio comes from one run under the same conditions.
void BM_ScanOverReadBarcodes500(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto& f = Load();
    const auto hints = SameHints();
    double scan = 0, zxing = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(RunScan(f));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(RunZxing(f, hints));
        const auto t2 = Clock::now();
        scan += std::chrono::duration<double>(t1 - t0).count();
        zxing += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["scan_ms"] = scan * 1000 / static_cast<double>(state.iterations());
    state.counters["readbarcodes_ms"] = zxing * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio"] = scan / zxing;
}
BENCHMARK(BM_ScanOverReadBarcodes500)->Unit(benchmark::kMillisecond);

}  // namespace
