/*
 * Creates anchors and reports their life through one event. Both ways of making an anchor give it
 * the next id and put a handle in `anchors` and in `addedSinceRefresh`, but raise nothing
 * themselves. Refresh compares the two lists, so an anchor is reported as added once and as
 * updated from then on.
 */
#include "engine/xr/ARAnchorManager.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/xr/XrSystem.h"

namespace eng {

namespace {
bool SessionRunning() {
    auto state = XrSystem::Get().State();
    return state == SessionState::SessionTracking || state == SessionState::SessionInitializing;
}
}  // namespace

ARAnchor* ARAnchorManager::AttachAnchor(ARPlane& plane, const Pose& worldPose) {
    if (!SessionRunning() || !plane.IsAlive() || plane.trackingState != TrackingState::Tracking) return nullptr;
    SceneObject& object = plane.GetSceneObject().CreateChild("Anchor");
    object.GetTransform().SetPositionAndRotation(worldPose.position, worldPose.rotation);
    auto& anchor = object.AddComponent<ARAnchor>();
    anchor.trackableId = TrackableId{++lastId};
    anchor.attachedPlane = plane.trackableId;
    anchors.emplace_back(anchor);
    addedSinceRefresh.emplace_back(anchor);
    return &anchor;
}

ARAnchor* ARAnchorManager::AddAnchor(SceneObject& object) {
    if (!SessionRunning() || !object.IsAlive()) return nullptr;
    // An object holds one anchor: a repeated call returns the same one, with its id unchanged and
    // no second list entry.
    if (auto* existing = object.GetComponent<ARAnchor>()) return existing;
    auto& anchor = object.AddComponent<ARAnchor>();
    anchor.trackableId = TrackableId{++lastId};
    anchors.emplace_back(anchor);
    addedSinceRefresh.emplace_back(anchor);
    return &anchor;
}

void ARAnchorManager::Refresh() {
    ARAnchorsChangedEventArgs args;
    std::vector<Ref<ARAnchor>> kept;
    kept.reserve(anchors.size());
    for (auto& ref : anchors) {
        // A dead handle is left out of `kept`, so its removal is reported once.
        if (!ref) {
            args.removed.push_back(ref);
            continue;
        }
        kept.push_back(ref);
        bool isNew = std::find(addedSinceRefresh.begin(), addedSinceRefresh.end(), ref) != addedSinceRefresh.end();
        (isNew ? args.added : args.updated).push_back(ref);
    }
    anchors = std::move(kept);
    // Cleared before the event, so an anchor made inside a handler counts as added in the next
    // Refresh.
    addedSinceRefresh.clear();
    if (!args.added.empty() || !args.updated.empty() || !args.removed.empty()) anchorsChanged.Invoke(args);
}

void ARAnchorManager::OnEnable() { XrSystem::Get().Add(*this); }

void ARAnchorManager::OnDisable() {
    if (auto* xr = Engine::Current().FindSystem<XrSystem>()) xr->Remove(*this);
}

}  // namespace eng
