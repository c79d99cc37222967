/*
 * Links the tracker, the camera and the content manager, treating each reference as optional:
 * without a tracker or camera no marker is visible, while a missing content manager only means
 * that no code is left out as open. Update writes scanningEnabled and GetVisibleMarkers reads it,
 * so once permission is withdrawn the visible list is empty even if the tracker's table still
 * holds codes.
 */
#include "app/qr/QRManager.h"

#include "app/foundation/DI.h"
#include "app/qr/QRContentManager.h"
#include "app/startup/ContextManager.h"
#include "engine/core/FieldVisitor.h"

namespace QRHarbor {

namespace {

// The bounds are strict: a point exactly on the edge of the view, such as x = 1, counts as
// outside.
bool InViewport(const eng::Vector3& p) { return p.z > 0 && p.x > 0 && p.x < 1 && p.y > 0 && p.y < 1; }

}  // namespace

void QRManager::VisitFields(eng::FieldVisitor& v) {
    v.Field(qrTracker, "qrTracker");
    v.Field(MainCamera, "MainCamera");
    v.Inject(qrContentManager, "qrContentManager");
    eng::Behaviour::VisitFields(v);
}

void QRManager::Awake() { DI::Resolve(*this); }

void QRManager::Update() {
    auto* tracker = qrTracker.Get();
    auto* context = ContextManager::Instance.Get();
    if (tracker && context) tracker->scanningEnabled = context->ARScanningEnabled();
}

std::vector<const QRMarkerInfo*> QRManager::GetVisibleMarkers() const {
    std::vector<const QRMarkerInfo*> visible;
    auto* tracker = qrTracker.Get();
    auto* camera = MainCamera.Get();
    if (!tracker || !tracker->scanningEnabled || !camera) return visible;
    const QRContent* open = nullptr;
    if (auto* manager = qrContentManager.Get()) open = manager->CurrentContent.get();
    for (const auto& [key, marker] : tracker->activeQRCodes) {
        if (!marker.object) continue;
        if (open && marker.content == open->clearID()) continue;
        // A corner behind the camera is not in view, wherever its projection lands.
        bool inView = false;
        for (const auto& corner : marker.GetWorldCorners())
            if (InViewport(camera->WorldToViewportPoint(corner))) inView = true;
        // This is the address of the table's own entry, not of a copy, so a caller can match it by
        // pointer against activeQRCodes.
        if (inView) visible.push_back(&marker);
    }
    return visible;
}

void QRManager::SetScanning(bool on) {
    auto* tracker = qrTracker.Get();
    if (!tracker) return;
    tracker->Reset();
    tracker->SetEnabled(on);
}

}  // namespace QRHarbor
