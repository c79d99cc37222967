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
#include "bench/QrBenchFrame.h"
#include "engine/image/ImageCodec.h"

namespace {

using qr_bench::Frame;
using qr_bench::RunZxing;

const Frame& Load() {
    static const Frame frame = qr_bench::LoadFrame("qr_frame_500.png");
    return frame;
}

ZXing::DecodeHints SameHints() { return qr_bench::ScanSettings(); }

std::size_t RunScan(const Frame& f) {
    const auto results = QRHarbor::QRScanner::Scan(f.trackerRgb.Pixels().data(), f.trackerRgb.Width(),
                                                   f.trackerRgb.Height(), false);
    if (results.size() != 1) throw std::runtime_error("the frame's code was not found");
    return results[0].samples.size();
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
