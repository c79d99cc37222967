#pragma once
// Keeps a rectangle's edges inside the screen's safe area (notches, rounded corners, the home
// bar), plus a pixel offset per edge. Checked every frame; applied whenever the safe area changes
// (so always on the first frame).
//
// Insets from the safe area S on a W x H screen (origin bottom left): left = S.x + LeftOffset,
// right = RightOffset + W - (S.x + S.width), top = BottomOffset + H - (S.y + S.height),
// bottom = S.y + TopOffset. The top inset takes BottomOffset and the bottom inset TopOffset: a
// TopOffset of 10 lifts the bottom edge by 10 pixels. Each enabled edge gets its inset (never
// below 0) as its offset from the anchors; disabled edges keep theirs.

#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Platform.h"
#include "engine/core/Ref.h"

namespace eng {
class RectTransform;
}

namespace Kit::UI {

class FitSafezone : public eng::Behaviour {
public:
    bool Left = true;
    bool Right = true;
    bool Top = true;
    bool Bottom = true;
    float LeftOffset = 0;
    float RightOffset = 0;
    float TopOffset = 0;
    float BottomOffset = 0;

    void VisitFields(eng::FieldVisitor& v) override;

    void ApplySafeArea();
    void SetAll(float left, float right, float top, float bottom);

    // The safe area applied last (none before the first frame).
    const std::optional<eng::ScreenRect>& SafeZone() const { return safeZone; }

protected:
    void Start() override;
    void Update() override;

private:
    std::optional<eng::ScreenRect> safeZone;
    eng::Ref<eng::RectTransform> rectTransform;
};

}  // namespace Kit::UI
