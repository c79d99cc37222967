/*
 * Shows a selected or deselected state as the colour of one graphic. The four public methods
 * record the state and pass the colour to FadeTo or SetColor, which both stop a running tween
 * first.
 */
#include "app/kit/ui/SnappingScrollRectIndicator.h"

#include "engine/core/FieldVisitor.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/Graphic.h"

namespace Kit::UI {

void SnappingScrollRectIndicator::VisitFields(eng::FieldVisitor& v) {
    v.Field(Image, "Image");
    v.Field(OnColor, "OnColor");
    v.Field(OffColor, "OffColor");
    v.Field(FadeDuration, "FadeDuration");
    eng::Behaviour::VisitFields(v);
}

void SnappingScrollRectIndicator::Select() {
    // Set before the fade, so IsSelected gives the target state while the colour is still
    // changing, and works without an Image too.
    isSelected = true;
    FadeTo(OnColor);
}

void SnappingScrollRectIndicator::SelectInstantly() {
    isSelected = true;
    SetColor(OnColor);
}

void SnappingScrollRectIndicator::Deselect() {
    isSelected = false;
    FadeTo(OffColor);
}

void SnappingScrollRectIndicator::DeselectInstantly() {
    isSelected = false;
    SetColor(OffColor);
}

void SnappingScrollRectIndicator::FadeTo(const eng::Color& color) {
    if (!Image) return;
    // A fade still running would write over this one.
    eng::Tweens::Kill(*Image);
    eng::UiTweens::ColorTo(*Image, color, FadeDuration);
}

void SnappingScrollRectIndicator::SetColor(const eng::Color& color) {
    if (!Image) return;
    // Without this a running fade would replace the colour set next.
    eng::Tweens::Kill(*Image);
    Image->color = color;
}

}  // namespace Kit::UI
