// The scan and the pose on a seeded set of photos as phones take them (tests/support/qr/QrPhotoSet):
// every decoded code with samples gets a pose, and the scan reads at least every code that the
// decoder's own default settings read. And the visit world's QR posters, scanned and posed in the
// world from its camera's frames.

#include <gtest/gtest.h>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "app/qr/CodePoseEstimator.h"
#include "app/qr/QRScanner.h"
#include "engine/vision/PlanarTargetDetector.h"
#include "engine/xr/WorldCameraFeed.h"
#include "tests/support/qr/QrPhotoSet.h"

namespace {

using QRHarbor::CodePoseEstimator;
using QRHarbor::PoseMethod;
using QRHarbor::Sample;

// Screen points (origin bottom left, pixel centres) and plane points in metres, as guide scan
// makes them.
std::vector<Sample> ScanCorrespondences(const QRHarbor::QRScanResult& code, int height, double width) {
    std::vector<Sample> out;
    const double d = code.position.dimension;
    for (const auto& s : code.samples)
        out.push_back({{s.image.x + 0.5, height - (s.image.y + 0.5)},
                       {s.param.x * width / d - width / 2, s.param.y * width / d - width / 2}});
    return out;
}

std::set<std::string> DefaultDecoderTexts(const eng::Image& grey) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    std::set<std::string> texts;
    for (const auto& r : ZXing::ReadBarcodes(
             ZXing::ImageView(grey.Pixels().data(), grey.Width(), grey.Height(), ZXing::ImageFormat::Lum), hints))
        if (r.isValid()) texts.insert(r.text());
    return texts;
}

TEST(PhotoSetTest, TheScanReadsWhatTheDecodersDefaultsReadAndEveryCodeGetsAPose) {
    const test::QrPhotoSetOptions options{.count = 64, .seed = 20261225};
    const auto set = test::MakeQrPhotoSet(options);
    const auto camera = QRHarbor::PinholeCamera::FromVerticalFov(options.fovDegrees, options.width, options.height,
                                                                 QRHarbor::Pose::Identity());
    int byDefaults = 0, byScan = 0, byFirstPass = 0, p3p = 0, homography = 0, standIns = 0;
    std::map<std::string, std::pair<int, int>> perKind;  // read by the scan, photos
    std::vector<double> positionErrors, angleErrors;
    for (const auto& photo : set) {
        SCOPED_TRACE(photo.kind + " " + photo.text);
        const auto defaults = DefaultDecoderTexts(photo.grey);
        const auto grey = eng::GreyView::Packed(photo.grey.Pixels().data(), photo.grey.Width(), photo.grey.Height());
        const auto report = QRHarbor::QRScanner::ScanGrey(grey, false);
        const auto first = QRHarbor::QRScanner::ScanGrey(grey, false, QRHarbor::QRScanPasses::First);
        std::set<std::string> read;
        for (const auto& code : report.results) read.insert(code.content);
        for (const auto& text : defaults) EXPECT_TRUE(read.count(text)) << "the decoder's defaults read it, the scan did not";
        for (const auto& text : read) EXPECT_EQ(text, photo.text) << "nothing else is in the photo";
        byDefaults += static_cast<int>(defaults.size());
        byScan += static_cast<int>(read.size());
        byFirstPass += static_cast<int>(first.results.size());
        perKind[photo.kind].first += static_cast<int>(read.size());
        ++perKind[photo.kind].second;
        EXPECT_EQ(report.fallback, first.results.empty() && !report.results.empty());

        for (const auto& code : report.results) {
            // Measured samples are whole pixels; the pattern centres that stand in where fewer than
            // four modules could be measured are not.
            standIns += std::any_of(code.samples.begin(), code.samples.end(), [](const Sample& s) {
                return s.image.x != std::floor(s.image.x) || s.image.y != std::floor(s.image.y);
            });
            EXPECT_GE(code.samples.size(), QRHarbor::QRScanner::kMinPoseSamples);
            const auto samples = ScanCorrespondences(code, photo.grey.Height(), options.codeWidth);
            std::mt19937 picks(1);
            const auto pose = CodePoseEstimator::Estimate(samples, options.codeWidth, camera, QRHarbor::Pose::Identity(),
                                                          [&](int n) { return static_cast<int>(picks() % n); });
            if (samples.size() < QRHarbor::PlanarPose::kMinSamples) {
                EXPECT_EQ(pose.method, PoseMethod::None);
                EXPECT_NE(pose.problem.find("fewer than 4 samples"), std::string::npos) << pose.problem;
                continue;
            }
            ASSERT_NE(pose.method, PoseMethod::None) << pose.problem;
            ASSERT_FALSE(pose.candidates.empty());
            (pose.method == PoseMethod::P3P ? p3p : homography) += 1;
            eng::Vector3 position, forward, up;
            for (const auto& c : pose.candidates) {
                position += c.pose.position * (1.0f / static_cast<float>(pose.candidates.size()));
                forward += c.pose.Forward(), up += c.pose.Up();
            }
            const auto& truth = photo.view.code;
            positionErrors.push_back(eng::Vector3::Distance(position, truth.position) / truth.position.Magnitude());
            angleErrors.push_back(std::max(eng::Vector3::Angle(forward, truth.Forward()), eng::Vector3::Angle(up, truth.Up())));
        }
    }
    std::printf("photo set of %zu: the decoder's defaults read %d, the scan %d (%d in its first pass); poses: %d by "
                "p3p, %d by homography; %d codes with pattern centres standing in for samples\n",
                set.size(), byDefaults, byScan, byFirstPass, p3p, homography, standIns);
    for (const auto& [kind, counts] : perKind) std::printf("  %-13s %d of %d\n", kind.c_str(), counts.first, counts.second);
    ASSERT_FALSE(positionErrors.empty());
    std::sort(positionErrors.begin(), positionErrors.end());
    std::sort(angleErrors.begin(), angleErrors.end());
    const auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };
    std::printf("pose errors: position median %.1f%%, worst %.1f%% of the distance; angle median %.1f, worst %.1f deg\n",
                100 * median(positionErrors), 100 * positionErrors.back(), median(angleErrors), angleErrors.back());
    EXPECT_GE(byScan, byDefaults);
    EXPECT_GE(standIns, 1) << "the set holds codes whose grid, bent by the lens, reads few clean modules";
    EXPECT_LT(median(positionErrors), 0.03);
    EXPECT_LT(median(angleErrors), 5.0);
}

}  // namespace

namespace {

// The visit world's posters seen by its camera along a path: each frame's codes are scanned and
// posed in the world (the camera's pose of that frame), and land where the world has them, with
// the corners in the candidates' order (printed top left, bottom left, bottom right, top right).
TEST(PhotoSetTest, PostersOfTheVisitWorldArePosedWhereTheWorldHasThem) {
    // The world's frames are drawn with OpenCV; on one thread, as the host draws them, so that its
    // own thread pool stays out of a threaded test program.
    eng::PlanarTargetDetector::SetOpenCvThreads(1);
    const auto value = nlohmann::json::parse(R"({
      "camera": {"resolution": [640, 480], "fovY": 60, "fps": 2,
                 "path": [{"t": 0, "position": [-0.2, 1.5, 0], "lookAt": [0, 1.45, 1]},
                          {"t": 2, "position": [0.25, 1.55, 0.15], "lookAt": [0.05, 1.4, 1]}]},
      "posters": [
        {"name": "A12", "code": {"text": "https://museum.example/qr/A12"}, "widthM": 0.15,
         "position": [-0.12, 1.5, 0.6], "facing": [0.2, 0, -1]},
        {"name": "B7", "code": {"text": "B7", "level": "H", "version": 3, "marginM": 0.01}, "widthM": 0.13,
         "position": [0.16, 1.38, 0.65], "eulerAngles": [250, -15, 5]}
      ],
      "background": {"clutter": 0.6, "textureSize": 256},
      "light": {"gain": 0.9, "gradient": [0.3, -0.1]},
      "lens": {"blur": 0.6, "noise": 2.5, "jpegQuality": 80},
      "seed": 11
    })");
    std::string error;
    auto world = eng::VisitWorld::FromJson(value, ".", error);
    ASSERT_TRUE(world) << error;
    eng::WorldCameraFeed feed(std::make_shared<eng::VisitWorld>(std::move(*world)));
    int posed = 0;
    for (double t = 0; t <= 2; t += 0.5) {
        SCOPED_TRACE(t);
        const auto frame = feed.FrameAt(t, error);
        ASSERT_TRUE(frame) << error;
        const eng::Image& image = *frame->image;
        const eng::GreyView red{image.Pixels().data(), image.Width(), image.Height(), image.Width() * 3, 3};
        const auto report = QRHarbor::QRScanner::ScanGrey(red, false);
        QRHarbor::Pose eye;
        eye.position = frame->pose.position;
        eye.rotation = frame->pose.rotation;
        const auto camera = QRHarbor::PinholeCamera::FromVerticalFov(60, 640, 480, eye);
        for (const auto& truth : feed.CodesAt(t)) {
            const auto code = std::find_if(report.results.begin(), report.results.end(),
                                           [&](const QRHarbor::QRScanResult& r) { return r.content == truth.text; });
            ASSERT_NE(code, report.results.end()) << truth.name;
            const auto samples = ScanCorrespondences(*code, 480, truth.widthM);
            // The candidates come from random picks of samples: a fixed seed keeps the check the same on
            // every run.
            std::mt19937 picks(static_cast<unsigned>(posed + 1));
            const auto random = [&picks](int count) { return std::uniform_int_distribution<int>(0, count - 1)(picks); };
            const auto pose =
                CodePoseEstimator::Estimate(samples, truth.widthM, camera, QRHarbor::Pose::Identity(), random);
            ASSERT_NE(pose.method, PoseMethod::None) << pose.problem;
            ++posed;
            eng::Vector3 position, forward, up;
            std::array<eng::Vector3, 4> corners{};
            const float n = static_cast<float>(pose.candidates.size());
            for (const auto& c : pose.candidates) {
                position += c.pose.position * (1 / n), forward += c.pose.Forward(), up += c.pose.Up();
                for (int k = 0; k < 4; ++k) corners[k] += c.corners[k] * (1 / n);
            }
            const float distance = eng::Vector3::Distance(truth.pose.position, eye.position);
            EXPECT_LT(eng::Vector3::Distance(position, truth.pose.position), 0.02f * distance) << truth.name;
            EXPECT_LT(eng::Vector3::Angle(forward, truth.pose.Forward()), 4.0f) << truth.name;
            EXPECT_LT(eng::Vector3::Angle(up, truth.pose.Up()), 4.0f) << truth.name;
            // The world's corners go printed top left, top right, bottom right, bottom left.
            const int order[4] = {0, 3, 2, 1};
            for (int k = 0; k < 4; ++k)
                EXPECT_LT(eng::Vector3::Distance(corners[k], truth.worldCorners[order[k]]), 0.03f * distance)
                    << truth.name << " corner " << k;
        }
    }
    EXPECT_EQ(posed, 10);
}

}  // namespace
