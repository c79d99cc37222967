// The scan on a seeded set of photos as phones take them (tests/support/qr/QrPhotoSet: small codes,
// uneven light, blur, strong perspective, low JPEG quality, lens distortion, bent sheets): how many
// codes the scan reads (with its fallback pass) against zxing-cpp's ReadBarcodes with the scan's
// first-pass settings and with its own defaults (QR only), and the mean times per photo, all
// measured in the same run, photo by photo in turn.
//
// Counters: read_scan, read_guide_settings, read_defaults (codes read), read_first_pass (the scan
// without its fallback), ratio_guide_settings = scan time / ReadBarcodes with the scan's settings,
// ratio_defaults = scan time / ReadBarcodes with its defaults; pose_ms the mean pose estimate per
// decoded code and homography the codes whose pose came from the fit of all samples.

#include <benchmark/benchmark.h>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <chrono>
#include <random>

#include "app/qr/CodePoseEstimator.h"
#include "app/qr/QRScanner.h"
#include "bench/QrBenchFrame.h"
#include "tests/support/qr/QrPhotoSet.h"

namespace {

using Clock = std::chrono::steady_clock;

const test::QrPhotoSetOptions kOptions{.count = 64, .seed = 20261225};

const std::vector<test::QrPhoto>& Set() {
    static const auto set = test::MakeQrPhotoSet(kOptions);
    return set;
}

ZXing::DecodeHints GuideSettings() { return qr_bench::ScanSettings(); }

ZXing::DecodeHints Defaults() {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    return hints;
}

std::size_t Read(const eng::Image& grey, const ZXing::DecodeHints& hints) {
    std::size_t n = 0;
    for (const auto& r : ZXing::ReadBarcodes(
             ZXing::ImageView(grey.Pixels().data(), grey.Width(), grey.Height(), ZXing::ImageFormat::Lum), hints))
        n += r.isValid() ? 1 : 0;
    return n;
}

eng::GreyView View(const eng::Image& grey) {
    return eng::GreyView::Packed(grey.Pixels().data(), grey.Width(), grey.Height());
}

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

void BM_PhotoSetScanAgainstTheDecoder(benchmark::State& state) {
    const auto& set = Set();
    const auto guide = GuideSettings(), defaults = Defaults();
    const auto camera = QRHarbor::PinholeCamera::FromVerticalFov(kOptions.fovDegrees, kOptions.width, kOptions.height,
                                                                 QRHarbor::Pose::Identity());
    double scan = 0, first = 0, withGuideSettings = 0, withDefaults = 0, poses = 0;
    std::size_t readScan = 0, readFirst = 0, readGuide = 0, readDefaults = 0, posed = 0, homography = 0, photos = 0;
    for (auto _ : state) {
        readScan = readFirst = readGuide = readDefaults = posed = homography = 0;
        for (const auto& photo : set) {
            const auto t0 = Clock::now();
            const auto report = QRHarbor::QRScanner::ScanGrey(View(photo.grey), false);
            const auto t1 = Clock::now();
            const auto firstPass = QRHarbor::QRScanner::ScanGrey(View(photo.grey), false, QRHarbor::QRScanPasses::First);
            const auto t2 = Clock::now();
            readGuide += Read(photo.grey, guide);
            const auto t3 = Clock::now();
            readDefaults += Read(photo.grey, defaults);
            const auto t4 = Clock::now();
            scan += Seconds(t0, t1), first += Seconds(t1, t2), withGuideSettings += Seconds(t2, t3),
                withDefaults += Seconds(t3, t4);
            readScan += report.results.size();
            readFirst += firstPass.results.size();
            for (const auto& code : report.results) {
                const double w = kOptions.codeWidth, d = code.position.dimension;
                std::vector<QRHarbor::Sample> samples;
                for (const auto& s : code.samples)
                    samples.push_back({{s.image.x + 0.5, kOptions.height - (s.image.y + 0.5)},
                                       {s.param.x * w / d - w / 2, s.param.y * w / d - w / 2}});
                std::mt19937 picks(1);
                const auto p0 = Clock::now();
                const auto pose = QRHarbor::CodePoseEstimator::Estimate(
                    samples, kOptions.codeWidth, camera, QRHarbor::Pose::Identity(),
                    [&](int n) { return static_cast<int>(picks() % static_cast<unsigned>(n)); });
                poses += Seconds(p0, Clock::now());
                benchmark::DoNotOptimize(pose.candidates.data());
                posed += pose.method != QRHarbor::PoseMethod::None ? 1 : 0;
                homography += pose.method == QRHarbor::PoseMethod::Homography ? 1 : 0;
            }
            ++photos;
        }
    }
    const double n = static_cast<double>(photos);
    state.counters["photos"] = static_cast<double>(set.size());
    state.counters["read_scan"] = static_cast<double>(readScan);
    state.counters["read_first_pass"] = static_cast<double>(readFirst);
    state.counters["read_guide_settings"] = static_cast<double>(readGuide);
    state.counters["read_defaults"] = static_cast<double>(readDefaults);
    state.counters["posed"] = static_cast<double>(posed);
    state.counters["homography"] = static_cast<double>(homography);
    state.counters["scan_ms"] = scan * 1000 / n;
    state.counters["first_pass_ms"] = first * 1000 / n;
    state.counters["guide_settings_ms"] = withGuideSettings * 1000 / n;
    state.counters["defaults_ms"] = withDefaults * 1000 / n;
    state.counters["pose_ms"] = readScan > 0 ? poses * 1000 / (n / static_cast<double>(set.size()) * readScan) : 0;
    state.counters["ratio_guide_settings"] = scan / withGuideSettings;
    state.counters["ratio_defaults"] = scan / withDefaults;
}
BENCHMARK(BM_PhotoSetScanAgainstTheDecoder)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
