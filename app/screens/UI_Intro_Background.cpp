/*
 * Places the wide intro picture for a given progress, either at once or with an eased slide. Both
 * ways share SlidePosition for the target and stop any running slide on the rect first, so the
 * latest call decides where the picture ends up.
 */
#include "app/screens/UI_Intro_Background.h"

#include <algorithm>
#include <cmath>

#include "app/kit/ui/Page.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/RectTransform.h"

float UI_Intro_Background::SlidePosition(float width, float progress) {
    // NaN is caught first because clamp would pass it through. With width 1000 and progress 0.25
    // the result is 500 - 250 = 250.
    float p = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    return width / 2 - p * width;
}

void UI_Intro_Background::Show() {
    if (Page) Page->Show();
}

void UI_Intro_Background::Hide() {
    if (Page) Page->Hide();
}

void UI_Intro_Background::SetProgress(float progress) {
    auto* rect = BackgroundRect.Get();
    if (!rect) {
        eng::Log::Warning("[UI] {}: no BackgroundRect to slide", Name());
        return;
    }
    // A slide still running would overwrite the position set below.
    eng::Tweens::Kill(*rect);
    rect->anchoredPosition.x = SlidePosition(rect->GetRect().width, progress);
}

void UI_Intro_Background::FadeProgress(float progress) {
    auto* rect = BackgroundRect.Get();
    if (!rect) {
        eng::Log::Warning("[UI] {}: no BackgroundRect to slide", Name());
        return;
    }
    // A slide started before this one would fight it for the position.
    eng::Tweens::Kill(*rect);
    // Only x moves; y keeps its present value.
    eng::Vector2 target{SlidePosition(rect->GetRect().width, progress), rect->anchoredPosition.y};
    eng::UiTweens::AnchorPosTo(*rect, target, AnimationLength).SetEase(Ease);
}

void UI_Intro_Background::VisitFields(eng::FieldVisitor& v) {
    v.Field(Page, "Page");
    v.Field(BackgroundRect, "BackgroundRect");
    v.Field(AnimationLength, "AnimationLength");
    v.Field(Ease, "Ease");
    eng::Behaviour::VisitFields(v);
}
