#pragma once
// The bridge between the QR code tracker and the rest of the app: copies the UI context's
// permission to scan into the tracker every frame and reports the followed codes worth a reticle.

#include <vector>

#include "app/qr/NewQRCodeTracker.h"
#include "app/qr/QRMarkerInfo.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/render/Camera.h"

namespace QRHarbor {

class QRContentManager;

class QRManager : public eng::Behaviour {
public:
    eng::Ref<NewQRCodeTracker> qrTracker;
    eng::Ref<eng::Camera> MainCamera;
    eng::Ref<QRContentManager> qrContentManager;

    void VisitFields(eng::FieldVisitor& v) override;

    // Followed codes that have an object, are in the main camera's view and are not the open
    // content's code. Valid until the tracker's next frame.
    std::vector<const QRMarkerInfo*> GetVisibleMarkers() const;
    // Resets the tracker and enables or disables it.
    void SetScanning(bool on);

protected:
    void Awake() override;
    void Update() override;
};

}  // namespace QRHarbor
