#pragma once
// A page whose panel slides up from below the screen as it fades in, and down as it fades out.

#include "app/kit/ui/Page.h"
#include "engine/core/Ref.h"
#include "engine/tween/Ease.h"

namespace eng {
class RectTransform;
}

class UI_GenericPopupPage : public Kit::UI::Page {
public:
    eng::Ref<eng::RectTransform> PopupTransform;
    float PopupAnimationLenght = 0.35f;
    eng::Ease Ease = eng::Ease::OutQuad;

    using Kit::UI::Page::Hide;
    using Kit::UI::Page::Show;
    void Show() override;
    void Show(std::optional<float> fadeLength, Callback callback) override;
    void Hide() override;
    void Hide(std::optional<float> fadeLength, Callback callback) override;

    void VisitFields(eng::FieldVisitor& v) override;
};
