/*
 * Shows one ghost at a time and ties its life to the audio page. ShowContent spawns the ghost,
 * requests the clip and subscribes to the tracker; when the clip answers, the page opens and gets
 * the handlers that drive the teardown. A page that came up is merely told to hide, and its
 * handlers clean up; before that, HideContent cleans up directly. The shared cycle pointer
 * identifies the current showing, so callbacks from an earlier one are ignored.
 */
#include "app/qr/GhostContentModule.h"

#include "app/ar/ARManager.h"
#include "app/device/AudioPlayer.h"
#include "app/foundation/DI.h"
#include "app/qr/NewQRCodeTracker.h"
#include "app/qr/QRContentManager.h"
#include "app/startup/ContextManager.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace QRHarbor {

// One showing, from the clip request to the page's close. The module owns it and the callbacks
// hold weak pointers, so they can detect that their showing has ended or been replaced.
struct GhostContentModule::Cycle {
    std::shared_ptr<const QRContent> content;
    // Empty until the clip has answered; the handler ids below belong to this page.
    eng::Ref<Kit::UI::Page> page;
    eng::EventHandlerId showHandler = 0;
    eng::EventHandlerId beforeHideHandler = 0;
    eng::EventHandlerId afterHideHandler = 0;
    // Gates the hide handlers: a hide that arrives before this showing's page came up must not end
    // it.
    bool shown = false;
};

void GhostContentModule::VisitFields(eng::FieldVisitor& v) {
    v.Field(ghostTemplate, "ghostTemplate");
    v.Field(qrCodeTracker, "qrCodeTracker");
    v.Field(distanceCheckTimer, "distanceCheckTimer");
    v.Field(ghostDiscardDistance, "ghostDiscardDistance");
    v.Inject(AudioModuleReferenceProvider, "AudioModuleReferenceProvider");
    v.Field(audioPage, "audioPage");
    v.Field(ghost, "ghost");
    v.Field(audioPlayer, "audioPlayer");
    v.Field(arCamera, "arCamera");
    QRContentModule::VisitFields(v);
}

void GhostContentModule::Awake() {
    DI::Resolve(*this);
    // The provider's page replaces the one set in the field; without a provider the field's value
    // stays.
    if (auto* provider = AudioModuleReferenceProvider.Get()) audioPage = provider->audioPage;
}

eng::SceneObject* GhostContentModule::Camera() const {
    if (auto* camera = arCamera.Get()) return camera;
    if (auto* manager = ARManager::Instance.Get()) return manager->cameraTransform.Get();
    return nullptr;
}

// Tries the cleared id as key, then the raw id, then scans the entries' own content, logging a
// warning for the two fallbacks. The result points into the tracker's map, so it must not be kept
// beyond the entry's life.
const QRMarkerInfo* GhostContentModule::FindMarker(const QRContent& content) const {
    auto* tracker = qrCodeTracker.Get();
    if (!tracker) return nullptr;
    const auto& codes = tracker->activeQRCodes;
    if (auto it = codes.find(content.clearID()); it != codes.end()) return &it->second;
    if (auto it = codes.find(content.id); it != codes.end()) {
        const auto& m = it->second;
        eng::Log::Warning("Uncleared key in use. marker.content: {} marker.originalContent: {} content.id:{} content.clearID:{}",
                          eng::LogSafe(m.content), eng::LogSafe(m.originalContent), eng::LogSafe(content.id),
                          eng::LogSafe(content.clearID()));
        return &m;
    }
    for (const auto& [key, m] : codes) {
        if (m.content != content.clearID()) continue;
        eng::Log::Warning(
            "Marker key/content discrepancy. key: {} marker.content: {} marker.originalContent: {} content.id:{} "
            "content.clearID:{}",
            eng::LogSafe(key), eng::LogSafe(m.content), eng::LogSafe(m.originalContent),
            eng::LogSafe(content.id), eng::LogSafe(content.clearID()));
        return &m;
    }
    return nullptr;
}

bool GhostContentModule::ShowContent(std::shared_ptr<const QRContent> content) {
    if (!content) return false;
    // These checks come before any state changes, so a content refused here leaves a ghost already
    // on show untouched.
    if (content->audioClip.IsEmpty()) {
        eng::Log::Warning("[GhostContentModule] {} has no commentary; no ghost appears", eng::LogSafe(content->id));
        return false;
    }
    auto* player = audioPlayer.Get();
    if (!player) player = DI::TryGet<AudioPlayer>();
    if (!player || !ghostTemplate) {
        eng::Log::Error("[GhostContentModule] The ghost of {} cannot appear: its {} is missing",
                        eng::LogSafe(content->id), player ? "template" : "audio player");
        return false;
    }
    QRContentModule::ShowContent(content);
    // The old distance check has to stop before its ghost goes, or it would carry on against the
    // new ghost beside the new check.
    if (ghost) {
        if (distanceCheck) StopSequence(distanceCheck);
        distanceCheck = {};
        DestroyGhost();
    }
    // Takes the former showing's handlers off the page, so its close can no longer deselect
    // anything.
    EndCycle();

    auto built = templates.Instantiate(ghostTemplate, *GetSceneObject().GetScene());
    if (!built.root) {
        eng::Log::Error("[GhostContentModule] The ghost template of {} made no object", eng::LogSafe(content->id));
        return false;
    }
    ghost = built.root;
    // A provisional place: the ghost stays at the camera, or at the origin without one, until its
    // code is found or registered.
    auto* camera = Camera();
    built.root->GetTransform().SetPositionAndRotation(camera ? camera->GetTransform().Position() : eng::Vector3{},
                                                      eng::Quaternion::Identity);

    auto current = std::make_shared<Cycle>();
    current->content = content;
    // Must be set before the clip is requested, since the callback compares its own cycle with
    // this one and would drop an answer that came at once.
    cycle = current;
    std::weak_ptr<Cycle> weak = current;
    eng::Ref<GhostContentModule> self(this);
    player->AssignClip(content->audioClip, [self, weak] {
        auto* module = self.Get();
        auto c = weak.lock();
        // The clip may answer after the module is gone, or after another content was shown or this
        // one hidden; then no page may open.
        if (!module || !c || c != module->cycle) return;
        if (auto* context = ContextManager::Instance.Get()) context->Show(UIContextType::Audio);
        auto* page = module->audioPage.Get();
        if (!page) return;
        c->page = page;
        c->showHandler = page->AfterShow.Add(*module, [module, weak] {
            auto cc = weak.lock();
            if (!cc || cc != module->cycle) return;
            cc->shown = true;
            // The handler takes itself off, so it acts once per showing.
            if (auto* p = cc->page.Get()) p->AfterShow.Remove(cc->showHandler);
        });
        c->beforeHideHandler = page->BeforeHide.Add(*module, [module, weak] {
            auto cc = weak.lock();
            if (!cc || cc != module->cycle || !cc->shown) return;
            if (auto* p = cc->page.Get()) p->BeforeHide.Remove(cc->beforeHideHandler);
            // The ghost goes as the page starts to close; the rest of the cleanup waits for
            // AfterHide.
            module->DestroyGhost();
        });
        c->afterHideHandler = page->AfterHide.Add(*module, [module, weak] {
            auto cc = weak.lock();
            if (!cc || cc != module->cycle || !cc->shown) return;
            auto closed = cc->content;
            // The cycle ends before the manager is told. Should the manager call HideContent in
            // turn, that call finds no cycle and does not deselect a second time.
            module->EndCycle();
            module->ListenToTracker(false);
            if (auto* manager = module->qrContentManager.Get()) manager->DeselectCurrentContent(module, closed.get());
        });
    });

    // The tracker handlers filter by this content, so it is set before they are subscribed.
    qrContent = content;
    // A code already being tracked may not be registered again soon, so the ghost is placed on it
    // right away.
    if (const auto* marker = FindMarker(*content))
        if (auto* object = marker->object.Get()) PlaceOn(*object);
    ListenToTracker(true);
    distanceCheck = StartSequence(DistanceCheck());
    return true;
}

void GhostContentModule::PlaceOn(eng::SceneObject& codeObject) {
    auto* g = ghost.Get();
    if (!g) return;
    auto& from = codeObject.GetTransform();
    auto& to = g->GetTransform();
    to.SetPositionAndRotation(from.Position(), from.Rotation());
    // World scale is copied into local scale, which gives the same size only while the ghost has
    // no scaled parent.
    to.localScale = from.LossyScale();
}

// The ghost is deactivated, not destroyed, so it can return with its code. Its last position still
// counts in the distance check, and walking away dismisses a hidden ghost too.
void GhostContentModule::OnCodeLost(const std::string& content) {
    if (!qrContent || content != qrContent->clearID()) return;
    if (auto* g = ghost.Get()) g->SetActive(false);
}

// The ghost reappears even when no object comes with the event; it then keeps its last place.
void GhostContentModule::OnCodeRegistered(const std::string& content, eng::SceneObject* object) {
    if (!qrContent || content != qrContent->clearID()) return;
    auto* g = ghost.Get();
    if (!g) return;
    g->SetActive(true);
    if (object) PlaceOn(*object);
}

// Drops the earlier subscription first, so repeated calls with true never stack handlers. The
// tracker subscribed to is remembered separately, because the qrCodeTracker field may have changed
// by the time the handlers are removed.
void GhostContentModule::ListenToTracker(bool on) {
    if (auto* tracker = listenedTo.Get()) {
        tracker->onCodeLost.Remove(lostHandler);
        tracker->onCodeRegistered.Remove(registeredHandler);
    }
    listenedTo = nullptr;
    if (!on) return;
    auto* tracker = qrCodeTracker.Get();
    if (!tracker) return;
    listenedTo = tracker;
    lostHandler = tracker->onCodeLost.Add(*this, [this](const std::string& c, eng::SceneObject*) { OnCodeLost(c); });
    registeredHandler = tracker->onCodeRegistered.Add(
        *this, [this](const std::string& c, eng::SceneObject* object) { OnCodeRegistered(c, object); });
}

// Waits before each measurement, so with the default timer the first one comes two seconds after
// the show.
eng::Sequence GhostContentModule::DistanceCheck() {
    while (true) {
        co_await eng::Seconds(distanceCheckTimer);
        auto* g = ghost.Get();
        // The page's BeforeHide handler destroys the ghost without stopping this sequence; the
        // loop ends on the next tick that finds none.
        if (!g) break;
        auto* camera = Camera();
        // A missing camera only skips this round.
        if (!camera) continue;
        float distance = eng::Vector3::Distance(g->GetTransform().Position(), camera->GetTransform().Position());
        // Exactly the limit still counts as near: with the default of 6, a distance of 6.0 stays
        // and 6.1 dismisses.
        if (distance > ghostDiscardDistance) {
            eng::Log::Info("Ghost is too far -> hide content. Distance : {}", distance);
            distanceCheck = {};  // ends here: HideContent must not stop the running check
            HideContent();
            break;
        }
    }
    distanceCheck = {};
}

void GhostContentModule::HideContent() {
    // This copy keeps the content alive for the deselect call below, after EndCycle has reset the
    // member.
    auto current = cycle;
    if (current && current->shown) {
        if (auto* context = ContextManager::Instance.Get())
            context->Hide(UIContextType::Audio);
        else if (auto* page = audioPage.Get())
            page->Hide();
        // Nothing else is cleaned up here, as the page's hide handlers destroy the ghost, end the
        // cycle and deselect the content.
        return;
    }
    // The page never came up (the commentary is still loading): no hide will come to end it.
    if (auto* context = ContextManager::Instance.Get()) context->Hide(UIContextType::Audio);
    if (distanceCheck) StopSequence(distanceCheck);
    distanceCheck = {};
    DestroyGhost();
    EndCycle();
    ListenToTracker(false);
    if (current)
        if (auto* manager = qrContentManager.Get()) manager->DeselectCurrentContent(this, current->content.get());
}

// Does nothing without a cycle, so the teardown paths may each call it. The page is empty when the
// clip never answered, and then there are no handlers to remove.
void GhostContentModule::EndCycle() {
    if (!cycle) return;
    if (auto* page = cycle->page.Get()) {
        page->AfterShow.Remove(cycle->showHandler);
        page->BeforeHide.Remove(cycle->beforeHideHandler);
        page->AfterHide.Remove(cycle->afterHideHandler);
    }
    cycle.reset();
}

void GhostContentModule::DestroyGhost() {
    if (auto* g = ghost.Get()) eng::Destroy(*g);
    // Cleared at once, so the checks for a ghost see none whenever the engine carries out the
    // destruction.
    ghost = nullptr;
}

}  // namespace QRHarbor
