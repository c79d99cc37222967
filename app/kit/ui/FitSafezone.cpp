/*
 * Polls the platform's safe area and, when it differs from the one held in safeZone, turns it into
 * four edge insets and writes them to the rectangle. Start finds the rectangle, Update detects the
 * change, ApplySafeArea computes the insets and SetAll writes them. An offset edited at run time
 * takes effect with the next change of the area or a direct call of ApplySafeArea.
 */
#include "app/kit/ui/FitSafezone.h"

#include <cmath>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectTransform.h"

namespace Kit::UI {

void FitSafezone::VisitFields(eng::FieldVisitor& v) {
    v.Field(Left, "Left");
    v.Field(Right, "Right");
    v.Field(Top, "Top");
    v.Field(Bottom, "Bottom");
    v.Field(LeftOffset, "LeftOffset");
    v.Field(RightOffset, "RightOffset");
    v.Field(TopOffset, "TopOffset");
    v.Field(BottomOffset, "BottomOffset");
    eng::Behaviour::VisitFields(v);
}

void FitSafezone::Start() {
    rectTransform = GetComponent<eng::RectTransform>();
    if (!rectTransform) eng::Log::Error("[UI] FitSafezone on {} has no rectangle to fit", GetSceneObject().Name());
}

void FitSafezone::Update() {
    eng::ScreenRect area = eng::Platform::SafeArea();
    if (!safeZone || safeZone->x != area.x || safeZone->y != area.y || safeZone->width != area.width ||
        safeZone->height != area.height)
        ApplySafeArea();
}

void FitSafezone::ApplySafeArea() {
    eng::ScreenRect area = eng::Platform::SafeArea();
    // Stored even when there is no rectangle to write to, so that Update does not call this again
    // every frame.
    safeZone = area;
    auto width = static_cast<float>(eng::Platform::ScreenWidth());
    auto height = static_cast<float>(eng::Platform::ScreenHeight());
    float left = area.x + LeftOffset;
    // On a screen 1000 wide, an area starting at x = 40 with width 920 ends at 960, which leaves a
    // right inset of 40 plus RightOffset.
    float right = RightOffset + (width - (area.width + area.x));
    float top = BottomOffset + (height - (area.height + area.y));
    float bottom = area.y + TopOffset;
    SetAll(left, right, top, bottom);
}

void FitSafezone::SetAll(float left, float right, float top, float bottom) {
    if (!rectTransform) return;
    // fmax: an inset that is not a number counts as 0.
    eng::Vector2 lower = rectTransform->OffsetMin();
    eng::Vector2 upper = rectTransform->OffsetMax();
    // The lower corner moves inwards with positive offsets and the upper corner with negative
    // ones, so a right inset of 40 is written as -40.
    if (Left) lower.x = std::fmax(left, 0.0f);
    if (Right) upper.x = -std::fmax(right, 0.0f);
    if (Top) upper.y = -std::fmax(top, 0.0f);
    if (Bottom) lower.y = std::fmax(bottom, 0.0f);
    rectTransform->SetOffsetMin(lower);
    rectTransform->SetOffsetMax(upper);
}

}  // namespace Kit::UI
