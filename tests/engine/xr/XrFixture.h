#pragma once
// A small camera feed for tests of the AR layer, and a fixture with the AR rig in a scene.
//
// The feed has fixed intrinsics (64 x 48 pixels, 60 degrees vertical), frames every 1/64 s (frame
// index = round(time * 64)), poses from a function of time, a grey image, scripted errors, an end,
// planes, and depth with a support answer after a delay (or never). The fixture steps frames of
// 1/64 s so that times and indices are exact.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/xr/ARAnchorManager.h"
#include "engine/xr/ARCameraManager.h"
#include "engine/xr/AROcclusionManager.h"
#include "engine/xr/ARPlaneManager.h"
#include "engine/xr/ARRaycastManager.h"
#include "engine/xr/ARSession.h"
#include "engine/xr/ARTrackedImageManager.h"
#include "engine/xr/CameraFeed.h"
#include "engine/xr/ScriptedImageTracker.h"
#include "engine/xr/XrSystem.h"
#include "tests/support/EngineFixture.h"

namespace test {

class TestCameraFeed final : public eng::CameraFeed {
public:
    static constexpr double kFrameRate = 64;

    eng::CameraIntrinsics intrinsics = eng::CameraIntrinsics::FromVerticalFov(64, 48, 60);
    std::function<eng::Pose(double)> poseAt = [](double) { return eng::Pose::Identity(); };
    std::map<std::uint64_t, std::string> errors;  // frame index -> why it cannot be read
    double duration = std::numeric_limits<double>::infinity();
    std::vector<eng::PlaneDescription> planes;
    std::optional<double> depthAnswerAfter;  // none: never answers
    eng::DepthSupport depthAnswer = eng::DepthSupport::Supported;
    std::function<eng::DepthImage(const eng::CameraFrame&)> depthOf;  // null: no depth
    std::vector<double> askedTimes;                                   // every FrameAt time

    eng::CameraIntrinsics Intrinsics() const override { return intrinsics; }
    double Duration() const override { return duration; }
    std::vector<eng::PlaneDescription> Planes() const override { return planes; }

    std::optional<eng::CameraFrame> FrameAt(double time, std::string& error) override {
        askedTimes.push_back(time);
        error.clear();
        if (time > duration) return std::nullopt;
        auto index = static_cast<std::uint64_t>(std::llround(time * kFrameRate));
        if (auto e = errors.find(index); e != errors.end()) {
            error = e->second;
            return std::nullopt;
        }
        eng::CameraFrame frame;
        frame.index = index;
        frame.time = time;
        frame.pose = poseAt(time);
        frame.intrinsics = intrinsics;
        auto image = std::make_shared<eng::Image>(intrinsics.width, intrinsics.height, eng::PixelFormat::Rgb24);
        for (auto& p : image->Pixels()) p = static_cast<std::uint8_t>(index & 0xff);
        frame.image = std::move(image);
        return frame;
    }

    eng::DepthSupport DepthSupportAt(double secondsSinceAsked) const override {
        if (!depthAnswerAfter || secondsSinceAsked < *depthAnswerAfter) return eng::DepthSupport::Unknown;
        return depthAnswer;
    }
    bool DepthFor(const eng::CameraFrame& frame, eng::DepthImage& out) override {
        if (!depthOf) return false;
        out = depthOf(frame);
        return !out.Empty();
    }
};

// The AR rig: "AR Session", "AR Camera" (camera manager and Camera) and "Trackables" with the image,
// plane, raycast, anchor and occlusion managers, built and loaded at once. The feed and a scripted
// tracker are wired; the session runs from the first frame.
class XrFixture : public EngineFixture {
protected:
    static constexpr double kDt = 1.0 / TestCameraFeed::kFrameRate;

    XrFixture() {
        eng::XrSystem::Get().SetFeed(feed);
        eng::XrSystem::Get().SetImageTracker(tracker);
        engine->Scenes().Define("AR", [this](eng::SceneBuilder& s) {
            sessionObject = &s.Object("AR Session");
            session = &sessionObject->Add<eng::ARSession>();
            cameraObject = &s.Object("AR Camera");
            camera = &cameraObject->Add<eng::Camera>();
            cameraManager = &cameraObject->Add<eng::ARCameraManager>();
            trackablesObject = &s.Object("Trackables");
            images = &trackablesObject->Add<eng::ARTrackedImageManager>();
            planes = &trackablesObject->Add<eng::ARPlaneManager>();
            raycasts = &trackablesObject->Add<eng::ARRaycastManager>();
            anchors = &trackablesObject->Add<eng::ARAnchorManager>();
            occlusion = &trackablesObject->Add<eng::AROcclusionManager>();
        });
        engine->Scenes().LoadScene("AR");
    }

    void Frames(int count = 1) { Step(count, kDt); }

    // A new library with these pictures (64 x 32 pixels, so height = width / 2), set on the
    // manager; the jobs complete in the next frame.
    std::shared_ptr<eng::RuntimeReferenceImageLibrary> LibraryOf(const std::vector<std::string>& names,
                                                                 float widthMetres = 0.5f) {
        auto library = images->CreateRuntimeLibrary();
        auto picture = std::make_shared<eng::Image>(64, 32, eng::PixelFormat::Rgb24);
        for (auto& name : names) library->ScheduleAddImageWithValidationJob(picture, name, widthMetres);
        images->SetReferenceLibrary(library);
        return library;
    }

    std::shared_ptr<TestCameraFeed> feed = std::make_shared<TestCameraFeed>();
    std::shared_ptr<eng::ScriptedImageTracker> tracker = std::make_shared<eng::ScriptedImageTracker>(*engine);

    eng::SceneObject* sessionObject = nullptr;
    eng::ARSession* session = nullptr;
    eng::SceneObject* cameraObject = nullptr;
    eng::Camera* camera = nullptr;
    eng::ARCameraManager* cameraManager = nullptr;
    eng::SceneObject* trackablesObject = nullptr;
    eng::ARTrackedImageManager* images = nullptr;
    eng::ARPlaneManager* planes = nullptr;
    eng::ARRaycastManager* raycasts = nullptr;
    eng::ARAnchorManager* anchors = nullptr;
    eng::AROcclusionManager* occlusion = nullptr;
};

}  // namespace test
