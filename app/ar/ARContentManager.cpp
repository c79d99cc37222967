/*
 * Image changes from the tracker drive this code: a recognised name is looked up in the target
 * table, its content is built under the tracked image, and later updates either confirm the
 * tracking or apply the target's lost action. SetImageTargets comes first, as it fills the table
 * and starts a validation job per image. The table entry, the anchor map and the lost list
 * together describe one target, so removal has to deal with all three. Targets on cooldown wait in
 * the lost list for a shared timer. Partial targets bypass the table and are polled in Update.
 */
#include "app/ar/ARContentManager.h"

#include <algorithm>

#include "app/ar/CameraExtentions.h"
#include "app/content/ContentStreamingManager.h"
#include "app/content/FlexibleContentDelivery.h"
#include "app/device/AnalyticsManager.h"
#include "app/foundation/DI.h"
#include "app/startup/ContextManager.h"
#include "app/startup/InitManager.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/xr/ARPlaneManager.h"

// --- the target table ---

bool ARContentManager::TargetTable::Add(const TargetPtr& info) {
    // Identity decides what is a duplicate: the same object is refused, but two objects with one
    // id both get entries. For the ids lamp and lamp the second sits at index 1 while the name
    // index stays at 0, so a lookup by name reaches the first.
    if (!info || byInfo.count(info.get())) return false;
    // Both maps store a position, the size before the push: the third target gets 2. Removing a
    // single entry would shift the later positions and break both maps, so entries go only all
    // together, in Clear.
    byInfo[info.get()] = entries.size();
    byName.try_emplace(info->id, entries.size());  // the first registered keeps the name
    entries.push_back({info, nullptr});
    return true;
}

void ARContentManager::TargetTable::Clear() {
    entries.clear();
    byInfo.clear();
    byName.clear();
}

ARContentManager::TargetTable::Entry* ARContentManager::TargetTable::Find(const ImageTargetInfo* info) {
    auto it = byInfo.find(info);
    return it == byInfo.end() ? nullptr : &entries[it->second];
}

ARContentManager::TargetTable::Entry* ARContentManager::TargetTable::FindByName(const std::string& name) {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : &entries[it->second];
}

// --- set-up ---

void ARContentManager::VisitFields(eng::FieldVisitor& v) {
    v.Field(arCamera, "arCamera");
    v.Field(manager, "manager");
    v.TryInject(ContentStreamingManager, "ContentStreamingManager");
    v.TryInject(FlexibleContentDelivery, "FlexibleContentDelivery");
    v.Field(raycastManager, "raycastManager");
    v.Field(anchorManager, "anchorManager");
    eng::Behaviour::VisitFields(v);
}

void ARContentManager::Awake() { DI::Resolve(*this); }

void ARContentManager::OnEnable() {
    if (auto* m = manager.Get()) {
        changedHandler = m->trackedImagesChanged.Add(
            *this, [this](const eng::ARTrackedImagesChangedEventArgs& args) { OnImagesChanged(args); });
        // Remembers which manager issued the handler id, because the public field can be pointed
        // at another one before OnDisable, and the id belongs to this manager's event.
        subscribedTo = m;
    }
}

void ARContentManager::OnDisable() {
    // Disabling drops the registered targets along with their content. OnEnable only subscribes
    // again, so SetImageTargets has to be called before images are matched once more.
    RemoveImageTargets();
    if (auto* m = subscribedTo.Get()) m->trackedImagesChanged.Remove(changedHandler);
    subscribedTo = nullptr;
    changedHandler = 0;
}

bool ARContentManager::OverlaysAllowScanning() {
    auto* context = ContextManager::Instance.Get();
    return !context || context->ARScanningEnabled();
}

bool ARContentManager::ScanningAllowed() const {
    return !isScanningTemporarilyUnavailable && OverlaysAllowScanning();
}

int ARContentManager::ContentCount() const {
    int count = 0;
    for (const auto& entry : currentImageTargets.Entries())
        if (entry.content) ++count;
    return count;
}

eng::PrefabLibrary* ARContentManager::Library() {
    if (auto* streaming = ContentStreamingManager.Get()) return &streaming->ContentLibrary();
    return fallbackLibrary;
}

ImageTargetInfo* ARContentManager::ContainsImage(const std::string& name) {
    auto* entry = currentImageTargets.FindByName(name);
    return entry ? entry->info.get() : nullptr;
}

// --- registering targets ---

void ARContentManager::SetImageTargets(std::span<const TargetPtr> targets, std::function<void()> callback) {
    RemoveImageTargets();
    targetsToAdd = {};
    ++generation;
    unplaceable.clear();
    std::shared_ptr<eng::RuntimeReferenceImageLibrary> library;
    if (auto* m = manager.Get()) {
        library = m->CreateRuntimeLibrary();
        if (library) m->SetReferenceLibrary(library);
    }
    if (!library || !library->IsMutable()) {
        eng::Log::Error("[ARContentManager] This subsystem doesn't support mutable libraries!!!");
        return;
    }
    for (const auto& info : targets) {
        if (!info) continue;
        eng::Log::Info("[ARContentManager] adding target {}", info->id);
        if (!currentImageTargets.Add(info)) {
            eng::Log::Warning("[ARContentManager] the target {} is listed twice; the second is left out", info->id);
            continue;
        }
        auto job = library->ScheduleAddImageWithValidationJob(info->texture, info->id, info->width);
        // Queued before its job starts, because the job looks for its id in this list and ends
        // without reporting when it is missing.
        targetsToAdd.push_back(info->id);
        StartSequence(ImageAddingJob(job, info->id, callback, generation));
    }
}

eng::Sequence ARContentManager::ImageAddingJob(eng::AddReferenceImageJob job, std::string id,
                                               std::function<void()> callback, std::uint64_t jobGeneration) {
    // A job of an earlier target set neither empties the list of this one nor calls its callback;
    // it stops waiting once a newer set replaced its library (a backend may never finish it).
    while (!job.IsCompleted()) {
        if (jobGeneration != generation) co_return;
        co_await eng::NextFrame();
    }
    // Even a job that is complete at once waits here, which lets the loop in SetImageTargets queue
    // all its ids first. Without the wait, the first of three targets could strike off the only id
    // queued so far, find the list empty and call the callback with two targets still to come.
    co_await eng::EndOfFrame();
    // The status is only logged: an image that failed counts as done too, so it does not hold the
    // callback back.
    eng::Log::Info("[ARContentManager] image [{}] creating completed with status {}", id, eng::Name(job.Status()));
    if (jobGeneration != generation) co_return;
    auto it = std::find(targetsToAdd.begin(), targetsToAdd.end(), id);
    if (it == targetsToAdd.end()) co_return;
    // Erases a single match: two targets sharing an id queue it twice, and each of their jobs
    // takes one away.
    targetsToAdd.erase(it);
    if (targetsToAdd.empty() && callback) callback();
}

// The lost list must be empty before StopCooldownIfIdle, which otherwise leaves the timer running.
// The table goes last because anchoredObjects is keyed by raw pointers to targets that the table
// may be the last to own.
void ARContentManager::RemoveImageTargets() {
    for (auto& entry : currentImageTargets.Entries())
        if (auto* content = entry.content.Get()) eng::Destroy(content->GetSceneObject());
    for (auto& [info, anchor] : anchoredObjects)
        if (auto* a = anchor.Get()) eng::Destroy(a->GetSceneObject());
    anchoredObjects.clear();
    timeTrackingGotLost.clear();
    StopCooldownIfIdle();
    currentImageTargets.Clear();
}

void ARContentManager::AddPartialTarget(PartialTarget& target) {
    eng::Log::Info("[ARContentManager] Adding partial target {}", target.GetSceneObject().Name());
    auto* m = manager.Get();
    auto library = m ? m->referenceLibrary() : nullptr;
    if (!library || !library->IsMutable()) return;
    for (auto& ref : target.Parts) {
        auto* part = ref.Get();
        if (!part) continue;
        eng::Log::Info("[ARContentManager] Adding partial target part {} with size {}", part->targetID,
                       part->Size * target.Width);
        auto job = library->ScheduleAddImageWithValidationJob(part->Image, part->targetID, std::nullopt);
        runtimePartialTargets[part->targetID] = part;
        StartSequence(ImageAddingJob(job, part->targetID, nullptr, generation));
    }
}

// --- change events ---

void ARContentManager::OnImagesChanged(const eng::ARTrackedImagesChangedEventArgs& args) {
    // Events that arrive while scanning is off are dropped, not stored. An image added meanwhile
    // gets its content from a later update, since the updated branch also places content that is
    // missing.
    if (!ScanningAllowed()) return;
    for (const auto& ref : args.added) {
        auto* image = ref.Get();
        if (!image) continue;
        auto* entry = currentImageTargets.FindByName(image->referenceImageName);
        if (!entry || entry->content || unplaceable.count(entry->info.get())) continue;
        TargetPtr info = entry->info;  // AddImage may not keep `entry` valid
        AddImage(info, &image->GetSceneObject());
        eng::Log::Info("Adding image {} due to ADDED event", info->id);
    }
    for (const auto& ref : args.updated) {
        auto* image = ref.Get();
        if (!image) continue;
        auto* entry = currentImageTargets.FindByName(image->referenceImageName);
        if (!entry) continue;
        TargetPtr info = entry->info;
        if (image->trackingState == eng::TrackingState::Tracking) {
            if (!entry->content && !unplaceable.count(info.get())) {
                AddImage(info, &image->GetSceneObject());
                eng::Log::Info("Adding image {} due to UPDATED event", info->id);
            }
            TrackingEstablished(*info);
        } else {
            // Any state other than Tracking counts as lost. This repeats with each such update, so
            // content spared because it was in view is judged again after the camera has moved.
            TrackingLost(*info);
        }
    }
    for (const auto& ref : args.removed) {
        auto* image = ref.Get();
        if (!image) continue;
        if (auto* info = ContainsImage(image->referenceImageName)) RemoveImage(*info);
    }
}

// Passes each tracked image that matches a partial target part to that part, frame by frame. The
// change handler skips names that are not in the target table, so it cannot do this for parts.
void ARContentManager::Update() {
    if (runtimePartialTargets.empty() || !OverlaysAllowScanning()) return;
    auto* m = manager.Get();
    if (!m) return;
    for (const auto& ref : m->trackables()) {
        auto* image = ref.Get();
        if (!image) continue;
        auto it = runtimePartialTargets.find(image->referenceImageName);
        if (it == runtimePartialTargets.end()) continue;
        if (auto* part = it->second.Get()) part->UpdateState(*image);
    }
}

// --- placing and removing content ---

void ARContentManager::AddImage(const TargetPtr& info, eng::SceneObject* parent) {
    eng::Log::Info("Tracking image {}", info->id);
    AnalyticsManager::LogARExperienceScanned(info->id);
    auto* library = Library();
    // The mark keeps the change handler from trying this target again on each update; it lasts
    // until the next SetImageTargets.
    if (!library || !info->content) {
        eng::Log::Error("[ARContentManager] The target {} has no content to place", info->id);
        unplaceable.insert(info.get());
        return;
    }
    eng::InstanceResult built = parent ? library->Instantiate(info->content, *parent)
                                       : library->Instantiate(info->content, *GetSceneObject().GetScene());
    if (auto* streaming = ContentStreamingManager.Get()) streaming->SetFaceTrackingID(info->faceFilterName, true);
    auto* tracked = built.root ? built.root->GetComponent<TrackedObject>() : nullptr;
    if (!tracked) {
        // Nothing could hold or remove such content: it goes at once, and the target is not
        // tried again for this target set (each tracked frame would place and report it anew).
        eng::Log::Error("[ARContentManager] The content of the target {} must carry a TrackedObject on its root "
                        "object; the target is skipped",
                        info->id);
        if (built.root) eng::Destroy(*built.root);
        unplaceable.insert(info.get());
        return;
    }
    if (info->outOfSightAction == OutOfSightTrackingAction::Cooldown) AnchorInitially(*info, *tracked);
    tracked->SetCamera(arCamera.Get());
    tracked->TurnOffRenderer();
    eng::Ref<TrackedObject> handle(tracked);
    tracked->SubscribeOnPositionEstablishedEvent([handle] {
        if (auto* t = handle.Get()) t->TurnOnRenderer();
    });
    // Looked up afresh, as the calls above may have changed the table. The stored content is what
    // stops the next update from building a second copy.
    if (auto* entry = currentImageTargets.Find(info.get())) entry->content = tracked;
}

// Moves freshly placed cooldown content from its image onto a plane anchor, where it stays until
// TrackingEstablished takes it back. The step is optional: if a component is missing, the position
// cannot be projected or the first hit is not on a plane, the content stays under its parent.
void ARContentManager::AnchorInitially(const ImageTargetInfo& info, TrackedObject& tracked) {
    auto* raycaster = raycastManager.Get();
    auto* anchors = anchorManager.Get();
    auto* camera = arCamera.Get();
    if (!raycaster || !anchors || !camera) return;
    // The screen point where the freshly placed content shows: a plane hit there lies near the image.
    eng::Vector2 screenPoint;
    if (!CameraExtentions::WorldToScreenPoint(*camera, tracked.GetSceneObject().GetTransform().Position(), screenPoint))
        return;
    if (!raycaster->Raycast(screenPoint, raycastHits,
                            eng::TrackableType::PlaneWithinPolygon | eng::TrackableType::FeaturePoint))
        return;
    const eng::ARRaycastHit& hit = raycastHits.front();
    eng::ARAnchor* anchor = nullptr;
    if (eng::HasAny(hit.hitType, eng::TrackableType::Planes)) {
        auto* planes = anchors->GetComponent<eng::ARPlaneManager>();
        if (auto* plane = planes ? planes->GetPlane(hit.trackableId) : nullptr) anchor = anchors->AttachAnchor(*plane, hit.pose);
    }
    if (!anchor) return;
    eng::Log::Info("Created initial anchor for {}", info.id);
    auto& root = tracked.GetSceneObject();
    // The anchor is made at the hit pose, so a zero offset and identity rotation put the content
    // exactly there.
    root.SetParent(&anchor->GetSceneObject(), false);
    root.GetTransform().localPosition = eng::Vector3::Zero;
    root.GetTransform().localRotation = eng::Quaternion::Identity;
    anchoredObjects[&info] = anchor;
}

void ARContentManager::DestroyAnchor(const ImageTargetInfo& info) {
    auto it = anchoredObjects.find(&info);
    if (it == anchoredObjects.end()) return;
    if (auto* anchor = it->second.Get()) eng::Destroy(anchor->GetSceneObject());
    anchoredObjects.erase(it);
}

// Takes down the content but leaves the target registered, so a later update with a tracked image
// can place it again. The null tests cover content or an anchor that is already gone.
void ARContentManager::RemoveImage(const ImageTargetInfo& info) {
    DestroyAnchor(info);
    if (auto* entry = currentImageTargets.Find(&info)) {
        if (auto* content = entry->content.Get()) eng::Destroy(content->GetSceneObject());
        entry->content = nullptr;
    }
    // A stale lost time would expire the next content of this target early.
    ForgetLost(info);
}

void ARContentManager::HideAllContent() {
    if (auto* m = manager.Get())
        for (const auto& ref : m->trackables())
            if (auto* image = ref.Get()) image->destroyOnRemoval = true;
    // Targets are collected first and looked up again one by one, so no pointer into the table is
    // held across HideUI and RemoveImage.
    std::vector<TargetPtr> placed;
    for (auto& entry : currentImageTargets.Entries())
        if (entry.content) placed.push_back(entry.info);
    for (const auto& info : placed) {
        if (auto* entry = currentImageTargets.Find(info.get()); entry && entry->content) entry->content->HideUI();
        RemoveImage(*info);
        eng::Log::Info("Remove {}", info->id);
    }
}

void ARContentManager::ShowPage(const ImageTargetInfo& info) {
    if (auto* entry = currentImageTargets.Find(&info); entry && entry->content) entry->content->ShowUI();
}

void ARContentManager::HidePage(const ImageTargetInfo& info) {
    if (auto* entry = currentImageTargets.Find(&info); entry && entry->content) entry->content->HideUI();
}

void ARContentManager::AddImageEditor(const TargetPtr& info) {
    if (!info) return;
    AddImage(info, nullptr);
    TrackingEstablished(*info);
}

// --- tracking regained and lost ---

void ARContentManager::TrackingEstablished(const ImageTargetInfo& info) {
    auto* entry = currentImageTargets.Find(&info);
    TrackedObject* tracked = entry ? entry->content.Get() : nullptr;
    if (tracked) {
        // Anchored content goes back under the tracked image that carries this target's id. The
        // move comes before DestroyAnchor, which deletes the object the content hangs under.
        if (auto it = anchoredObjects.find(&info); it != anchoredObjects.end()) {
            eng::ARTrackedImage* image = nullptr;
            if (auto* m = manager.Get())
                for (const auto& ref : m->trackables())
                    if (auto* candidate = ref.Get(); candidate && candidate->referenceImageName == info.id) {
                        image = candidate;
                        break;
                    }
            if (image) {
                tracked->GetSceneObject().SetParent(&image->GetSceneObject(), true);
                tracked->SetParentTransforms(&image->GetSceneObject(), nullptr);
            }
            DestroyAnchor(info);
        }
        tracked->UnfreezePosition();
    }
    auto lost = std::find_if(timeTrackingGotLost.begin(), timeTrackingGotLost.end(),
                             [&](const LostEntry& e) { return e.info.get() == &info; });
    // An entry here means a cooldown was running. Erasing it cancels the removal, and the UI that
    // TrackingLost hid is shown again.
    if (lost != timeTrackingGotLost.end()) {
        if (tracked) tracked->ShowUI();
        timeTrackingGotLost.erase(lost);
        StopCooldownIfIdle();
    }
}

bool ARContentManager::Visible(const TrackedObject& tracked) const {
    // Without a camera or a bounds collider the answer is false, so TrackingLost acts as if the
    // content were out of view.
    auto* camera = arCamera.Get();
    auto* bounds = tracked.boundsCollider.Get();
    return camera && bounds && CameraExtentions::IsObjectVisible(*camera, *bounds);
}

void ARContentManager::TrackingLost(const ImageTargetInfo& info) {
    auto* entry = currentImageTargets.Find(&info);
    TrackedObject* tracked = entry ? entry->content.Get() : nullptr;
    if (!tracked) return;
    // Raw skips the view test and removes content even in plain sight; the other actions wait
    // until it has left the view.
    const bool inView = info.outOfSightAction != OutOfSightTrackingAction::Raw && Visible(*tracked);
    if (inView) return;
    switch (info.outOfSightAction) {
        case OutOfSightTrackingAction::KeepTracking:
            tracked->HideUI();
            tracked->FreezePosition();
            break;
        case OutOfSightTrackingAction::Discard:
        case OutOfSightTrackingAction::Raw:
            RemoveImage(info);
            break;
        case OutOfSightTrackingAction::Cooldown: {
            // Lost updates repeat, but only the first may start the clock; further entries would
            // record later times for the same target.
            bool waiting = std::any_of(timeTrackingGotLost.begin(), timeTrackingGotLost.end(),
                                       [&](const LostEntry& e) { return e.info.get() == &info; });
            if (waiting) break;
            tracked->HideUI();
            if (!cooldownTimer) cooldownTimer = StartSequence(CooldownTimer());
            timeTrackingGotLost.push_back({entry->info, eng::Time::UnscaledSeconds()});
            break;
        }
    }
}

eng::Sequence ARContentManager::CooldownTimer() {
    // The first check waits a second, so TrackingLost has stored both the handle and the entry
    // before the list is examined.
    co_await eng::SecondsRealtime(1);
    for (;;) {
        inCooldownCheck = true;
        CheckCooldown();
        inCooldownCheck = false;
        // CheckCooldown clears the handle once no target is waiting, and the empty handle tells
        // this loop to end.
        if (!cooldownTimer) co_return;
        co_await eng::SecondsRealtime(1);
    }
}

void ARContentManager::CheckCooldown() {
    const double now = eng::Time::UnscaledSeconds();
    for (auto it = timeTrackingGotLost.begin(); it != timeTrackingGotLost.end();) {
        if (!currentImageTargets.Contains(it->info.get())) {
            it = timeTrackingGotLost.erase(it);
            continue;
        }
        const float elapsed = static_cast<float>(now - it->lostAt);
        // The limit itself still counts as waiting. With a cooldown of 5 and a loss at 10, a check
        // at 15 tests 5 < 5 and keeps the content; the next, at about 16, tests 5 < 6 and removes
        // it.
        if (it->info->cooldown < elapsed) {
            // The copy keeps the target alive past the erase. RemoveImage edits the same list
            // through ForgetLost, so the iterator cannot be used afterwards, hence the break: one
            // target expires per pass, and another that is due goes on the next.
            TargetPtr info = it->info;
            timeTrackingGotLost.erase(it);
            RemoveImage(*info);
            eng::Log::Info("Cooldown {} {} {}", info->ToString(), elapsed, info->cooldown);
            break;
        }
        ++it;
    }
    StopCooldownIfIdle();
}

void ARContentManager::ForgetLost(const ImageTargetInfo& info) {
    std::erase_if(timeTrackingGotLost, [&](const LostEntry& e) { return e.info.get() == &info; });
    StopCooldownIfIdle();
}

void ARContentManager::StopCooldownIfIdle() {
    // Each place that takes entries off the lost list calls this afterwards, so the timer does not
    // outlast the last waiting target.
    if (!timeTrackingGotLost.empty() || !cooldownTimer) return;
    // From inside the timer itself, only the handle goes: the timer ends on its own.
    auto handle = cooldownTimer;
    cooldownTimer = {};
    if (!inCooldownCheck) StopSequence(handle);
}

// --- app lifecycle ---

void ARContentManager::InvokeAfterSecond(std::function<void()> callback) { StartSequence(AfterSecond(std::move(callback))); }

eng::Sequence ARContentManager::AfterSecond(std::function<void()> callback) {
    co_await eng::SecondsRealtime(1);
    if (callback) callback();
}

void ARContentManager::OnApplicationPause(bool paused) {
    if (paused) {
        eng::Log::Info("Application paused");
        isScanningTemporarilyUnavailable = true;
        // A resume may still be waiting. If the app resumes at 10.0 and pauses at 10.4, that wait
        // would end at 11.0 and allow scanning during the pause.
        if (resumeWait) StopSequence(resumeWait);
        resumeWait = {};
        HideAllContent();
        return;
    }
    eng::Log::Info("Application runs");
    if (resumeWait) StopSequence(resumeWait);
    // Scanning returns one second after the app does, and a repeated resume restarts that second.
    // The callback also clears the handle, so it does not refer to a finished wait.
    resumeWait = StartSequence(AfterSecond([this] {
        isScanningTemporarilyUnavailable = false;
        resumeWait = {};
    }));
}

void ARContentManager::OnApplicationFocus(bool hasFocus) {
    if (!hasFocus) return;
    auto* delivery = FlexibleContentDelivery.Get();
    if (!delivery) return;
    // The callback captures nothing and fetches InitManager when the answer arrives, so it does
    // not need this object to exist by then.
    delivery->RecheckLocalServerAvailability([](bool available) {
        if (available) return;
        if (auto* init = InitManager::Instance.Get()) init->DeinitARAndSwitchToMap();
    });
}
