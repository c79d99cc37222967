/*
 * Reconciles the plane objects with the feed's list, matched by source id. ApplyPlanes treats that
 * list as complete: a plane it no longer names is removed, a new id gets an object, and a known
 * one is moved. The changes of one call go out in a single event.
 */
#include "engine/xr/ARPlaneManager.h"

#include <algorithm>
#include <unordered_map>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/xr/XrSystem.h"

namespace eng {

ARPlane* ARPlaneManager::GetPlane(TrackableId id) const {
    for (auto& ref : planes)
        if (auto* plane = ref.Get(); plane && plane->trackableId == id) return plane;
    return nullptr;
}

void ARPlaneManager::ApplyPlanes(const std::vector<PlaneDescription>& current) {
    ARPlanesChangedEventArgs args;
    // Planes whose objects the app destroyed are gone; the feed's next report makes them anew.
    planes.erase(std::remove_if(planes.begin(), planes.end(), [](const Ref<ARPlane>& r) { return !r; }), planes.end());

    std::unordered_map<std::string, const PlaneDescription*> wanted;
    for (auto& d : current) wanted.emplace(d.id, &d);  // the first of a repeated id wins

    std::vector<Ref<ARPlane>> kept;
    for (auto& ref : planes) {
        // Dereferencing is allowed here because the dead handles were erased above.
        if (wanted.count(ref->sourceId)) kept.push_back(ref);
        else args.removed.push_back(ref);
    }
    planes = std::move(kept);

    for (auto& d : current) {
        auto w = wanted.find(d.id);
        // Compares addresses, so of two entries with one id only the first passes; otherwise the
        // second would overwrite its pose and list the plane as updated too.
        if (w == wanted.end() || w->second != &d) continue;
        ARPlane* plane = nullptr;
        for (auto& ref : planes)
            if (ref->sourceId == d.id) plane = ref.Get();
        Transform* t = nullptr;
        if (!plane) {
            SceneObject* parent = trackablesParent ? trackablesParent.Get() : &GetSceneObject();
            SceneObject& object = parent->CreateChild("Plane " + d.id);
            plane = &object.AddComponent<ARPlane>();
            plane->trackableId = TrackableId{++lastId};
            plane->sourceId = d.id;
            planes.emplace_back(*plane);
            args.added.emplace_back(*plane);
            t = &object.GetTransform();
        } else {
            t = &plane->GetSceneObject().GetTransform();
            bool same =
                t->Position() == d.pose.position && t->Rotation() == d.pose.rotation && plane->extents == d.extents;
            // An unchanged plane enters no list, so a report without changes raises no event.
            if (same) continue;
            args.updated.emplace_back(*plane);
        }
        t->SetPositionAndRotation(d.pose.position, d.pose.rotation);
        plane->extents = d.extents;
        plane->trackingState = TrackingState::Tracking;
    }

    if (args.added.empty() && args.updated.empty() && args.removed.empty()) return;
    // Removed planes are still alive during the event and show the state None; they are destroyed
    // after it.
    for (auto& ref : args.removed) ref->trackingState = TrackingState::None;
    planesChanged.Invoke(args);
    for (auto& ref : args.removed)
        if (auto* plane = ref.Get()) Destroy(plane->GetSceneObject());
}

void ARPlaneManager::OnEnable() { XrSystem::Get().Add(*this); }

void ARPlaneManager::OnDisable() {
    if (auto* xr = Engine::Current().FindSystem<XrSystem>()) xr->Remove(*this);
}

}  // namespace eng
