// The content manager's per-frame work with a large exhibition: 200 registered targets, 20 tracked
// images changing state every frame (tracked, limited; half of them in view, half behind the
// camera), content placed, kept, frozen and destroyed by the targets' out-of-sight actions.
//
//   BM_OnImagesChanged   the change event and the content rules alone
//   BM_ContentFrame      the same plus the rest of the engine frame (content updates, destroys)

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/GuideApp.h"
#include "app/ar/ARContentManager.h"
#include "app/ar/ImageTargetInfo.h"
#include "engine/core/Engine.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/prefab/PrefabLibrary.h"
#include "engine/render/Camera.h"
#include "engine/xr/ARTrackedImageManager.h"
#include "engine/xr/ScriptedImageTracker.h"
#include "engine/xr/XrSystem.h"

namespace {

constexpr int kTargets = 200;
constexpr int kChanged = 20;
constexpr double kFrame = 1.0 / 32.0;

class Exhibition {
public:
    Exhibition() {
        // The log goes to a capture that is cleared now and then: the lines cost, the terminal would cost more.
        guide::RegisterContentTypes();
        eng::XrSystem::Get().SetImageTracker(tracker);
        library.Add("exhibits/Box", R"({"version": 1, "root": {"name": "Box", "components": [
            {"id": "bounds", "type": "BoxCollider", "fields": {"size": [0.2, 0.2, 0.2]}},
            {"type": "TrackedObject", "fields": {"boundsCollider": {"component": "bounds"},
                                                 "rendererBase": {"object": "visuals"}}}],
            "children": [{"id": "visuals", "name": "Visuals"}]}})");
        engine.Scenes().Define("Main", [](eng::SceneBuilder& s) {
            s.Object("Camera").Add<eng::Camera>();
            s.Object("Trackables").Add<eng::ARTrackedImageManager>();
        });
        scene = &engine.Scenes().LoadScene("Main");
        auto* trackables = scene->Find("Trackables");
        auto& object = scene->CreateRoot("Content");
        object.SetActive(false);
        content = &object.Add<ARContentManager>();
        content->manager = trackables->GetComponent<eng::ARTrackedImageManager>();
        content->arCamera = scene->Find("Camera")->GetComponent<eng::Camera>();
        content->fallbackLibrary = &library;
        object.SetActive(true);

        const OutOfSightTrackingAction actions[] = {OutOfSightTrackingAction::KeepTracking,
                                                    OutOfSightTrackingAction::Discard,
                                                    OutOfSightTrackingAction::Cooldown, OutOfSightTrackingAction::Raw};
        auto picture = std::make_shared<eng::Image>(64, 32, eng::PixelFormat::Rgba32);
        for (int i = 0; i < kTargets; ++i) {
            auto info = std::make_shared<ImageTargetInfo>();
            info->id = "target-" + std::to_string(i);
            info->width = 0.5f;
            info->texture = picture;
            info->content = library.Find("exhibits/Box");
            info->outOfSightAction = actions[i % 4];
            targets.push_back(info);
        }
        content->SetImageTargets(targets, nullptr);
        for (int i = 0; i < 4; ++i) engine.Step(kFrame);

        // 20 images spread over the list; even ones ahead of the camera, odd ones behind it.
        for (int i = 0; i < kChanged; ++i) {
            auto& imageObject = trackables->CreateChild("image");
            auto& image = imageObject.Add<eng::ARTrackedImage>();
            // Every action among them: target i * 10 + i % 4 has action (i * 10 + i % 4) % 4.
            image.referenceImageName = targets[static_cast<size_t>(i * (kTargets / kChanged) + i % 4)]->id;
            image.destroyOnRemoval = false;
            imageObject.GetTransform().localPosition = {0.1f * static_cast<float>(i % 5), 0,
                                                        i % 2 == 0 ? 1.5f : -1.5f};
            args.updated.emplace_back(image);
        }
    }

    // One frame's change event: every image is tracked three frames in four.
    void Change() {
        for (int i = 0; i < kChanged; ++i)
            args.updated[static_cast<size_t>(i)]->trackingState =
                (frame + i) % 4 == 0 ? eng::TrackingState::Limited : eng::TrackingState::Tracking;
        ++frame;
        content->OnImagesChanged(args);
    }
    void EndFrame() {
        engine.Step(kFrame);
        if (frame % 256 == 0) log->Clear();
    }

    std::shared_ptr<eng::LogCapture> log = eng::LogCapture::Install();
    eng::Engine engine;
    std::shared_ptr<eng::ScriptedImageTracker> tracker = std::make_shared<eng::ScriptedImageTracker>(engine);
    eng::PrefabLibrary library;
    eng::Scene* scene = nullptr;
    ARContentManager* content = nullptr;
    std::vector<std::shared_ptr<ImageTargetInfo>> targets;
    eng::ARTrackedImagesChangedEventArgs args;
    int frame = 0;
};

void BM_OnImagesChanged(benchmark::State& state) {
    Exhibition exhibition;
    for (auto _ : state) {
        exhibition.Change();
        state.PauseTiming();
        exhibition.EndFrame();
        state.ResumeTiming();
    }
    state.counters["placed"] = exhibition.content->ContentCount();
}
BENCHMARK(BM_OnImagesChanged)->Unit(benchmark::kMicrosecond);

void BM_ContentFrame(benchmark::State& state) {
    Exhibition exhibition;
    for (auto _ : state) {
        exhibition.Change();
        exhibition.EndFrame();
    }
    state.counters["placed"] = exhibition.content->ContentCount();
}
BENCHMARK(BM_ContentFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
