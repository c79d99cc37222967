#pragma once
// Turns tracked images into placed exhibit content. It owns the run-time reference library of the
// current targets, listens to the image tracker's changes, places a target's content on its image
// when the image is recognised, and applies the target's out-of-sight action when the image is
// lost: freeze, destroy, destroy after a cooldown, or destroy at once. It pauses scanning while
// the app is in the background and leaves AR for the map when the museum's server is gone after
// the app comes back.
//
// It must not sit under the AR rig (ARManager::arRoot): switching the rig off for power saving
// would disable it and drop every target.
//
// Targets are keyed by object identity, in registration order; a tracked image belongs to the
// first registered target whose id equals its reference name (a name index keeps that O(1)).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/ar/ImageTargetInfo.h"
#include "app/ar/PartialTarget.h"
#include "app/ar/PartialTargetPart.h"
#include "app/ar/TrackedObject.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Sequence.h"
#include "engine/prefab/PrefabLibrary.h"
#include "engine/render/Camera.h"
#include "engine/xr/ARAnchor.h"
#include "engine/xr/ARAnchorManager.h"
#include "engine/xr/ARRaycastManager.h"
#include "engine/xr/ARTrackedImageManager.h"
#include "engine/xr/ReferenceImageLibrary.h"

class ContentStreamingManager;
class FlexibleContentDelivery;

class ARContentManager : public eng::Behaviour {
public:
    using TargetPtr = std::shared_ptr<ImageTargetInfo>;

    // Every registered target in registration order, with its live content root (null: none now).
    class TargetTable {
    public:
        struct Entry {
            TargetPtr info;
            eng::Ref<TrackedObject> content;
        };
        // False when `info` is registered already.
        bool Add(const TargetPtr& info);
        void Clear();
        bool Contains(const ImageTargetInfo* info) const { return byInfo.count(info) != 0; }
        Entry* Find(const ImageTargetInfo* info);
        // The first registered target whose id is `name`, or null.
        Entry* FindByName(const std::string& name);
        std::vector<Entry>& Entries() { return entries; }
        const std::vector<Entry>& Entries() const { return entries; }
        std::size_t Count() const { return entries.size(); }

    private:
        std::vector<Entry> entries;
        std::unordered_map<const ImageTargetInfo*, std::size_t> byInfo;
        std::unordered_map<std::string, std::size_t> byName;
    };

    struct LostEntry {
        TargetPtr info;
        double lostAt;  // real seconds since start
    };

    eng::Ref<eng::Camera> arCamera;
    eng::Ref<eng::ARTrackedImageManager> manager;
    eng::Ref<::ContentStreamingManager> ContentStreamingManager;
    eng::Ref<::FlexibleContentDelivery> FlexibleContentDelivery;
    TargetTable currentImageTargets;
    std::vector<LostEntry> timeTrackingGotLost;  // in the order the targets were lost
    std::map<std::string, eng::Ref<PartialTargetPart>> runtimePartialTargets;
    bool isScanningTemporarilyUnavailable = false;
    std::vector<std::string> targetsToAdd;
    eng::Ref<eng::ARRaycastManager> raycastManager;
    eng::Ref<eng::ARAnchorManager> anchorManager;
    std::unordered_map<const ImageTargetInfo*, eng::Ref<eng::ARAnchor>> anchoredObjects;
    std::vector<eng::ARRaycastHit> raycastHits;

    // Where content templates are built when no content streaming manager is there (the editor
    // aid, tests); the streaming manager's library of the downloaded content otherwise.
    eng::PrefabLibrary* fallbackLibrary = nullptr;

    void VisitFields(eng::FieldVisitor& v) override;

    void SetImageTargets(std::span<const TargetPtr> targets, std::function<void()> callback);
    void RemoveImageTargets();
    void ResetContent() { RemoveImageTargets(); }
    void AddPartialTarget(PartialTarget& target);
    void HideAllContent();
    void ShowPage(const ImageTargetInfo& info);
    void HidePage(const ImageTargetInfo& info);
    void ShowPage(TrackedObject& trackedObject) { trackedObject.ShowUI(); }
    void HidePage(TrackedObject& trackedObject) { trackedObject.HideUI(); }
    void AddImageEditor(const TargetPtr& info);
    void InvokeAfterSecond(std::function<void()> callback);

    void OnImagesChanged(const eng::ARTrackedImagesChangedEventArgs& args);
    void AddImage(const TargetPtr& info, eng::SceneObject* parent);
    void RemoveImage(const ImageTargetInfo& info);
    void TrackingEstablished(const ImageTargetInfo& info);
    void TrackingLost(const ImageTargetInfo& info);
    void CheckCooldown();
    // The first registered target whose id is `name`, or null.
    ImageTargetInfo* ContainsImage(const std::string& name);

    bool ScanningAllowed() const;
    // The context manager lets AR scanning run (no context manager: it may).
    static bool OverlaysAllowScanning();
    bool CooldownRunning() const { return static_cast<bool>(cooldownTimer); }
    // The live content roots placed for the current targets.
    int ContentCount() const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool hasFocus) override;

private:
    eng::Sequence ImageAddingJob(eng::AddReferenceImageJob job, std::string id, std::function<void()> callback,
                                 std::uint64_t generation);
    eng::Sequence CooldownTimer();
    eng::Sequence AfterSecond(std::function<void()> callback);
    eng::PrefabLibrary* Library();
    void AnchorInitially(const ImageTargetInfo& info, TrackedObject& tracked);
    void DestroyAnchor(const ImageTargetInfo& info);
    void ForgetLost(const ImageTargetInfo& info);
    void StopCooldownIfIdle();
    bool Visible(const TrackedObject& tracked) const;

    std::uint64_t generation = 0;  // one per SetImageTargets: older jobs leave the new set alone
    std::unordered_set<const ImageTargetInfo*> unplaceable;  // content without a TrackedObject
    eng::SequenceHandle cooldownTimer;
    bool inCooldownCheck = false;  // the timer runs CheckCooldown: it must not be stopped from inside
    eng::SequenceHandle resumeWait;
    eng::EventHandlerId changedHandler = 0;
    eng::Ref<eng::ARTrackedImageManager> subscribedTo;
};
