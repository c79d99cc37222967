#include "engine/xr/ARTrackedImageManager.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/xr/XrSystem.h"

namespace eng {

std::shared_ptr<RuntimeReferenceImageLibrary> ARTrackedImageManager::CreateRuntimeLibrary() {
    auto* backend = XrSystem::Get().ImageTracker();
    return backend ? backend->CreateRuntimeLibrary() : nullptr;
}

std::shared_ptr<RuntimeReferenceImageLibrary> ARTrackedImageManager::referenceLibrary() const {
    auto* backend = XrSystem::Get().ImageTracker();
    return backend ? backend->Library() : nullptr;
}

void ARTrackedImageManager::SetReferenceLibrary(std::shared_ptr<RuntimeReferenceImageLibrary> library) {
    if (auto* backend = XrSystem::Get().ImageTracker()) backend->SetLibrary(std::move(library));
    RemoveAll();
}

ARTrackedImage* ARTrackedImageManager::GetTrackable(TrackableId id) const {
    for (auto& ref : images)
        if (auto* image = ref.Get(); image && image->trackableId == id) return image;
    return nullptr;
}

void ARTrackedImageManager::RemoveAll() {
    ARTrackedImagesChangedEventArgs args;
    for (auto& ref : images)
        if (ref) args.removed.push_back(ref);
    images.clear();
    if (args.removed.empty()) return;
    for (auto& ref : args.removed) ref->trackingState = TrackingState::None;
    trackedImagesChanged.Invoke(args);
    // After the event, so that handlers still see the objects; a handler may have changed the flag.
    for (auto& ref : args.removed)
        if (auto* image = ref.Get(); image && image->destroyOnRemoval) Destroy(image->GetSceneObject());
}

void ARTrackedImageManager::ApplyObservations(const std::vector<ImageObservation>& observations, const XrSystem& xr) {
    // Trackables whose objects the app destroyed are gone; their names may come again as new ones.
    images.erase(std::remove_if(images.begin(), images.end(), [](const Ref<ARTrackedImage>& r) { return !r; }),
                 images.end());

    auto library = referenceLibrary();
    std::unordered_map<std::string, Vector2> known;  // picture name -> size in metres
    if (library)
        for (auto& image : library->Images()) known.emplace(image.name, image.SizeMetres());

    std::unordered_map<std::string, ARTrackedImage*> byName;
    for (auto& ref : images) byName.emplace(ref->referenceImageName, ref.Get());

    const auto& current = xr.CurrentFrame();
    ARTrackedImagesChangedEventArgs args;
    std::unordered_set<const ARTrackedImage*> seen, isNew;
    for (const auto& obs : observations) {
        auto k = known.find(obs.name);
        if (k == known.end()) continue;  // not a picture of this library
        auto it = byName.find(obs.name);
        ARTrackedImage* image = it == byName.end() ? nullptr : it->second;
        if (!image && obs.state == TrackingState::None) continue;  // never seen: nothing to add

        bool first = image == nullptr;
        if (first) {
            SceneObject* parent = trackablesParent ? trackablesParent.Get() : &GetSceneObject();
            SceneObject& object = parent->CreateChild(obs.name);
            image = &object.AddComponent<ARTrackedImage>();
            image->trackableId = TrackableId{++lastId};
            image->referenceImageName = obs.name;
            byName.emplace(obs.name, image);
            images.emplace_back(*image);
            args.added.emplace_back(*image);
            isNew.insert(image);
        }
        image->trackingState = obs.state;
        image->size = obs.sizeMetres == Vector2{0, 0} ? k->second : obs.sizeMetres;

        // The pose was measured in an earlier frame's camera. A Limited picture whose frame has left
        // the history keeps the world pose it has; otherwise the current camera stands in.
        std::optional<Pose> camera = xr.CameraPoseOf(obs.frameIndex);
        if (!camera && (first || obs.state == TrackingState::Tracking) && current) camera = current->pose;
        if (camera) {
            Pose world = *camera * obs.poseInCamera;
            image->GetSceneObject().GetTransform().SetPositionAndRotation(world.position, world.rotation);
        }
        seen.insert(image);
    }

    // Every trackable is updated every frame; one the backend no longer reports is not tracked.
    for (auto& ref : images) {
        ARTrackedImage* image = ref.Get();
        if (!seen.count(image)) image->trackingState = TrackingState::None;
        if (!isNew.count(image)) args.updated.push_back(ref);
    }
    if (!args.added.empty() || !args.updated.empty()) trackedImagesChanged.Invoke(args);
}

void ARTrackedImageManager::OnEnable() { XrSystem::Get().Add(*this); }

void ARTrackedImageManager::OnDisable() {
    if (auto* xr = Engine::Current().FindSystem<XrSystem>()) xr->Remove(*this);
}

}  // namespace eng
