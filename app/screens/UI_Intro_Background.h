#pragma once
// The wide picture behind the intro, slid sideways as the intro advances: at progress p (clamped
// to 0..1) the picture's anchored x is W/2 - p*W, W its width (+W/2 at 0, 0 at 0.5, -W/2 at 1).

#include "app/screens/IPageWrapping.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/tween/Ease.h"

namespace Kit::UI {
class Page;
}
namespace eng {
class RectTransform;
}

class UI_Intro_Background : public eng::Behaviour, public PageWrapping<UI_Intro_Background> {
public:
    eng::Ref<Kit::UI::Page> Page;
    eng::Ref<eng::RectTransform> BackgroundRect;
    float AnimationLength = 3.0f;
    eng::Ease Ease = eng::Ease::InOutQuad;

    // The anchored x of a picture `width` wide at `progress`.
    static float SlidePosition(float width, float progress);

    void Show();
    void Hide();
    void SetProgress(float progress);
    void FadeProgress(float progress);

    void VisitFields(eng::FieldVisitor& v) override;
};
