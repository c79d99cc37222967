#pragma once
// The on-screen mark of one followed QR code: a square frame over the code's screen point, sized
// by the code's apparent size (at least minSizeDelta pixels), coloured OnColor while it is the
// active code. Small reticles draw their rounded frame with a larger pixel multiplier (18 at 80
// pixels, 10 from 160). A tap on it runs its click action (a Button on its object calls
// OnConfirmButtonClicked).

#include <functional>
#include <optional>

#include "app/qr/QRMarkerInfo.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/tween/Ease.h"

namespace eng {
class UIImage;
}

class UI_Reticle : public eng::Behaviour {
public:
    eng::Ref<eng::UIImage> Reticle;
    eng::Color OnColor{1, 1, 1, 1};
    eng::Color OffColor{1, 1, 1, 0.45f};
    eng::Ease movementEase = eng::Ease::OutQuad;
    float movementDuration = 0.1f;
    float minSizeDelta = 80;
    float sizeDeltaThreshold = 160;
    float targetPixelsPerUnitMultiplier = 10;
    float maxPixelsPerUnitMultiplier = 18;
    // A copy of the code the reticle marks (the tracker's own is valid for one frame only).
    std::optional<QRHarbor::QRMarkerInfo> marker;
    std::function<void()> onClick;

    void VisitFields(eng::FieldVisitor& v) override;

    // `screenSpace`: the code's screen point in pixels (origin bottom left) with its depth as z.
    void Set(const QRHarbor::QRMarkerInfo& markerIn, eng::Vector3 screenSpace, float scale,
             std::function<void()> onClickIn, bool isActive, bool moveSmoothely);
    void TurnOff();
    void OnConfirmButtonClicked();

    // The size drawn for `scale`, and the pixel multiplier for that size.
    float SizeFor(float scale) const;
    float MultiplierFor(float size) const;
};
