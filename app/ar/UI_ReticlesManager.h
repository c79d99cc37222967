#pragma once
// The reticles over the QR codes the tracker follows: one reticle per visible code (up to
// MaxReticles), the one nearest the screen centre active. When the active code changes, the
// QRCode context (the confirm overlay) is shown with its content, or hidden when there is none or
// it is already open. Reticles show only while the context manager allows AR scanning and power
// saving is off.
//
// The reticles are objects "Reticle 0", "Reticle 1", ... under ReticleParent; reticle i marks the
// i-th visible code.

#include <functional>
#include <optional>
#include <vector>

#include "app/qr/QRMarkerInfo.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"

class PowerSavingManager;
class UI_Reticle;
namespace Kit::UI {
class Page;
}
namespace eng {
class Camera;
class RectTransform;
class SceneObject;
}  // namespace eng
namespace QRHarbor {
class QRContentManager;
class QRManager;
}  // namespace QRHarbor

class UI_ReticlesManager : public eng::Behaviour {
public:
    // Builds one reticle object under `parent` (its name is set by the manager).
    using ReticleTemplate = std::function<UI_Reticle&(eng::SceneObject& parent)>;

    int MaxReticles = 5;
    eng::Ref<eng::RectTransform> ReticleParent;
    ReticleTemplate ReticlePrefab;
    float MagicBaseReticleScale = 100000;
    eng::Ref<Kit::UI::Page> ConfirmOverlay;
    std::vector<eng::Ref<UI_Reticle>> AllReticles;
    eng::Ref<QRHarbor::QRManager> QRManager;
    eng::Ref<QRHarbor::QRContentManager> QRContentManager;
    eng::Ref<::PowerSavingManager> PowerSavingManager;  // promise: the AR scene brings it
    // The camera the codes are seen through; the QR manager's main camera when not set.
    eng::Ref<eng::Camera> MainCamera;
    std::optional<QRHarbor::QRMarkerInfo> lastActiveMarker;
    std::optional<QRHarbor::QRMarkerInfo> activeMarker;

    void VisitFields(eng::FieldVisitor& v) override;

    void ShowReticles(const std::vector<const QRHarbor::QRMarkerInfo*>& markers);
    bool IsMarkerSelected(const QRHarbor::QRMarkerInfo& marker) const;
    // Bound to the confirm overlay's button: opens the active code.
    void OnClick();
    void SpawnReticles(int amount);
    // The screen point of a world point (pixels, origin bottom left) with its depth as z.
    eng::Vector3 WorldToUI(eng::Vector3 world) const;
    float ReticleScale(float objectScale, float distance) const;

protected:
    void Start() override;
    void Update() override;

private:
    eng::Camera* Camera() const;
    void TurnOffAll();
};
