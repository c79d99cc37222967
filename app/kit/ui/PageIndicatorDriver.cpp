/*
 * Recolours a graphic in step with a page. Awake checks both references, then subscribes to the
 * page's two "before" events; each handler picks the fading or the instant variant, and all four
 * variants end in SwitchToState or SwitchToStateInstantly. No colour is set until the first of
 * those events arrives.
 */
#include "app/kit/ui/PageIndicatorDriver.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/Graphic.h"

namespace Kit::UI {

void PageIndicatorDriver::VisitFields(eng::FieldVisitor& v) {
    v.Field(Page, "Page");
    v.Field(Image, "Image");
    v.Field(OnColor, "OnColor");
    v.Field(OffColor, "OffColor");
    v.Field(FadeLength, "FadeLength");
    eng::Behaviour::VisitFields(v);
}

void PageIndicatorDriver::Awake() {
    if (!Page) {
        eng::Log::Error(kNoPage);
        return;
    }
    if (!Image) {
        eng::Log::Error(kNoGraphic);
        return;
    }
    Page->BeforeShow.Add(*this, [this] {
        // IsFading is read when the event fires, so one page can fade on one switch and jump on
        // the next.
        if (Page && Page->IsFading) Select();
        else SelectInstantly();
    });
    Page->BeforeHide.Add(*this, [this] {
        if (Page && Page->IsFading) Deselect();
        else DeselectInstantly();
    });
}

void PageIndicatorDriver::Select() { SwitchToState(true); }
void PageIndicatorDriver::SelectInstantly() { SwitchToStateInstantly(true); }
void PageIndicatorDriver::Deselect() { SwitchToState(false); }
void PageIndicatorDriver::DeselectInstantly() { SwitchToStateInstantly(false); }

void PageIndicatorDriver::SwitchToState(bool state) {
    if (!Image) return;
    // A colour fade still running would keep writing over the new one.
    eng::Tweens::Kill(*Image);
    eng::UiTweens::ColorTo(*Image, state ? OnColor : OffColor, FadeLength);
}

void PageIndicatorDriver::SwitchToStateInstantly(bool state) {
    if (!Image) return;
    // A fade left running would overwrite the colour assigned below.
    eng::Tweens::Kill(*Image);
    Image->color = state ? OnColor : OffColor;
}

}  // namespace Kit::UI
