/*
 * Adds a vertical slide to the page's own show and hide: Show moves the panel to anchored height
 * 0, Hide moves it down by its own height, and the base class then does the rest. Both overloads
 * of each are overridden, so the slide runs whichever one a caller uses.
 */
#include "app/screens/UI_GenericPopupPage.h"

#include "engine/core/FieldVisitor.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/RectTransform.h"

namespace {

// Slides the panel to the anchored height `y`, replacing a slide that is still running.
void PopupSlideTo(eng::RectTransform* panel, float y, float seconds, eng::Ease ease) {
    if (!panel) return;
    eng::Tweens::Kill(*panel);
    eng::UiTweens::AnchorPosTo(*panel, {panel->anchoredPosition.x, y}, seconds).SetEase(ease);
}

}  // namespace

void UI_GenericPopupPage::VisitFields(eng::FieldVisitor& v) {
    v.Field(PopupTransform, "PopupTransform");
    v.Field(PopupAnimationLenght, "PopupAnimationLenght");
    v.Field(Ease, "Ease");
    Kit::UI::Page::VisitFields(v);
}

void UI_GenericPopupPage::Initialize() {
    Kit::UI::Page::Initialize();
    auto* panel = PopupTransform.Get();
    // A page hidden at start waits where Hide would leave it, a 600-high panel at -600, so the
    // first Show has a distance to slide.
    if (panel && IsHiddenOnStart) panel->anchoredPosition.y = -panel->Size().y;
}

void UI_GenericPopupPage::Show() {
    PopupSlideTo(PopupTransform.Get(), 0, PopupAnimationLenght, Ease);
    Kit::UI::Page::Show();
}

void UI_GenericPopupPage::Show(std::optional<float> fadeLength, Callback callback) {
    // fadeLength goes to the base class only; the slide keeps its own PopupAnimationLenght.
    PopupSlideTo(PopupTransform.Get(), 0, PopupAnimationLenght, Ease);
    Kit::UI::Page::Show(fadeLength, std::move(callback));
}

void UI_GenericPopupPage::Hide() {
    // The height is read at each hide, so a panel resized since then still moves down by its full
    // height.
    if (auto* panel = PopupTransform.Get()) PopupSlideTo(panel, -panel->Size().y, PopupAnimationLenght, Ease);
    Kit::UI::Page::Hide();
}

void UI_GenericPopupPage::Hide(std::optional<float> fadeLength, Callback callback) {
    if (auto* panel = PopupTransform.Get()) PopupSlideTo(panel, -panel->Size().y, PopupAnimationLenght, Ease);
    Kit::UI::Page::Hide(fadeLength, std::move(callback));
}
