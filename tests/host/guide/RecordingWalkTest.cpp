// A walk filmed with a phone, played back as the AR camera: a folder of photos of the demo's
// clock print, with the camera's field of view and no poses, wired as a visit's recording. The
// vision tracker finds the print in the photos' pixels and places it where the camera saw it.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/FrameRunner.h"
#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Camera.h"
#include "engine/vision/PlanarTargetDetector.h"
#include "engine/xr/ARCameraManager.h"
#include "engine/xr/ARSession.h"
#include "engine/xr/ARTrackedImageManager.h"
#include "engine/xr/VisitWorld.h"
#include "engine/xr/WorldCameraFeed.h"
#include "engine/xr/XrSystem.h"
#include "host/common/ScratchDir.h"
#include "host/guide/ArCameraWiring.h"
#include "tests/support/EngineFixture.h"

namespace {

class RecordingWalkTest : public test::EngineFixture {
protected:
    // The photos are drawn with OpenCV: on one thread, as the host runs it.
    static void SetUpTestSuite() { eng::PlanarTargetDetector::SetOpenCvThreads(1); }

    // Photos of the demo world's clock stop, as a phone at 10 frames a second would take them.
    void WritePhotos(const std::filesystem::path& folder, int count) {
        std::filesystem::path visit = std::filesystem::path(build_paths::kSourceDir) / "demo/visits/ar-visit.json";
        std::ifstream in(visit);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        auto world = eng::VisitWorld::FromJson(nlohmann::json::parse(text.str()).at("world"), visit.parent_path(), error);
        ASSERT_TRUE(world) << error;
        eng::WorldCameraFeed feed(std::make_shared<const eng::VisitWorld>(std::move(*world)));
        std::filesystem::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            auto frame = feed.FrameAt(1.0 + 0.1 * i, error);
            ASSERT_TRUE(frame) << error;
            auto png = eng::ImageCodec::EncodePng(*frame->image);
            char name[32];
            std::snprintf(name, sizeof name, "%04d.png", i);
            ASSERT_TRUE(eng::AtomicFile::Write(folder / name, std::string(png.begin(), png.end()), &error)) << error;
        }
    }
};

TEST_F(RecordingWalkTest, ThePrintIsFoundInThePhotosAndPlacedWhereTheCameraSawIt) {
    hostcommon::ScratchDir dir("guide-recording-test");
    WritePhotos(dir / "walk", 30);
    if (HasFatalFailure()) return;

    guidehost::VisitScenario scenario;
    scenario.baseDir = dir.path();
    scenario.recording = nlohmann::json{{"source", "walk"}, {"fps", 10}, {"fovY", 60}};
    std::string error;
    ASSERT_TRUE(guidehost::WireArCamera(*engine, scenario, error)) << error;

    eng::ARTrackedImageManager* images = nullptr;
    engine->Scenes().Define("AR", [&](eng::SceneBuilder& s) {
        s.Object("AR Session").Add<eng::ARSession>();
        auto& camera = s.Object("AR Camera");
        camera.Add<eng::Camera>();
        camera.Add<eng::ARCameraManager>();
        images = &s.Object("Trackables").Add<eng::ARTrackedImageManager>();
    });
    engine->Scenes().LoadScene("AR");
    engine->Step(1.0 / 30);
    ASSERT_NE(images, nullptr);

    auto picture = eng::ImageCodec::DecodeFile(std::string(build_paths::kSourceDir) + "/demo/content-src/ar/targets/orloj.png",
                                               eng::PixelFormat::Rgb24);
    ASSERT_TRUE(picture.image) << picture.error;
    auto library = images->CreateRuntimeLibrary();
    ASSERT_TRUE(library && library->IsMutable());
    auto job = library->ScheduleAddImageWithValidationJob(std::make_shared<eng::Image>(std::move(*picture.image)),
                                                          "orloj", 0.6f);
    images->SetReferenceLibrary(library);

    eng::FrameRunner runner(*engine, {.stepSeconds = 1.0 / 30, .maxSeconds = 3.0});
    auto tracked = [&]() -> eng::ARTrackedImage* {
        for (const auto& t : images->trackables())
            if (t && t->referenceImageName == "orloj" && t->trackingState == eng::TrackingState::Tracking) return t.Get();
        return nullptr;
    };
    runner.Run([&] { return tracked() != nullptr; });
    EXPECT_EQ(job.Status(), eng::AddImageJobStatus::Success) << job.Detail();
    auto* orloj = tracked();
    ASSERT_NE(orloj, nullptr) << "the print was not found in the photos";
    // Without poses the camera stays at the origin looking along +z; the print hangs a metre ahead
    // of where the photos were taken, facing the camera, and it is 0.6 m wide.
    eng::Vector3 at = orloj->GetSceneObject().GetTransform().Position();
    EXPECT_NEAR(at.Magnitude(), 1.0f, 0.03f);
    EXPECT_GT(at.z, 0.95f);
    EXPECT_NEAR(orloj->size.x, 0.6f, 1e-4f);
    EXPECT_GT(eng::Vector3::Dot(orloj->GetSceneObject().GetTransform().Up(), eng::Vector3::Back), 0.99f);
}

}  // namespace
