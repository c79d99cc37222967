// The QR tracker's main-thread work per frame with five codes in view, on the AR rig with a camera
// feed that films printed codes (1080 x 2340 screen, 720 x 1280 camera image, refine rounds every
// 0.1 s). Two kinds of frame are measured apart: frames where no round lands (time-outs, object
// placement, now and then a round's start) and frames where a round lands: its decode (widths and
// correspondences for five codes, handed to the worker) or its pose candidates (five rings
// updated, smoothed, compared). Only the tracker's Update is timed; the worker (camera image
// resampling, decode, pose candidates) runs beside it. "max_us" is the slowest frame of the kind.
//
// The decoder's own search finds at most four of five codes laid out this close, so each round
// gets the five codes as the real decoder reads them one at a time in the same frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "app/qr/NewQRCodeTracker.h"
#include "app/qr/QRScanner.h"
#include "engine/core/Engine.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Platform.h"
#include "engine/render/Camera.h"
#include "engine/xr/ARAnchorManager.h"
#include "engine/xr/ARCameraManager.h"
#include "engine/xr/ARSession.h"
#include "engine/xr/CameraImageMapping.h"
#include "engine/xr/CameraImageRenderer.h"
#include "engine/xr/XrSystem.h"
#include "tests/support/qr/QrCameraFeed.h"

namespace {

using QRHarbor::NewQRCodeTracker;

double lastUpdateSeconds = 0;

class TimedTracker final : public NewQRCodeTracker {
protected:
    void Update() override {
        const auto t0 = std::chrono::steady_clock::now();
        NewQRCodeTracker::Update();
        lastUpdateSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

struct Rig {
    std::shared_ptr<eng::LogCapture> log = eng::LogCapture::Install();
    eng::Engine engine;
    std::shared_ptr<test::QrCameraFeed> feed =
        std::make_shared<test::QrCameraFeed>(eng::CameraIntrinsics::FromVerticalFov(720, 1280, 60));
    TimedTracker* tracker = nullptr;
    static constexpr double kDt = 1.0 / 64;

    Rig() {
        const char* texts[] = {"site/K2", "exhibit/H8", "site/BAD", "exhibit/P7", "exhibit/J9"};
        const float at[5][2] = {{0, 0}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        const float rolls[5] = {0, 12, -10, -15, 8};
        for (int i = 0; i < 5; ++i) {
            auto pose = test::QrCameraFeed::Facing({}, 0.35f, at[i][0] * 0.056f, at[i][1] * 0.056f);
            pose.rotation = pose.rotation * eng::Quaternion::AngleAxis(rolls[i], eng::Vector3::Up) *
                            eng::Quaternion::AngleAxis(20, eng::Vector3::Right);
            feed->Hang(test::QrSymbol::Encode(texts[i], 2), pose, 0.038f);
        }
        auto results = std::make_shared<std::vector<QRHarbor::QRScanResult>>(OneByOne());
        eng::XrSystem::Get().SetFeed(feed);
        engine.Scenes().Define("AR", [&](eng::SceneBuilder& s) {
            s.Object("AR Session").Add<eng::ARSession>();
            auto& cameraObject = s.Object("AR Camera");
            cameraObject.Add<eng::Camera>();
            cameraObject.Add<eng::ARCameraManager>();
            s.Object("Trackables").Add<eng::ARAnchorManager>();
            tracker = &s.Object("QR Tracker").Add<TimedTracker>();
            tracker->stabilizeScanInterval = 0.1f;
            tracker->codeWidth = 0.038f;
            tracker->decoder = [results](const eng::Image&, bool) { return QRHarbor::QRScanReport{*results, {}}; };
        });
        engine.Scenes().LoadScene("AR");
    }

    // Each code alone in the frame, read by the real decoder from the image a round would render.
    std::vector<QRHarbor::QRScanResult> OneByOne() {
        std::vector<QRHarbor::QRScanResult> all;
        int width = 1000;
        std::string problem;
        const auto g = NewQRCodeTracker::ScanGeometry(1080, 2340, width, 250000, problem);
        const auto mapping = eng::CameraImageMapping::AspectFill(1080, 2340, 720, 1280);
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 5; ++j) feed->SetHidden(j, j != i);
            std::string error;
            const auto frame = feed->FrameAt(0, error);
            const auto box = eng::CameraImageRenderer::RenderScreenBox(*frame->image, mapping, g->targetWidth,
                                                                       g->targetHeight, g->box.x, g->box.y,
                                                                       g->box.w(), g->box.h());
            for (auto& r : QRHarbor::QRScanner::Scan(box.Pixels().data(), box.Width(), box.Height(), false))
                all.push_back(std::move(r));
        }
        for (int j = 0; j < 5; ++j) feed->SetHidden(j, false);
        return all;
    }

    // One frame, then the wait for the worker, as a fast phone would have it.
    void Frame() {
        engine.Step(kDt);
        for (auto* waiter : engine.FrameWaiters())
            if (waiter->HasPendingWork()) waiter->WaitForWork(10);
    }
};

void Measure(benchmark::State& state, bool landing) {
    Rig rig;
    for (int i = 0; i < 64 * 3; ++i) rig.Frame();  // codes registered, rings full
    std::size_t codes = 0, objects = 0;
    double slowest = 0;
    for (auto _ : state) {
        while (true) {
            const bool lands = rig.tracker->Scanning();  // a round in flight lands in a later frame
            rig.Frame();
            if (lands == landing) break;
        }
        state.SetIterationTime(lastUpdateSeconds);
        slowest = std::max(slowest, lastUpdateSeconds);
    }
    state.counters["max_us"] = slowest * 1e6;
    codes = rig.tracker->activeQRCodes.size();
    for (const auto& [key, marker] : rig.tracker->activeQRCodes) objects += marker.object ? 1 : 0;
    state.counters["codes"] = static_cast<double>(codes);
    state.counters["objects"] = static_cast<double>(objects);
}

void BM_FrameWithoutARoundLanding(benchmark::State& state) { Measure(state, false); }
void BM_FrameWithARoundLanding(benchmark::State& state) { Measure(state, true); }

BENCHMARK(BM_FrameWithoutARoundLanding)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_FrameWithARoundLanding)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace
