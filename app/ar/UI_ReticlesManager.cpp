/*
 * Lays reticles over the visible QR codes and tells the context manager which code is active. Each
 * Update either turns all reticles off, while scanning is disallowed or power is being saved, or
 * passes the visible markers to ShowReticles. That method projects the markers to the screen,
 * picks the one nearest the centre and pairs reticle i with marker i. lastActiveMarker carries the
 * previous choice from one pass to the next, so the QRCode context is touched only when the active
 * code changes. Start has to spawn the reticles first, since ShowReticles only reuses those in
 * AllReticles.
 */
#include "app/ar/UI_ReticlesManager.h"

#include <cmath>
#include <limits>
#include <string>

#include "app/ar/UI_Reticle.h"
#include "app/device/PowerSavingManager.h"
#include "app/foundation/DI.h"
#include "app/kit/ui/Page.h"
#include "app/qr/QRContentManager.h"
#include "app/qr/QRManager.h"
#include "app/startup/ContextManager.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"

namespace {

// The marker's scene object takes precedence; the pose stored in the marker serves only when there
// is no such object.
eng::Vector3 MarkerPosition(const QRHarbor::QRMarkerInfo& marker) {
    if (auto* object = marker.object.Get()) return object->GetTransform().Position();
    return marker.pose.position;
}

// Only the x scale is read, so a code is treated as square.
float MarkerScale(const QRHarbor::QRMarkerInfo& marker) {
    if (auto* object = marker.object.Get()) return object->GetTransform().localScale.x;
    return marker.width;
}

}  // namespace

void UI_ReticlesManager::VisitFields(eng::FieldVisitor& v) {
    v.Field(MaxReticles, "MaxReticles");
    v.Field(ReticleParent, "ReticleParent");
    v.Field(MagicBaseReticleScale, "MagicBaseReticleScale");
    v.Field(ConfirmOverlay, "ConfirmOverlay");
    v.Field(AllReticles, "AllReticles");
    v.Promise(QRManager, "QRManager");
    v.Promise(QRContentManager, "QRContentManager");
    v.Promise(PowerSavingManager, "PowerSavingManager");
    v.Field(MainCamera, "MainCamera");
    eng::Behaviour::VisitFields(v);
}

void UI_ReticlesManager::Start() {
    DI::Resolve(*this);
    SpawnReticles(MaxReticles);
}

void UI_ReticlesManager::SpawnReticles(int amount) {
    auto* parent = ReticleParent.Get();
    if (!parent || !ReticlePrefab) {
        eng::Log::Error("{} - The reticles need a parent and a template", Name());
        return;
    }
    for (int i = 0; i < amount; ++i) {
        UI_Reticle& reticle = ReticlePrefab(parent->GetSceneObject());
        // The number is the list's current length, so a further call continues the series: after
        // five reticles the next is "Reticle 5".
        reticle.GetSceneObject().SetName("Reticle " + std::to_string(AllReticles.size()));
        // Starting inactive keeps the reticle hidden until a code needs it, and makes ShowReticles
        // place it directly the first time instead of sliding it.
        reticle.TurnOff();
        AllReticles.emplace_back(&reticle);
    }
}

eng::Camera* UI_ReticlesManager::Camera() const {
    if (auto* own = MainCamera.Get()) return own;
    if (auto* manager = QRManager.Get()) return manager->MainCamera.Get();
    return nullptr;
}

void UI_ReticlesManager::Update() {
    auto* contexts = ContextManager::Instance.Get();
    // Until both managers exist nothing is changed, not even the reticles already showing.
    if (!contexts || !QRManager) return;
    auto* saving = PowerSavingManager.Get();
    if (!contexts->ARScanningEnabled() || (saving && saving->SavingEnabled())) {
        // A document or an audio page covers the camera view, or AR is stopped: no reticles.
        TurnOffAll();
        // Both active markers keep their values here, so resuming on the same code counts as no
        // change and makes no context call.
        return;
    }
    ShowReticles(QRManager->GetVisibleMarkers());
}

void UI_ReticlesManager::TurnOffAll() {
    for (auto& ref : AllReticles) {
        if (auto* reticle = ref.Get()) reticle->TurnOff();
    }
}

eng::Vector3 UI_ReticlesManager::WorldToUI(eng::Vector3 world) const {
    auto* camera = Camera();
    // Without a camera the depth of -1 reads as behind the camera: the search for the active code
    // skips such a point, and UI_Reticle::Set turns its reticle off.
    if (!camera) return {0, 0, -1};
    return camera->WorldToScreenPoint(world);
}

// The size shrinks with distance and with a wider field of view. With the default base of 100000,
// a field of view of 60 and an object scale of 0.1, distance 1 gives about 167 and distance 2
// about 83. A result of 0 is still drawn at the reticle's minimum size.
float UI_ReticlesManager::ReticleScale(float objectScale, float distance) const {
    auto* camera = Camera();
    float fov = camera ? camera->fieldOfView : 60.0f;
    float scale = MagicBaseReticleScale / fov * objectScale / distance;
    // A code at the camera's centre (distance 0) or a broken pose draws no oversized reticle.
    return std::isfinite(scale) ? scale : 0.0f;
}

// Codes are matched by content, so two printed copies of the same code both count as selected.
bool UI_ReticlesManager::IsMarkerSelected(const QRHarbor::QRMarkerInfo& marker) const {
    auto* contents = QRContentManager.Get();
    if (!contents || !contents->CurrentContent) return false;
    return marker.content == contents->CurrentContent->clearID();
}

void UI_ReticlesManager::ShowReticles(const std::vector<const QRHarbor::QRMarkerInfo*>& markers) {
    std::vector<eng::Vector3> points;
    points.reserve(markers.size());
    // points[i] belongs to markers[i]; the loops below rely on this shared index.
    for (const auto* marker : markers) points.push_back(WorldToUI(MarkerPosition(*marker)));

    eng::Vector2 centre{static_cast<float>(eng::Platform::ScreenWidth()) / 2,
                        static_cast<float>(eng::Platform::ScreenHeight()) / 2};
    std::size_t active = 0;
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].z < 0) continue;
        float dx = points[i].x - centre.x;
        float dy = points[i].y - centre.y;
        float distance = std::sqrt(dx * dx + dy * dy);
        // The strict comparison lets the earlier marker win when two are equally near the centre.
        if (distance < best) {
            best = distance;
            active = i;
        }
    }

    for (std::size_t i = 0; i < AllReticles.size() && static_cast<int>(i) < MaxReticles; ++i) {
        auto* reticle = AllReticles[i].Get();
        if (!reticle) continue;
        // Reticles left over are switched off: with two codes and five reticles, those at 2, 3 and
        // 4 go dark.
        if (i >= markers.size()) {
            reticle->TurnOff();
            continue;
        }
        const auto& marker = *markers[i];
        // The code whose content is already open gets no reticle, but it can still be the active
        // one, in which case the context is hidden below.
        if (IsMarkerSelected(marker)) {
            reticle->TurnOff();
            continue;
        }
        float scale = ReticleScale(MarkerScale(marker), points[i].z);
        eng::Ref<UI_ReticlesManager> self(this);
        // The click comes in a later frame, when the tracker's marker may no longer be valid, so
        // the action carries its own copy. The manager is held by reference and tested for the
        // same reason.
        QRHarbor::QRMarkerInfo chosen = marker;
        auto click = [self, chosen] {
            if (auto* manager = self.Get(); manager && manager->QRContentManager)
                manager->QRContentManager->SelectMarker(chosen);
        };
        // A reticle that was off appears where its code is instead of sliding in from its last place.
        bool smooth = reticle->GetSceneObject().ActiveSelf();
        reticle->Set(marker, points[i], scale, std::move(click), i == active, smooth);
    }

    if (markers.empty()) {
        activeMarker.reset();
    } else {
        // The index is valid because the list is not empty here and active starts at 0.
        activeMarker = *markers[active];
    }
    // Only the content is compared, since a followed code's pose can change from frame to frame.
    // Presence is compared separately because a missing marker and one with empty content give the
    // same key.
    auto key = [](const std::optional<QRHarbor::QRMarkerInfo>& m) { return m ? m->content : std::string(); };
    bool changed = activeMarker.has_value() != lastActiveMarker.has_value() || key(activeMarker) != key(lastActiveMarker);
    if (changed) {
        if (auto* contexts = ContextManager::Instance.Get()) {
            if (!activeMarker || IsMarkerSelected(*activeMarker)) {
                contexts->Hide(UIContextType::QRCode);
            } else {
                contexts->Show(UIContextType::QRCode, activeMarker->content);
            }
        }
    }
    lastActiveMarker = activeMarker;
}

// Acts on the marker the last ShowReticles left active. The overlay is hidden even when there was
// nothing to select.
void UI_ReticlesManager::OnClick() {
    eng::Log::Info("QR - Click");
    if (activeMarker && QRContentManager) QRContentManager->SelectMarker(*activeMarker);
    if (auto* overlay = ConfirmOverlay.Get()) overlay->Hide();
}
