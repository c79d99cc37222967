/*
 * Places, sizes and colours one reticle from a marker, its screen point and a scale. Set turns the
 * scale into a side length with SizeFor and that length into a pixel multiplier with
 * MultiplierFor, then either tweens to the new values or writes them directly. The position and
 * size tweens belong to the RectTransform and the multiplier tween to this component, so each
 * owner's tweens are killed separately before new values go in.
 */
#include "app/ar/UI_Reticle.h"

#include <algorithm>
#include <cmath>

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIImage.h"

void UI_Reticle::VisitFields(eng::FieldVisitor& v) {
    v.Field(Reticle, "Reticle");
    v.Field(OnColor, "OnColor");
    v.Field(OffColor, "OffColor");
    v.Field(movementEase, "movementEase");
    v.Field(movementDuration, "movementDuration");
    v.Field(minSizeDelta, "minSizeDelta");
    v.Field(sizeDeltaThreshold, "sizeDeltaThreshold");
    v.Field(targetPixelsPerUnitMultiplier, "targetPixelsPerUnitMultiplier");
    v.Field(maxPixelsPerUnitMultiplier, "maxPixelsPerUnitMultiplier");
    eng::Behaviour::VisitFields(v);
}

// NaN needs its own test: std::max(scale, minSizeDelta) would return the NaN, since comparing with
// it is false. With the default minimum of 80, a scale of 30 gives 80 and 200 stays 200.
float UI_Reticle::SizeFor(float scale) const { return std::isnan(scale) ? minSizeDelta : std::max(scale, minSizeDelta); }

// Falls linearly between the two sizes. With the defaults, size 120 gives the fraction (120 - 80)
// / 80 = 0.5 and the multiplier 18 + 0.5 * (10 - 18) = 14.
float UI_Reticle::MultiplierFor(float size) const {
    if (size >= sizeDeltaThreshold) return targetPixelsPerUnitMultiplier;
    float span = sizeDeltaThreshold - minSizeDelta;
    // A threshold not above the minimum leaves no range to divide by; the fraction 1 then yields
    // the target multiplier.
    float fraction = span > 0 ? std::clamp((size - minSizeDelta) / span, 0.0f, 1.0f) : 1.0f;
    return maxPixelsPerUnitMultiplier + fraction * (targetPixelsPerUnitMultiplier - maxPixelsPerUnitMultiplier);
}

void UI_Reticle::Set(const QRHarbor::QRMarkerInfo& markerIn, eng::Vector3 screenSpace, float scale,
                     std::function<void()> onClickIn, bool isActive, bool moveSmoothely) {
    marker = markerIn;
    onClick = std::move(onClickIn);
    // A negative depth means the point is behind the camera. The marker and click action have been
    // replaced by now even though nothing is drawn.
    if (screenSpace.z < 0) {
        TurnOff();
        return;
    }
    float size = SizeFor(scale);
    float multiplier = MultiplierFor(size);
    auto* rect = GetSceneObject().GetComponent<eng::RectTransform>();
    auto* image = Reticle.Get();
    eng::Vector2 position{screenSpace.x, screenSpace.y};
    if (moveSmoothely && movementDuration > 0) {
        if (rect) {
            // Set can come again before the last movement ends, and the old tween would go on
            // pulling towards the outdated point.
            eng::Tweens::Kill(*rect);
            eng::UiTweens::AnchorPosTo(*rect, position, movementDuration).SetEase(movementEase);
            eng::UiTweens::SizeTo(*rect, {size, size}, movementDuration).SetEase(movementEase);
        }
        if (image) {
            eng::Tweens::Kill(*this);
            // The tween holds a reference and tests it at each step, because the image can go away
            // while the tween runs.
            eng::Ref<eng::UIImage> target = Reticle;
            eng::Tweens::To(
                *this, [target] { return target ? target->pixelsPerUnitMultiplier : 0.0f; },
                [target](float m) {
                    if (auto* i = target.Get()) i->pixelsPerUnitMultiplier = m;
                },
                multiplier, movementDuration)
                .SetEase(movementEase);
        }
    } else {
        if (rect) {
            eng::Tweens::Kill(*rect);
            rect->anchoredPosition = position;
            rect->sizeDelta = {size, size};
        }
        if (image) {
            eng::Tweens::Kill(*this);
            image->pixelsPerUnitMultiplier = multiplier;
        }
    }
    if (image) image->color = isActive ? OnColor : OffColor;
    // Activation comes last, so a reticle that was off already has its new place and colour when
    // it appears.
    if (!GetSceneObject().ActiveSelf()) GetSceneObject().SetActive(true);
}

void UI_Reticle::TurnOff() {
    if (GetSceneObject().ActiveSelf()) GetSceneObject().SetActive(false);
}

void UI_Reticle::OnConfirmButtonClicked() {
    if (onClick) onClick();
}
