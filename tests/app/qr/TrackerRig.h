#pragma once
// The QR tracker on the AR rig of XrFixture, filming printed codes with a QrCameraFeed: a
// 720 x 1280 camera image (60 degrees vertically) shown aspect-filled on the platform's 1080 x 2340
// screen. The tracker sits on "QR Tracker" in a scene "Main" with the settings a scene gives it
// (refine rounds every 0.1 s); `configure` may change them before the scene loads.
//
// Run() steps frames of 1/64 s and waits after each for the tracker's worker, so a round's
// result lands in the very next frame, as on a fast phone.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qr/NewQRCodeTracker.h"
#include "engine/xr/ARAnchor.h"
#include "tests/engine/xr/XrFixture.h"
#include "tests/support/qr/QrCameraFeed.h"

namespace test {

class TrackerRig : public XrFixture {
protected:
    TrackerRig() {
        qrFeed->poseAt = [this](double t) { return cameraPose(t); };
        eng::XrSystem::Get().SetFeed(qrFeed);
        engine->Scenes().Define("Main", [this](eng::SceneBuilder& s) {
            trackerObject = &s.Object("QR Tracker");
            tracker = &trackerObject->Add<QRHarbor::NewQRCodeTracker>();
            tracker->stabilizeScanInterval = 0.1f;
            tracker->codeWidth = 0.1f;
            if (configure) configure(*tracker);
            tracker->onCodeRegistered.Add([this](const std::string& content, eng::SceneObject* object) {
                registered.push_back(content);
                registeredObjects.emplace_back(object);
            });
            tracker->onCodeLost.Add([this](const std::string& content, eng::SceneObject*) { lost.push_back(content); });
        });
    }

    void Load() { engine->Scenes().LoadScene("Main"); }

    // Frames of 1/64 s, each followed by the wait for the worker.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            engine->Step(kDt);
            for (auto* waiter : engine->FrameWaiters())
                if (waiter->HasPendingWork()) waiter->WaitForWork(60);
        }
    }
    void RunSeconds(double seconds) { Run(static_cast<int>(seconds / kDt + 0.5)); }
    // Frames until `done` holds, at most `seconds`; true when it held.
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kDt + 0.5); ++i) {
            if (done()) return true;
            Run(1);
        }
        return done();
    }

    const QRHarbor::QRMarkerInfo* Marker(const std::string& key) const {
        auto it = tracker->activeQRCodes.find(key);
        return it == tracker->activeQRCodes.end() ? nullptr : &it->second;
    }
    bool HasObject(const std::string& key) const {
        const auto* m = Marker(key);
        return m && m->object;
    }

    // The camera at the origin looking along +z unless a test moves it.
    std::function<eng::Pose(double)> cameraPose = [](double) { return eng::Pose::Identity(); };
    std::shared_ptr<QrCameraFeed> qrFeed =
        std::make_shared<QrCameraFeed>(eng::CameraIntrinsics::FromVerticalFov(720, 1280, 60));
    std::function<void(QRHarbor::NewQRCodeTracker&)> configure;
    eng::SceneObject* trackerObject = nullptr;
    QRHarbor::NewQRCodeTracker* tracker = nullptr;
    std::vector<std::string> registered;
    std::vector<eng::Ref<eng::SceneObject>> registeredObjects;
    std::vector<std::string> lost;
};

}  // namespace test
