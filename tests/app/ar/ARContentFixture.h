/*
 * Sets up a scripted AR scene in which tests register image targets, show pictures, step frames
 * and look at the content placed. The constructor wires an ARContentManager to the parts inherited
 * from XrFixture and to an in-memory prefab library. A typical test calls Target and Register,
 * then Show and Run, and reads the outcome through ContentOf.
 */
#pragma once
// The AR rig of the engine's AR tests with a content manager beside it (outside the rig), a
// library of small content templates and targets made in the test. Frames are 1/32 s.

#include <memory>
#include <string>
#include <vector>

#include "app/GuideApp.h"
#include "app/ar/ARContentManager.h"
#include "app/ar/ImageTargetInfo.h"
#include "app/ar/TrackedObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/prefab/PrefabLibrary.h"
#include "tests/engine/xr/XrFixture.h"

namespace test {

class ARContentFixture : public XrFixture {
protected:
    // 1/32 is exact in binary, so 32 frames add up to exactly one second without rounding drift.
    static constexpr double kFrame = 1.0 / 32.0;

    ARContentFixture() {
        guide::RegisterContentTypes();
        library.Add("exhibits/Box", R"({"version": 1, "root": {"name": "Box", "components": [
            {"id": "bounds", "type": "BoxCollider", "fields": {"size": [0.2, 0.2, 0.2]}},
            {"type": "TrackedObject", "fields": {"boundsCollider": {"component": "bounds"},
                                                 "rendererBase": {"object": "visuals"}}}],
            "children": [{"id": "visuals", "name": "Visuals"}]}})");
        // The root has no TrackedObject: the kind of template the manager has to refuse.
        library.Add("exhibits/Bare", R"({"version": 1, "root": {"name": "Bare", "children": [{"name": "Visuals"}]}})");
        scene = engine->Scenes().GetSceneByName("AR");
        auto& object = scene->CreateRoot("Content");
        // Inactive while the references are set, so that the manager goes live only once it is
        // fully wired.
        object.SetActive(false);
        content = &object.Add<ARContentManager>();
        content->manager = images;
        content->arCamera = camera;
        content->raycastManager = raycasts;
        content->anchorManager = anchors;
        content->fallbackLibrary = &library;
        object.SetActive(true);
    }

    void Run(int frames = 1) { Step(frames, kFrame); }
    // The cast truncates, so adding 0.5 rounds to the nearest frame: 9.5 s gives 304 frames.
    void RunSeconds(double seconds) { Run(static_cast<int>(seconds * 32 + 0.5)); }

    std::shared_ptr<ImageTargetInfo> Target(const std::string& id,
                                                   OutOfSightTrackingAction action = OutOfSightTrackingAction::Discard,
                                                   float cooldown = 10, const std::string& key = "exhibits/Box") {
        auto info = std::make_shared<ImageTargetInfo>();
        info->id = id;
        info->width = 0.5f;
        info->texture = std::make_shared<eng::Image>(64, 32, eng::PixelFormat::Rgba32);
        info->outOfSightAction = action;
        info->cooldown = cooldown;
        info->content = library.Find(key);
        return info;
    }
    // Registers the targets and runs until their jobs are done.
    void Register(const std::vector<std::shared_ptr<ImageTargetInfo>>& targets) {
        // The counter adds up over a test: two successful Register calls leave it at 2.
        content->SetImageTargets(targets, [this] { ++registered; });
        Run(4);
    }

    // The picture in view, `z` metres ahead of the camera, facing it.
    void Show(const std::string& name, eng::Vector3 position = {0, 0, 1}) {
        tracker->Show(name, eng::Pose{position, eng::Quaternion::Euler(-90, 0, 0)});
    }
    void LookAway() {
        // The camera stays at the origin but faces backwards, so a picture at positive z leaves
        // the view. The tracker is not told; tests call Hide for that.
        feed->poseAt = [](double) { return eng::Pose{{0, 0, 0}, eng::Quaternion::Euler(0, 180, 0)}; };
    }
    void LookBack() {
        feed->poseAt = [](double) { return eng::Pose::Identity(); };
    }

    // Null both for a target that is not registered and for one that has no content at the moment.
    TrackedObject* ContentOf(const ImageTargetInfo& info) {
        auto* entry = content->currentImageTargets.Find(&info);
        return entry ? entry->content.Get() : nullptr;
    }

    eng::PrefabLibrary library;
    eng::Scene* scene = nullptr;
    ARContentManager* content = nullptr;
    int registered = 0;
};

}  // namespace test
